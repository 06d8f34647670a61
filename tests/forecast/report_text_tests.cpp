/*
 * Fixes the exact text of the forecast report, which is CP1251 with CRLF line ends, for summaries
 * filled in by hand; no forecast is run. Most tests split the bytes into UTF-8 lines and look at
 * them by index, starting from 0. These indices depend on the hail blocks, because a layer takes
 * two lines and an absent layer one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/text_output.h"
#include "forecast/report_text.h"

namespace convcast {
namespace {

// The report as UTF-8 lines, each checked to end in CRLF.
std::vector<std::string> report_lines(const ForecastSummary& s) {
    const std::string bytes = forecast_report_bytes(s);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CRLF";
        // The EXPECT above does not leave the function, so the loop must be left here: npos + 2
        // wraps round to 1, and the search would start over without end.
        if (end == std::string::npos) break;
        lines.push_back(cp1251_to_utf8(bytes.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

TEST(Report, StartingValuesGiveTwelveLines) {
    const ForecastSummary s;
    const std::string expected =
        "Максимальное значение высоты верхней границы облака:  0.0 км\r\n"
        "\r\n"
        "Максимальное значение вертикальной мощности облака:  0.0 км\r\n"
        "\r\n"
        "Максимальное значение вертикальной скорости:   0.0 м/с\r\n"
        "\r\n"
        "Град опасного размера в облаке отсутствует\r\n"
        "\r\n"
        "Град особо опасного размера в облаке отсутствует\r\n"
        "\r\n"
        "Прогноз грозы:\r\n"
        "Гроза не прогнозируется.\r\n";
    EXPECT_EQ(forecast_report_bytes(s), to_cp1251(expected));
    EXPECT_EQ(report_lines(s).size(), 12u);
    // The labels end in a space at the stated columns: 53, 52 and 45 characters.
    const std::string bytes = forecast_report_bytes(s);
    // CP1251 has one byte for each character, so columns are byte offsets. The value takes four
    // characters, 53 to 56, and the unit follows at 57.
    EXPECT_EQ(bytes.substr(53, 4), " 0.0");
    EXPECT_EQ(bytes.find(to_cp1251(" км\r\n")), 57u);
}

TEST(Report, HailLayouts) {
    ForecastSummary both;
    both.max_top_height_km = 14.2;
    both.max_thickness_km = 12.8;
    both.max_updraft_ms = 39.74;
    both.dangerous_hail_bottom_km = 5.6;
    both.dangerous_hail_top_km = 14.0;
    both.severe_hail_bottom_km = 6.0;
    both.severe_hail_top_km = 13.8;
    both.thunderstorm_forecast = 1;
    const auto lines = report_lines(both);
    // Two layers take four lines, with no empty line between them, which makes 13 in all.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[4], "Максимальное значение вертикальной скорости:  39.7 м/с");
    EXPECT_EQ(lines[6], "Слой опасного града:");
    EXPECT_EQ(lines[7], "  5.6  -   14.0 км");
    EXPECT_EQ(lines[8], "Слой особо опасного града:");  // no empty line before this block
    EXPECT_EQ(lines[9], "  6.0  -   13.8 км");
    EXPECT_EQ(lines[12], "Гроза прогнозируется.");

    ForecastSummary dangerous_only = both;
    // A top of 0 means that there is no layer, although the bottom is still 6.0. The absent line
    // then has an empty line before it, so the count stays 13.
    dangerous_only.severe_hail_top_km = 0;
    const auto d = report_lines(dangerous_only);
    ASSERT_EQ(d.size(), 13u);
    EXPECT_EQ(d[8], "");
    EXPECT_EQ(d[9], "Град особо опасного размера в облаке отсутствует");

    ForecastSummary severe_only = both;
    // A negative top counts as absent too. The severe layer follows the absent line directly,
    // which gives 12 lines.
    severe_only.dangerous_hail_top_km = -1;
    const auto v = report_lines(severe_only);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[6], "Град опасного размера в облаке отсутствует");
    EXPECT_EQ(v[7], "Слой особо опасного града:");
}

TEST(Report, ValuesAtTheirLimits) {
    ForecastSummary s;
    s.dangerous_hail_top_km = 0.04;  // any positive top prints the layer
    s.dangerous_hail_bottom_km = 0;
    s.severe_hail_top_km = std::numeric_limits<double>::quiet_NaN();  // not a number: absent
    // A value too wide for its field becomes asterisks: 100.0 needs five characters where four are
    // allowed, and 1000.0 needs six where five are.
    s.max_top_height_km = 100.0;
    s.max_updraft_ms = 1000.0;
    s.max_thickness_km = -0.3;
    // Only 1 forecasts a thunderstorm; 2 here and -1 below both read as none.
    s.thunderstorm_forecast = 2;
    const auto lines = report_lines(s);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Максимальное значение высоты верхней границы облака: **** км");
    EXPECT_EQ(lines[2], "Максимальное значение вертикальной мощности облака: -0.3 км");
    EXPECT_EQ(lines[4], "Максимальное значение вертикальной скорости: ***** м/с");
    EXPECT_EQ(lines[7], "  0.0  -    0.0 км");
    EXPECT_EQ(lines[9], "Град особо опасного размера в облаке отсутствует");
    EXPECT_EQ(lines[12], "Гроза не прогнозируется.");
    s.thunderstorm_forecast = -1;
    EXPECT_EQ(report_lines(s)[12], "Гроза не прогнозируется.");
}

TEST(Report, TopRoundingInLineOne) {
    // Rounding comes before the width is judged: 99.96 becomes 100.0, which no longer fits four
    // characters.
    const std::pair<double, const char*> cases[] = {{9.87, " 9.9"}, {10.0, "10.0"}, {-0.3, "-0.3"}, {99.96, "****"}};
    for (const auto& [top, field] : cases) {
        ForecastSummary s;
        s.max_top_height_km = top;
        EXPECT_EQ(report_lines(s)[0], std::string("Максимальное значение высоты верхней границы облака: ") + field + " км");
    }
}

}  // namespace
}  // namespace convcast
