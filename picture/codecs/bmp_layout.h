// Where a BMP file keeps its pixels: the fields of the file and info
// headers that matter, checked against the file's real length. The info
// header's own size field locates the palette and its entry size (3 bytes
// after a 12-byte OS/2 header, 4 after the Windows headers of 16 to 124
// bytes, which image tools write with 108 and 124 bytes by default), so
// palette entries are never taken from the tail of a long header.
#pragma once

#include <array>
#include <cstdint>

#include "input_file.h"

namespace gv::picture {

enum class BmpCompression : uint32_t { plain = 0, rle8 = 1, rle4 = 2 };

struct BmpLayout {
  int32_t width = 0;
  int32_t height = 0;       // always positive
  bool topDown = false;     // a negative height in the file: rows top first
  uint16_t bitsPerPixel = 0;
  BmpCompression compression = BmpCompression::plain;
  int64_t dataOffset = 0;
  int64_t stride = 0;       // bytes of one file row with its padding
  int paletteCount = 0;
  // Blue, green, red; entries past paletteCount stay black, so an index
  // beyond the palette reads black.
  std::array<std::array<uint8_t, 3>, 256> palette{};

  bool isIndexed() const { return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8; }
  bool isDecodable() const { return isIndexed() || bitsPerPixel == 24; }
  // Bytes of pixel data in one row, without the padding.
  int64_t rowDataBytes() const { return (static_cast<int64_t>(width) * bitsPerPixel + 7) / 8; }
  // File offset of storage row r (storage rows run bottom-up).
  int64_t rowOffset(int32_t storageRow) const {
    const int64_t fileRow = topDown ? height - 1 - storageRow : storageRow;
    return dataOffset + fileRow * stride;
  }
};

// The padding of a row as the format defines it: (32 - r) / 8 bytes with
// r = (width * bits) mod 32, none when r is 0.
int64_t bmpRowPadding(int64_t width, int64_t bitsPerPixel);

enum class BmpUse { memory, disk };

// Reads and checks the headers and the palette. 0, or the code of the
// error table that the open reports: 12 for a file that is not a readable,
// complete BMP; 15 for a compressed file this reader does not decode
// (compressions other than RLE8/RLE4 into memory and plain 24-bit bit
// fields; disk-based access needs uncompressed rows).
long readBmpLayout(const InputFile& file, BmpUse use, BmpLayout& layout);

// Decodes one uncompressed file row of a depth of 24, 8, 4 or 1 bits into
// width blue-green-red triples; other depths give white.
void decodeBmpRow(const BmpLayout& layout, const uint8_t* fileRow, uint8_t* bgr);

}  // namespace gv::picture
