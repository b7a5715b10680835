// The one progress rule of the system: a report carries the integer part of
// done / total * 100 and is made only when that value is greater than the
// last one reported by the same run. The last value starts at 0, so the
// first report of a loop is at 1 or more and no percentage repeats.
#pragma once

#include <cstdint>
#include <functional>

namespace gv::frame {

class ProgressTracker {
 public:
  using Sink = std::function<void(int percent)>;

  explicit ProgressTracker(Sink sink) : sink_(std::move(sink)) {}

  // Reports when the percentage of done/total grew. total <= 0 reports nothing.
  void update(int64_t done, int64_t total) {
    if (total <= 0 || !sink_) return;
    // 128-bit product: done * 100 cannot overflow for any 64-bit count.
    const int percent = static_cast<int>((static_cast<__int128>(done) * 100) / total);
    if (percent > last_) {
      last_ = percent;
      sink_(percent);
    }
  }
  // update(done + 1, total) ... update(done + count, total) in turn, at the
  // cost of one division when no percentage grows among them (the common
  // case for a row of cells).
  void updateEach(int64_t done, int64_t count, int64_t total) {
    if (total <= 0 || !sink_ || count <= 0) return;
    if (static_cast<int>((static_cast<__int128>(done + count) * 100) / total) <= last_) return;
    for (int64_t k = 1; k <= count; ++k) update(done + k, total);
  }
  // An explicit report outside the growth rule (an opening 0 with its
  // message, as some operations make before their loop).
  void announce(int percent) {
    if (sink_) sink_(percent);
  }
  // A new phase starts counting from 0 again.
  void restart() { last_ = 0; }
  int last() const { return last_; }

 private:
  Sink sink_;
  int last_ = 0;
};

}  // namespace gv::frame
