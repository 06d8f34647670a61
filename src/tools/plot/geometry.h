#pragma once
// Points and boxes on the page, in millimetres from its top left corner; a
// point is also a pair of data values before it is placed on the page.

namespace convcast::plot {

struct Point {
    double x;
    double y;
};

struct Box {
    double left;
    double top;
    double width;
    double height;
    [[nodiscard]] double right() const { return left + width; }
    [[nodiscard]] double bottom() const { return top + height; }
};

}  // namespace convcast::plot
