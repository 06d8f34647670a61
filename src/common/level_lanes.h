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

// The four levels from p on: read with In4(p).v (InMask4 for masks), written
// with store(p, v). Through memcpy, because the tables are aligned to a
// double only, and clang takes a vector lvalue of any type, even one declared
// with a double's alignment, for a 32-byte aligned one (clang 14 loads and
// stores it with vmovapd, which faults at such an address). A reading is a
// member of a temporary and a writing takes a reference, so that no vector
// crosses a call by value, which the ABI of a build without AVX does not
// allow.
struct In4 {
    explicit In4(const double* p) { __builtin_memcpy(&v, p, sizeof v); }
    V4 v;
};
struct InMask4 {
    explicit InMask4(const long long* p) { __builtin_memcpy(&v, p, sizeof v); }
    M4 v;
};
inline void store(double* p, const V4& v) { __builtin_memcpy(p, &v, sizeof v); }
inline void store_mask(long long* p, const M4& v) { __builtin_memcpy(p, &v, sizeof v); }

// where ? a : b, lane by lane (into `out`, for the same reason).
inline void choose(V4& out, const M4& where, const V4& a, const V4& b) {
    out = (V4)(((M4)a & where) | ((M4)b & ~where));
}

}  // namespace convcast::lanes
