// Writes the image benchmarks' test picture: make_image DIR writes
// DIR/picture.bmp.
#include <cstdio>
#include <string>

#include "codecs/codecs.h"
#include "image_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gv_bench_make_image DIR\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/picture.bmp";
  if (gv::picture::writeBmp(path, gv::bench::makeTestPicture()) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
