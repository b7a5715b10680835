// Fuzz target for the PPM reader: headers of any grammar and short data
// must fail cleanly; a picture read must be whole.
#include "codecs/codecs.h"
#include "image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = gv::fuzz::inputPath("input.ppm");
  if (!gv::fuzz::writeInput(path, data, size)) return 0;
  gv::picture::Pixels pixels;
  if (gv::picture::readPpm(path, pixels) == 0) gv::fuzz::touch(pixels);
  return 0;
}
