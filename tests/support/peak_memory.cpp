/*
 * Reads the kernel's memory counters from text lines such as "VmRSS: 12 kB" and scales them to
 * bytes, here 12288.
 */
#include "peak_memory.h"

#include <fstream>
#include <string>

namespace gv::test {
namespace {

std::int64_t statusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':')
      return std::stoll(line.substr(key.size() + 1));
  return 0;
}

}  // namespace

std::int64_t peakResidentBytes() { return statusKilobytes("VmHWM") * 1024; }
std::int64_t residentBytes() { return statusKilobytes("VmRSS") * 1024; }

PeakMemoryWatch::PeakMemoryWatch() {
  // The temporary stream flushes and closes within this statement, so the reset precedes the
  // reading below.
  std::ofstream("/proc/self/clear_refs") << "5";
  start_ = residentBytes();
}

std::int64_t PeakMemoryWatch::growthBytes() const { return peakResidentBytes() - start_; }

}  // namespace gv::test
