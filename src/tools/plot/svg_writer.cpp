/*
 * Turns drawing calls into SVG elements appended to one string, so call order is paint order.
 * Coordinates pass through the number formatter and text content through the XML escaper, while
 * classes, ids and ready-made attributes are copied as given. Curves and areas check their points
 * for non-finite values first; the other shapes rely on the formatter's fallback to 0.
 */
#include "tools/plot/svg_writer.h"

#include <algorithm>
#include <cmath>

#include "common/decimal.h"

namespace convcast::plot {

// Two decimals: a hundredth of a millimetre is far below what a printer shows.
std::string num(double value) {
    // An SVG coordinate cannot be NaN or infinite. This comes before the clamp, which would let
    // NaN through.
    if (!std::isfinite(value)) value = 0;
    value = std::clamp(value, -1.0e5, 1.0e5);
    std::string text = format_fixed(value, 2);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The zeros stop at the point, so 100.00 becomes "100." and then "100", not "1".
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative such as -0.001 rounds to "-0.00" and is trimmed to "-0".
    if (text == "-0" || text.empty()) return "0";
    return text;
}

std::string label_number(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    // Infinities end here too.
    if (std::abs(value) >= 1.0e9) return value > 0 ? "≥ 1e9" : "≤ -1e9";
    std::string text = format_fixed(value, decimals);
    if (text.size() > 40) text.clear();  // more decimals than a label shows
    // Drops the sign only if nothing but zeros follows: "-0.0" becomes "0.0", "-0.5" stays.
    if (text.rfind("-0", 0) == 0 && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string escape_xml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // One pass over the input, so the "&" of an inserted entity is not escaped again.
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // The cast keeps UTF-8 text: bytes from 0x80 up would be negative in a signed char and be
        // dropped. Line breaks are removed without a space in their place.
        default:
            // Control characters are not allowed in XML 1.0 text.
            if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') out += ch;
        }
    }
    return out;
}

void Svg::line(Point a, Point b, std::string_view cls) {
    out_ += "<line";
    attribute("x1", a.x);
    attribute("y1", a.y);
    attribute("x2", b.x);
    attribute("y2", b.y);
    attribute("class", cls);
    out_ += "/>\n";
}

// Non-finite points break the curve into separate polylines: with the third of five points NaN,
// points 1-2 and 4-5 are drawn. A run of one point draws nothing.
void Svg::polyline(const std::vector<Point>& points, std::string_view cls) {
    std::size_t start = 0;
    while (start < points.size()) {
        std::size_t end = start;
        while (end < points.size() && std::isfinite(points[end].x) && std::isfinite(points[end].y)) ++end;
        if (end - start >= 2) {
            out_ += "<polyline";
            attribute("class", cls);
            out_ += " points=\"";
            for (std::size_t i = start; i < end; ++i) {
                if (i > start) out_ += ' ';
                out_ += num(points[i].x);
                out_ += ',';
                out_ += num(points[i].y);
            }
            out_ += "\"/>\n";
        }
        // `end` is at the bad point or past the last one, so this steps over it and the loop
        // advances even after an empty run.
        start = end + 1;
    }
}

void Svg::polygon(const std::vector<Point>& points, std::string_view cls) {
    if (points.size() < 3) return;
    // All or nothing, unlike a polyline: leaving out one corner would enclose a different area.
    for (const Point& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    out_ += "<polygon";
    attribute("class", cls);
    out_ += " points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) out_ += ' ';
        out_ += num(points[i].x);
        out_ += ',';
        out_ += num(points[i].y);
    }
    out_ += "\"/>\n";
}

void Svg::rect(double x, double y, double w, double h, std::string_view cls) {
    out_ += "<rect";
    attribute("x", x);
    attribute("y", y);
    attribute("width", w);
    attribute("height", h);
    attribute("class", cls);
    out_ += "/>\n";
}

void Svg::text(Point at, std::string_view content, std::string_view cls, std::string_view anchor,
               std::string_view extra) {
    out_ += "<text";
    attribute("x", at.x);
    attribute("y", at.y);
    attribute("class", cls);
    // "start" is SVG's default anchor.
    if (anchor != "start") attribute("text-anchor", anchor);
    if (!extra.empty()) {
        out_ += ' ';
        out_ += extra;
    }
    out_ += '>';
    out_ += escape_xml(content);
    out_ += "</text>\n";
}

// Only defines the region; a group has to refer to `id` to be clipped, so ids must be unique on
// the page.
void Svg::clip_path(std::string_view id, Box box) {
    out_ += "<clipPath";
    attribute("id", id);
    out_ += "><rect";
    attribute("x", box.left);
    attribute("y", box.top);
    attribute("width", box.width);
    attribute("height", box.height);
    out_ += "/></clipPath>\n";
}

void Svg::open_group(std::string_view attributes) {
    out_ += "<g ";
    out_ += attributes;
    out_ += ">\n";
}

// The value is not escaped, so it must be free of quotes, "<" and "&".
void Svg::attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    out_ += value;
    out_ += '"';
}

void Svg::attribute(std::string_view name, double value) { attribute(name, num(value)); }

}  // namespace convcast::plot
