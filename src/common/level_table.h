#pragma once
// A table of values indexed by level 1..n, level 1 the lowest, sized once.
//
// The physics is written with the levels numbered from 1 as the model numbers
// them; this type keeps that arithmetic in one place instead of a `k - 1` at
// every access. Debug and test builds check every index against 1..n where it
// is used.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

}  // namespace convcast
