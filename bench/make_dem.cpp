// gv_bench_make_dem DIR [SIDE]: writes the benchmark grid (dem.asc, dem.bgd
// and the ENVI header dem.hdr) into DIR, SIDE x SIDE cells (4000).
#include <cstdio>
#include <cstdlib>

#include "dem_files.h"

int main(int argc, char** argv) {
  const int side = argc == 3 ? std::atoi(argv[2]) : gv::bench::kDemColumns;
  if (argc < 2 || argc > 3 || side < 64 || side > 50000) {
    std::fprintf(stderr, "usage: gv_bench_make_dem DIR [SIDE]\n");
    return 2;
  }
  return gv::bench::writeDemFiles(argv[1], side) ? 0 : 1;
}
