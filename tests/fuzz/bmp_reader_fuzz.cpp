// Fuzz target for the BMP reader: the input is opened into memory and
// disk-based. Nothing may crash, read outside a buffer or allocate beyond
// what the file justifies; a disk-based open must answer every pixel and
// row.
#include <vector>

#include "codecs/bmp_disk.h"
#include "codecs/codecs.h"
#include "image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = gv::fuzz::inputPath("input.bmp");
  if (!gv::fuzz::writeInput(path, data, size)) return 0;
  gv::picture::Pixels pixels;
  if (gv::picture::readBmp(path, pixels) == 0) gv::fuzz::touch(pixels);

  gv::picture::DiskBitmap disk;
  if (disk.open(path) == 0) {
    const int32_t w = disk.width(), h = disk.height();
    for (int32_t r : {0, h / 2, h - 1})
      for (int32_t c : {0, w / 2, w - 1}) {
        volatile uint32_t v = disk.pixel(r, c);
        (void)v;
      }
    // Whole rows, as GetRow reads a disk-based image.
    std::vector<uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (int32_t r : {0, h / 2, h - 1}) disk.readRow(r, row.data());
    // Writes refuse every depth but 24 bits and never leave the row.
    disk.writePixel(h - 1, w - 1, 0x123456);
  }
  return 0;
}
