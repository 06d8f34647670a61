#pragma once
// A table of values indexed by level 1..n, level 1 the lowest, sized once.
//
// The physics is written with the levels numbered from 1 as the model numbers
// them; this type keeps that arithmetic in one place instead of a `k - 1` at
// every access. Debug and test builds check every index against 1..n where it
// is used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/decimal.h"

// Put before a loop over levels whose every iteration reads and writes only
// its own levels of tables that are distinct from each other (and neighbour
// levels only of tables the loop does not write): the compiler may then take
// two levels at a time without first testing whether the tables overlap.
// Each value still gets the same operations in the same order.
#if defined(__clang__)
#define CONVCAST_INDEPENDENT_LEVELS _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define CONVCAST_INDEPENDENT_LEVELS _Pragma("GCC ivdep")
#else
#define CONVCAST_INDEPENDENT_LEVELS
#endif

// Put before a function of such loops that the compiler may also build for
// AVX2 (four levels at once instead of two), the processor choosing the
// build when the program starts. The same operations in the same order for
// each value, without fused multiply-adds: the same bits either way. GCC
// only: clang refuses a four-double vector passed by value (as the formulas
// shared by the scalar and the four-level code take it) between the clone
// built without AVX and its callees, so a clang build takes the plain
// build alone (the same bits, two levels a step).
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define CONVCAST_LEVEL_LANES __attribute__((target_clones("avx2", "default")))
#else
#define CONVCAST_LEVEL_LANES
#endif

namespace convcast {

template <typename T>
class LevelTable {
public:
    LevelTable() = default;
    explicit LevelTable(int n, T fill = T{}) : values_(n > 0 ? static_cast<std::size_t>(n) : 0, fill) {}

    [[nodiscard]] int size() const { return static_cast<int>(values_.size()); }
    [[nodiscard]] bool empty() const { return values_.empty(); }

    T& operator[](int k) {
        check(k);
        return values_[static_cast<std::size_t>(k - 1)];
    }
    const T& operator[](int k) const {
        check(k);
        return values_[static_cast<std::size_t>(k - 1)];
    }

    // Grows the table by one level, keeping every existing value.
    void append(T value = T{}) { values_.push_back(value); }
    void fill(T value) { values_.assign(values_.size(), value); }

    // Contiguous storage, level 1 first, for code that sweeps whole columns.
    T* data() { return values_.data(); }
    const T* data() const { return values_.data(); }
    const std::vector<T>& values() const { return values_; }

private:
    void check([[maybe_unused]] int k) const {
#if defined(CONVCAST_CHECKED_TABLES)
        if (k < 1 || k > size()) {
            std::fprintf(stderr, "level index %d outside 1..%d\n", k, size());
            std::abort();
        }
#endif
    }

    std::vector<T> values_;
};

// The last result of a function of N doubles at each level, kept with the bit
// patterns of its arguments: a level whose arguments have not changed in any
// bit takes the kept result instead of computing it again. For powers and
// exponentials whose arguments stay the same from step to step (the fixed
// grid, quiet air). It holds no state of the model: an empty memo gives the
// same results, only later.
template <int N>
class LevelMemo {
public:
    LevelMemo() = default;
    explicit LevelMemo(int n) : entries_(n) {}

    template <typename Compute>
    double operator()(int k, const std::array<double, N>& arguments, Compute&& compute) {
        Entry& e = entries_[k];
        bool same = e.filled;
        for (int i = 0; i < N; ++i) same = same && e.bits[i] == bits_of(arguments[i]);
        if (!same) {
            for (int i = 0; i < N; ++i) e.bits[i] = bits_of(arguments[i]);
            e.value = compute();
            e.filled = true;
        }
        return e.value;
    }

    // The kept result when the arguments are those it was kept with.
    [[nodiscard]] bool find(int k, const std::array<double, N>& arguments, double& value) const {
        const Entry& e = entries_[k];
        bool same = e.filled;
        for (int i = 0; i < N; ++i) same = same && e.bits[i] == bits_of(arguments[i]);
        if (same) value = e.value;
        return same;
    }
    void keep(int k, const std::array<double, N>& arguments, double value) {
        Entry& e = entries_[k];
        for (int i = 0; i < N; ++i) e.bits[i] = bits_of(arguments[i]);
        e.value = value;
        e.filled = true;
    }

private:
    struct Entry {
        std::array<std::uint64_t, N> bits{};
        double value = 0;
        bool filled = false;
    };
    LevelTable<Entry> entries_;
};

// Arrays of 2n values for a pass over the levels of one or two tables: the
// arguments and results of the elementary functions over the levels where
// they are needed, and those levels. Their contents mean nothing between
// passes.
struct LevelScratch {
    LevelScratch() = default;
    explicit LevelScratch(int n) {
        const std::size_t size = static_cast<std::size_t>(n > 0 ? 2 * n : 0);
        for (std::vector<double>* v : {&a, &b, &c, &d, &e, &f}) v->resize(size);
        level.resize(size);
    }
    std::vector<double> a, b, c, d, e, f;
    std::vector<int> level;
};

}  // namespace convcast
