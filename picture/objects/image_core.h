// Everything one gvImage holds, and the pixel rules that every way into it
// shares: the image object's members and any companion interface the
// object answers (companions.h) go through these, so the index checks, the
// disk-based file and the refusals live in one place.
//
// Pixel memory and the disk-based file are held by shared pointers. An
// operation that calls out to the client (progress, errors) keeps its own
// reference for its whole length, so a callback that closes, recreates or
// reopens the image in the middle cannot pull the pixels away under it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codecs/bmp_disk.h"
#include "codecs/pixels.h"
#include "codecs/world_file.h"
#include "gv/platform/bstr.h"
#include "gv/typelib/gvpicture.h"

namespace gv::picture {

class ImageCore {
 public:
  int32_t width = 0;
  int32_t height = 0;
  gvImageType type = gvBITMAP;
  // Set by CreateNew, a GIF or PPM open, a BMP open with InRam; kept by
  // Close (the pixel memory is not: see pixels).
  bool inMemory = false;
  gv::platform::Bstr filename{u""};
  Georeference geo;
  OLE_COLOR transparencyColor = 0;
  bool useTransparencyColor = false;

  std::shared_ptr<Pixels> pixels;     // the picture of an image in memory
  std::shared_ptr<DiskBitmap> disk;   // the open file of a disk-based BMP

  // Releases the pixel memory and closes a disk-based file; sizes, type,
  // name, georeference and transparency stay.
  void close();
  // Makes the image a new white picture in memory (false: too large).
  bool create(int32_t newWidth, int32_t newHeight);
  // Takes over a decoded picture.
  void adopt(Pixels&& picture);

  // Each returns 0 or the error code to record. value is -1 on failure.
  long value(int64_t row, int64_t col, LONG& value);
  long setValue(int64_t row, int64_t col, OLE_COLOR color);
  // A whole row of width colours, top row 0.
  long row(int64_t row, LONG* colors);
  long setRow(int64_t row, const OLE_COLOR* colors);

  // The whole picture in storage layout: the pixel memory itself, or for a
  // disk-based BMP a copy read from its file. 6 when the image holds none.
  long picture(std::shared_ptr<const Pixels>& out);

 private:
  // Storage row of a public row, or -1 when the linear index of (row, col)
  // falls outside the picture (the only check an image in memory makes).
  int64_t storageIndex(int64_t row, int64_t col) const;
};

}  // namespace gv::picture
