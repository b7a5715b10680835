// What the image reader fuzz targets share: the input as a file in a
// private directory, and a check that a picture read is whole (every byte of
// its pixel memory readable, its size what it claims).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codecs/pixels.h"

namespace gv::fuzz {

inline const std::string& inputPath(const char* name) {
  static const std::string path = [name] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/gv-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/" + name;
  }();
  return path;
}

inline bool writeInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Sums every byte, so a short buffer shows under the address sanitizer.
inline void touch(const gv::picture::Pixels& p) {
  if (p.width <= 0 || p.height <= 0 || p.bgr.size() != p.pixelCount() * 3) std::abort();
  volatile unsigned sum = 0;
  for (uint8_t b : p.bgr) sum = sum + b;
  (void)sum;
}

}  // namespace gv::fuzz
