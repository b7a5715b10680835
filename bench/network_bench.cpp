// gv_bench_network: one member of the stream network object timed in a
// process of its own, so that its peak resident memory is its own.
//   build IN.shp OUTLET OUT.shp   Build (final point 0, tolerance 1), then
//                                 the network saved to OUT.shp (not timed)
//   open NET.shp                  Open of a saved network
//   d8 NET.shp CELLSIZE           RasterizeD8 over the network's bounds
// Prints one line: "MEMBER SECONDS PEAK_MIB SEGMENTS". Reading the input
// shapefile is not timed. The objects come from the registry in
// $GV_REGISTRY; everything runs on one thread.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gv/platform/bstr.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvanalysis.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvraster.h"

namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using Clock = std::chrono::steady_clock;

template <class I>
ComPtr<I> create(const char* progId) {
  ComPtr<I> object;
  if (FAILED(gv::platform::createInstance(progId, object)) || !object) {
    std::fprintf(stderr, "gv_bench_network: cannot create %s (is $GV_REGISTRY set?)\n", progId);
    std::exit(1);
  }
  return object;
}

ComPtr<IgvShapefile> openShapefile(const char* path) {
  auto sf = create<IgvShapefile>("Gvfeature.gvShapefile");
  Bstr name(path);
  VARIANT_BOOL ok = VARIANT_FALSE;
  sf->Open(name.get(), nullptr, &ok);
  if (!ok) {
    std::fprintf(stderr, "gv_bench_network: cannot open %s\n", path);
    std::exit(1);
  }
  return sf;
}

// Ends the program with the network's code when `member` failed.
void exitUnless(bool done, IgvShpNetwork* net, const char* member) {
  if (done) return;
  LONG code = 0;
  net->get_LastErrorCode(&code);
  std::fprintf(stderr, "gv_bench_network: %s failed with %ld\n", member, static_cast<long>(code));
  std::exit(1);
}

ComPtr<IgvShpNetwork> openNetwork(IgvShapefile* sf) {
  auto net = create<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
  VARIANT_BOOL ok = VARIANT_FALSE;
  net->Open(sf, nullptr, &ok);
  exitUnless(ok != VARIANT_FALSE, net.get(), "Open");
  return net;
}

long networkSize(IgvShpNetwork* net) {
  LONG size = 0;
  net->get_NetworkSize(&size);
  return size;
}

double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* member, double seconds, long segments) {
  std::printf("%s %.4f %.1f %ld\n", member, seconds, peakMiB(), segments);
}

int usage() {
  std::fprintf(stderr,
               "usage: gv_bench_network build IN.shp OUTLET OUT.shp | open NET.shp | d8 NET.shp CELLSIZE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  if (mode == "build" && argc == 5) {
    auto in = openShapefile(argv[2]);
    auto net = create<IgvShpNetwork>("Gvanalysis.gvShpNetwork");
    LONG ambiguous = 0;
    const auto start = Clock::now();
    net->Build(in.get(), std::atol(argv[3]), 0, 1.0, gvNO_RESOLUTION, nullptr, &ambiguous);
    const double seconds = since(start);
    ComPtr<IgvShapefile> out;
    net->get_Shapefile(out.put());
    exitUnless(static_cast<bool>(out), net.get(), "Build");
    report("build", seconds, networkSize(net.get()));
    Bstr name(argv[4]);
    VARIANT_BOOL ok = VARIANT_FALSE;
    out->SaveAs(name.get(), nullptr, &ok);
    return ok ? 0 : 1;
  }
  if (mode == "open" && argc == 3) {
    auto sf = openShapefile(argv[2]);
    const auto start = Clock::now();
    auto net = openNetwork(sf.get());
    report("open", since(start), networkSize(net.get()));
    return 0;
  }
  if (mode == "d8" && argc == 4) {
    auto sf = openShapefile(argv[2]);
    auto net = openNetwork(sf.get());
    ComPtr<IgvGrid> grid;
    const auto start = Clock::now();
    net->RasterizeD8(VARIANT_TRUE, nullptr, std::atof(argv[3]), nullptr, grid.put());
    const double seconds = since(start);
    exitUnless(static_cast<bool>(grid), net.get(), "RasterizeD8");
    report("d8", seconds, networkSize(net.get()));
    return 0;
  }
  return usage();
}
