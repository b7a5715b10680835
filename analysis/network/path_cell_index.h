// Where each cell of a D8 path was last added, so that a cell met again is
// found without searching the path (a long segment crosses thousands of
// cells, each new one searched for in all before it). Entries are never
// removed: when the path is cut, an index found here is checked against
// the path by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gv::analysis::network {

class PathCellIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Forgets every cell (a new path).
  void clear() {
    used_ = 0;
    if (++stamp_ == 0) {  // after 2^32 paths every slot's stamp is stale
      for (Slot& s : slots_) s.stamp = 0;
      stamp_ = 1;
    }
  }
  // The index the cell was last recorded at, or kNone.
  std::size_t find(std::int32_t row, std::int32_t column) const {
    if (slots_.empty()) return kNone;
    const std::uint64_t key = keyOf(row, column);
    for (std::size_t at = slotOf(key);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[at];
      if (s.stamp != stamp_) return kNone;
      if (s.key == key) return s.index;
    }
  }
  void record(std::int32_t row, std::int32_t column, std::size_t index) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const std::uint64_t key = keyOf(row, column);
    for (std::size_t at = slotOf(key);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[at];
      if (s.stamp != stamp_) {
        s = {key, stamp_, index};
        ++used_;
        return;
      }
      if (s.key == key) {
        s.index = index;
        return;
      }
    }
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t stamp = 0;
    std::size_t index = 0;
  };

  static std::uint64_t keyOf(std::int32_t row, std::int32_t column) {
    return (std::uint64_t{static_cast<std::uint32_t>(row)} << 32) | static_cast<std::uint32_t>(column);
  }
  std::size_t slotOf(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::uint32_t live = stamp_;
    stamp_ = 1;
    used_ = 0;
    for (const Slot& s : old)
      if (s.stamp == live) {
        const auto row = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.key >> 32));
        const auto column = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.key));
        record(row, column, s.index);
      }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::uint32_t stamp_ = 1;
};

}  // namespace gv::analysis::network
