// Files of the fuzz targets: each input becomes a file in a directory of
// the process's own, in memory (/dev/shm) unless TMPDIR says otherwise, so
// the file system does not set the pace.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace gv::fuzz {

// A new empty directory; the process ends when none can be made.
inline std::string makeScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  const char* fallback = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base && *base ? base : fallback) + "/gv-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

inline bool writeInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace gv::fuzz
