// Writing a 24-bit BMP file.
#include <algorithm>
#include <cstring>

#include "bmp_layout.h"
#include "codecs.h"
#include "gv/frame/errors.h"
#include "gv/platform/file_io.h"

namespace gv::picture {
namespace {

// Stores the low 16 bits of v, low byte first whatever the machine's byte order; higher bits are
// dropped, which lets putU32 pass its whole value for the lower half.
void putU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* p, uint32_t v) {
  putU16(p, v);
  putU16(p + 2, v >> 16);
}

}  // namespace

long writeBmp(const std::string& path, const Pixels& pixels, const ProgressSink& progress) {
  using gv::frame::kCouldntCreateFile;
  // A width of 5 gives 120 bits, 24 past a multiple of 32, so 1 byte of padding and a stride of
  // 16.
  const int64_t padding = bmpRowPadding(pixels.width, 24);
  const int64_t stride = static_cast<int64_t>(pixels.rowBytes()) + padding;
  const int64_t imageSize = stride * pixels.height;
  // The size fields are 32 bits.
  if (pixels.width <= 0 || pixels.height <= 0 || 54 + imageSize > UINT32_MAX) return kCouldntCreateFile;

  // Fields not set below stay zero, among them the compression at offset 30, which readBmpLayout
  // takes as plain rows.
  uint8_t header[54] = {};
  putU16(header, 19778);  // "BM"
  putU32(header + 2, static_cast<uint32_t>(54 + imageSize));
  putU32(header + 10, 54);
  putU32(header + 14, 40);
  putU32(header + 18, static_cast<uint32_t>(pixels.width));
  // A positive height declares bottom-up rows, the order of the storage rows, so both loops write
  // from row 0 upwards.
  putU32(header + 22, static_cast<uint32_t>(pixels.height));
  putU16(header + 26, 1);
  putU16(header + 28, 24);
  putU32(header + 34, static_cast<uint32_t>(imageSize));

  gv::platform::ReplacingFile out;
  if (!out.create(path)) return kCouldntCreateFile;
  out.write(header, sizeof header);
  UnitProgress counter(progress, "Saving Image", pixels.height);
  if (padding == 0) {
    // Unpadded rows are the storage rows as they lie: large direct writes,
    // with the progress of every row they cover reported before them.
    const int32_t rowsPerWrite = std::max<int32_t>(1, static_cast<int32_t>((std::size_t{4} << 20) / pixels.rowBytes()));
    for (int32_t row = 0; row < pixels.height && out.good(); row += rowsPerWrite) {
      const int32_t rows = std::min(rowsPerWrite, pixels.height - row);
      counter.advanceTo(row + rows - 1);
      out.write(pixels.storageRow(row), rows * pixels.rowBytes());
    }
  } else {
    // The padding of a 24-bit row is at most 3 bytes, so this array covers it.
    const uint8_t zeros[4] = {};
    for (int32_t row = 0; row < pixels.height && out.good(); ++row) {
      counter.advanceTo(row);
      out.write(pixels.storageRow(row), pixels.rowBytes());
      out.write(zeros, static_cast<std::size_t>(padding));
    }
  }
  // The loops just stop after a failed write, so the result of commit alone decides the code
  // returned here.
  return out.commit() ? 0L : static_cast<long>(kCouldntCreateFile);
}

}  // namespace gv::picture
