// An owned block of values of a trivial type from allocateLarge, released
// with the buffer: for large buffers that live for one pass (a file read in
// chunks). From the C heap such a buffer would, once freed, raise malloc's
// mapping threshold and stay resident as free heap for the rest of the
// process; a mapping of its own goes back to the system at once.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "gv/platform/large_memory.h"

namespace gv::platform {

template <class T>
class LargeBuffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  // Uninitialised values; std::bad_alloc when the memory cannot be had.
  explicit LargeBuffer(std::size_t count) : count_(count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    data_ = static_cast<T*>(allocateLarge(count * sizeof(T)));
    if (!data_ && count > 0) throw std::bad_alloc();
  }
  ~LargeBuffer() { releaseLarge(data_, count_ * sizeof(T)); }
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return count_; }

 private:
  std::size_t count_;
  T* data_ = nullptr;
};

}  // namespace gv::platform
