#pragma once
// Four levels at once in loops over independent levels: GCC's vector types
// (the same IEEE operations lane by lane as on single doubles, in the order
// written), with the choices between two computed values as bit masks, so
// that a loop of levels has no branch. A function of such loops marked
// CONVCAST_LEVEL_LANES (common/level_table.h) is built for AVX2 as well,
// one instruction for the four lanes, and elsewhere as two of SSE2's.

namespace convcast::lanes {

typedef double V4 __attribute__((vector_size(32)));
typedef long long M4 __attribute__((vector_size(32)));  // all ones where a comparison holds

// The four levels from p on, read into `out` or written from `v`, through
// memcpy: the tables are aligned to a double only, and a compiler may take
// a vector lvalue, even one of a type declared with a smaller alignment, for
// a 32-byte aligned one (clang 14 loads it with vmovapd). Out-parameters and
// references, so that no vector crosses a call, which the ABI of a build
// without AVX does not allow.
inline void load(V4& out, const double* p) { __builtin_memcpy(&out, p, sizeof out); }
inline void store(double* p, const V4& v) { __builtin_memcpy(p, &v, sizeof v); }

// where ? a : b, lane by lane (into `out`, for the same reason).
inline void choose(V4& out, const M4& where, const V4& a, const V4& b) {
    out = (V4)(((M4)a & where) | ((M4)b & ~where));
}

}  // namespace convcast::lanes
