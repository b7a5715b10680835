// Progress of a codec loop over units (pixels, rows) under the system's
// growth rule (gv::frame::ProgressTracker), fed in steps of any size: a
// step over many units reports every percentage that a unit-by-unit loop
// would have reported on the way, so decoding a row at a time shows the
// same reports as counting single pixels, at the cost of a comparison per
// step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gv/frame/progress.h"

namespace gv::picture {

using ProgressSink = std::function<void(int percent, const std::string& message)>;

class UnitProgress {
 public:
  // No sink or total <= 0: reports nothing.
  UnitProgress(const ProgressSink& sink, std::string message, int64_t total)
      : sink_(sink), message_(std::move(message)), total_(total),
        tracker_([this](int percent) { sink_(percent, message_); }) {
    next_ = sink_ && total_ > 0 ? countFor(1) : INT64_MAX;
  }
  UnitProgress(const UnitProgress&) = delete;
  UnitProgress& operator=(const UnitProgress&) = delete;

  // done counts the units finished so far; it never goes down.
  void advanceTo(int64_t done) {
    if (done < next_) return;
    if (done > total_) done = total_;
    while (next_ <= done) {
      tracker_.update(next_, total_);
      const int last = tracker_.last();
      next_ = last >= 100 ? INT64_MAX : countFor(last + 1);
    }
  }

 private:
  // The first count at which the percentage reaches percent.
  int64_t countFor(int percent) const {
    const __int128 product = static_cast<__int128>(percent) * total_;
    return static_cast<int64_t>((product + 99) / 100);
  }

  const ProgressSink& sink_;
  std::string message_;
  int64_t total_;
  int64_t next_;
  gv::frame::ProgressTracker tracker_;
};

}  // namespace gv::picture
