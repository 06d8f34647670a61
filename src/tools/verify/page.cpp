// The SVG page of a verification: three square panels side by side (ROC
// curves, performance diagram, reliability diagram), each with its legend
// below it. Coordinates are in px of a page 1260 wide.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/number_reader.h"
#include "tools/verify/verify.h"

namespace convcast::verify {

namespace {

// The side in px of the drawn square and the scale from unit values to px, so a step of 0.2 is 68
// px.
constexpr double panel_size = 340;  // the plotting square
constexpr double margin_left = 60;
constexpr double panel_gap = 80;
// Shared by every panel. The page's two text lines at y 24 and 44 and a panel's title at top - 24
// = 66 must all fit above it.
constexpr double top = 90;
constexpr double legend_line = 17;

// Colours that stay apart for readers with a colour vision deficiency (Okabe and Ito).
constexpr const char* colours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00",
                                   "#56B4E9", "#000000", "#F0E442"};

// Formats a coordinate with up to two decimals: 340.00 becomes 340 and 12.50 becomes 12.5.
// Stopping at the point keeps the zeros of the whole part. A value that is not finite is written
// as 0, because an SVG attribute cannot hold NaN; callers therefore filter undefined points before
// they draw.
std::string num(double v) {
    if (!std::isfinite(v)) v = 0;
    std::string s = fixed_text(v, 2);
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        const bool point = s.back() == '.';
        s.pop_back();
        if (point) break;
    }
    return s == "-0" ? "0" : s;
}

// Makes text fit for XML content. Control characters other than the tab are dropped, line breaks
// included. The cast to unsigned matters: where char is signed, the bytes of a UTF-8 name are
// negative and would be dropped as well.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
    }
    return out;
}

// For numbers that are read, not drawn: an undefined score shows as "-", so that it cannot be
// taken for a real 0 as with num.
std::string fixed(double v, int decimals) { return std::isfinite(v) ? fixed_text(v, decimals) : "-"; }

// Gives for example "0.812 [0.740, 0.871]", or the value alone when it has no interval. Testing
// the low end is enough for an interval from percentile_interval, whose ends are both finite or
// both NaN.
std::string estimate_text(const Estimate& e, int decimals) {
    std::string s = fixed(e.value, decimals);
    if (std::isfinite(e.interval.low)) s += " [" + fixed(e.interval.low, decimals) + ", " + fixed(e.interval.high, decimals) + "]";
    return s;
}

// One panel: the unit square [0,1]x[0,1] mapped onto the plotting square.
struct Panel {
    // Left edge of the plotting square in px; the top edge is common to all panels.
    double left;
    // The page being built, owned by the caller, which must outlive the panel. Methods append to
    // it at once, so the order of calls is the order of painting and later shapes cover earlier
    // ones.
    std::string& out;

    [[nodiscard]] double x(double u) const { return left + u * panel_size; }
    // SVG's y grows downwards, hence the 1 - v: y(0) is 430, the bottom edge, and y(1) is 90.
    // Nothing is clipped, so a value outside 0..1 lands outside the square.
    [[nodiscard]] double y(double v) const { return top + (1 - v) * panel_size; }

    // Points are in unit coordinates. A single point makes no line and is left out. The style is
    // inserted as it stands and must be complete attribute text.
    void polyline(const std::vector<std::pair<double, double>>& points, const std::string& style) {
        if (points.size() < 2) return;
        out += "<polyline fill=\"none\" " + style + " points=\"";
        for (std::size_t k = 0; k < points.size(); ++k)
            { out += k > 0 ? " " : ""; out += num(x(points[k].first)) + "," + num(y(points[k].second)); }
        out += "\"/>\n";
    }
    // Takes px, unlike polyline and marker, so that labels can be offset from the axes. The
    // content is escaped here, so callers pass it plain; the attributes are not.
    void text(double px, double py, const std::string& content, const std::string& attributes = {}) {
        out += "<text x=\"" + num(px) + "\" y=\"" + num(py) + "\"" + (attributes.empty() ? "" : " " + attributes) +
               ">" + escape(content) + "</text>\n";
    }
    // Centre in unit coordinates, size in px. Shapes are 0 circle, 1 square, 2 diamond and 3
    // triangle, then repeat. The factors above 1 widen the diamond and the triangle, which fill
    // less of their box than the square does.
    void marker(double u, double v, int shape, const std::string& colour, double size = 5) {
        const double cx = x(u), cy = y(v);
        const std::string paint = " fill=\"" + colour + "\" stroke=\"#000\" stroke-width=\"0.7\"";
        switch (shape % 4) {
        case 0:
            out += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(size) + "\"" + paint + "/>\n";
            break;
        case 1:
            out += "<rect x=\"" + num(cx - size) + "\" y=\"" + num(cy - size) + "\" width=\"" + num(2 * size) +
                   "\" height=\"" + num(2 * size) + "\"" + paint + "/>\n";
            break;
        case 2:
            out += "<polygon points=\"" + num(cx) + "," + num(cy - 1.3 * size) + " " + num(cx + 1.3 * size) + "," +
                   num(cy) + " " + num(cx) + "," + num(cy + 1.3 * size) + " " + num(cx - 1.3 * size) + "," + num(cy) +
                   "\"" + paint + "/>\n";
            break;
        default:
            out += "<polygon points=\"" + num(cx) + "," + num(cy - 1.3 * size) + " " + num(cx + 1.2 * size) + "," +
                   num(cy + 0.8 * size) + " " + num(cx - 1.2 * size) + "," + num(cy + 0.8 * size) + "\"" + paint +
                   "/>\n";
        }
    }

    // The frame, ticks every 0.2, the axis names and the title.
    void frame(const std::string& title, const std::string& x_name, const std::string& y_name) {
        // The white fill covers what lies beneath, so frame has to come before the curves of its
        // panel.
        out += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(panel_size) + "\" height=\"" +
               num(panel_size) + "\" fill=\"#fff\" stroke=\"#000\" stroke-width=\"1\"/>\n";
        for (int k = 0; k <= 5; ++k) {
            const double t = k / 5.0;
            // Grid lines at 0 and 1 would fall on the frame's own edges, so just the four inner
            // ones are drawn.
            if (k > 0 && k < 5) {
                polyline({{t, 0}, {t, 1}}, "stroke=\"#e4e4e4\" stroke-width=\"0.7\"");
                polyline({{0, t}, {1, t}}, "stroke=\"#e4e4e4\" stroke-width=\"0.7\"");
            }
            text(x(t), y(0) + 16, fixed_text(t, 1), "text-anchor=\"middle\" font-size=\"11\"");
            text(x(0) - 6, y(t) + 4, fixed_text(t, 1), "text-anchor=\"end\" font-size=\"11\"");
        }
        text(x(0.5), y(0) + 34, x_name, "text-anchor=\"middle\" font-size=\"13\"");
        // The rotation is about the text's own anchor, so the name turns in place and stays
        // centred on the axis. In the first panel that point is (22, 260).
        const double yx = x(0) - 38, yy = y(0.5);
        text(yx, yy, y_name,
             "text-anchor=\"middle\" font-size=\"13\" transform=\"rotate(-90 " + num(yx) + " " + num(yy) + ")\"");
        text(x(0), top - 24, title, "font-size=\"15\" font-weight=\"bold\"");
    }

    // A legend line below the panel: a swatch and its text.
    void legend(int line, const std::string& colour, int shape, bool as_line, const std::string& label,
                const std::string& dashes = {}) {
        const double ly = y(0) + 58 + line * legend_line;
        if (as_line)
            out += "<line x1=\"" + num(x(0)) + "\" y1=\"" + num(ly - 4) + "\" x2=\"" + num(x(0) + 22) + "\" y2=\"" +
                   num(ly - 4) + "\" stroke=\"" + colour + "\" stroke-width=\"2.2\"" + dashes + "/>\n";
        // A negative shape means no marker. Line and marker may be combined, as the reliability
        // diagram does.
        if (shape >= 0) {
            // marker expects unit coordinates, so the px position is mapped back: 11 px is the
            // middle of the 22 px swatch, and v is negative because the legend is below the
            // square. For ly = 488, v = 1 - 394/340 = -0.159, which y() turns into 484 again.
            const double u = (11.0) / panel_size, v = 1 - (ly - 4 - top) / panel_size;
            marker(u, v, shape, colour, 4);
        }
        text(x(0) + 30, ly, label, "font-size=\"12\"");
    }
};

constexpr std::size_t colour_count = sizeof colours / sizeof colours[0];

// Colours repeat after the eighth, so index 8 looks like index 0; dashes_of and marker_of tell
// such pairs apart.
std::string colour_of(std::size_t k) { return colours[k % colour_count]; }

// Solid lines for the first round of colours, dashed for the second, dotted after.
std::string dashes_of(std::size_t k) {
    // Indices 0 to 7 are round 0, 8 to 15 round 1. Index 9 thus gets the second colour, dashed.
    // The returned text starts with a space because it is appended directly after another
    // attribute.
    const std::size_t round = k / colour_count;
    return round == 0 ? "" : round == 1 ? " stroke-dasharray=\"7,3\"" : " stroke-dasharray=\"2,2\"";
}

// Circles for the first round of colours, triangles for the second, squares after.
int marker_of(std::size_t k) {
    // The numbers returned are shape numbers of Panel::marker: 3 is the triangle, 1 the square.
    const std::size_t round = k / colour_count;
    return round == 0 ? 0 : round == 1 ? 3 : 1;
}

}  // namespace

std::string report_svg(const Report& report, const std::string& title) {
    // Indices into report.forecasts, by the results present; one forecast may be in several lists.
    // Colours follow the position in a list, so a continuous forecast has the same colour in the
    // ROC and performance panels, but may have another in the reliability diagram.
    std::vector<std::size_t> continuous, yes_no, probabilities;
    for (std::size_t k = 0; k < report.forecasts.size(); ++k) {
        if (report.forecasts[k].continuous) continuous.push_back(k);
        if (report.forecasts[k].yes_no) yes_no.push_back(k);
        if (report.forecasts[k].probability) probabilities.push_back(k);
    }
    // Without probability forecasts the third panel is omitted and the page is narrower.
    const int panels = probabilities.empty() ? 2 : 3;
    // The performance diagram lists the continuous and the yes/no forecasts together, hence the
    // sum. The longest legend sets the height of the page.
    const std::size_t legend_lines = std::max({continuous.size(), yes_no.size() + continuous.size(), probabilities.size()});
    // Two panels give 60 + 2*340 + 80 + 40 = 860.
    const double width = margin_left + panels * panel_size + (panels - 1) * panel_gap + 40;
    // Three legend lines give 90 + 340 + 64 + 3*17 + 30 = 575.
    const double height = top + panel_size + 64 + static_cast<double>(legend_lines) * legend_line + 30;

    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\" font-family=\"'DejaVu Sans', 'Liberation Sans', Arial, sans-serif\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    {
        // This panel serves only for its text method, which takes page coordinates and escapes the
        // title.
        Panel page{margin_left, out};
        page.text(margin_left, 24, title, "font-size=\"17\" font-weight=\"bold\"");
        std::string line = std::to_string(report.rows) + " rows, " + std::to_string(report.events) + " with the event";
        if (report.join) line += " (" + report.join->event + (report.join->only.empty() ? "" : "; rows " + report.join->only) + ")";
        if (report.options.bootstrap > 0)
            line += "; intervals " + fixed_text(100 * report.options.level, 0) + " % from " +
                    std::to_string(report.options.bootstrap) + " bootstrap resamples";
        page.text(margin_left, 44, line, "font-size=\"12\"");
    }

    // ROC curves.
    Panel roc{margin_left, out};
    roc.frame("ROC curves", "probability of false detection (POFD)", "probability of detection (POD)");
    // The diagonal POD = POFD is where a forecast without skill lies.
    roc.polyline({{0, 0}, {1, 1}}, "stroke=\"#888\" stroke-width=\"1\" stroke-dasharray=\"5,4\"");
    for (std::size_t n = 0; n < continuous.size(); ++n) {
        const ForecastResult& f = report.forecasts[continuous[n]];
        // Without events POD is NaN at every point, and without non-events POFD is. The curve is
        // then empty and not drawn, while its legend line still appears.
        std::vector<std::pair<double, double>> points;
        for (const RocPoint& p : f.continuous->roc.points)
            if (std::isfinite(p.pofd()) && std::isfinite(p.pod())) points.emplace_back(p.pofd(), p.pod());
        roc.polyline(points, "stroke=\"" + colour_of(n) + "\" stroke-width=\"2\"" + dashes_of(n));
        roc.legend(static_cast<int>(n), colour_of(n), -1, true,
                   f.name + ": area " + estimate_text(f.continuous->area, 3) + ", " + std::to_string(f.rows) + " rows",
                   dashes_of(n));
    }
    if (continuous.empty()) roc.text(roc.x(0.5), roc.y(0.5), "no continuous forecast", "text-anchor=\"middle\" font-size=\"12\"");

    // Performance diagram: CSI curves and bias lines, the yes/no forecasts,
    // the continuous ones at their best threshold.
    Panel perf{margin_left + panel_size + panel_gap, out};
    perf.frame("Performance diagram", "success ratio (1 - FAR)", "probability of detection (POD)");
    for (int k = 1; k <= 9; ++k) {
        const double csi = k / 10.0;
        std::vector<std::pair<double, double>> points;
        for (int s = 0; s <= 200; ++s) {
            // Starting at 0.005 avoids dividing by a success ratio of 0; the 201 samples end at
            // exactly 1 in exact arithmetic.
            const double sr = 0.005 + s * (0.995 / 200);
            // From 1/CSI = 1/SR + 1/POD - 1, solved for 1/POD. For CSI 0.5 and SR 0.8 it is 2 + 1
            // - 1.25 = 1.75, so POD is 0.571.
            const double inverse = 1 / csi + 1 - 1 / sr;
            // No POD reaches this CSI at so small a success ratio. A POD above 1 is dropped below
            // for the same reason, so each curve begins near SR = CSI at the top edge.
            if (inverse <= 0) continue;
            const double pod = 1 / inverse;
            if (pod <= 1) points.emplace_back(sr, pod);
        }
        perf.polyline(points, "stroke=\"#9aa\" stroke-width=\"0.8\"");
        if (!points.empty()) {
            // The label where the curve meets the top edge, else at its right end.
            const auto [sr, pod] = points.front();
            perf.text(perf.x(sr) + 2, perf.y(pod) + 11, fixed_text(csi, 1), "font-size=\"9\" fill=\"#577\"");
        }
    }
    // Bias is POD / SR, so each value is a straight line from the origin with that slope.
    for (const double bias : {0.3, 0.5, 0.8, 1.0, 1.3, 1.5, 2.0, 3.0, 5.0}) {
        // The line ends where it leaves the square: bias 2 at the top edge (0.5, 1), bias 0.5 at
        // the right edge (1, 0.5).
        const double sr_end = bias >= 1 ? 1 / bias : 1.0, pod_end = bias >= 1 ? 1.0 : bias;
        perf.polyline({{0, 0}, {sr_end, pod_end}}, "stroke=\"#777\" stroke-width=\"0.8\" stroke-dasharray=\"3,3\"");
        // Labels stand just outside the end of their line, above the top edge or right of the
        // right edge.
        const double lx = bias >= 1 ? perf.x(sr_end) - 2 : perf.x(1) + 3, ly = bias >= 1 ? perf.y(1) - 3 : perf.y(pod_end) + 4;
        perf.text(lx, ly, number_text(bias, 2), std::string("font-size=\"9\" fill=\"#555\"") + (bias >= 1 ? " text-anchor=\"middle\"" : ""));
    }
    perf.text(perf.x(1) + 3, perf.y(1) - 3, "bias", "font-size=\"9\" fill=\"#555\"");
    // Next free legend line; place advances it, so the yes/no forecasts follow on from the
    // continuous ones.
    int line = 0;
    const auto place = [&](const std::string& name, const YesNoResult& r, std::size_t colour, int shape, bool intervals,
                           const std::string& what) {
        const Estimate& pod = r.scores[static_cast<std::size_t>(Score::pod)];
        const Estimate& sr = r.scores[static_cast<std::size_t>(Score::success_ratio)];
        const Estimate& csi = r.scores[static_cast<std::size_t>(Score::csi)];
        // An undefined POD or SR leaves no place for a marker, but the legend line is still
        // written, with "-" for the missing scores.
        if (std::isfinite(pod.value) && std::isfinite(sr.value)) {
            // Vertical bar for the interval of POD, horizontal bar for that of SR. Both come
            // before the marker so that it stays on top.
            if (intervals && std::isfinite(pod.interval.low))
                perf.polyline({{sr.value, pod.interval.low}, {sr.value, pod.interval.high}},
                              "stroke=\"" + colour_of(colour) + "\" stroke-width=\"1.5\"");
            if (intervals && std::isfinite(sr.interval.low))
                perf.polyline({{sr.interval.low, pod.value}, {sr.interval.high, pod.value}},
                              "stroke=\"" + colour_of(colour) + "\" stroke-width=\"1.5\"");
            perf.marker(sr.value, pod.value, shape, colour_of(colour));
        }
        perf.legend(line++, colour_of(colour), shape, false,
                    name + what + ": POD " + fixed(pod.value, 2) + ", SR " + fixed(sr.value, 2) + ", CSI " + fixed(csi.value, 2));
    };
    for (std::size_t n = 0; n < continuous.size(); ++n) {
        const ForecastResult& f = report.forecasts[continuous[n]];
        // The same n as in the ROC panel keeps the colour. The table shown is the one at the best
        // threshold, which the label names.
        place(f.name, f.continuous->at_best, n, marker_of(n), false, " >= " + number_text(f.continuous->best_threshold, 4));
    }
    for (std::size_t n = 0; n < yes_no.size(); ++n) {
        const ForecastResult& f = report.forecasts[yes_no[n]];
        // Colours continue after those of the continuous forecasts. Shapes cycle through square,
        // diamond and triangle, never the circle that the first eight continuous forecasts use.
        place(f.name, *f.yes_no, continuous.size() + n, 1 + static_cast<int>(n % 3), true, "");
    }

    // Reliability diagram.
    if (!probabilities.empty()) {
        Panel rel{margin_left + 2 * (panel_size + panel_gap), out};
        rel.frame("Reliability diagram", "forecast probability", "observed frequency");
        // On the diagonal the observed frequency equals the forecast probability, which is perfect
        // reliability.
        rel.polyline({{0, 0}, {1, 1}}, "stroke=\"#888\" stroke-width=\"1\" stroke-dasharray=\"5,4\"");
        for (std::size_t n = 0; n < probabilities.size(); ++n) {
            const ForecastResult& f = report.forecasts[probabilities[n]];
            const Brier& b = f.probability->brier;
            // The observed base rate as a level line: bins lying on it add nothing to the
            // resolution.
            rel.polyline({{0, b.base_rate}, {1, b.base_rate}}, "stroke=\"" + colour_of(n) + "\" stroke-width=\"0.7\" stroke-dasharray=\"2,3\"");
            std::vector<std::pair<double, double>> points;
            // Empty bins have NaN means, which num would draw as coordinate 0, in the corner of
            // the page.
            for (const ReliabilityBin& bin : b.bins)
                if (bin.count > 0) points.emplace_back(bin.mean_forecast, bin.observed_frequency);
            rel.polyline(points, "stroke=\"" + colour_of(n) + "\" stroke-width=\"2\"");
            // Markers also show a forecast with one filled bin, for which polyline draws nothing.
            for (const auto& [u, v] : points) rel.marker(u, v, 0, colour_of(n), 3.5);
            rel.legend(static_cast<int>(n), colour_of(n), 0, true,
                       f.name + ": Brier " + estimate_text(f.probability->score, 3) + ", skill " + fixed(b.skill, 2));
        }
    }
    out += "</svg>\n";
    return out;
}

}  // namespace convcast::verify
