// Wu's colour quantizer (Xiaolin Wu, "Efficient Statistical Computations
// for Optimal Color Quantization", Graphics Gems II, 1991): a histogram of
// 32 x 32 x 32 cells turned into cumulative moments, then boxes split where
// the variance drops most until there are 256 boxes or none can be split.
// The axes are the three bytes of a pixel in memory order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pixels.h"

namespace gv::picture {

class WuQuantizer {
 public:
  static constexpr int kCells = 33 * 33 * 33;

  // Builds the palette of at most maxColors (1..256) boxes for pixels.
  // Throws std::bad_alloc when its tables cannot be had.
  WuQuantizer(const Pixels& pixels, int maxColors = 256);

  // Palette entry k in the pixel's byte order (blue, green, red for the
  // storage layout); entries past the boxes are 0, 0, 0.
  const std::array<std::array<uint8_t, 3>, 256>& palette() const { return palette_; }
  int colorCount() const { return boxes_; }
  // The palette index of a pixel's three bytes.
  uint8_t indexOf(const uint8_t* p) const { return tag_[cellOf(p)]; }

  static int cellOf(const uint8_t* p) {
    return ((p[0] >> 3) + 1) * 33 * 33 + ((p[1] >> 3) + 1) * 33 + ((p[2] >> 3) + 1);
  }

 private:
  std::array<std::array<uint8_t, 3>, 256> palette_{};
  std::vector<uint8_t> tag_;
  int boxes_ = 0;
};

}  // namespace gv::picture
