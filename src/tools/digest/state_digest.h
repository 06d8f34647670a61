#pragma once
// A digest of the whole model state of a run: the bit patterns of every table
// of the column and every model scalar and summary value after every step,
// folded into 64 bits. Two runs with the same digest computed the same state,
// bit for bit; any change of one floating-point result anywhere in it (the
// last bit of one value at one level and step, the sign of a zero) changes
// the digest. It is how the same model on two machines, two compilers or in
// the browser is shown to compute the same bits, where the report's decimals
// would hide a difference.

#include <cstdint>
#include <string>

#include "common/level_table.h"
#include "common/model_column.h"
#include "common/records.h"

namespace convcast {

// FNV-1a over 64-bit words, with a shift that folds the high half back into
// the low one after each word. The exclusive or, the multiplication by the
// odd FNV prime and the fold are each one-to-one, so changing any one word
// changes the final value. Without the fold a difference in the top bit of a
// word (the sign of a zero) would stay in the top bit, and two of them would
// cancel.
class StateDigest {
public:
    void add(std::uint64_t word) {
        hash_ ^= word;
        hash_ *= 0x100000001b3ULL;
        hash_ ^= hash_ >> 32;
    }
    void add(double v);
    void add(std::int64_t v) { add(static_cast<std::uint64_t>(v)); }
    void add(const LevelTable<double>& table);
    [[nodiscard]] std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The tables and scalars of the column, named one by one: tables added to the
// column later for speed (per-level constants and the like) stay out of it,
// so the digest keeps meaning the same state.
void add_column(StateDigest& digest, const ModelColumn& column);

// The running values of the forecast.
void add_summary(StateDigest& digest, const ForecastSummary& summary);

// The digest of a run: every step's column and summary (record), then the
// summary as the run left it and the freezing level (finish).
class RunDigest {
public:
    void record(const ModelColumn& column, const ForecastSummary& summary);
    void finish(const ForecastSummary& summary, double freezing_level_km);
    [[nodiscard]] std::uint64_t value() const { return digest_.value(); }
    [[nodiscard]] int steps() const { return steps_; }

private:
    StateDigest digest_;
    int steps_ = 0;
};

// The digest as 16 lowercase hexadecimal digits and a line end.
[[nodiscard]] std::string digest_text(std::uint64_t digest);

}  // namespace convcast
