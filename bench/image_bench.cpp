// The image formats on a 4000 x 4000 24-bit picture: opening and saving a
// BMP, saving a GIF (Wu's quantizer and LZW) and opening it again, saving
// a PPM. Bytes per second count the BMP's size (48 MB) for the BMP and
// PPM, and the picture's pixel bytes for the GIF.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "codecs/codecs.h"
#include "image_files.h"

namespace {

using gv::picture::Pixels;

// A row takes 4000 * 3 = 12000 bytes, already a multiple of four, so BMP rows need no padding and
// the file is the pixels plus 54 header bytes.
constexpr int64_t kPixelBytes = int64_t{gv::bench::kImageSide} * gv::bench::kImageSide * 3;
constexpr int64_t kBmpBytes = kPixelBytes + 54;

// Wall time is used because waiting for the disk would not show in CPU time. The "min" statistic
// appears when the benchmark is run with repetitions.
void timed(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Loaded on the first call and kept until exit. The save benchmarks call it before their loops, so
// neither reading nor generating the picture is timed.
const Pixels& picture() {
  static const Pixels p = [] {
    Pixels read;
    if (gv::picture::readBmp(gv::bench::testPicturePath(), read) != 0) read = gv::bench::makeTestPicture();
    return read;
  }();
  return p;
}

// Keeps the directory up to and including its last slash: "/tmp/picture.bmp" and "saved.gif" give
// "/tmp/saved.gif".
std::string output(const char* name) {
  const std::string in = gv::bench::testPicturePath();
  return in.substr(0, in.find_last_of('/') + 1) + name;
}

// Needs picture.bmp on disk beforehand: unlike picture(), it has no generated fallback and reports
// an error.
void BM_BmpOpen(benchmark::State& state) {
  const std::string path = gv::bench::testPicturePath();
  for (auto _ : state) {
    // A new object each time, so every iteration also pays for allocating the pixels.
    Pixels p;
    if (gv::picture::readBmp(path, p) != 0) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(p.bgr.data());
  }
  state.SetBytesProcessed(state.iterations() * kBmpBytes);
}
BENCHMARK(BM_BmpOpen)->Apply(timed);

void BM_BmpSave(benchmark::State& state) {
  const Pixels& p = picture();
  for (auto _ : state)
    if (gv::picture::writeBmp(output("saved.bmp"), p) != 0) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * kBmpBytes);
}
BENCHMARK(BM_BmpSave)->Apply(timed);

void BM_GifSave(benchmark::State& state) {
  const Pixels& p = picture();
  for (auto _ : state)
    if (gv::picture::writeGif(output("saved.gif"), p) != 0) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * kPixelBytes);
}
BENCHMARK(BM_GifSave)->Apply(timed);

void BM_GifOpen(benchmark::State& state) {
  // Writes its own input before the timed loop, so it does not depend on BM_GifSave having run.
  gv::picture::writeGif(output("open.gif"), picture());
  for (auto _ : state) {
    Pixels p;
    std::optional<uint32_t> transparent;
    if (gv::picture::readGif(output("open.gif"), p, transparent) != 0) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(p.bgr.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixelBytes);
}
BENCHMARK(BM_GifOpen)->Apply(timed);

void BM_PpmSave(benchmark::State& state) {
  const Pixels& p = picture();
  for (auto _ : state)
    if (gv::picture::writePpm(output("saved.ppm"), p) != 0) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * kBmpBytes);
}
BENCHMARK(BM_PpmSave)->Apply(timed);

}  // namespace
