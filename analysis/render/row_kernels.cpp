#include "render/row_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gv::analysis {
namespace {

// One width of lanes: V is a GCC vector of doubles, Sqrt its square root.
// The steps are those of shadingOf() with U = (-30, fall, 0) and
// W = (0, rise, 30): normalise both, N = W x U normalised, D = light . N,
// S = D x intensity x 0.8 + ambient x 0.7, at most 1. Lengths are never 0
// here (at least 30), but the guard of Normalize is kept for NaN input.
template <class V, void (*Sqrt)(const V&, V&)>
inline __attribute__((always_inline)) void shadeLanes(const V& fall, const V& rise, const Lighting& l, V& out) {
  const V zero = V{} + 0.0;
  const V minus30 = zero - 30.0, plus30 = zero + 30.0;
  // U = (-30, fall, 0)
  V ux = minus30, uy = fall, uz = zero;
  V len;
  Sqrt(ux * ux + uy * uy + uz * uz, len);
  auto positive = len > 0.0;
  ux = positive ? ux / len : ux;
  uy = positive ? uy / len : uy;
  uz = positive ? uz / len : uz;
  // W = (0, rise, 30)
  V wx = zero, wy = rise, wz = plus30;
  Sqrt(wx * wx + wy * wy + wz * wz, len);
  positive = len > 0.0;
  wx = positive ? wx / len : wx;
  wy = positive ? wy / len : wy;
  wz = positive ? wz / len : wz;
  // N = W x U
  V nx = wy * uz - wz * uy, ny = wz * ux - wx * uz, nz = wx * uy - wy * ux;
  Sqrt(nx * nx + ny * ny + nz * nz, len);
  positive = len > 0.0;
  nx = positive ? nx / len : nx;
  ny = positive ? ny / len : ny;
  nz = positive ? nz / len : nz;
  const V d = l.light.x * nx + l.light.y * ny + l.light.z * nz;
  const V s = d * l.intensity * 0.8 + l.ambient * 0.7;
  out = s > 1.0 ? zero + 1.0 : s;
}

void shadeScalar(const double* fall, const double* rise, double* out, long count, const Lighting& l) {
  for (long i = 0; i < count; ++i) out[i] = shadingOf(fall[i], rise[i], l);
}

#if defined(__x86_64__)
typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));

// Vectors cross these by reference: a 32-byte vector passed by value would
// change the calling convention between AVX and plain code.
inline void sqrt2(const V2& v, V2& out) { out = reinterpret_cast<V2>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v))); }

__attribute__((target("avx"))) void sqrt4(const V4& v, V4& out) {
  out = reinterpret_cast<V4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v)));
}

void shadeSse2(const double* fall, const double* rise, double* out, long count, const Lighting& l) {
  long i = 0;
  for (; i + 2 <= count; i += 2) {
    V2 f, r;
    __builtin_memcpy(&f, fall + i, sizeof f);
    __builtin_memcpy(&r, rise + i, sizeof r);
    V2 s;
    shadeLanes<V2, sqrt2>(f, r, l, s);
    __builtin_memcpy(out + i, &s, sizeof s);
  }
  shadeScalar(fall + i, rise + i, out + i, count - i, l);
}

__attribute__((target("avx"))) void shadeAvx(const double* fall, const double* rise, double* out, long count,
                                             const Lighting& l) {
  long i = 0;
  for (; i + 4 <= count; i += 4) {
    V4 f, r;
    __builtin_memcpy(&f, fall + i, sizeof f);
    __builtin_memcpy(&r, rise + i, sizeof r);
    V4 s;
    shadeLanes<V4, sqrt4>(f, r, l, s);
    __builtin_memcpy(out + i, &s, sizeof s);
  }
  shadeScalar(fall + i, rise + i, out + i, count - i, l);
}

bool haveAvx() {
  static const bool have = __builtin_cpu_supports("avx");
  return have;
}
#endif

// ---- blending ----

inline bool blended(std::uint8_t kind) { return kind == kBlend || kind == kShade; }

// One cell by the scalar rules.
inline void blendCell(const RowCells& row, long i, Weights& weights) {
  const BreakColours& b = row.breaks[row.entry[i]];
  Weights w;
  if (blendWeights(row.z[i], b, w)) weights = w;
  row.colours[i] = shadedColour(b, weights, row.shade[i]);
}

void blendScalar(const RowCells& row, long from, Weights& weights) {
  for (long i = from; i < row.count; ++i)
    if (blended(row.kind[i])) blendCell(row, i, weights);
}

#if defined(__x86_64__)
// Four cells of one break with the linear model: J = (z - low) / range,
// I = 1 - J, each channel trunc((J x high + I x low) x s) & 0xFF. False,
// with nothing written, when a channel value lies outside what a 32-bit
// conversion holds (the scalar rules then take the cells).
__attribute__((target("avx"))) bool channel4(const __m256d& j, const __m256d& i, const __m256d& s, double high,
                                             double low, __m128i& out) {
  const __m256d x =
      _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(j, _mm256_set1_pd(high)), _mm256_mul_pd(i, _mm256_set1_pd(low))), s);
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
  const __m256d inside = _mm256_cmp_pd(magnitude, _mm256_set1_pd(2147483648.0), _CMP_LT_OQ);
  if (_mm256_movemask_pd(inside) != 0xF) return false;
  out = _mm_and_si128(_mm256_cvttpd_epi32(x), _mm_set1_epi32(0xFF));
  return true;
}

__attribute__((target("avx"))) bool blend4(const RowCells& row, long at, const BreakColours& b, Weights& weights) {
  const __m256d z = _mm256_loadu_pd(row.z + at);
  const __m256d j = _mm256_div_pd(_mm256_sub_pd(z, _mm256_set1_pd(b.lowValue)), _mm256_set1_pd(rangeOf(b)));
  const __m256d i = _mm256_sub_pd(_mm256_set1_pd(1.0), j);
  const __m256d s = _mm256_loadu_pd(row.shade + at);
  __m128i red, green, blue;
  if (!channel4(j, i, s, b.high & 0xFFu, b.low & 0xFFu, red) ||
      !channel4(j, i, s, (b.high >> 8) & 0xFFu, (b.low >> 8) & 0xFFu, green) ||
      !channel4(j, i, s, (b.high >> 16) & 0xFFu, (b.low >> 16) & 0xFFu, blue))
    return false;
  const __m128i colour = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(blue, 16), _mm_slli_epi32(green, 8)), red);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row.colours + at), colour);
  double js[4], is[4];
  _mm256_storeu_pd(js, j);
  _mm256_storeu_pd(is, i);
  weights = {js[3], is[3]};
  return true;
}

__attribute__((target("avx"))) void blendAvx(const RowCells& row, Weights& weights) {
  long i = 0;
  while (i + 4 <= row.count) {
    const std::uint32_t e = row.entry[i];
    if (blended(row.kind[i]) && blended(row.kind[i + 1]) && blended(row.kind[i + 2]) && blended(row.kind[i + 3]) &&
        row.entry[i + 1] == e && row.entry[i + 2] == e && row.entry[i + 3] == e &&
        row.breaks[e].gradientModel == kLinearModel && blend4(row, i, row.breaks[e], weights)) {
      i += 4;
      continue;
    }
    if (blended(row.kind[i])) blendCell(row, i, weights);
    ++i;
  }
  blendScalar(row, i, weights);
}

// Lanes whose value lies in the bounds (both ends included).
__attribute__((target("avx"))) __m256d holds4(const __m256d& z, const BreakBounds& bounds) {
  return _mm256_and_pd(_mm256_cmp_pd(_mm256_set1_pd(bounds.low), z, _CMP_LE_OQ),
                       _mm256_cmp_pd(z, _mm256_set1_pd(bounds.high), _CMP_LE_OQ));
}

__attribute__((target("avx"))) bool classifyBlockAvx(const double* zs, const double* above, double nodata,
                                                     const BlockBreak& brk, double* fall, double* rise) {
  const __m256d z = _mm256_loadu_pd(zs);
  const __m256d up = _mm256_loadu_pd(above), upRight = _mm256_loadu_pd(above + 1);
  const __m256d nd = _mm256_set1_pd(nodata);
  __m256d refused = _mm256_cmp_pd(z, nd, _CMP_EQ_OQ);
  if (brk.shaded)
    refused = _mm256_or_pd(refused, _mm256_or_pd(_mm256_cmp_pd(up, nd, _CMP_EQ_OQ), _mm256_cmp_pd(upRight, nd, _CMP_EQ_OQ)));
  __m256d inside = holds4(z, brk.bounds[brk.k]);
  if (brk.k == 1) inside = _mm256_andnot_pd(holds4(z, brk.bounds[0]), inside);
  if (_mm256_movemask_pd(refused) != 0 || _mm256_movemask_pd(inside) != 0xF) return false;
  _mm256_storeu_pd(fall, _mm256_sub_pd(z, upRight));
  _mm256_storeu_pd(rise, _mm256_sub_pd(z, up));
  return true;
}
#endif

}  // namespace

void blendRow(const RowCells& row, Weights& weights) {
#if defined(__x86_64__)
  if (haveAvx()) return blendAvx(row, weights);
#endif
  blendScalar(row, 0, weights);
}

bool classifyBlock(const double* z, const double* above, double nodata, const BlockBreak& brk, double* fall,
                   double* rise) {
#if defined(__x86_64__)
  if (haveAvx()) return classifyBlockAvx(z, above, nodata, brk, fall, rise);
#endif
  (void)z, (void)above, (void)nodata, (void)brk, (void)fall, (void)rise;
  return false;
}

void shadeRow(const double* fall, const double* rise, double* out, long count, const Lighting& lighting) {
#if defined(__x86_64__)
  if (haveAvx()) return shadeAvx(fall, rise, out, count, lighting);
  return shadeSse2(fall, rise, out, count, lighting);
#else
  shadeScalar(fall, rise, out, count, lighting);
#endif
}

}  // namespace gv::analysis
