/*
 * Computes the test picture from sine waves, the same on each call, and names the path where the
 * benchmarks look for its BMP.
 */
#include "image_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gv::bench {

gv::picture::Pixels makeTestPicture() {
  gv::picture::Pixels p;
  gv::picture::makePixels(p, kImageSide, kImageSide, 0);
  for (int y = 0; y < kImageSide; ++y) {
    uint8_t* row = p.storageRow(y);
    for (int x = 0; x < kImageSide; ++x) {
      // Lies within -1.3 .. 1.3, so red can reach 1.15 * 255 = 293 and must be clamped before the
      // narrowing cast.
      const double h = std::sin(x * 0.003) * std::cos(y * 0.002) + 0.3 * std::sin((x + y) * 0.011);
      const double shade = 0.8 + 0.2 * std::sin(x * 0.05 + y * 0.07);
      const double r = (0.5 + 0.5 * h) * 255 * shade, g = (0.7 - 0.4 * h) * 200 * shade, b = 90 * shade + 40 * h;
      row[3 * x] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
    }
  }
  return p;
}

std::string testPicturePath() {
  const char* dir = std::getenv("GV_BENCH_DATA");
  // An empty variable counts as unset; both give /tmp/picture.bmp.
  return std::string(dir && *dir ? dir : "/tmp") + "/picture.bmp";
}

}  // namespace gv::bench
