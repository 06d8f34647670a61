#pragma once
// Runge-Kutta-Gill integration of N first-order equations dy/dx = f(x, y) with
// automatic control of the increment (single precision throughout).
//
// Each pair of steps of size h is compared with one step of size 2h over the
// same interval; the increment is halved while the weighted difference exceeds
// the error bound and doubled again after a successful pair (once more when
// the difference is very small). Gill's running accumulator limits rounding.

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace convcast {

// Parameter vector: start, end, initial increment, error bound, stop flag.
struct RkGillParameters {
    float x_start = 0;
    float x_end = 0;
    float h0 = 0;
    float eps = 0;
    float stop = 0;  // set to 0 on entry; the output callback may set it to end the run
};

// Stores f(x, y) into d.
using RkGillDerivative = std::function<void(float x, std::span<const float> y, std::span<float> d)>;
// Called with the start point, the middle and end point of every accepted
// pair, and once more at the end; `code` is the status count then in force.
using RkGillOutput = std::function<void(float x, std::span<const float> y, std::span<const float> d, int code,
                                        RkGillParameters& parameters)>;

// Work area: eight rows of N values, owned by the caller; N must be the number
// of equations the integration is given.
struct RkGillWork {
    explicit RkGillWork(int n) : n(n), rows(static_cast<std::size_t>(8 * n)) {}
    [[nodiscard]] std::span<float> row(int r) { return {rows.data() + (r - 1) * n, static_cast<std::size_t>(n)}; }
    int n;
    std::vector<float> rows;
};

// Integrates from x_start to x_end. On entry `d` holds the error weights of
// the equations; on return y and d hold the values and derivatives at the last
// point reached. Returns the status: 0..10 the count of halvings less
// doublings after a normal end; 11 the error bound not met with the count at
// 10; 12 an empty interval or a zero increment; 13 an increment pointing away
// from x_end; when the output callback stops the run, the count in force.
// Throws std::logic_error, before any evaluation, when the work area or d is
// not of the size of y.
int integrate_rk_gill(RkGillParameters& parameters, std::span<float> y, std::span<float> d,
                      const RkGillDerivative& derivative, const RkGillOutput& output, RkGillWork& work);

}  // namespace convcast
