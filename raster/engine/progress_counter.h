// Progress over a count of units (cells, rows), reported through the
// engine's ProgressFn under the system's one rule (gv::frame::ProgressTracker).
// The tracker is consulted only when the count reaches the next unit at which
// the percentage can grow, so per-cell loops pay one comparison per cell and
// the reports are exactly those of calling the tracker after every unit.
#pragma once

#include <cstdint>
#include <limits>

#include "gv/frame/progress.h"
#include "gv/raster/types.h"

namespace gv::raster::detail {

class ProgressCounter {
 public:
  // stop, when given, is read after every report: a callback that closed
  // the grid sets it, and the operation then ends early (reached() false).
  ProgressCounter(ProgressFn cb, const char* message, std::int64_t total, const bool* stop = nullptr)
      : tracker_(cb ? gv::frame::ProgressTracker::Sink([cb, message](int p) { cb(p, message); })
                    : gv::frame::ProgressTracker::Sink()),
        total_(total),
        next_(cb && total > 0 ? unitsFor(1) : kNever),
        stop_(stop) {}

  // An explicit report before the loop (for example 0 with an opening
  // message), outside the growth rule.
  static void announce(ProgressFn cb, int percent, const char* message) {
    if (cb) cb(percent, message);
  }

  // done units are finished. False when a report asked the operation to
  // stop.
  bool reached(std::int64_t done) {
    while (done >= next_) {
      tracker_.update(next_, total_);
      next_ = tracker_.last() >= 100 ? kNever : unitsFor(tracker_.last() + 1);
      if (stop_ && *stop_) return false;
    }
    return true;
  }

 private:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  // The smallest count whose percentage is at least percent.
  std::int64_t unitsFor(int percent) const {
    const __int128 product = static_cast<__int128>(percent) * total_;
    return static_cast<std::int64_t>((product + 99) / 100);
  }

  gv::frame::ProgressTracker tracker_;
  std::int64_t total_;
  std::int64_t next_;
  const bool* stop_;
};

}  // namespace gv::raster::detail
