/*
 * Sizes, allocates and reorders picture buffers. Both makers reject sizes beyond 32 bits or
 * physical memory, then differ only in whether the bytes are set. flipRowsAndSwapRedBlue works on
 * a finished buffer and is its own inverse, so one function serves both directions.
 */
#include "pixels.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace gv::picture {

bool pixelMemoryFits(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  // Both are 32-bit values, so the product cannot overflow 64 bits.
  const int64_t bytes = width * height * 3;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf returns -1 when it cannot tell; the bound is then 16 GiB.
  const int64_t physical = pages > 0 && pageSize > 0 ? static_cast<int64_t>(pages) * pageSize : (int64_t{1} << 34);
  return bytes <= physical;
}

bool makeUnfilledPixels(Pixels& out, int64_t width, int64_t height) {
  if (width > INT32_MAX || height > INT32_MAX || !pixelMemoryFits(width, height)) return false;
  // Building in a local keeps out unchanged if the allocation throws.
  Pixels made;
  made.width = static_cast<int32_t>(width);
  made.height = static_cast<int32_t>(height);
  made.bgr.resize(static_cast<std::size_t>(width * height * 3));
  out = std::move(made);
  return true;
}

bool makePixels(Pixels& out, int64_t width, int64_t height, uint8_t fill) {
  if (width > INT32_MAX || height > INT32_MAX || !pixelMemoryFits(width, height)) return false;
  Pixels made;
  made.width = static_cast<int32_t>(width);
  made.height = static_cast<int32_t>(height);
  made.bgr.assign(static_cast<std::size_t>(width * height * 3), fill);
  out = std::move(made);
  return true;
}

void flipRowsAndSwapRedBlue(Pixels& pixels) {
  const std::size_t rowBytes = pixels.rowBytes();
  const int32_t height = pixels.height;
  auto swapBytes = [rowBytes](uint8_t* row) {
    for (std::size_t i = 0; i < rowBytes; i += 3) std::swap(row[i], row[i + 2]);
  };
  // With height 5, rows 0 and 4, then 1 and 3, trade places; row 2 stays put and only has its
  // bytes swapped after the loop.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pixels.storageRow(top);
    uint8_t* b = pixels.storageRow(bottom);
    std::swap_ranges(a, a + rowBytes, b);
    swapBytes(a);
    swapBytes(b);
  }
  if (height % 2 == 1) swapBytes(pixels.storageRow(height / 2));
}

}  // namespace gv::picture
