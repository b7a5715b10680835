// gv_bench_memory FILE: opens one grid file in memory as a float grid and
// prints how much the process's memory grew, next to what the cells need:
//   cells_bytes=N peak_growth_bytes=N resident_growth_bytes=N
// peak growth is the highest resident size during the open (getrusage) less
// the resident size before it; resident growth is what stays after it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "gv/raster/typed_grid.h"

namespace {

long long residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long sizePages = 0;
  long long residentPages = 0;
  statm >> sizePages >> residentPages;
  return residentPages * ::sysconf(_SC_PAGESIZE);
}

long long peakResidentBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gv_bench_memory FILE\n");
    return 2;
  }
  gv::raster::fGrid grid;
  const long long before = residentBytes();
  if (peakResidentBytes() > before + (1 << 20)) {
    std::fprintf(stderr, "gv_bench_memory: start-up peak above the resident size, "
                         "the peak figure includes it\n");
  }
  if (!grid.open(argv[1], true)) {
    std::fprintf(stderr, "gv_bench_memory: cannot open %s (code %ld)\n", argv[1],
                 grid.LastErrorCode());
    return 1;
  }
  const long long after = residentBytes();
  // The kernel's resident counters lag by a few pages; the peak is never
  // below what is resident now.
  const long long peak = std::max(peakResidentBytes(), after);
  const auto h = grid.getHeader();
  const long long cells = static_cast<long long>(h.getNumberCols()) * h.getNumberRows();
  std::printf("cells_bytes=%lld peak_growth_bytes=%lld resident_growth_bytes=%lld\n",
              cells * static_cast<long long>(sizeof(float)), peak - before, after - before);
  return 0;
}
