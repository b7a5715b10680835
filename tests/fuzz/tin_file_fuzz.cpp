// Fuzz target for the surface text file: any text either fails cleanly or
// gives a surface whose every index names one of its vertices.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tin/surface_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gv::analysis::tin::Surface surface;
  if (!gv::analysis::tin::parseSurface(std::string_view(reinterpret_cast<const char*>(data), size), surface))
    return 0;
  const auto n = static_cast<std::int64_t>(surface.vertices.size());
  for (const auto& t : surface.triangles)
    if (t.a < 0 || t.a >= n || t.b < 0 || t.b >= n || t.c < 0 || t.c >= n) std::abort();
  return 0;
}
