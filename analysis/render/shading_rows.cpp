#include "render/shading_rows.h"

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

}  // namespace

void shadeRow(const double* fall, const double* rise, double* out, long count, const Lighting& lighting) {
#if defined(__x86_64__)
  if (haveAvx()) return shadeAvx(fall, rise, out, count, lighting);
  return shadeSse2(fall, rise, out, count, lighting);
#else
  shadeScalar(fall, rise, out, count, lighting);
#endif
}

}  // namespace gv::analysis
