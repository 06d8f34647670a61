/*
 * Turns one model run's hours into text tables, CSV, JSON and a drawn page, and reads the forecast
 * keys that label those hours. The three text forms walk the same list from columns(), whose
 * functions give one hour's cell as text, with an empty string for no value; each writer then
 * renders that emptiness in its own way. The page bypasses the columns and reads the summaries and
 * indices directly. Its three panels share one TimeAxis, whose hour range is fixed once while its
 * box is switched before each panel is drawn, so the same hour stands at the same x throughout.
 */
#include "common/civil_date.h"
#include "tools/series/series.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "common/json.h"
#include "common/number_reader.h"
#include "io/case_info.h"
#include "tools/plot/axes.h"
#include "tools/plot/svg_writer.h"

namespace convcast::series {

namespace {

// The text of a JSON string value (the escapes case.json may hold undone),
// or throws naming the key.
std::string string_value(const CaseInfoMember& m) {
    const std::string& v = m.value;
    if (v.size() < 2 || v.front() != '"' || v.back() != '"')
        throw CaseInfoError("\"" + m.key + "\" holds " + v + ", expected a string");
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        // The test on i + 2 keeps the closing quote from being taken as an escaped character: in a
        // value that ends with a lone backslash, that backslash is copied as it stands.
        if (v[i] == '\\' && i + 2 < v.size()) {
            ++i;
            // Only n and t are translated; an escaped quote or backslash stands for itself, so
            // dropping the leading backslash is enough.
            out += v[i] == 'n' ? '\n' : v[i] == 't' ? '\t' : v[i];
        } else {
            out += v[i];
        }
    }
    return out;
}

// A JSON null counts as no value, just like an absent key. Text that does not parse, or that
// parses to infinity or NaN, throws instead, so callers can compare and cast the result without
// testing for those.
std::optional<double> number_value(const CaseInfoMember& m) {
    if (m.value == "null") return std::nullopt;
    double value = 0;
    if (!parse_real(m.value, value) || !std::isfinite(value))
        throw CaseInfoError("\"" + m.key + "\" holds " + m.value + ", expected a number");
    return value;
}

// Hours since 1970 of "YYYY-MM-DDTHH:00Z", and back.
std::optional<long> iso_hours(const std::string& iso) {
    int y = 0, m = 0, d = 0, h = 0;
    // The 17 characters are those of "2021-03-11T13:00Z". sscanf stops after the hour, so the
    // minutes play no part in the result.
    if (iso.size() != 17 || std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d", &y, &m, &d, &h) != 4) return std::nullopt;
    return days_from_civil(y, m, d) * 24 + h;
}

// "12/06Z": the day of the month and the hour of `hours` since 1970.
std::string day_hour_text(long hours) {
    // Splits the count into whole days and the hours left over: 30 hours since 1970 are day 1 and
    // hour 6, which is written "02/06Z".
    const long long days = floor_days(hours, 24);
    const long hour = static_cast<long>(hours - days * 24);
    const long d = civil_from_days(days).day;
    // Gives the last decimal digit, so the tens are passed as v / 10 and a one-digit day or hour
    // gets its leading zero.
    const auto digit = [](long v) { return static_cast<char>('0' + v % 10); };
    return {digit(d / 10), digit(d), '/', digit(hour / 10), digit(hour), 'Z'};
}

// "2021-03-11 13Z" of an ISO time; the text itself when it is not one.
std::string readable_time(const std::string& iso) {
    if (iso.size() != 17) return iso;
    return iso.substr(0, 10) + " " + iso.substr(11, 2) + "Z";
}

// The columns and the cloud panel ask this before they use a value of the summary; the indices and
// the exit status do not depend on it.
bool has_report(const Hour& h) { return batch::has_report(h.run.result); }

// A layer exists only when its top is above zero. Written as a negation, the test also turns away
// a NaN top. The bottom and top cells of a layer are both judged by the same top, so they are
// filled or empty together.
std::optional<double> layer(double value, double top) {
    if (!(top > 0)) return std::nullopt;
    return value;
}

// One column of the series.
struct Column {
    // The key names the column in CSV and JSON; the heading and unit appear only in the text
    // table.
    std::string key;
    std::string heading;
    std::string unit;
    // Decides the alignment in the table and the form in JSON, where number and integer cells are
    // copied without quotes. Their functions must therefore return a plain numeral, an empty
    // string, or one of the words NaN, Inf and -Inf that series_json replaces.
    enum Kind { number, integer, text, yes_no } kind = number;
    std::function<std::string(const Hour&)> value;  // empty: no value
};

// The result has no digit other than 0 exactly when the value rounds to zero: -0.04 with one
// decimal gives the text of 0, while -0.06 keeps its sign as -0.1.
std::string fixed_or_empty(std::optional<double> value, int decimals) {
    if (!value) return {};
    const std::string text = fixed_text(*value, decimals);
    // A value that rounds to zero is written "0", never "-0".
    return text.find_first_not_of("-0.") == std::string::npos ? fixed_text(0, decimals) : text;
}

// The order here is the order of the output in all three formats. A column added here appears in
// each of them without further change, and the header's list of columns has to follow it.
std::vector<Column> columns() {
    std::vector<Column> c;
    // A plain function pointer is enough for `get` because the lambdas passed below capture
    // nothing. The returned lambda holds the pointer by value, so it outlives this function.
    const auto report_value = [](double (*get)(const ForecastSummary&)) {
        return [get](const Hour& h) {
            return has_report(h) ? batch::value_text(get(h.run.result.summary)) : std::string();
        };
    };
    // Takes pointers to members, so one helper serves both ends of both hail layers: `value` is
    // the end to show and `top` the member that tells whether the layer exists.
    const auto layer_value = [](double ForecastSummary::*value, double ForecastSummary::*top) {
        return [value, top](const Hour& h) {
            if (!has_report(h)) return std::string();
            const ForecastSummary& s = h.run.result.summary;
            const std::optional<double> v = layer(s.*value, s.*top);
            return v ? batch::value_text(*v) : std::string();
        };
    };
    // Values can be missing at two levels, the hour's whole set of indices or the single index
    // within it; both end as an empty cell.
    const auto index_value = [](int decimals, std::optional<double> (*get)(const Indices&)) {
        return [decimals, get](const Hour& h) {
            return h.run.indices ? fixed_or_empty(get(*h.run.indices), decimals) : std::string();
        };
    };
    c.push_back({"valid_time", "valid time", "UTC", Column::text, [](const Hour& h) { return h.keys.valid_time; }});
    c.push_back({"hour", "hour", "h", Column::integer,
                 [](const Hour& h) { return h.keys.hour ? std::to_string(*h.keys.hour) : std::string(); }});
    c.push_back({"case", "case", "", Column::text, [](const Hour& h) { return h.run.folder; }});
    // An hour without a report stays empty rather than "no", which keeps "no storm forecast" apart
    // from "not known".
    c.push_back({"thunderstorm", "storm", "", Column::yes_no, [](const Hour& h) {
                     return has_report(h) ? std::string(h.run.result.summary.thunderstorm_forecast == 1 ? "yes" : "no")
                                          : std::string();
                 }});
    c.push_back({"cloud_top_km", "top", "km", Column::number,
                 report_value([](const ForecastSummary& s) { return s.max_top_height_km; })});
    c.push_back({"updraft_ms", "updraft", "m/s", Column::number,
                 report_value([](const ForecastSummary& s) { return s.max_updraft_ms; })});
    c.push_back({"dangerous_hail_bottom_km", "hail", "from km", Column::number,
                 layer_value(&ForecastSummary::dangerous_hail_bottom_km, &ForecastSummary::dangerous_hail_top_km)});
    // The top is passed twice: once as the value to show, once as the test for the layer.
    c.push_back({"dangerous_hail_top_km", "hail", "to km", Column::number,
                 layer_value(&ForecastSummary::dangerous_hail_top_km, &ForecastSummary::dangerous_hail_top_km)});
    c.push_back({"especially_dangerous_hail_bottom_km", "big hail", "from km", Column::number,
                 layer_value(&ForecastSummary::severe_hail_bottom_km, &ForecastSummary::severe_hail_top_km)});
    c.push_back({"especially_dangerous_hail_top_km", "big hail", "to km", Column::number,
                 layer_value(&ForecastSummary::severe_hail_top_km, &ForecastSummary::severe_hail_top_km)});
    c.push_back({"ml_cape_jkg", "ML CAPE", "J/kg", Column::number,
                 index_value(0, [](const Indices& i) { return i.mixed_layer.cape_jkg; })});
    c.push_back({"ml_cin_jkg", "ML CIN", "J/kg", Column::number,
                 index_value(0, [](const Indices& i) { return i.mixed_layer.cin_jkg; })});
    c.push_back({"mu_cape_jkg", "MU CAPE", "J/kg", Column::number,
                 index_value(0, [](const Indices& i) { return i.most_unstable.cape_jkg; })});
    c.push_back({"mu_cin_jkg", "MU CIN", "J/kg", Column::number,
                 index_value(0, [](const Indices& i) { return i.most_unstable.cin_jkg; })});
    c.push_back({"lifted_index", "LI", "K", Column::number, index_value(1, [](const Indices& i) { return i.lifted_index; })});
    // The wind indices form an optional group of their own, so a set of indices without winds
    // still fills the CAPE columns and leaves shear and SHIP empty.
    c.push_back({"bulk_shear_0_6_ms", "shear 0-6", "m/s", Column::number, index_value(1, [](const Indices& i) {
                     return i.winds ? i.winds->bulk_shear_0_6_ms : std::nullopt;
                 })});
    c.push_back({"ship", "SHIP", "", Column::number,
                 index_value(1, [](const Indices& i) { return i.winds ? i.winds->ship : std::nullopt; })});
    c.push_back({"model_cape_jkg", "model CAPE", "J/kg", Column::number,
                 [](const Hour& h) { return fixed_or_empty(h.keys.model_cape_jkg, 0); }});
    // Written without asking for a report, so an hour that gave none still shows its exit status,
    // and its message in the next column.
    c.push_back({"exit_status", "exit", "", Column::integer,
                 [](const Hour& h) { return std::to_string(exit_status(h.run.result.outcome)); }});
    c.push_back({"message", "message", "", Column::text, [](const Hour& h) {
                     std::string text = h.run.result.message;
                     // The table puts each hour on one line, so a line break or tab within the
                     // message would break its layout.
                     for (char& ch : text)
                         if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
                     return text;
                 }});
    return c;
}

}  // namespace

// Keys not named here are passed over, and a key that is absent leaves its field empty.
ForecastKeys read_forecast_keys(std::string_view case_json) {
    ForecastKeys keys;
    for (const CaseInfoMember& m : case_info_members(case_json)) {
        if (m.key == "station") keys.station = string_value(m);
        else if (m.key == "model") keys.model = string_value(m);
        else if (m.key == "run_time") keys.run_time = string_value(m);
        else if (m.key == "time") keys.valid_time = string_value(m);
        else if (m.key == "forecast_hour") {
            const std::optional<double> v = number_value(m);
            // The range is checked before the cast, so the conversion to int can neither overflow
            // nor drop a fraction: 12.5, -1 and 10001 throw, 0 and 10000 pass. A null leaves the
            // hour empty; such an hour still gets a row in the tables but no mark in the
            // meteogram.
            if (v && (*v != std::floor(*v) || *v < 0 || *v > 10000))
                throw CaseInfoError("\"forecast_hour\" holds " + m.value + ", expected a whole number of hours");
            if (v) keys.hour = static_cast<int>(*v);
        } else if (m.key == "station_parameters") {
            // The member's value is the text of a nested JSON object, so the same reader is run
            // over it.
            for (const CaseInfoMember& p : case_info_members(m.value))
                if (p.key == "CAPE") keys.model_cape_jkg = number_value(p);
        }
    }
    return keys;
}

// All cells are built as text first, because a column's width is known only after its longest
// cell; the second pass pads and joins them.
std::string series_table(const Series& series) {
    std::vector<Column> cs = columns();
    // The folder name is dropped from the text table only; CSV and JSON keep it.
    cs.erase(std::remove_if(cs.begin(), cs.end(), [](const Column& c) { return c.key == "case"; }), cs.end());
    std::vector<std::vector<std::string>> rows;
    // Rows 0 and 1 hold the headings and the units, so they take part in the widths and the
    // padding like the hours below them.
    rows.push_back({});
    rows.push_back({});
    for (const Column& c : cs) {
        rows[0].push_back(c.heading);
        rows[1].push_back(c.unit);
    }
    for (const Hour& h : series.hours) {
        std::vector<std::string> row;
        for (const Column& c : cs) {
            const std::string v = c.value(h);
            // A dash keeps an empty cell visible between its neighbours. The message is the last
            // column, where an empty cell hides nothing, so it stays blank.
            row.push_back(v.empty() && c.key != "message" ? std::string(1, '-') : v);
        }
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> width(cs.size(), 0);
    for (const auto& row : rows)
        for (std::size_t k = 0; k < cs.size(); ++k) width[k] = std::max(width[k], row[k].size());
    std::string text = series.station + (series.model.empty() ? "" : ", " + series.model) + ", run of " +
                       readable_time(series.run_time) + ": " + std::to_string(series.hours.size()) +
                       (series.hours.size() == 1 ? " hour\n" : " hours\n");
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t k = 0; k < cs.size(); ++k) {
            if (k > 0) line += "  ";
            // The subtraction is unsigned but cannot wrap, since width[k] is the maximum over
            // these same rows.
            const std::string pad(width[k] - row[k].size(), ' ');
            // The last column gets no padding, so one long message does not lengthen the other
            // lines. Before it, text is aligned left and the other kinds right, which puts the
            // digits of numbers under each other.
            if (k + 1 == cs.size()) line += row[k];
            else if (cs[k].kind == Column::text) line += row[k] + pad;
            else line += pad + row[k];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

std::string series_csv(const Series& series) {
    const std::vector<Column> cs = columns();
    std::string text;
    for (std::size_t k = 0; k < cs.size(); ++k) {
        if (k > 0) text += ',';
        // The keys are literals without commas or quotes and need no quoting; the cells go through
        // csv_field because folder names and messages can hold such characters.
        text += cs[k].key;
    }
    text += '\n';
    for (const Hour& h : series.hours) {
        for (std::size_t k = 0; k < cs.size(); ++k) {
            if (k > 0) text += ',';
            text += batch::csv_field(cs[k].value(h));
        }
        text += '\n';
    }
    return text;
}

// The object is put together by hand: strings pass through json_string, numerals are copied as the
// columns wrote them.
std::string series_json(const Series& series) {
    const std::vector<Column> cs = columns();
    std::string text = "{\"station\": " + json_string(series.station) + ", \"model\": " +
                       (series.model.empty() ? std::string("null") : json_string(series.model)) +
                       ", \"run_time\": " + json_string(series.run_time) + ", \"hours\": [";
    for (std::size_t r = 0; r < series.hours.size(); ++r) {
        text += r ? ",\n  {" : "\n  {";
        for (std::size_t k = 0; k < cs.size(); ++k) {
            const std::string v = cs[k].value(series.hours[r]);
            text += (k ? ", " : "") + json_string(cs[k].key) + ": ";
            // The test for an empty cell comes first, because an empty yes_no cell would otherwise
            // be written as false. Text columns are exempt and give "" instead of null. NaN and
            // the infinities become null further down, as JSON has no numerals for them.
            if (v.empty() && cs[k].kind != Column::text) text += "null";
            else if (cs[k].kind == Column::text) text += json_string(v);
            else if (cs[k].kind == Column::yes_no) text += v == "yes" ? "true" : "false";
            else if (v == "NaN" || v == "Inf" || v == "-Inf") text += "null";
            else text += v;
        }
        text += "}";
    }
    // Without hours the array closes at once as "[]"; otherwise the bracket goes on a line of its
    // own after the last hour.
    text += series.hours.empty() ? "]}\n" : "\n]}\n";
    return text;
}

namespace {

using plot::Box;
using plot::num;
using plot::Point;
using plot::Svg;

// In mm. These two size only the white background; the svg tag in meteogram_svg repeats the
// numbers as literals, so both places have to change together.
constexpr double page_width = 297;
constexpr double page_height = 210;

// The class names are the strings handed to the drawing calls below, and a misspelt one would go
// unnoticed and fall back to default styling. Sizes in px are units of the view box, here 1 mm
// each. Without the fill: none rule a polyline would be filled with black.
const char* const style_sheet = R"(
text { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, sans-serif; fill: #000; }
.title { font-size: 5.2px; font-weight: bold; }
.subtitle { font-size: 3.1px; }
.panel-title { font-size: 3.3px; font-weight: bold; }
.tick { font-size: 2.6px; }
.axis-title { font-size: 2.9px; }
.legend { font-size: 2.7px; }
.small { font-size: 2.2px; fill: #555; }
line, polyline { fill: none; }
.frame { fill: none; stroke: #000; stroke-width: 0.3; }
.tickmark { stroke: #000; stroke-width: 0.25; }
.grid { stroke: #ddd; stroke-width: 0.2; }
.storm-day { fill: #fff2b3; }
.cloud { fill: #9ecae1; stroke: #3182bd; stroke-width: 0.2; }
.hail1 { fill: #f4a020; }
.hail2 { fill: #c00000; }
.storm { fill: #d01010; }
.norun { stroke: #888; stroke-width: 0.4; }
.ml-cape { stroke: #e07000; stroke-width: 0.6; stroke-linejoin: round; }
.mu-cape { stroke: #7a3db8; stroke-width: 0.5; stroke-dasharray: 1.2 0.6; stroke-linejoin: round; }
.model-cape { fill: #000; }
.shear { stroke: #08808a; stroke-width: 0.6; stroke-linejoin: round; }
.ship { stroke: #a000a0; stroke-width: 0.45; stroke-dasharray: 0.6 0.5; stroke-linejoin: round; }
)";

// The range of a panel's values: from 0 up to a round value above the largest, at least `least`.
std::vector<double> value_ticks(double largest, double least) {
    // Callers take the last tick as the top of their scale and divide by it. A positive `least`
    // therefore keeps the scale usable when no hour has a value, and stops tiny values from being
    // stretched over the whole panel.
    const double high = std::max(largest, least);
    std::vector<double> ticks = plot::nice_ticks(0, high, 5);
    if (ticks.empty() || ticks.back() < high) {
        // Adds one more step when the ticks end below the largest value: ticks 0, 5, 10 with a
        // largest value of 12 get 15. With no ticks at all, the single tick is the largest value
        // itself.
        const double step = ticks.size() >= 2 ? ticks[1] - ticks[0] : high;
        ticks.push_back((ticks.empty() ? 0 : ticks.back()) + step);
    }
    return ticks;
}

// Maps forecast hours linearly to the width of `box`. `last` must differ from `first`, as their
// difference is the divisor.
struct TimeAxis {
    double first = 0;  // hours at the left and right edges
    double last = 1;
    Box box;
    [[nodiscard]] double x(double hour) const { return box.left + (hour - first) / (last - first) * box.width; }
};

// Needs at least one tick, and the last one must be the same top that the panel's data are scaled
// with, or the labels would not match the curves.
void value_axis(Svg& svg, const Box& box, const std::vector<double>& ticks, const std::string& title, bool right) {
    const double top = ticks.back();
    const int decimals = plot::decimals_for(ticks.size() >= 2 ? ticks[1] - ticks[0] : 1);
    for (double t : ticks) {
        // SVG's y grows downwards, so values are measured up from the bottom edge. Only the left
        // axis draws grid lines; a right axis shares the box, and its lines would fall between the
        // others.
        const double y = box.bottom() - t / top * box.height;
        if (!right) svg.line({box.left, y}, {box.right(), y}, "grid");
        if (right) plot::right_tick(svg, box, y, plot::label_number(t, decimals));
        else plot::left_tick(svg, box, y, plot::label_number(t, decimals));
    }
    if (right) plot::right_axis_title(svg, box, title);
    else plot::left_axis_title(svg, box, title);
}

// A line through the hours that have a value; a gap where one has none.
void series_line(Svg& svg, const TimeAxis& axis, const Series& series, double top,
                 const std::function<std::optional<double>(const Hour&)>& get, const char* cls) {
    std::vector<Point> points;
    for (const Hour& h : series.hours) {
        // An hour without a value still adds a point, one that is not finite, because that is what
        // makes Svg::polyline break the line. Leaving the hour out would join its neighbours
        // across the gap. Values above `top` are held at the upper edge of the box.
        const std::optional<double> v = h.keys.hour ? get(h) : std::nullopt;
        points.push_back(v ? Point{axis.x(*h.keys.hour), axis.box.bottom() - std::min(*v, top) / top * axis.box.height}
                           : Point{NAN, NAN});
    }
    svg.polyline(points, cls);
}

// `x` is moved past the entry, so successive calls lay out a row from left to right. The label's
// width is estimated at 1.55 mm per byte: "mixed layer" with a line sample moves x by 8.5 + 11 *
// 1.55 = 25.55 mm.
void legend_entry(Svg& svg, double& x, double y, const char* cls, bool line, const std::string& label) {
    if (line) svg.line({x, y - 0.9}, {x + 6, y - 0.9}, cls);
    else svg.rect(x, y - 2.2, 4, 2.6, cls);
    svg.text({x + (line ? 7 : 5), y}, label, "legend");
    x += (line ? 8.5 : 6.5) + 1.55 * static_cast<double>(label.size());
}

}  // namespace

// SVG paints later elements over earlier ones, so the order of the calls is the order of the
// layers: background, storm bands, grid, bars and curves, then the frame on top.
std::string meteogram_svg(const Series& series) {
    Svg svg;
    svg.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"297mm\" height=\"210mm\" viewBox=\"0 0 297 210\">\n");
    svg.raw("<style>");
    svg.raw(style_sheet);
    svg.raw("</style>\n");
    svg.raw("<rect x=\"0\" y=\"0\" width=\"" + num(page_width) + "\" height=\"" + num(page_height) + "\" fill=\"#fff\"/>\n");

    // The hours, the thunderstorm hours and the neighbours' spacing of the bars.
    std::vector<double> hours;
    for (const Hour& h : series.hours)
        if (h.keys.hour) hours.push_back(*h.keys.hour);
    double gap = 1;
    // The first pair replaces the starting value of 1; taking the minimum with it would hold the
    // spacing of three-hourly data at 1. Hours 0, 3, 6, 12 give a gap of 3.
    for (std::size_t k = 1; k < hours.size(); ++k) gap = k == 1 ? hours[k] - hours[k - 1] : std::min(gap, hours[k] - hours[k - 1]);
    // Two equal forecast hours would give a gap of 0, and with it bars of no width and possibly an
    // axis of no length.
    if (!(gap > 0)) gap = 1;
    TimeAxis axis;
    // Half a gap on either side makes room for the outermost bars and gives a single hour an axis
    // of nonzero length. Hours 0, 3, 6 span -1.5 to 7.5, which puts hour 3 at x = 24 + 4.5 / 9 *
    // 247 = 147.5 mm. This relies on the hours being in ascending order.
    axis.first = hours.empty() ? 0 : hours.front() - gap / 2;
    axis.last = hours.empty() ? 1 : hours.back() + gap / 2;

    const std::string model = series.model.empty() ? std::string("model") : series.model;
    svg.text({14, 11}, "Forecast meteogram: " + series.station + ", " + model + " run of " +
                           readable_time(series.run_time), "title");
    std::string span;
    if (!series.hours.empty())
        span = ", valid " + readable_time(series.hours.front().keys.valid_time) + " to " +
               readable_time(series.hours.back().keys.valid_time);
    svg.text({14, 16.5}, "The cloud model of convcast on the forecast sounding of each hour (" +
                             std::to_string(series.hours.size()) + " hours" + span + ")", "subtitle");
    double lx = 14;
    legend_entry(svg, lx, 22.5, "cloud", false, "cloud (base to top)");
    legend_entry(svg, lx, 22.5, "hail1", false, "dangerous hail");
    legend_entry(svg, lx, 22.5, "hail2", false, "especially dangerous hail");
    legend_entry(svg, lx, 22.5, "storm-day", false, "thunderstorm forecast (\u25B2)");
    legend_entry(svg, lx, 22.5, "norun", true, "no report");

    // The cloud panel: heights in km above the model's surface.
    double highest = 0;
    // Tops that are not finite are skipped, so they cannot set the scale for the other hours.
    for (const Hour& h : series.hours)
        if (has_report(h) && std::isfinite(h.run.result.summary.max_top_height_km))
            highest = std::max(highest, h.run.result.summary.max_top_height_km);
    const Box cloud_box{24, 28, 247, 86};
    axis.box = cloud_box;
    const std::vector<double> height_ticks = value_ticks(highest, 4);
    const double height_top = height_ticks.back();
    // Four fifths of the spacing, but at most 6 mm. Hours 0 to 48 in steps of 1 give 0.8 * 247 /
    // 49, about 4 mm; three hours alone would give about 66 mm and are held at 6.
    const double bar = std::min(0.8 * gap / (axis.last - axis.first) * cloud_box.width, 6.0);
    // Heights outside the axis are pulled to its ends, so the bars stay within the frame.
    const auto y_of = [&](double km) {
        return cloud_box.bottom() - std::clamp(km, 0.0, height_top) / height_top * cloud_box.height;
    };
    // The bands get a loop of their own, ahead of the axis, so that they lie beneath the grid and
    // the bars of all hours. They are a full spacing wide, so those of neighbouring storm hours
    // touch.
    for (const Hour& h : series.hours) {
        if (!h.keys.hour || !has_report(h) || h.run.result.summary.thunderstorm_forecast != 1) continue;
        const double x = axis.x(*h.keys.hour);
        const double w = gap / (axis.last - axis.first) * cloud_box.width;
        svg.rect(x - w / 2, cloud_box.top, w, cloud_box.height, "storm-day");
    }
    value_axis(svg, cloud_box, height_ticks, "height above the model's surface, km", false);
    for (const Hour& h : series.hours) {
        if (!h.keys.hour) continue;
        const double x = axis.x(*h.keys.hour);
        if (!has_report(h)) {
            // A small cross at the foot of the panel tells an hour without a report from one whose
            // report has no cloud, which leaves its place empty.
            svg.line({x - 1, cloud_box.bottom() - 2.5}, {x + 1, cloud_box.bottom() - 0.5}, "norun");
            svg.line({x - 1, cloud_box.bottom() - 0.5}, {x + 1, cloud_box.bottom() - 2.5}, "norun");
            continue;
        }
        const ForecastSummary& s = h.run.result.summary;
        if (std::isfinite(s.max_top_height_km) && s.max_top_height_km > 0) {
            // The base is derived as top minus thickness and is not allowed below the surface: a
            // top of 9.5 km and a thickness of 8 km give 1.5 km. Without a finite thickness the
            // bar reaches down to the surface.
            const double base = std::isfinite(s.max_thickness_km) ? std::max(0.0, s.max_top_height_km - s.max_thickness_km) : 0;
            svg.rect(x - bar / 2, y_of(s.max_top_height_km), bar, y_of(base) - y_of(s.max_top_height_km), "cloud");
        }
        // The same test for an existing layer as in layer(). The hail bars are 0.7 and 0.4 of the
        // cloud bar's width, so the cloud and the wider hail bar remain visible on both sides
        // where they overlap.
        if (s.dangerous_hail_top_km > 0)
            svg.rect(x - bar * 0.35, y_of(s.dangerous_hail_top_km), bar * 0.7,
                     y_of(s.dangerous_hail_bottom_km) - y_of(s.dangerous_hail_top_km), "hail1");
        if (s.severe_hail_top_km > 0)
            svg.rect(x - bar * 0.2, y_of(s.severe_hail_top_km), bar * 0.4,
                     y_of(s.severe_hail_bottom_km) - y_of(s.severe_hail_top_km), "hail2");
        if (s.thunderstorm_forecast == 1) {
            // The triangle's tip is 1 mm below the upper edge, at a fixed place whatever the
            // height of the cloud.
            const double y = cloud_box.top + 1;
            const double w = std::min(bar, 2.4);
            svg.polygon({{x - w / 2, y + w}, {x + w / 2, y + w}, {x, y}}, "storm");
        }
    }
    svg.rect(cloud_box.left, cloud_box.top, cloud_box.width, cloud_box.height, "frame");
    svg.text({cloud_box.left + 1.5, cloud_box.top + 4}, "Modelled cloud and hail", "panel-title");

    // CAPE: the mixed-layer and most-unstable parcels, and the model's own.
    const Box cape_box{24, 123, 247, 32};
    axis.box = cape_box;
    // One scale for all three CAPE values, so they can be compared by eye; a missing value counts
    // as 0 and does not raise it.
    double cape_high = 0;
    for (const Hour& h : series.hours) {
        if (h.run.indices) {
            cape_high = std::max({cape_high, h.run.indices->mixed_layer.cape_jkg.value_or(0),
                                  h.run.indices->most_unstable.cape_jkg.value_or(0)});
        }
        cape_high = std::max(cape_high, h.keys.model_cape_jkg.value_or(0));
    }
    const std::vector<double> cape_ticks = value_ticks(cape_high, 100);
    value_axis(svg, cape_box, cape_ticks, "CAPE, J/kg", false);
    series_line(svg, axis, series, cape_ticks.back(), [](const Hour& h) {
        return h.run.indices ? h.run.indices->mixed_layer.cape_jkg : std::nullopt;
    }, "ml-cape");
    series_line(svg, axis, series, cape_ticks.back(), [](const Hour& h) {
        return h.run.indices ? h.run.indices->most_unstable.cape_jkg : std::nullopt;
    }, "mu-cape");
    for (const Hour& h : series.hours)
        if (h.keys.hour && h.keys.model_cape_jkg) {
            // Same scaling and upper limit as in series_line, so the dots can be read against the
            // two curves. Svg has no method for circles, hence the raw element.
            const double y = cape_box.bottom() - std::min(*h.keys.model_cape_jkg, cape_ticks.back()) /
                                                     cape_ticks.back() * cape_box.height;
            svg.raw("<circle cx=\"" + num(axis.x(*h.keys.hour)) + "\" cy=\"" + num(y) +
                    "\" r=\"0.45\" class=\"model-cape\"/>\n");
        }
    svg.rect(cape_box.left, cape_box.top, cape_box.width, cape_box.height, "frame");
    double cx = cape_box.left;
    const double cy = cape_box.top - 1.8;
    svg.text({cx, cy}, "CAPE", "panel-title");
    cx += 11;
    legend_entry(svg, cx, cy, "ml-cape", true, "mixed layer");
    legend_entry(svg, cx, cy, "mu-cape", true, "most unstable");
    // Written by hand because legend_entry draws only line samples and rectangles.
    svg.raw("<circle cx=\"" + num(cx + 1) + "\" cy=\"" + num(cy - 0.9) + "\" r=\"0.6\" class=\"model-cape\"/>\n");
    svg.text({cx + 3, cy}, "the model's own (CAPE of the file)", "legend");

    // The 0-6 km bulk shear, and SHIP on the right.
    const Box shear_box{24, 164, 247, 24};
    axis.box = shear_box;
    double shear_high = 0, ship_high = 0;
    for (const Hour& h : series.hours)
        if (h.run.indices && h.run.indices->winds) {
            shear_high = std::max(shear_high, h.run.indices->winds->bulk_shear_0_6_ms.value_or(0));
            ship_high = std::max(ship_high, h.run.indices->winds->ship.value_or(0));
        }
    // Two scales over one box: shear reads on the left and SHIP on the right. Each curve below
    // must be given the top of its own ticks.
    const std::vector<double> shear_ticks = value_ticks(shear_high, 20);
    const std::vector<double> ship_ticks = value_ticks(ship_high, 1);
    value_axis(svg, shear_box, shear_ticks, "shear, m/s", false);
    value_axis(svg, shear_box, ship_ticks, "SHIP", true);
    series_line(svg, axis, series, shear_ticks.back(), [](const Hour& h) {
        return h.run.indices && h.run.indices->winds ? h.run.indices->winds->bulk_shear_0_6_ms : std::nullopt;
    }, "shear");
    series_line(svg, axis, series, ship_ticks.back(), [](const Hour& h) {
        return h.run.indices && h.run.indices->winds ? h.run.indices->winds->ship : std::nullopt;
    }, "ship");
    svg.rect(shear_box.left, shear_box.top, shear_box.width, shear_box.height, "frame");
    double sx = shear_box.left;
    const double sy = shear_box.top - 1.8;
    svg.text({sx, sy}, "Wind", "panel-title");
    sx += 12;
    legend_entry(svg, sx, sy, "shear", true, "0-6 km bulk shear");
    legend_entry(svg, sx, sy, "ship", true, "significant hail parameter, SHIP (right)");

    // The hours along the bottom, the valid day and hour below them.
    const std::optional<long> run = iso_hours(series.run_time);
    const std::vector<double> ticks = plot::nice_ticks(axis.first, axis.last, 12);
    for (const Box& b : {cloud_box, cape_box, shear_box})
        for (double t : ticks) {
            // The axis ends lie half a gap outside the hours, so round ticks may fall beyond them;
            // those are skipped here and again for the labels.
            if (t < axis.first || t > axis.last) continue;
            const double x = axis.x(t);
            svg.line({x, b.bottom()}, {x, b.bottom() + 0.8}, "tickmark");
        }
    for (double t : ticks) {
        if (t < axis.first || t > axis.last) continue;
        const double x = axis.x(t);
        std::string label = plot::label_number(t, 0);
        label.insert(label.begin(), '+');
        label += " h";
        svg.text({x, shear_box.bottom() + 3.6}, label, "tick", "middle");
        // Only whole hours get a valid time, as the cast would cut off a fraction. For a run at 12
        // UTC on the 11th, tick 18 is 30 hours after that day's start and reads "12/06Z".
        if (run && t == std::floor(t))
            svg.text({x, shear_box.bottom() + 6.6}, day_hour_text(*run + static_cast<long>(t)), "small", "middle");
    }
    svg.text({shear_box.right(), shear_box.bottom() + 10.5},
             "forecast hour, and below it the valid day and hour (UTC)", "axis-title", "end");
    svg.raw("</svg>\n");
    return svg.take();
}

}  // namespace convcast::series
