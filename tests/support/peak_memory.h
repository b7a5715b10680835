// Peak resident memory of the test process, for checks that a reader's
// memory stays in proportion to its input.
#pragma once

#include <cstdint>

namespace gv::test {

// Watches the growth of the process's peak resident set over a scope:
// construction resets the kernel's high-water mark (clear_refs 5) and
// notes the resident set; growthBytes() is the peak since then less that.
// Where the mark cannot be reset, the peak of the whole process is taken,
// which only makes the growth look larger.
class PeakMemoryWatch {
 public:
  PeakMemoryWatch();
  std::int64_t growthBytes() const;

 private:
  std::int64_t start_;
};

// VmHWM and VmRSS of /proc/self/status, in bytes (0 when unreadable).
std::int64_t peakResidentBytes();
std::int64_t residentBytes();

}  // namespace gv::test
