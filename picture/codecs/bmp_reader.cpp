// Reading a BMP file into memory.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bmp_layout.h"
#include "codecs.h"
#include "gv/frame/errors.h"

namespace gv::picture {
namespace {

using gv::frame::kCouldntAllocateMemory;
using gv::frame::kCouldntOpenFile;

constexpr std::size_t kChunkBytes = std::size_t{4} << 20;

long readPlain(const InputFile& file, const BmpLayout& layout, Pixels& pixels, UnitProgress& progress) {
  const int32_t width = layout.width, height = layout.height;
  const std::size_t rowData = static_cast<std::size_t>(layout.rowDataBytes());
  const std::size_t stride = static_cast<std::size_t>(layout.stride);
  const bool direct = layout.bitsPerPixel == 24 && stride == rowData && !layout.topDown;
  if (direct) {
    // The file rows are the storage rows: read them in place, a chunk at a time.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, kChunkBytes / stride);
    for (int32_t row = 0; row < height;) {
      const int32_t rows = static_cast<int32_t>(std::min<std::size_t>(rowsPerChunk, height - row));
      if (!file.readExactly(layout.rowOffset(row), pixels.storageRow(row), rows * stride)) return kCouldntOpenFile;
      row += rows;
      progress.advanceTo(static_cast<int64_t>(row) * width);
    }
    return 0;
  }
  // Chunks of file rows in file order; the last row may lack its padding.
  const std::size_t rowsPerChunk = std::max<std::size_t>(1, kChunkBytes / stride);
  std::vector<uint8_t> chunk(std::min<std::size_t>(rowsPerChunk, height) * stride);
  for (int32_t fileRow = 0; fileRow < height;) {
    const int32_t rows = static_cast<int32_t>(std::min<std::size_t>(rowsPerChunk, height - fileRow));
    const int64_t offset = layout.dataOffset + static_cast<int64_t>(fileRow) * layout.stride;
    const std::size_t wanted = (rows - 1) * stride + rowData;
    if (!file.readExactly(offset, chunk.data(), wanted)) return kCouldntOpenFile;
    for (int32_t i = 0; i < rows; ++i) {
      const int32_t f = fileRow + i;
      const int32_t storageRow = layout.topDown ? height - 1 - f : f;
      decodeBmpRow(layout, chunk.data() + i * stride, pixels.storageRow(storageRow));
    }
    fileRow += rows;
    progress.advanceTo(static_cast<int64_t>(fileRow) * width);
  }
  return 0;
}

// Run-length encoded rows (RLE8, RLE4): runs of one index (two alternating
// indices for RLE4), literal runs padded to 16 bits, and the escapes end of
// line, end of bitmap and delta. Pixels the data never reaches keep palette
// entry 0; data past the picture is ignored.
long readRunLength(const InputFile& file, const BmpLayout& layout, Pixels& pixels, UnitProgress& progress) {
  std::vector<uint8_t> data(static_cast<std::size_t>(file.size() - layout.dataOffset));
  if (!file.readExactly(layout.dataOffset, data.data(), data.size())) return kCouldntOpenFile;
  const int32_t width = layout.width, height = layout.height;
  const bool four = layout.compression == BmpCompression::rle4;

  const uint8_t* background = layout.palette[0].data();
  for (std::size_t i = 0; i < pixels.bgr.size(); i += 3) std::memcpy(&pixels.bgr[i], background, 3);

  int32_t x = 0, y = 0;
  auto put = [&](uint8_t index) {
    if (x < width && y < height) std::memcpy(pixels.storageRow(y) + 3 * x, layout.palette[index].data(), 3);
    ++x;
  };
  std::size_t pos = 0;
  const std::size_t size = data.size();
  while (pos + 1 < size && y < height) {
    const uint8_t count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      for (int i = 0; i < count && x < width; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
      progress.advanceTo(static_cast<int64_t>(y) * width);
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (pos + 1 >= size) break;
      x += data[pos];
      y += data[pos + 1];
      pos += 2;
      progress.advanceTo(static_cast<int64_t>(std::min(y, height)) * width);
    } else {  // literal run of value indices
      const std::size_t bytes = four ? (value + 1u) / 2 : value;
      if (pos + bytes > size) break;
      for (int i = 0; i < value; ++i) {
        const uint8_t b = data[pos + (four ? i / 2 : i)];
        put(four ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b);
      }
      pos += bytes + (bytes & 1);
    }
  }
  return 0;
}

}  // namespace

long readBmp(const std::string& path, Pixels& out, const ProgressSink& progress) {
  InputFile file;
  if (!file.open(path)) return kCouldntOpenFile;
  BmpLayout layout;
  if (const long code = readBmpLayout(file, BmpUse::memory, layout)) return code;

  const int64_t pixelCount = static_cast<int64_t>(layout.width) * layout.height;
  if (layout.compression != BmpCompression::plain) {
    // Runs repeat at most 255 pixels per two bytes and the escapes skip
    // rows; beyond a generous bound a promised size is a lie.
    const int64_t dataBytes = file.size() - layout.dataOffset;
    if (pixelCount > dataBytes * 1024 + 65536) return kCouldntOpenFile;
  }
  Pixels pixels;
  if (!makeUnfilledPixels(pixels, layout.width, layout.height)) return kCouldntAllocateMemory;

  UnitProgress counter(progress, "Opening Image", pixelCount);
  const long code = layout.compression == BmpCompression::plain ? readPlain(file, layout, pixels, counter)
                                                                 : readRunLength(file, layout, pixels, counter);
  if (code) return code;
  counter.advanceTo(pixelCount);
  out = std::move(pixels);
  return 0;
}

}  // namespace gv::picture
