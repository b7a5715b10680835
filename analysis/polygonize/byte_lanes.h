// Eight one-byte codes at a time: whether a word of them holds a given code
// (the classic zero-byte test on the word xor'ed with that code in every
// byte), for the loops of the polygonizer that mostly skip long runs of
// cells of no interest.
#pragma once

#include <cstdint>
#include <cstring>

namespace gv::analysis::polygonize {

constexpr std::uint64_t kLowBits = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;

inline std::uint64_t loadLanes(const void* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The code c in all eight bytes.
inline std::uint64_t lanesOf(std::int8_t c) { return kLowBits * static_cast<std::uint8_t>(c); }

// Some byte of word equals the byte repeated in lanes.
inline bool anyLaneIs(std::uint64_t word, std::uint64_t lanes) {
  const std::uint64_t x = word ^ lanes;
  return ((x - kLowBits) & ~x & kHighBits) != 0;
}

}  // namespace gv::analysis::polygonize
