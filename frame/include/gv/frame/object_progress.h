// Progress of one operation of an automation object: the percentage rule of
// ProgressTracker, delivered as Progress(Key, percent, message) to the
// object's callback in effect.
#pragma once

#include <string>

#include "gv/frame/common_members.h"
#include "gv/frame/progress.h"

namespace gv::frame {

class ObjectProgress {
 public:
  ObjectProgress(const CommonState& state, std::string message)
      : state_(state), message_(std::move(message)),
        tracker_([this](int percent) { state_.reportProgress(percent, message_); }) {}
  ObjectProgress(const ObjectProgress&) = delete;
  ObjectProgress& operator=(const ObjectProgress&) = delete;

  void update(int64_t done, int64_t total) { tracker_.update(done, total); }
  void updateEach(int64_t done, int64_t count, int64_t total) { tracker_.updateEach(done, count, total); }
  void announce(int percent) { tracker_.announce(percent); }
  // The percentage last reported (0 before the first report): a caller that
  // sees it change knows a callback may have run.
  int last() const { return tracker_.last(); }
  // Starts a new phase with its own message, counting from 0 again.
  void phase(std::string message) {
    message_ = std::move(message);
    tracker_.restart();
  }

 private:
  const CommonState& state_;
  std::string message_;
  ProgressTracker tracker_;
};

}  // namespace gv::frame
