/*
 * Provides the grid files that the benchmarks read, making them on first use. demFiles() picks a
 * directory, given by the environment or temporary, and calls writeDemFiles() when either grid
 * file is missing or empty. That fills a synthetic terrain and saves it as binary and ASCII, with
 * an ENVI header beside them. A failure on the way to demFiles() ends the process with status 2.
 */
#include "dem_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "gv/raster/typed_grid.h"

namespace gv::bench {
namespace {

using raster::fGrid;
using raster::fHeader;

// Width of the no-data frame around the terrain, as a clipped tile has.
constexpr int kBorder = 25;
// Binary grid header size for four-byte cells.
constexpr int kBinaryHeaderBytes = 558;

// Rolling hills and a ridge, in metres, over a 30 m cell grid: values between
// roughly 200 m and 2100 m that change smoothly from cell to cell.
double surface(double x, double y) {
  // x and y are fractions of the grid's side, from 0 up to just below 1.
  const double hills = 350.0 * std::sin(6.1 * x + 0.7) * std::cos(4.3 * y - 0.4);
  // The ridge runs along y = 0.35 + 0.3 x; it adds 600 on that line and 600 / e, about 221, at
  // 0.08 to either side in y.
  const double ridgeDistance = (y - 0.35 - 0.3 * x) / 0.08;
  const double ridge = 600.0 * std::exp(-ridgeDistance * ridgeDistance);
  const double detail = 40.0 * std::sin(53.0 * x) * std::sin(47.0 * y);
  return 900.0 + hills + ridge + detail + 250.0 * x;
}

void fillTerrain(fGrid& grid, int side) {
  // The fixed seed repeats the same noise on every run with the same standard library. Frame cells
  // draw no number, so another border width would shift the noise of the cells after it.
  std::mt19937 random(20261220);
  std::normal_distribution<float> noise(0.0f, 0.35f);
  float** rows = grid.getArrayPtr();
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      // With a side of 4000, rows and columns 0 to 24 and 3975 to 3999 are frame; a side of 50 or
      // less leaves no terrain.
      const bool frame = r < kBorder || c < kBorder || r >= side - kBorder || c >= side - kBorder;
      rows[r][c] = frame ? kDemNodata
                         : static_cast<float>(surface(static_cast<double>(c) / side, static_cast<double>(r) / side)) +
                               noise(random);
    }
  }
}

fHeader demHeader(int side) {
  fHeader header;
  header.setNumberCols(side);
  header.setNumberRows(side);
  header.setNodataValue(kDemNodata);
  header.setDx(30.0);
  header.setDy(30.0);
  // Centre coordinates: half a 30 m cell back, the grid's corner lies at 500000, 4100000.
  header.setXllcenter(500015.0);
  header.setYllcenter(4100015.0);
  header.setProjection("UTM zone 33 north, WGS 84");
  header.setNotes("synthetic terrain for benchmarks");
  return header;
}

// Describes dem.bgd as raw cells behind a fixed offset, so the offset must match the size of the
// header that the grid library writes.
bool writeEnviHeader(const std::string& path, int side) {
  std::ofstream out(path);
  out << "ENVI\n"
      << "description = {cells of dem.bgd}\n"
      << "samples = " << side << "\n"
      << "lines = " << side << "\n"
      << "bands = 1\n"
      << "header offset = " << kBinaryHeaderBytes << "\n"
      << "file type = ENVI Standard\n"
      << "data type = 4\n"
      << "interleave = bsq\n"
      << "byte order = 0\n"
      << "data ignore value = " << kDemNodata << "\n";
  return static_cast<bool>(out);
}

DemFiles filesIn(const std::string& directory) {
  return {directory, directory + "/dem.asc", directory + "/dem.bgd"};
}

// Stays empty when the directory was given by the environment, so the exit handler deletes only a
// directory made here.
std::filesystem::path temporaryDirectory;

void removeTemporaryDirectory() {
  // With an error code, remove_all reports a file system error without throwing, which matters in
  // an exit handler.
  std::error_code ignored;
  if (!temporaryDirectory.empty()) std::filesystem::remove_all(temporaryDirectory, ignored);
}

DemFiles makeDemFiles() {
  std::string directory;
  if (const char* given = std::getenv("GV_BENCH_DATA"); given != nullptr && *given != '\0') {
    directory = given;
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "gv-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards pattern holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("gv bench: cannot make a temporary directory");
      std::exit(2);
    }
    directory = pattern;
    temporaryDirectory = pattern;
    std::atexit(removeTemporaryDirectory);
  }
  DemFiles files = filesIn(directory);
  if (fileSize(files.binary) == 0 || fileSize(files.ascii) == 0) {
    std::fprintf(stderr, "gv bench: writing the test grid into %s\n", directory.c_str());
    if (!writeDemFiles(directory)) std::exit(2);
  }
  return files;
}

}  // namespace

bool writeDemFiles(const std::string& directory, int side) {
  const DemFiles files = filesIn(directory);
  fGrid grid;
  if (!grid.initialize(files.binary.c_str(), demHeader(side), kDemNodata, true,
                       raster::BINARY_GRID)) {
    std::fprintf(stderr, "gv bench: cannot make the grid (code %ld)\n", grid.LastErrorCode());
    return false;
  }
  fillTerrain(grid, side);
  if (!grid.save(files.binary.c_str(), raster::BINARY_GRID) ||
      !grid.save(files.ascii.c_str(), raster::ASCII_GRID)) {
    std::fprintf(stderr, "gv bench: cannot write into %s (code %ld)\n", directory.c_str(),
                 grid.LastErrorCode());
    return false;
  }
  // Confirms the offset given in the ENVI header: a side of 4000 must give 558 + 64000000 bytes.
  // The 64-bit factor comes first so that the product cannot overflow an int for large sides.
  if (fileSize(files.binary) != kBinaryHeaderBytes + std::int64_t{side} * side * 4) {
    std::fprintf(stderr, "gv bench: %s has an unexpected size\n", files.binary.c_str());
    return false;
  }
  if (!writeEnviHeader(directory + "/dem.hdr", side)) {
    std::fprintf(stderr, "gv bench: cannot write %s/dem.hdr\n", directory.c_str());
    return false;
  }
  return true;
}

const DemFiles& demFiles() {
  // A function-local static: the files are checked or made at the first call, and later calls
  // return the same paths.
  static const DemFiles files = makeDemFiles();
  return files;
}

std::int64_t fileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // A missing file and an empty one both give 0, which makeDemFiles() takes as the sign to write
  // the grid.
  return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace gv::bench
