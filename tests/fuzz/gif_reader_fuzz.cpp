// Fuzz target for the GIF reader (the decoder works on the bytes in
// memory): no crash, no read or write outside a buffer, no allocation
// beyond what the data could fill.
#include "codecs/codecs.h"
#include "image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gv::picture::Pixels pixels;
  std::optional<uint32_t> transparent;
  if (gv::picture::decodeGif(data, size, pixels, transparent) == 0) gv::fuzz::touch(pixels);
  return 0;
}
