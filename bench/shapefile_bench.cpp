// Shapefile benchmarks through the automation objects, as a client drives
// them: opening the 100,000-polyline file and reading every shape through
// Shape and through QuickPoints, saving it under a new name, and selecting
// with 1,000 boxes. The file is $GV_BENCH_DATA/polylines.shp (written by
// gv_bench_make_polylines); the objects come from the registry in
// $GV_REGISTRY.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gv/platform/bstr.h"
#include "gv/platform/com.h"
#include "gv/platform/safearray.h"
#include "gv/platform/variant.h"
#include "gv/typelib/gvfeature.h"

namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

// An unset GV_BENCH_DATA falls back to the current directory.
std::string dataFile(const char* name) {
  const char* dir = std::getenv("GV_BENCH_DATA");
  return std::string(dir ? dir : ".") + "/" + name;
}

// On failure the state is already marked as skipped and the result is null, so a caller must test
// the pointer and leave its loop before using it.
ComPtr<IgvShapefile> opened(benchmark::State& state) {
  ComPtr<IgvShapefile> sf;
  if (FAILED(gv::platform::createInstance("Gvfeature.gvShapefile", sf)) || !sf) {
    state.SkipWithError("cannot create Gvfeature.gvShapefile (is $GV_REGISTRY set?)");
    return nullptr;
  }
  Bstr name(dataFile("polylines.shp"));
  // Starting from 0 makes a call that never writes ok count as a failure, which is why the return
  // code of Open is not looked at.
  VARIANT_BOOL ok = 0;
  sf->Open(name.get(), nullptr, &ok);
  if (!ok) {
    state.SkipWithError("cannot open polylines.shp");
    return nullptr;
  }
  return sf;
}

// Wall-clock time also counts waiting for the disk. The "min" statistic is taken over the
// repetitions, where the fastest one is least disturbed by other work.
void timed(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Object creation and opening sit inside the loop, so their cost is part of every iteration along
// with the reads.
void ShapefileReadShapes(benchmark::State& state) {
  for (auto _ : state) {
    ComPtr<IgvShapefile> sf = opened(state);
    if (!sf) break;
    LONG count = 0, total = 0;
    sf->get_NumShapes(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IgvShape> shape;
      sf->get_Shape(i, shape.put());
      LONG n = 0;
      if (shape) shape->get_NumPoints(&n);
      total += n;
    }
    benchmark::DoNotOptimize(total);
  }
}

void ShapefileReadQuickPoints(benchmark::State& state) {
  for (auto _ : state) {
    ComPtr<IgvShapefile> sf = opened(state);
    if (!sf) break;
    LONG count = 0;
    sf->get_NumShapes(&count);
    double sum = 0;
    for (LONG i = 0; i < count; ++i) {
      LONG n = 0;
      SAFEARRAY* xy = nullptr;
      sf->QuickPoints(i, &n, &xy);
      // A shape that yields no array adds nothing to the sum and leaves nothing to release.
      if (!xy) continue;
      void* data = nullptr;
      SafeArrayAccessData(xy, &data);
      const double* values = static_cast<const double*>(data);
      // Each point takes two consecutive doubles, so 3 points mean 6 values.
      for (LONG j = 0; j < 2 * n; ++j) sum += values[j];
      // The access lock has to be given back first, because a SAFEARRAY that is still locked
      // refuses to be destroyed.
      SafeArrayUnaccessData(xy);
      SafeArrayDestroy(xy);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void ShapefileSaveAs(benchmark::State& state) {
  const std::string out = dataFile("saved.shp");
  for (auto _ : state) {
    state.PauseTiming();
    // The previous output is removed with the clock stopped, so each save starts without it. On a
    // first run there is nothing to delete, and the failed unlink is ignored.
    for (const char* ext : {".shp", ".shx", ".dbf"}) ::unlink(dataFile((std::string("saved") + ext).c_str()).c_str());
    state.ResumeTiming();
    ComPtr<IgvShapefile> sf = opened(state);
    if (!sf) break;
    Bstr name(out);
    VARIANT_BOOL ok = 0;
    sf->SaveAs(name.get(), nullptr, &ok);
    if (!ok) {
      state.SkipWithError("SaveAs failed");
      break;
    }
  }
}

// The file is opened once ahead of the loop, which leaves only the selections in the measured
// time.
void ShapefileSelect1000Boxes(benchmark::State& state) {
  ComPtr<IgvShapefile> sf = opened(state);
  if (!sf) return;
  ComPtr<IgvBoundBox> box;
  gv::platform::createInstance("Gvfeature.gvBoundBox", box);
  // The fixed seed gives the same boxes in each run, so results can be compared.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> where(0, 99000);
  std::vector<std::pair<double, double>> corners(1000);
  // Braces fix the order of the two draws, x before y. Corners stay below 99000, so with a side of
  // 1000 no box reaches beyond 100000.
  for (auto& c : corners) c = {where(random), where(random)};
  long selected = 0;
  for (auto _ : state) {
    for (const auto& [x, y] : corners) {
      box->SetBounds(x, y, 0, x + 1000, y + 1000, 0);
      gv::platform::Variant result;
      VARIANT_BOOL any = 0;
      sf->SelectShapes(box.get(), 0, gvINTERSECTION, result.get(), &any);
      // A result without an array counts as zero shapes.
      if (result.get()->parray) selected += static_cast<long>(result.get()->parray->rgsabound[0].cElements);
    }
  }
  // The sum covers all iterations, so it is divided back to one pass: 600 hits over 3 iterations
  // are reported as 200.
  state.counters["selected"] = static_cast<double>(selected) / static_cast<double>(state.iterations());
}

BENCHMARK(ShapefileReadShapes)->Apply(timed);
BENCHMARK(ShapefileReadQuickPoints)->Apply(timed);
BENCHMARK(ShapefileSaveAs)->Apply(timed);
BENCHMARK(ShapefileSelect1000Boxes)->Apply(timed);

}  // namespace
