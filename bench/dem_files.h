// The benchmark input: a 4000 x 4000 float grid (other sizes on request) shaped like a terrain model
// (a smooth surface with fine noise, a no-data border), stored as an ASCII
// grid (dem.asc) and a binary grid (dem.bgd). dem.hdr beside them is an ENVI
// header describing the cells of dem.bgd in place, so GDAL reads the very
// same file.
#pragma once

#include <cstdint>
#include <string>

namespace gv::bench {

inline constexpr int kDemColumns = 4000;
inline constexpr int kDemRows = 4000;
inline constexpr float kDemNodata = -9999.0f;
inline constexpr std::int64_t kDemCells = std::int64_t{kDemColumns} * kDemRows;

struct DemFiles {
  std::string directory;
  std::string ascii;   // dem.asc
  std::string binary;  // dem.bgd
};

// Writes dem.asc, dem.bgd and dem.hdr of a side x side grid (the same
// terrain at any size) into directory (which must exist); false with a
// message on stderr when a file cannot be written.
bool writeDemFiles(const std::string& directory, int side = kDemColumns);

// The files the benchmarks read: those in $GV_BENCH_DATA when it is set
// (written there first if dem.bgd is missing), otherwise in a temporary
// directory made on first use and removed when the process exits. Exits
// the process when they cannot be made.
const DemFiles& demFiles();

// Size of a file in bytes; 0 when it does not exist.
std::int64_t fileSize(const std::string& path);

}  // namespace gv::bench
