/*
 * Picks round tick values for an axis and draws tick marks, labels and titles around a plot box.
 * The drawing functions take positions already in drawing units, where y grows downward, and place
 * everything outside the box edges.
 */
#include "tools/plot/axes.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace convcast::plot {

// The step is the first of 1, 2, 5 or 10 times a power of ten that reaches range / count: 0 to 10
// with count 4 gives 2.5, so step 5 and ticks 0, 5, 10. An empty, reversed or NaN range gives no
// ticks.
std::vector<double> nice_ticks(double low, double high, int count) {
    std::vector<double> ticks;
    if (!(high > low)) return ticks;
    const double raw = (high - low) / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) break;
    }
    // The small tolerances keep end ticks that rounding puts just outside the range.
    for (double v = std::ceil(low / step - 1e-9) * step; v <= high + step * 1e-9; v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

// Needs a step above zero; 0.05 gives 1.3, rounded up to 2 decimals.
int decimals_for(double step) {
    if (step >= 1) return 0;
    return static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

void left_tick(Svg& svg, const Box& box, double y, std::string_view label) {
    svg.line({box.left - 1, y}, {box.left, y}, "tickmark");
    svg.text({box.left - 1.5, y + 0.9}, label, "tick", "end");
}

void right_tick(Svg& svg, const Box& box, double y, std::string_view label) {
    svg.line({box.right(), y}, {box.right() + 1, y}, "tickmark");
    svg.text({box.right() + 1.5, y + 0.9}, label, "tick");
}

void bottom_tick(Svg& svg, const Box& box, double x, std::string_view label) {
    svg.line({x, box.bottom()}, {x, box.bottom() + 1}, "tickmark");
    svg.text({x, box.bottom() + 3.6}, label, "tick", "middle");
}

namespace {

// `title` centred at `at` and turned by `degrees` about that point.
void turned_title(Svg& svg, Point at, int degrees, std::string_view title) {
    // Rotating about the text's own anchor turns it in place.
    svg.text(at, title, "axis-title", "middle",
             "transform=\"rotate(" + std::to_string(degrees) + " " + num(at.x) + " " + num(at.y) + ")\"");
}

}  // namespace

void left_axis_title(Svg& svg, const Box& box, std::string_view title) {
    turned_title(svg, {box.left - 11.5, box.top + box.height / 2}, -90, title);
}

void right_axis_title(Svg& svg, const Box& box, std::string_view title) {
    turned_title(svg, {box.right() + 7.5, box.top + box.height / 2}, 90, title);
}

void bottom_axis_title(Svg& svg, const Box& box, std::string_view title) {
    svg.text({box.left + box.width / 2, box.bottom() + 8}, title, "axis-title", "middle");
}

}  // namespace convcast::plot
