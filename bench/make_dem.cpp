// gv_bench_make_dem DIR: writes the benchmark grid (dem.asc, dem.bgd and the
// ENVI header dem.hdr) into DIR.
#include <cstdio>

#include "dem_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gv_bench_make_dem DIR\n");
    return 2;
  }
  return gv::bench::writeDemFiles(argv[1]) ? 0 : 1;
}
