/*
 * Turns a forecast summary into the report in two stages: forecast_report_lines words the figures
 * as UTF-8 lines, and forecast_report_bytes passes those same lines one by one through TextLines
 * to get the bytes. A change of wording or of an empty line therefore shows up in both results. No
 * state outlasts a call.
 */
#include "forecast/report_text.h"

#include "common/fixed_fields.h"
#include "common/text_output.h"

namespace convcast {

namespace {

std::string layer_line(double bottom_km, double top_km) {
    return real_field(bottom_km, 5, 1) + "  -  " + real_field(top_km, 5, 1) + " км";
}

struct ReportLines {
    std::vector<std::string> lines;
    void line(std::string text) { lines.push_back(std::move(text)); }
    void empty_line() { lines.emplace_back(); }
};

// A layer is reported when its top is above 0; a top that is not a number is absent.
bool present(double top_km) { return top_km > 0; }

}  // namespace

std::vector<std::string> forecast_report_lines(const ForecastSummary& s) {
    ReportLines report;
    report.line("Максимальное значение высоты верхней границы облака: " + real_field(s.max_top_height_km, 4, 1) +
                " км");
    report.empty_line();
    report.line("Максимальное значение вертикальной мощности облака: " + real_field(s.max_thickness_km, 4, 1) +
                " км");
    report.empty_line();
    report.line("Максимальное значение вертикальной скорости: " + real_field(s.max_updraft_ms, 5, 1) + " м/с");

    report.empty_line();
    // Only the top decides: a bottom of 0 with a top of 2.5 is a layer, while a top of 0 or NaN
    // gives the line of absence.
    if (present(s.dangerous_hail_top_km)) {
        report.line("Слой опасного града:");
        report.line(layer_line(s.dangerous_hail_bottom_km, s.dangerous_hail_top_km));
    } else {
        report.line("Град опасного размера в облаке отсутствует");
    }

    if (present(s.severe_hail_top_km)) {
        // This block alone has no empty line before it.
        report.line("Слой особо опасного града:");
        report.line(layer_line(s.severe_hail_bottom_km, s.severe_hail_top_km));
    } else {
        // Added in this branch only, so the line of absence stands apart from the dangerous-hail
        // text above it.
        report.empty_line();
        report.line("Град особо опасного размера в облаке отсутствует");
    }

    report.empty_line();
    report.line("Прогноз грозы:");
    // Exactly 1 announces a thunderstorm; any other value is worded as none forecast.
    report.line(s.thunderstorm_forecast == 1 ? "Гроза прогнозируется." : "Гроза не прогнозируется.");
    return report.lines;
}

std::string forecast_report_bytes(const ForecastSummary& summary) {
    TextLines report;
    for (const std::string& line : forecast_report_lines(summary)) report.line(line);
    return report.bytes();
}

}  // namespace convcast
