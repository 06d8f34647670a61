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
// Four doubles of a table at any address (the table's own type may alias it).
typedef double Table4 __attribute__((vector_size(32), aligned(alignof(double)), may_alias));

// The four levels from p on, to read or to write. A reference: no vector
// crosses a call, which the ABI of a build without AVX does not allow. Read
// into a V4 before handing the values on (a V4 reference assumes 32-byte
// alignment, which the tables do not have).
inline const Table4& at(const double* p) { return *reinterpret_cast<const Table4*>(p); }
inline Table4& at(double* p) { return *reinterpret_cast<Table4*>(p); }

// Four masks of a table of long long, likewise.
typedef long long MaskTable4 __attribute__((vector_size(32), aligned(alignof(long long)), may_alias));
inline const MaskTable4& mask_at(const long long* p) { return *reinterpret_cast<const MaskTable4*>(p); }
inline MaskTable4& mask_at(long long* p) { return *reinterpret_cast<MaskTable4*>(p); }

// where ? a : b, lane by lane (into `out`, for the same reason).
inline void choose(V4& out, const M4& where, const V4& a, const V4& b) {
    out = (V4)(((M4)a & where) | ((M4)b & ~where));
}

}  // namespace convcast::lanes
