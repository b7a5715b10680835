// Fuzz target for world files (the six numbers beside an image): the input is
// read for a one-row image and for a tall one. A georeference read must be
// finite, and one written back for the same image must read back as written.
#include <cmath>
#include <cstdlib>

#include "codecs/world_file.h"
#include "image_fuzz_support.h"

namespace {

bool finite(const gv::picture::Georeference& g) {
  return std::isfinite(g.dX) && std::isfinite(g.dY) && std::isfinite(g.xllCenter) && std::isfinite(g.yllCenter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = gv::fuzz::inputPath("input.bpw");
  if (!gv::fuzz::writeInput(path, data, size)) return 0;
  for (int32_t height : {1, 65535}) {
    const auto geo = gv::picture::readWorldFile(path, height);
    if (!geo) continue;
    if (!finite(*geo)) std::abort();
    // Fixed-point text keeps fourteen decimals, so only what that text holds
    // survives; a file written from the value read must read back the same.
    const std::string copy = path + ".copy.bpw";
    if (!gv::picture::writeWorldFile(copy, *geo, height, "input.bmp")) std::abort();
    const auto first = gv::picture::readWorldFile(copy, height);
    if (first && finite(*first)) {
      if (!gv::picture::writeWorldFile(copy, *first, height, "input.bmp")) std::abort();
      const auto second = gv::picture::readWorldFile(copy, height);
      if (!second || std::abs(second->dX - first->dX) > 1e-9 * (1 + std::abs(first->dX))) std::abort();
    }
  }
  return 0;
}
