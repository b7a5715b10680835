// The picture as the image object holds it and every codec reads and
// writes it: three bytes per pixel in the order blue, green, red, rows
// bottom-up (storage row 0 is the bottom row of the picture), no padding
// between rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "gv/platform/large_memory.h"

namespace gv::picture {

// Leaves new bytes uninitialised on resize, so a reader that overwrites
// every byte does not pay for filling them first, and takes large buffers
// from gv::platform::allocateLarge (huge pages, populated at once).
template <class T>
struct UninitialisedAllocator {
  using value_type = T;
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = gv::platform::allocateLarge(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { gv::platform::releaseLarge(p, n * sizeof(T)); }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const UninitialisedAllocator<U>&) const noexcept {
    return true;
  }
};
using ByteBuffer = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

struct Pixels {
  int32_t width = 0;
  int32_t height = 0;
  ByteBuffer bgr;  // 3 * width * height bytes

  std::size_t rowBytes() const { return static_cast<std::size_t>(width) * 3; }
  std::size_t pixelCount() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
  uint8_t* storageRow(int32_t r) { return bgr.data() + static_cast<std::size_t>(r) * rowBytes(); }
  const uint8_t* storageRow(int32_t r) const { return bgr.data() + static_cast<std::size_t>(r) * rowBytes(); }
};

// True when a picture of width x height pixels can be held at all: both
// sizes positive and 3 * width * height bytes no more than this machine's
// physical memory (larger requests would only be granted by overcommit and
// end the process when filled).
bool pixelMemoryFits(int64_t width, int64_t height);

// Makes out a width x height picture with every byte equal to fill (255:
// white). False, with out untouched, when the size does not fit; throws
// std::bad_alloc when memory runs out.
bool makePixels(Pixels& out, int64_t width, int64_t height, uint8_t fill = 255);
// The same with the bytes left for the caller to write.
bool makeUnfilledPixels(Pixels& out, int64_t width, int64_t height);

// OLE_COLOR of a pixel: 0x00BBGGRR, red in the low byte.
inline uint32_t colorOf(const uint8_t* bgr) {
  return static_cast<uint32_t>(bgr[0]) << 16 | static_cast<uint32_t>(bgr[1]) << 8 | bgr[2];
}
// Stores an OLE_COLOR; its top byte is ignored.
inline void setColor(uint8_t* bgr, uint32_t color) {
  bgr[0] = static_cast<uint8_t>(color >> 16);
  bgr[1] = static_cast<uint8_t>(color >> 8);
  bgr[2] = static_cast<uint8_t>(color);
}

// Converts between the storage layout and files that hold rows top to bottom
// with bytes red, green, blue (GIF, PPM): reverses the row order and swaps the
// first and third byte of every pixel, in place.
void flipRowsAndSwapRedBlue(Pixels& pixels);

}  // namespace gv::picture
