#include "bmp_layout.h"

#include <cstring>
#include <vector>

#include "gv/frame/errors.h"

namespace gv::picture {
namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

constexpr int64_t kFileHeaderBytes = 14;
constexpr uint32_t kBitFields = 3;

}  // namespace

int64_t bmpRowPadding(int64_t width, int64_t bitsPerPixel) {
  const int64_t r = (width * bitsPerPixel) % 32;
  return r == 0 ? 0 : (32 - r) / 8;
}

long readBmpLayout(const InputFile& file, BmpUse use, BmpLayout& layout) {
  using gv::frame::kCouldntOpenFile;
  using gv::frame::kInvalidFile;
  layout = BmpLayout{};

  uint8_t head[kFileHeaderBytes + 124] = {};
  const std::size_t got = file.readAt(0, head, sizeof head);
  if (got < kFileHeaderBytes + 12 || u16(head) != 19778) return kCouldntOpenFile;  // "BM"
  const int64_t dataOffset = u32(head + 10);
  const uint32_t headerSize = u32(head + 14);
  const bool core = headerSize == 12;
  if (!core && (headerSize < 16 || headerSize > 124)) return kCouldntOpenFile;
  if (got < static_cast<std::size_t>(kFileHeaderBytes + headerSize)) return kCouldntOpenFile;
  const uint8_t* info = head + kFileHeaderBytes;

  int64_t width, height;
  uint32_t compression = 0;
  if (core) {
    width = u16(info + 4);
    height = u16(info + 6);
    layout.bitsPerPixel = u16(info + 10);
  } else {
    width = static_cast<int32_t>(u32(info + 4));
    height = static_cast<int32_t>(u32(info + 8));
    layout.bitsPerPixel = u16(info + 14);
    if (headerSize >= 20) compression = u32(info + 16);
  }
  if (width <= 0 || height == 0 || height == INT32_MIN) return kCouldntOpenFile;
  // Depths of no BMP (0 and above 32) are refused even disk-based, where
  // other depths open and read white: the cache then stays within a few
  // times the file's own row length.
  if (layout.bitsPerPixel == 0 || layout.bitsPerPixel > 32) return kCouldntOpenFile;
  layout.topDown = height < 0;
  layout.width = static_cast<int32_t>(width);
  layout.height = static_cast<int32_t>(height < 0 ? -height : height);

  // Bit-field masks follow a 40-byte header; longer headers hold them.
  int64_t paletteStart = kFileHeaderBytes + headerSize;
  if (compression == kBitFields && headerSize == 40) paletteStart += 12;

  const uint16_t bits = layout.bitsPerPixel;
  if (compression == kBitFields) {
    // Masks of plain blue-green-red bytes describe an uncompressed 24-bit
    // file; any other masks would need unpacking this reader does not do.
    uint8_t masks[12] = {};
    // Right after a 40-byte header, or inside the longer ones at the same place.
    if (!file.readExactly(kFileHeaderBytes + 40, masks, sizeof masks)) return kCouldntOpenFile;
    if (bits != 24 || u32(masks) != 0xFF0000u || u32(masks + 4) != 0x00FF00u || u32(masks + 8) != 0x0000FFu)
      return kInvalidFile;
    compression = 0;
  }
  if (compression == static_cast<uint32_t>(BmpCompression::rle8) && bits == 8 && !layout.topDown) {
    layout.compression = BmpCompression::rle8;
  } else if (compression == static_cast<uint32_t>(BmpCompression::rle4) && bits == 4 && !layout.topDown) {
    layout.compression = BmpCompression::rle4;
  } else if (compression != 0) {
    return kInvalidFile;
  }
  if (layout.compression != BmpCompression::plain && use == BmpUse::disk) return kInvalidFile;
  if (use == BmpUse::memory && !layout.isDecodable()) return kCouldntOpenFile;

  if (dataOffset < paletteStart || dataOffset > file.size()) return kCouldntOpenFile;
  layout.dataOffset = dataOffset;

  // The palette fills the room between the headers and the pixel data.
  const int entryBytes = core ? 3 : 4;
  const int64_t room = dataOffset - paletteStart;
  const int count = static_cast<int>(room / entryBytes > 256 ? 256 : room / entryBytes);
  if (count > 0) {
    std::vector<uint8_t> entries(static_cast<std::size_t>(count) * entryBytes);
    if (!file.readExactly(paletteStart, entries.data(), entries.size())) return kCouldntOpenFile;
    for (int i = 0; i < count; ++i) std::memcpy(layout.palette[i].data(), &entries[std::size_t(i) * entryBytes], 3);
  }
  layout.paletteCount = count;
  if (layout.isIndexed() && count == 0) return kCouldntOpenFile;

  // Row geometry; every product is checked against the file before use.
  const int64_t rowData = layout.rowDataBytes();
  layout.stride = rowData + bmpRowPadding(width, bits);
  if (layout.compression == BmpCompression::plain) {
    const int64_t available = file.size() - dataOffset;
    // All rows but the last need their padding; the last may end without it.
    const __int128 needed = static_cast<__int128>(layout.height - 1) * layout.stride + rowData;
    if (needed > available) return kCouldntOpenFile;
  }
  return 0;
}

void decodeBmpRow(const BmpLayout& layout, const uint8_t* fileRow, uint8_t* bgr) {
  const int32_t width = layout.width;
  switch (layout.bitsPerPixel) {
    case 24:
      std::memcpy(bgr, fileRow, static_cast<std::size_t>(width) * 3);
      return;
    case 8:
      for (int32_t x = 0; x < width; ++x) std::memcpy(bgr + 3 * x, layout.palette[fileRow[x]].data(), 3);
      return;
    case 4:
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t byte = fileRow[x / 2];
        const uint8_t index = (x % 2 == 0) ? byte >> 4 : byte & 0x0F;
        std::memcpy(bgr + 3 * x, layout.palette[index].data(), 3);
      }
      return;
    case 1:
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t index = (fileRow[x / 8] >> (7 - x % 8)) & 1;
        std::memcpy(bgr + 3 * x, layout.palette[index].data(), 3);
      }
      return;
    default:
      std::memset(bgr, 255, static_cast<std::size_t>(width) * 3);
  }
}

}  // namespace gv::picture
