// WMO TEMP text: the real bulletins of tests/data/formats/temp/, decoded by
// hand group by group, and small reports made from their groups for the
// rules the bulletins do not show (wind indicators, parts C and D, ships,
// damaged groups).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "formats/import.h"
#include "formats/wmo_temp.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace temp = import_detail::temp;

std::string temp_file(const std::string& name) {
    return read_file(testing::source_dir() / "tests" / "data" / "formats" / "temp" / name);
}

const std::string japan_file = "A_USJP01RJTD050000_C_RJTD_20191105012317_50.txt";
const std::string galeao_file = "20230223_0000_83746.txt";
const std::string pilot_a_file = "A_UPCI30BABJ121800_C_RJTD_20191112193217_55.txt";
const std::string pilot_b_file = "A_UGCI30BABJ121800_C_RJTD_20191112193217_52.txt";

// The first report of the Japanese bulletin, Wakkanai 47401, on one line.
const std::string wakkanai =
    "TTAA 55001 47401 99011 07058 26006 00097 06059 26010 92729 00150 27514 85397 06307 27510 70886 12364 32025 "
    "50538 26567 32060 40696 37173 31566 30888 521// 30578 25004 587// 30574 20147 527// 29549 15333 511// 27047 "
    "10595 531// 28033 88248 587// 30574 77333 30082 31313 73508 82330=";

ImportedSounding import_text(const std::string& content, ImportOptions options = {}) {
    return import_sounding(content, options);
}

ImportOptions with_index(int index) {
    ImportOptions o;
    o.index = index;
    return o;
}

const ImportedLevel* level_at(const ImportedSounding& s, const std::string& pressure) {
    for (const ImportedLevel& l : s.levels)
        if (l.pressure_hpa.text == pressure) return &l;
    return nullptr;
}

const LeftOutLevel* left_out_at(const ImportedSounding& s, const std::string& where_prefix) {
    for (const LeftOutLevel& l : s.left_out)
        if (l.where.rfind(where_prefix, 0) == 0) return &l;
    return nullptr;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WmoTempDetection, BulletinsWithAndWithoutHeadingAndTheirLineEnds) {
    const std::string japan = temp_file(japan_file);
    std::string japan_lf;  // LF line ends instead of CR CR LF
    for (char c : japan)
        if (c != '\r') japan_lf += c;
    const std::string without_heading = japan.substr(japan.find("TTAA"));
    const std::string& lf = japan_lf;
    for (const std::string* content : {&japan, &lf, &without_heading}) {
        ASSERT_EQ(detect_format(*content), SourceFormat::wmo_temp);
        for (int k = 1; k <= 7; ++k)
            EXPECT_EQ(format_input_dat(import_text(*content, with_index(k))),
                      format_input_dat(import_text(japan, with_index(k))))
                << "sounding " << k;
    }
    // The archive's own first line holds tabs, as a CSV header would.
    EXPECT_EQ(detect_format(temp_file(galeao_file)), SourceFormat::wmo_temp);
    EXPECT_EQ(detect_format(temp_file(pilot_a_file)), SourceFormat::wmo_temp);
    EXPECT_EQ(detect_format(wakkanai), SourceFormat::wmo_temp);
    // A part name alone, or one that is not at the start of a line, is no report.
    EXPECT_EQ(detect_format("TTAA\n"), std::nullopt);
    EXPECT_EQ(detect_format("remarks: TTAA 55001 47401\n"), std::nullopt);
}

// The levels at 850, 500 and 300 hPa of four stations, each decoded from its
// groups: PPhhh TTTDD (tenths of a degree; an odd tenths figure makes the
// temperature negative; DD up to 50 tenths, from 56 whole degrees plus 50).
TEST(WmoTempLevels, StandardLevelsDecodedByHand) {
    const struct {
        const char* file_name;
        int index;
        const char* station;
        const char* pressure;
        const char* temperature;  // empty: left out for want of a dew point
        const char* dew_point;
        const char* groups;
    } cases[] = {
        {japan_file.c_str(), 1, "47401", "850", "-6.3", "-7.0", "85397 06307: 063 odd -6.3, 07 = 0.7"},
        {japan_file.c_str(), 1, "47401", "500", "-26.5", "-43.5", "50538 26567: 265 odd -26.5, 67 = 17"},
        {japan_file.c_str(), 1, "47401", "300", "", "", "30888 521//: -52.1, no depression"},
        {japan_file.c_str(), 5, "47582", "850", "-0.3", "-14.3", "85451 00364: 003 odd -0.3, 64 = 14"},
        {japan_file.c_str(), 5, "47582", "500", "-23.5", "-58.5", "50555 23585: 235 odd -23.5, 85 = 35"},
        {japan_file.c_str(), 5, "47582", "300", "", "", "30910 483//"},
        {japan_file.c_str(), 7, "47646", "850", "4.6", "-10.4", "85478 04665: 046 even 4.6, 65 = 15"},
        {japan_file.c_str(), 7, "47646", "500", "-22.1", "-47.1", "50559 22175: 221 odd -22.1, 75 = 25"},
        {japan_file.c_str(), 7, "47646", "300", "", "", "30919 425//"},
        {galeao_file.c_str(), 1, "83746", "850", "17.0", "15.7", "85567 17013: 170 even 17.0, 13 = 1.3"},
        {galeao_file.c_str(), 1, "83746", "500", "-7.3", "-13.3", "50592 07356: 073 odd -7.3, 56 = 6"},
        {galeao_file.c_str(), 1, "83746", "300", "-32.5", "-35.5", "30972 32530: 325 odd -32.5, 30 = 3.0"},
        // Part B of Galeão: nnPPP TTTDD.
        {galeao_file.c_str(), 1, "83746", "853", "17.2", "16.1", "TTBB 33853 17211: 11 = 1.1"},
        {galeao_file.c_str(), 1, "83746", "193", "-58.3", "-64.3", "TTBB 66193 58356: 56 = 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.station) + " " + c.pressure + " hPa: " + c.groups);
        const ImportedSounding s = import_text(temp_file(c.file_name), with_index(c.index));
        EXPECT_EQ(s.format, SourceFormat::wmo_temp);
        EXPECT_TRUE(contains(s.description, c.station)) << s.description;
        const ImportedLevel* level = level_at(s, c.pressure);
        if (*c.temperature == '\0') {
            EXPECT_EQ(level, nullptr);
            const LeftOutLevel* out = left_out_at(s, std::string("TTAA ") + c.groups[0] + c.groups[1] + c.groups[2] +
                                                         c.groups[3] + c.groups[4]);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->reason, LeftOutReason::missing_value);
            EXPECT_EQ(out->detail, "no dew point");
            continue;
        }
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->temperature_c.text, c.temperature);
        EXPECT_EQ(level->dew_point_c.text, c.dew_point);
    }
}

// Heights, winds, the tropopause and the maximum wind of Wakkanai, from its
// groups: hhh with the figures the code drops, ddfff with the units figure
// of the direction in the hundreds of the speed, knots (day 05 + 50).
TEST(WmoTempLevels, HeightsWindsTropopauseAndMaximumWind) {
    const std::vector<temp::Report> reports = temp::decode_reports(temp_file(japan_file));
    ASSERT_EQ(reports.size(), 7u);
    const temp::Report& r = reports[0];
    EXPECT_EQ(r.station, "47401");
    EXPECT_EQ(r.day, 5);
    EXPECT_EQ(r.hour, 0);
    EXPECT_TRUE(r.knots);
    EXPECT_EQ(r.launch, "23:30");  // 31313 73508 82330
    const struct {
        int pressure_tenths;
        int height_m;
        int direction;
        int speed;
        const char* groups;
    } standard[] = {
        {10000, 97, 260, 10, "00097 06059 26010"},    {9250, 729, 275, 14, "92729 00150 27514"},
        {8500, 1397, 275, 10, "85397 06307 27510"},   {7000, 2886, 320, 25, "70886 12364 32025: 886 + 2000"},
        {5000, 5380, 320, 60, "50538 26567 32060"},   {3000, 8880, 305, 78, "30888 521// 30578"},
        {2500, 10040, 305, 74, "25004 587// 30574: 40 + 10000"}, {2000, 11470, 295, 49, "20147 527// 29549"},
        {1000, 15950, 280, 33, "10595 531// 28033"},
    };
    for (const auto& c : standard) {
        SCOPED_TRACE(c.groups);
        const auto it = std::find_if(r.levels.begin(), r.levels.end(), [&c](const temp::Level& l) {
            return l.kind == temp::LevelKind::standard && l.pressure_tenths == c.pressure_tenths;
        });
        ASSERT_NE(it, r.levels.end());
        EXPECT_EQ(it->height_m, c.height_m);
        ASSERT_TRUE(it->wind.has_value());
        EXPECT_EQ(it->wind->direction_deg, c.direction);
        EXPECT_EQ(it->wind->speed, c.speed);
    }
    // 88248 587// 30574: tropopause at 248 hPa, -58.7, no dew point.
    const temp::Level& tropopause = r.levels.back();
    EXPECT_EQ(tropopause.kind, temp::LevelKind::tropopause);
    EXPECT_EQ(tropopause.pressure_tenths, 2480);
    EXPECT_EQ(tropopause.temperature_tenths, -587);
    EXPECT_FALSE(tropopause.dew_point_tenths.has_value());
    // 77333 30082: maximum wind at 333 hPa, 300 degrees, 82 kt; set aside.
    ASSERT_EQ(r.winds.size(), 1u);
    EXPECT_TRUE(r.winds[0].maximum);
    EXPECT_EQ(r.winds[0].pressure_tenths, 3330);
    EXPECT_EQ(r.winds[0].wind->direction_deg, 300);
    EXPECT_EQ(r.winds[0].wind->speed, 82);
    // 47646 at 250 hPa: 26601 is 265 degrees and 101 kt.
    const temp::Report& last = reports[6];
    const auto at_250 = std::find_if(last.levels.begin(), last.levels.end(),
                                     [](const temp::Level& l) { return l.pressure_tenths == 2500; });
    ASSERT_NE(at_250, last.levels.end());
    EXPECT_EQ(at_250->wind->direction_deg, 265);
    EXPECT_EQ(at_250->wind->speed, 101);
}

// "-12.3" as -123; nothing for "".
std::optional<int> tenths(std::string text) {
    if (text.empty()) return std::nullopt;
    text.erase(text.find('.'), 1);
    return std::stoi(text);
}

// The code tables of TTTDD in one table of cases, through a Part B level.
TEST(WmoTempLevels, TemperatureSignAndDewPointDepressionCodes) {
    const struct {
        const char* group;
        const char* temperature;  // empty: none
        const char* dew_point;
    } cases[] = {
        {"25838", "25.8", "22.0"},  {"07356", "-7.3", "-13.3"}, {"00150", "-0.1", "-5.1"},
        {"00000", "0.0", "0.0"},    {"12399", "-12.3", "-61.3"}, {"20456", "20.4", "14.4"},
        {"521//", "-52.1", ""},     {"///56", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        const std::string report = std::string("TTBB 55001 47401 00990 30000 11900 ") + c.group + "=";
        const std::vector<temp::Report> r = temp::decode_reports(report);
        ASSERT_EQ(r.size(), 1u);
        ASSERT_EQ(r[0].fault, "");
        ASSERT_EQ(r[0].levels.size(), 2u);
        const temp::Level& l = r[0].levels[1];
        EXPECT_EQ(l.pressure_tenths, 9000);
        EXPECT_EQ(l.temperature_tenths, tenths(c.temperature));
        EXPECT_EQ(l.dew_point_tenths, tenths(c.dew_point));
    }
    // 51 to 55 are not used: the report is refused, naming the group.
    const std::vector<temp::Report> r = temp::decode_reports("TTBB 55001 47401 00990 30000 11900 20453=");
    EXPECT_EQ(r[0].fault,
              "group 7 \"20453\" (line 1): expected a dew-point depression DD of 00 to 50 or 56 to 99 (51 to 55 are "
              "not used)");
}

// Id names the last standard level with a wind group: the same report with
// fewer wind groups, and its Id saying so, gives the same levels.
TEST(WmoTempLevels, TheWindIndicatorDecidesTheGroupsOfALevel) {
    const std::string reference = format_input_dat(import_text(wakkanai));
    const struct {
        const char* id;
        const char* without;  // the wind groups the indicator leaves out
    } cases[] = {
        {"5", " 31566 30578 30574 29549 27047 28033"},
        {"7", " 32060 31566 30578 30574 29549 27047 28033"},
        {"/", " 26010 27514 27510 32025 32060 31566 30578 30574 29549 27047 28033"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Id ") + c.id);
        std::string report = wakkanai;
        report[9] = *c.id;  // 5500I
        std::string groups = c.without;
        for (std::size_t at = 0; at < groups.size(); at += 6) {
            const std::string wind = groups.substr(at, 6);
            const std::size_t where = report.find(wind, report.find("99011"));
            ASSERT_NE(where, std::string::npos) << wind;
            report.erase(where, 6);
        }
        EXPECT_EQ(format_input_dat(import_text(report)), reference);
    }
}

TEST(WmoTempLevels, LevelsBelowTheGroundAreDropped) {
    // The surface at 950 hPa: 1000 hPa lies below it, with its height and slashes.
    const std::string report =
        "TTAA 55001 47401 99950 20456 27010 00105 ///// ///// 92729 18456 27514 85397 12307 27510=";
    const ImportedSounding s = import_text(report);
    EXPECT_EQ(format_input_dat(s), "950 20.4 14.4\n925 18.4 12.4\n850 -12.3 -13.0\n");
    EXPECT_TRUE(s.left_out.empty());
}

// Galeão's Part A and Part B merged: the surface (99017 25838 and 00017
// 25838) and 100 hPa (10659 71165 and 22100 71165) once each, every level
// in order of pressure.
TEST(WmoTempMerge, PartAAndPartBMakeOneProfile) {
    const ImportedSounding s = import_text(temp_file(galeao_file));
    EXPECT_EQ(s.sounding_count, 1);
    EXPECT_EQ(s.description, "83746 day 23 00Z (TTAA, TTBB), launch 23:56Z");
    ASSERT_EQ(s.levels.size(), 31u);  // 11 standard + surface of A, 21 of B, two given by both
    EXPECT_EQ(s.levels.front().pressure_hpa.text, "1017");
    EXPECT_EQ(s.levels.front().where, "TTAA 99017 (line 2)");
    EXPECT_EQ(s.levels.back().pressure_hpa.text, "100");
    for (std::size_t k = 1; k < s.levels.size(); ++k)
        EXPECT_LT(s.levels[k].pressure_hpa.value, s.levels[k - 1].pressure_hpa.value) << k;
    EXPECT_TRUE(s.left_out.empty());
    // A level of Part B between two of Part A: 903 hPa, 11903 18608.
    EXPECT_EQ(s.levels[3].pressure_hpa.text, "903");
    EXPECT_EQ(s.levels[3].where, "TTBB 11903 (line 3)");

    // A part given twice: the later one is read, and the notes say so.
    const std::string twice = temp_file(galeao_file) + "\nTTBB 73008 83746 00017 25838 11903 18608 22100 71165=\n";
    const ImportedSounding t = import_text(twice);
    EXPECT_EQ(t.levels.size(), 13u);
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_EQ(t.notes[0], "TTBB 83746 (line 4): TTBB of day 23 00Z given again (first on line 3); the later one is read");
}

// Part C and Part D: standard levels 70 to 10 hPa (heights in decametres), and
// significant levels in tenths of hPa.
const std::string wakkanai_c =
    "TTCC 55001 47401 70856 58730 28530 50057 57130 27020 30385 56330 26010 20650 54940 25005 10990 53130 24005 "
    "88999 77999=\n";
const std::string wakkanai_d = "TTDD 5500/ 47401 11975 585// 22850 57930 33400 56330=\n";

TEST(WmoTempMerge, PartCAndPartDAboveOneHundredHectopascals) {
    const std::vector<temp::Report> c = temp::decode_reports(wakkanai_c);
    ASSERT_EQ(c[0].fault, "");
    const int heights[] = {18560, 20570, 23850, 26500, 29900};  // 856 + 10000 dam ... 990 + 20000
    ASSERT_EQ(c[0].levels.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(c[0].levels[k].height_m, heights[k]) << k;

    ImportOptions high_top;
    high_top.top_hpa = 5;
    const ImportedSounding all = import_text(wakkanai + "\n" + wakkanai_c + wakkanai_d, high_top);
    EXPECT_EQ(all.description, "47401 day 5 00Z (TTAA, TTCC, TTDD), launch 23:30Z");
    std::string upper;
    for (const ImportedLevel& l : all.levels)
        if (l.pressure_hpa.value < 100) upper += l.pressure_hpa.text + " " + l.temperature_c.text + " " + l.dew_point_c.text + "\n";
    EXPECT_EQ(upper,
              "85 -57.9 -60.9\n70 -58.7 -61.7\n50 -57.1 -60.1\n40 -56.3 -59.3\n30 -56.3 -59.3\n20 -54.9 -58.9\n"
              "10 -53.1 -56.1\n");
    EXPECT_TRUE(left_out_at(all, "TTDD 11975") != nullptr);  // 97.5 hPa without dew point

    // Part C and Part D alone lie above the top.
    try {
        (void)import_text(wakkanai_c + wakkanai_d);
        FAIL() << "imported";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.message(), "47401 day 5 00Z (TTCC, TTDD): its 8 levels lie above 100 hPa (97.5 to 10 hPa): the file "
                               "holds parts C and D of the ascent only");
    }
}

TEST(WmoTempShips, CallSignAndPositionOfATempShip) {
    const std::string report =
        "UUAA 5500/ LRYQE3U 99510 70120 16512 99021 05020 27015 00190 04823 92869 00150 85567 03959 88999 77999=";
    const ImportedSounding s = import_text(report);
    EXPECT_EQ(s.description, "LRYQE3U 51.0N 12.0W day 5 00Z (UUAA)");
    EXPECT_EQ(format_input_dat(s), "1021 5.0 3.0\n1000 4.8 2.5\n925 -0.1 -5.1\n850 -3.9 -12.9\n");
    // The call sign may also come before the date group.
    std::string before = report;
    before.replace(5, 13, "LRYQE3U 5500/");
    EXPECT_EQ(format_input_dat(import_text(before)), format_input_dat(s));
}

TEST(WmoTempSkipped, PilotAndNilBulletinsAreRefusedSayingWhy) {
    const struct {
        const char* file_name;
        const char* part;
    } cases[] = {{pilot_a_file.c_str(), "PPAA"}, {pilot_b_file.c_str(), "PPBB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_name);
        try {
            (void)import_text(temp_file(c.file_name));
            FAIL() << "imported";
        } catch (const ImportError& e) {
            const std::string p = c.part;
            EXPECT_EQ(e.message(), "no TEMP report with temperatures in the file; it holds 10 reports: 7 PILOT reports, "
                                   "wind only (" + p + " 54857, " + p + " 57083, " + p + " 57494, " + p + " 58457, " +
                                       p + " 58847, " + p + " 59316, " + p + " 59758); 3 NIL reports (" + p +
                                       " 57972, " + p + " 58150, " + p + " 59981)");
        }
    }
    // Beside a TEMP report they are named in the notes and skipped.
    const ImportedSounding s = import_text(temp_file(pilot_a_file) + "\n" + wakkanai + "\nTTBB 5500/ 47412 NIL=\n");
    EXPECT_EQ(s.sounding_count, 1);
    ASSERT_EQ(s.notes.size(), 11u);
    EXPECT_EQ(s.notes[0], "PPAA 54857 (line 2): PILOT, wind only, skipped");
    EXPECT_EQ(s.notes[3], "PPAA 57972 (line 8): NIL, skipped");
    EXPECT_EQ(s.notes[10], "TTBB 47412 (line 20): NIL, skipped");
}

TEST(WmoTempSkipped, ABrokenGroupSkipsItsReportOnly) {
    const std::string japan = temp_file(japan_file);
    const struct {
        const char* group;
        const char* replacement;
        const char* note;
    } cases[] = {
        {"85414", "85X14", "TTAA 47412 (line 11): group 13 \"85X14\" (line 12): expected the surface (99), a standard"},
        {"05513", "0551", "TTAA 47412 (line 11): group 14 \"0551\" (line 12): expected the temperature"},
        {"05513", "05553", "TTAA 47412 (line 11): group 14 \"05553\" (line 12): expected a dew-point depression DD"},
        {"55001 47412", "55001 4741Q", "TTAA (line 11): group 3 \"4741Q\" (line 11): expected the station number"},
        {"55001 47412", "95001 47412", "TTAA 47412 (line 11): group 2 \"95001\" (line 11): expected the day"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacement);
        std::string damaged = japan;
        damaged.replace(damaged.find(c.group), std::string(c.group).size(), c.replacement);
        const ImportedSounding s = import_text(damaged, with_index(2));
        EXPECT_EQ(s.sounding_count, 6);
        EXPECT_TRUE(contains(s.description, "47418")) << s.description;  // the second one left
        ASSERT_EQ(s.notes.size(), 1u);
        EXPECT_EQ(s.notes[0].substr(0, std::string(c.note).size()), c.note);
        EXPECT_TRUE(contains(s.notes[0], "; the report is skipped")) << s.notes[0];
    }
    // A report alone that cannot be read says why.
    try {
        (void)import_text("TTAA 55001 47401 99011 07058 26006 00097 0605=");
        FAIL() << "imported";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.message(),
                  "no TEMP report with temperatures in the file; it holds 1 report: 1 unreadable report (TTAA 47401 "
                  "(line 1): group 8 \"0605\" (line 1): expected the temperature and dew-point depression TTTDD (5 "
                  "figures or '/'))");
    }
}

TEST(WmoTempChoice, EachStationIsASoundingByIndexOrDate) {
    const std::string japan = temp_file(japan_file);
    const char* stations[] = {"47401", "47412", "47418", "47580", "47582", "47600", "47646"};
    for (int k = 1; k <= 7; ++k) {
        const ImportedSounding s = import_text(japan, with_index(k));
        EXPECT_EQ(s.sounding_number, k);
        EXPECT_EQ(s.sounding_count, 7);
        EXPECT_EQ(s.description.substr(0, 22), std::string(stations[k - 1]) + " day 5 00Z (TTAA)");
    }
    ImportOptions date;
    date.date = "2019110500";
    EXPECT_EQ(import_text(japan, date).sounding_number, 1);
    date.date = "2023022300";
    EXPECT_EQ(import_text(temp_file(galeao_file), date).description.substr(0, 5), "83746");
    try {
        (void)import_text(japan, date);
        FAIL() << "imported";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.message(),
                  "no sounding of day 23 00Z in the file (a TEMP report gives the day and hour, not the year and month); "
                  "it holds 47401 day 5 00Z, 47412 day 5 00Z, 47418 day 5 00Z, 47580 day 5 00Z, 47582 day 5 00Z, 47600 "
                  "day 5 00Z, 47646 day 5 00Z");
    }
    EXPECT_THROW((void)import_text(japan, with_index(8)), ImportError);
}

}  // namespace
}  // namespace convcast
