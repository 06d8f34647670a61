#pragma once
// Writing SVG: the numbers of coordinates and labels, XML escaping, and the
// elements the page is drawn with, appended to one string.

#include <string>
#include <string_view>
#include <vector>

#include "tools/plot/geometry.h"

namespace convcast::plot {

// A coordinate in mm with at most two decimals and no trailing zeros. Values
// that are not finite become 0, and values far off the page are pulled to its
// neighbourhood, where the clipping hides them.
[[nodiscard]] std::string num(double value);

// A value for a label, with `decimals` decimals; "NaN" for a value that is not
// a number, and a bound for values beyond ±1e9.
[[nodiscard]] std::string label_number(double value, int decimals);

// `text` with the XML specials as entities and without the control
// characters that XML 1.0 forbids.
[[nodiscard]] std::string escape_xml(std::string_view text);

class Svg {
public:
    void raw(std::string_view text) { out_ += text; }

    void line(Point a, Point b, std::string_view cls);

    // A point that is not finite breaks the line: each run of finite points is drawn on its own.
    void polyline(const std::vector<Point>& points, std::string_view cls);

    // A closed, filled shape; nothing when a point is not finite or there are fewer than three.
    void polygon(const std::vector<Point>& points, std::string_view cls);

    void rect(double x, double y, double w, double h, std::string_view cls);

    // `anchor` is start, middle or end; `extra` holds further attributes.
    void text(Point at, std::string_view content, std::string_view cls, std::string_view anchor = "start",
              std::string_view extra = {});

    // A clip path named `id` that keeps what lies inside `box`.
    void clip_path(std::string_view id, Box box);

    // `attributes` as they stand in the tag, e.g. id="legend".
    void open_group(std::string_view attributes);
    void close_group() { out_ += "</g>\n"; }

    [[nodiscard]] std::string take() { return std::move(out_); }

private:
    // ` name="value"`, the value written as it is (it holds no XML specials) or as a coordinate.
    void attribute(std::string_view name, std::string_view value);
    void attribute(std::string_view name, double value);

    std::string out_;
};

}  // namespace convcast::plot
