// What the image reader fuzz targets share: the input as a file in a
// private directory, and a check that a picture read is whole (every byte of
// its pixel memory readable, its size what it claims).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "codecs/pixels.h"
#include "fuzz_files.h"

namespace gv::fuzz {

inline const std::string& inputPath(const char* name) {
  static const std::string path = makeScratchDirectory() + "/" + name;
  return path;
}

// Sums every byte, so a short buffer shows under the address sanitizer.
inline void touch(const gv::picture::Pixels& p) {
  if (p.width <= 0 || p.height <= 0 || p.bgr.size() != p.pixelCount() * 3) std::abort();
  volatile unsigned sum = 0;
  for (uint8_t b : p.bgr) sum = sum + b;
  (void)sum;
}

}  // namespace gv::fuzz
