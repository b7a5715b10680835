// Counting the tokens of a run of text, sixteen bytes at a time: the first
// pass of the threaded ASCII reader reads every byte of the text to find
// where each chunk's cells start, and a byte-at-a-time loop (a branch per
// byte on six separator characters) cost half as much as parsing the
// numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text_scanner.h"

namespace gv::raster::detail {

#if defined(__SSE2__)
// The bits set in a 16-bit mask, without the popcnt instruction (not in the
// baseline instruction set, where __builtin_popcount is a library call).
inline unsigned bitsSet16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}
#endif

// The tokens (runs of bytes that are not isTextSpace) beginning in
// text[0, size); a token that begins at text[0] counts when the byte before
// the run was a separator (afterSpace).
inline std::int64_t countTokens(const char* text, std::size_t size, bool afterSpace = true) {
  std::int64_t n = 0;
  std::size_t p = 0;
#if defined(__SSE2__)
  // Separators are ' ' and '\t'..'\r'; (c - 9) < 5 unsigned is taken as a
  // signed compare after flipping the top bit.
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i five = _mm_set1_epi8(static_cast<char>(0x80 + 5));
  unsigned previous = afterSpace ? 1u : 0u;  // bit 0: the byte before this block was a separator
  for (; p + 16 <= size; p += 16) {
    __m128i bytes;
    std::memcpy(&bytes, text + p, 16);
    const __m128i control = _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(bytes, nine), flip), five);
    const unsigned space = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, blank), control)));
    // A token begins at a byte that is no separator after one that is.
    const unsigned starts = ~space & ((space << 1) | previous) & 0xFFFFu;
    n += bitsSet16(starts);
    previous = (space >> 15) & 1u;
  }
  afterSpace = previous != 0;
#endif
  for (; p < size; ++p) {
    const bool space = isTextSpace(text[p]);
    n += !space && afterSpace;
    afterSpace = space;
  }
  return n;
}

}  // namespace gv::raster::detail
