// The image file formats: BMP, GIF and binary PPM, read into and written
// from the storage layout of Pixels. Each function returns 0 or a code of
// the error table (gv/frame/errors.h): readers 12 for a file that cannot be
// opened or is not a complete file of the format, 15 for a BMP compression
// they do not decode, 409 for a picture too large for memory; writers 14
// when the file cannot be created or a write fails. Writers replace an
// existing file only with a complete new one (gv::platform::ReplacingFile).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pixels.h"
#include "unit_progress.h"

namespace gv::picture {

// BMP: 24, 8, 4 and 1 bits per pixel, uncompressed, RLE8 and RLE4, rows
// bottom-up or top-down. Progress "Opening Image" by pixels decoded.
long readBmp(const std::string& path, Pixels& out, const ProgressSink& progress = {});
// A 24-bit BMP with a 40-byte info header. Progress "Saving Image" by rows,
// reported before each row (so it ends below 100).
long writeBmp(const std::string& path, const Pixels& pixels, const ProgressSink& progress = {});

// GIF: the first image of a GIF87a or GIF89a file. transparent receives the
// OLE_COLOR of the transparent index when a graphic control extension
// before the image declares one.
long readGif(const std::string& path, Pixels& out, std::optional<uint32_t>& transparent);
long decodeGif(const uint8_t* data, std::size_t size, Pixels& out, std::optional<uint32_t>& transparent);
// One GIF89a image with a 256-colour global table made by Wu's quantizer
// (on a copy: pixels are not changed). Width and height must fit the
// format's 16 bits (else 14). Progress "Compressing Image" by pixels, with a
// last report of 100 after the end code.
long writeGif(const std::string& path, const Pixels& pixels, const ProgressSink& progress = {});

// Binary PPM ("P6"), header read by its grammar: blanks and comments may
// stand between any of its fields.
long readPpm(const std::string& path, Pixels& out);
long writePpm(const std::string& path, const Pixels& pixels);

}  // namespace gv::picture
