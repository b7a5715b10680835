// Module-wide counts of one deliverable: live objects and factory locks,
// which decide DllCanUnloadNow. The frame is compiled into each deliverable
// with hidden symbols, so each has counts of its own.
#pragma once

#include <atomic>

namespace gv::frame {

class Module {
 public:
  void objectCreated() { ++objects_; }
  void objectDestroyed() { --objects_; }
  void lock() { ++locks_; }
  // An unlock without its lock is ignored: the count never goes below zero,
  // so one client's extra unlock cannot let the library unload under another.
  void unlock() {
    long held = locks_.load();
    while (held > 0 && !locks_.compare_exchange_weak(held, held - 1)) {
    }
  }
  bool canUnload() const { return objects_.load() == 0 && locks_.load() == 0; }
  long liveObjects() const { return objects_.load(); }

 private:
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

Module& module();

}  // namespace gv::frame
