// Whether a float grid holds a double exactly as the text of its cells goes:
// the float nearest v, written in its shortest text, reads back as v. A
// float grid then writes the same ASCII text as the double grid.
//
// floatTextReadsBackByText is the rule itself (format, parse back: about
// 55 ns a value). floatTextAnswer decides the same with one division and a
// few integer products, or answers `unsure`; floatTextReadsBack takes the
// quick answer and the rule on doubt.
//
// Why the quick answer is exact. Let D be the shortest text of f =
// float(v); it has at most 9 significant digits, so where D reads back as
// v, D is a multiple of 10^q, q = floor(log10 |v|) - 8 or less, lying
// within half a double step of v: rounding |v| / 10^q to an integer m finds
// it, and no other multiple of 10^q reads back as v (they lie 10^q apart,
// far more than a double step). So, with C = m 10^q:
//   C does not read back as v                  -> D does not either: no;
//   C reads back as v, and C is D              -> yes;
//   C reads back as v, and C is not D          -> no.
// C is D when it is the shortest text of f: C (stripped to m' 10^p, m' not
// a multiple of ten) lies in f's rounding interval, no multiple of 10^(p+1)
// does, and no other multiple of 10^p in the interval is nearer to f.
// - C lies in the interval: float(C) is float(double(C)) = float(v) = f,
//   unless v is exactly halfway between two floats (then: unsure). No float
//   halfway point can lie between C and the double nearest it, as those
//   points are doubles themselves.
// - When 10^p exceeds the interval's width (at most one float step), no
//   other multiple of 10^p or 10^(p+1) fits beside C: yes. This is the
//   common case (up to 7 significant digits).
// - Otherwise (eight or nine digits) the neighbours are compared with the
//   interval's ends and f with the halfway points between multiples of
//   10^p, exactly, in integers: n 10^k against z 2^e as n 5^k against
//   z 2^(e-k) in 128 bits. Only a tie between two texts is unsure.
// Magnitudes outside 2^-40 .. 2^24 are unsure: subnormals, and the whole
// floats from 2^24 on, whose text without an exponent carries every digit
// (the fewest characters, not the fewest digits, decide the text).
// The tests compare both answers over a few million chosen values.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace gv::raster {

// The rule: format the nearest float in its shortest text, parse it back.
inline bool floatTextReadsBackByText(double v) {
  if (std::isnan(v) || std::isinf(v)) return true;
  if (std::fabs(v) > std::numeric_limits<float>::max()) return false;
  const float f = static_cast<float>(v);
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, f).ptr;
  double back = 0;
  std::from_chars(text, end, back);
  return back == v;
}

enum class FloatTextAnswer { no, yes, unsure };

namespace float_text_detail {

inline constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// n 10^-k correctly rounded: n and 10^k are exact doubles (n < 2^53,
// 0 <= k <= 22), and one division rounds once.
inline double decimalBelowOne(std::uint64_t n, int k) { return static_cast<double>(n) / kPowersOfTen[k]; }

inline constexpr std::uint64_t kTenTo[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

// m a multiple of 10^d, d in 1..3: of 2^d by its low bits, of 5^d by the
// multiplicative inverse of 5^d modulo 2^64 (the multiples of 5^d are the
// values it maps to at most (2^64 - 1) / 5^d).
inline bool divisibleByPowerOfTen(std::uint64_t m, int d) {
  static constexpr std::uint64_t kInverse[4] = {1, 0xCCCCCCCCCCCCCCCDull, 0x8F5C28F5C28F5C29ull, 0x1CAC083126E978D5ull};
  static constexpr std::uint64_t kLimit[4] = {~0ull, ~0ull / 5, ~0ull / 25, ~0ull / 125};
  return (m & ((std::uint64_t{1} << d) - 1)) == 0 && m * kInverse[d] <= kLimit[d];
}

// One trailing zero off m (and one onto p) when there is one.
inline void stripZero(std::uint64_t& m, int& p) {
  const std::uint64_t divided = m / 10;
  const bool zero = divided * 10 == m;
  m = zero ? divided : m;
  p += zero ? 1 : 0;
}

// Where the candidate C of |v| is looked for: 10^q, nine digits below
// |v|'s leading one, or unsure (outside the covered magnitudes) or an
// answer already (NaN, infinities, zero, beyond the floats).
struct CandidateScale {
  bool decided;
  FloatTextAnswer answer;
  int q;
};

inline CandidateScale candidateScale(double v) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0x7FF) return {true, FloatTextAnswer::yes, 0};  // NaN and infinities write and read as such
  const double a = std::fabs(v);
  if (a == 0.0) return {true, FloatTextAnswer::yes, 0};  // "0" and "-0"
  if (a > static_cast<double>(std::numeric_limits<float>::max())) return {true, FloatTextAnswer::no, 0};
  const int e2 = biased - 1023;
  // From 2^24 on floats are whole, and where the text has no exponent it
  // gives the float's every digit ("67108872", not "67108870"): the rule
  // itself decides there.
  if (e2 < -40 || e2 >= 24) return {true, FloatTextAnswer::unsure, 0};
  // 10^t <= 2^e2 <= a: t = floor(e2 log10 2), exact for these exponents.
  const int t = (e2 * 78913) >> 18;
  return {false, FloatTextAnswer::unsure, t - 8};  // q in -21 .. -2; a / 10^q below 2 10^9
}

// Whether C = m 10^q, which reads back as v, is the shortest text of the
// float nearest v.
inline FloatTextAnswer candidateIsTheText(double v, std::uint64_t m, int q) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const double a = std::fabs(v);
  // v halfway between two floats: float(C) may differ from float(v).
  if ((bits & 0x1FFFFFFFu) == 0x10000000u) return FloatTextAnswer::unsure;

  const float f = static_cast<float>(a);
  const std::uint32_t fbits = std::bit_cast<std::uint32_t>(f);
  const int ulpExponent = static_cast<int>((fbits >> 23) & 0xFF) - 150;
  // 10^j is the smallest power of ten above a float step (so above the
  // width of f's interval): when C is a multiple of it, no other multiple of
  // 10^p or 10^(p+1) fits in the interval beside C: yes. This is the common
  // case (up to seven significant digits). A float step is 2^-23 or 2^-24
  // of f, so d = j - q is 1, 2 or 3.
  const int j = ((ulpExponent * 78913) >> 18) + 1;
  const int d = j - q;
  if (d < 1 || d > 3) return FloatTextAnswer::unsure;
  if (divisibleByPowerOfTen(m, d)) return FloatTextAnswer::yes;

  // Eight or nine digits. C as m' 10^p, m' no multiple of ten: fewer than
  // d zeros come off m (without branches: the counts vary from cell to
  // cell). Then p <= 0.
  int p = q;
  stripZero(m, p);
  stripZero(m, p);
  // Everything in units of 2^s 10^-K (K = -p >= 0, s = min(u, 0), u the
  // exponent of a float step), where C is m' 2^-s and 10^p is 2^-s: the
  // places of C's neighbours, of f, of the halfway points and of the
  // interval's ends are then integers. C - f is taken in 64-bit arithmetic
  // that wraps: both terms may pass 2^64, their difference (within a float
  // step) does not. Quarter units keep the ends and halfway points whole.
  const int u = ulpExponent;
  const int sUnits = u < 0 ? u : 0;
  if (-sUnits > 50) return FloatTextAnswer::unsure;  // every place below stays under 2^62
  const int k = -p;
  const std::uint64_t mf = (fbits & 0x7FFFFFu) | 0x800000u;
  const std::int64_t unitsOfC = static_cast<std::int64_t>((m << -sUnits) - ((mf << (u - sUnits)) * kTenTo[k]));
  const std::int64_t tenToP = std::int64_t{1} << -sUnits;
  const std::int64_t step = static_cast<std::int64_t>(kTenTo[k] << (u - sUnits));
  // f's rounding interval around f, in quarter units: a float step each way
  // is four, the end below is half as far at the bottom of a binade, and the
  // ends belong to f when its significand is even (ties to even).
  const std::int64_t high = 2 * step;
  const std::int64_t low = (fbits & 0x7FFFFFu) == 0 ? -step : -2 * step;
  const bool endsBelong = (fbits & 1u) == 0;
  const std::int64_t c4 = 4 * unitsOfC;  // C - f in quarter units
  const auto inside = [&](std::int64_t place) {
    return (place > low && place < high) || ((place == low || place == high) && endsBelong);
  };

  // A multiple of 10^(p+1) in the interval: a shorter text exists. The
  // nearest ones below and above C are the only candidates.
  const std::int64_t lastDigit = static_cast<std::int64_t>(m % 10);
  if ((m >= 10 && inside(c4 - 4 * lastDigit * tenToP)) || inside(c4 + 4 * (10 - lastDigit) * tenToP))
    return FloatTextAnswer::no;
  // C is the text when no other multiple of 10^p in the interval is nearer
  // to f: f against the halfway points C -+ 10^p / 2.
  const std::int64_t halfway = 2 * tenToP;
  if (c4 == halfway || c4 == -halfway) return FloatTextAnswer::unsure;  // a tie between two texts
  if (c4 < halfway && c4 > -halfway) return FloatTextAnswer::yes;
  // The neighbour on f's side is nearer: C is the text only when that
  // neighbour lies outside the interval.
  const bool neighbourInside = inside(c4 > 0 ? c4 - 4 * tenToP : c4 + 4 * tenToP);
  return neighbourInside ? FloatTextAnswer::no : FloatTextAnswer::yes;
}

}  // namespace float_text_detail

inline FloatTextAnswer floatTextAnswer(double v) {
  using namespace float_text_detail;
  const CandidateScale scale = candidateScale(v);
  if (scale.decided) return scale.answer;
  const int q = scale.q;
  const double scaled = std::fabs(v) * kPowersOfTen[-q];
  // Nearest integer, ties to even (scaled < 2^52, the default rounding).
  const double nearest = (scaled + 4503599627370496.0) - 4503599627370496.0;
  const std::uint64_t m = static_cast<std::uint64_t>(nearest);
  if (decimalBelowOne(m, -q) != std::fabs(v)) return FloatTextAnswer::no;
  return candidateIsTheText(v, m, q);
}

// The same answer for v read from the decimal digits 10^-scale (a text of
// digits with `scale` of them after the point, v the double nearest it):
// the candidate is the decimal itself when it has no more digits than the
// candidate's, so neither the rounding to nine digits nor the division that
// checks it is needed.
inline FloatTextAnswer floatTextAnswerOfDecimal(double v, std::uint64_t digits, int scale) {
  using namespace float_text_detail;
  const CandidateScale at = candidateScale(v);
  if (at.decided) return at.answer;
  const int shift = -scale - at.q;
  // More digits than the candidate keeps (trailing zeros, or a text longer
  // than any float's): the general way.
  if (shift < 0 || shift > 19 || digits >= kTenTo[19 - shift]) return floatTextAnswer(v);
  return candidateIsTheText(v, digits * kTenTo[shift], at.q);
}

// The rule, answered quickly where the arithmetic above is sure.
inline bool floatTextReadsBack(double v) {
  const FloatTextAnswer answer = floatTextAnswer(v);
  if (answer == FloatTextAnswer::unsure) return floatTextReadsBackByText(v);
  return answer == FloatTextAnswer::yes;
}

// The rule for v read from the decimal digits 10^-scale.
inline bool floatTextReadsBackOfDecimal(double v, std::uint64_t digits, int scale) {
  const FloatTextAnswer answer = floatTextAnswerOfDecimal(v, digits, scale);
  if (answer == FloatTextAnswer::unsure) return floatTextReadsBackByText(v);
  return answer == FloatTextAnswer::yes;
}

}  // namespace gv::raster
