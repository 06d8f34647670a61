#include "environment/rk_gill.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace convcast {

namespace {

// Gill's coefficients in single precision, each rounded to seven digits as
// Gill's tables give them (not to the nearest float of the exact value):
// 0.2928932 = 1 - sqrt(1/2), 1.707107 = 1 + sqrt(1/2), 0.1666667 = 1/6. The
// pressures of the environment profile, and so fort.99, depend on these bits.
constexpr float gill_a[4] = {0.5f, 0.2928932f, 1.707107f, 0.1666667f};
constexpr float gill_b[4] = {2.0f, 1.0f, 1.0f, 2.0f};
constexpr float gill_c[4] = {0.5f, 0.2928932f, 1.707107f, 0.5f};
constexpr float one_fifteenth = 0.06666667f;  // Richardson weight of the step-pair difference

}  // namespace

int integrate_rk_gill(RkGillParameters& p, std::span<float> y, std::span<float> d,
                      const RkGillDerivative& derivative, const RkGillOutput& output, RkGillWork& work) {
    const std::size_t n = y.size();
    if (work.n < 0 || static_cast<std::size_t>(work.n) != n)
        throw std::logic_error("Runge-Kutta-Gill integration: the work area has size " + std::to_string(work.n) +
                               ", y has size " + std::to_string(n));
    if (d.size() != n)
        throw std::logic_error("Runge-Kutta-Gill integration: d has size " + std::to_string(d.size()) +
                               ", y has size " + std::to_string(n));
    std::span<float> a1 = work.row(1), a2 = work.row(2), a3 = work.row(3), a4 = work.row(4);
    std::span<float> a5 = work.row(5), a6 = work.row(6), a7 = work.row(7), a8 = work.row(8);

    for (std::size_t i = 0; i < n; ++i) a8[i] = one_fifteenth * d[i];

    float x = p.x_start;
    const float x_end = p.x_end;
    float h = p.h0;
    p.stop = 0;
    derivative(x, y, d);

    int status = 0;
    int code = 0;
    int istep = 0;
    int itest = 0;
    int iend = 0;
    float delt = 0;

    const float t0 = h * (x_end - x);
    if (t0 == 0 || t0 < 0) {
        status = (t0 == 0) ? 12 : 13;
        output(x, y, d, status, p);
        return status;
    }

    for (std::size_t i = 0; i < n; ++i) {
        a1[i] = y[i];
        a2[i] = d[i];
        a3[i] = 0;
        a6[i] = 0;
    }
    code = 0;
    h = 2 * h;
    status = -1;
    istep = 0;
    iend = 0;

    enum class Next { start_step, gill_step, halve, finish };
    Next next = Next::start_step;
    for (;;) {
        switch (next) {
        case Next::start_step: {
            const float t = (x + h - x_end) * h;
            if (t > 0) {
                h = x_end - x;
                iend = 1;
            } else if (t == 0) {
                iend = 1;
            }
            output(x, y, d, code, p);
            if (p.stop != 0) return status;
            itest = 0;
            next = Next::gill_step;
            break;
        }
        case Next::gill_step: {
            ++istep;
            for (int j = 0; j < 4; ++j) {
                for (std::size_t i = 0; i < n; ++i) {
                    const float r1 = h * d[i];
                    const float r2 = gill_a[j] * (r1 - gill_b[j] * a6[i]);
                    y[i] = y[i] + r2;
                    a6[i] = a6[i] + 3.0f * r2 - gill_c[j] * r1;
                }
                if (j == 0 || j == 2) x = x + 0.5f * h;
                if (j < 3) derivative(x, y, d);
            }
            if (itest == 0) {  // the coarse step: keep it for the comparison
                for (std::size_t i = 0; i < n; ++i) a4[i] = y[i];
                itest = 1;
                istep = 2 * istep - 2;
                next = Next::halve;
                break;
            }
            if (istep % 2 != 0) {  // first fine step of the pair
                derivative(x, y, d);
                for (std::size_t i = 0; i < n; ++i) {
                    a5[i] = y[i];
                    a7[i] = d[i];
                }
                next = Next::gill_step;
                break;
            }
            delt = 0;
            for (std::size_t i = 0; i < n; ++i) delt = delt + a8[i] * std::fabs(a4[i] - y[i]);
            if (delt <= p.eps) {
                // Accept the pair.
                derivative(x, y, d);
                for (std::size_t i = 0; i < n; ++i) {
                    a1[i] = y[i];
                    a2[i] = d[i];
                    a3[i] = a6[i];
                    y[i] = a5[i];
                    d[i] = a7[i];
                }
                output(x - h, y, d, status, p);
                if (p.stop != 0) return status;
                for (std::size_t i = 0; i < n; ++i) {
                    y[i] = a1[i];
                    d[i] = a2[i];
                }
                code = status;
                if (iend > 0) {
                    next = Next::finish;
                    break;
                }
                status = status - 1;
                istep = istep / 2;
                h = 2 * h;
                if (status >= 0 && istep % 2 == 0 && delt <= 0.02f * p.eps) {
                    status = status - 1;
                    istep = istep / 2;
                    h = 2 * h;
                }
                next = Next::start_step;
                break;
            }
            // The error is too large.
            if (status >= 10) {
                status = 11;
                derivative(x, y, d);
                next = Next::finish;
                break;
            }
            for (std::size_t i = 0; i < n; ++i) a4[i] = a5[i];  // first fine step: coarse result of the halved pair
            istep = 2 * istep - 4;
            x = x - h;
            iend = 0;
            next = Next::halve;
            break;
        }
        case Next::halve:
            x = x - h;
            status = status + 1;
            h = 0.5f * h;
            for (std::size_t i = 0; i < n; ++i) {
                y[i] = a1[i];
                d[i] = a2[i];
                a6[i] = a3[i];
            }
            // A half step that single precision cannot add to x moves nothing:
            // the steps would go on for ever (layers hundreds of kilometres
            // up, from temperatures no air has). End as for an error bound
            // that cannot be met, at the start of the pair. Not at the end of
            // the interval: there the last pair may be a step of a unit or
            // two in the last place of x, whose halves move y though not x,
            // and the pair ends the integration when it passes.
            if (iend == 0 && x + 0.5f * h == x) {
                status = 11;
                derivative(x, y, d);
                next = Next::finish;
                break;
            }
            next = Next::gill_step;
            break;
        case Next::finish:
            output(x, y, d, status, p);
            return status;
        }
    }
}

}  // namespace convcast
