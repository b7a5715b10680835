// The build's priority queue of (shape, distance) entries: a binary min-heap
// in an array. Its sift rules decide the order of equal distances, and with
// it which of two equally distant candidates is finalised first, so they are
// kept exactly: up while strictly below the parent; down to the right child
// when the left one is not smaller, swapping while the parent is strictly
// greater.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace gv::analysis::network {

struct HeapEntry {
  long shape = 0;
  double distance = 0;
};

class MinHeap {
 public:
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  void push(HeapEntry entry) {
    entries_.push_back(entry);
    std::size_t a = entries_.size() - 1;
    while (a > 0) {
      const std::size_t parent = (a - 1) / 2;
      if (!(entries_[a].distance < entries_[parent].distance)) break;
      std::swap(entries_[a], entries_[parent]);
      a = parent;
    }
  }

  HeapEntry pop() {
    HeapEntry root = entries_.front();
    entries_.front() = entries_.back();
    entries_.pop_back();
    std::size_t a = 0;
    const std::size_t n = entries_.size();
    while (true) {
      const std::size_t left = 2 * a + 1, right = left + 1;
      if (left >= n) break;
      std::size_t child = left;
      if (right < n && entries_[left].distance >= entries_[right].distance) child = right;
      if (!(entries_[a].distance > entries_[child].distance)) break;
      std::swap(entries_[a], entries_[child]);
      a = child;
    }
    return root;
  }

 private:
  std::vector<HeapEntry> entries_;
};

}  // namespace gv::analysis::network
