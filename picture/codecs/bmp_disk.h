// A BMP file worked on where it lies: three consecutive decoded rows are
// cached around a centre row, pixel reads outside them refill the cache
// around the row asked for, and pixel writes go straight into the file (and
// into the cached copy). Rows are storage rows (bottom-up, as in Pixels).
//
// Writes need an uncompressed 24-bit file opened for writing: in any other
// depth three colour bytes would overwrite palette indices, so such writes
// are refused and the file is never changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bmp_layout.h"
#include "input_file.h"

namespace gv::picture {

class DiskBitmap {
 public:
  // 0, or the code of the error table (12, 15): any depth opens; rows of
  // depths other than 24, 8, 4 and 1 read as white.
  long open(const std::string& path);
  void close();
  bool isOpen() const { return file_.isOpen(); }

  int32_t width() const { return layout_.width; }
  int32_t height() const { return layout_.height; }
  int bitsPerPixel() const { return layout_.bitsPerPixel; }
  int descriptor() const { return file_.descriptor(); }

  // The OLE_COLOR of a pixel; white when the file is closed. col must lie
  // in 0..width-1 and row in 0..height-1.
  uint32_t pixel(int32_t row, int32_t col);
  // One whole storage row as blue-green-red triples.
  void readRow(int32_t row, uint8_t* bgr);

  enum class WriteResult { written, notOpen, notWritableDepth, notWritableFile, ioFailed };
  WriteResult writePixel(int32_t row, int32_t col, uint32_t color);

  // How often the cache was filled; a walk over the rows in order refills it
  // only when the row leaves the three cached rows.
  long cacheFills() const { return fills_; }

 private:
  void fill(int32_t centre);
  void readFileRow(int32_t row, std::vector<uint8_t>& bgr);
  std::vector<uint8_t>* cached(int32_t row);

  InputFile file_;
  BmpLayout layout_;
  std::array<std::vector<uint8_t>, 3> rows_;  // rows centre-1, centre, centre+1
  std::vector<uint8_t> scratch_;
  int32_t centre_ = 1;
  long fills_ = 0;
};

}  // namespace gv::picture
