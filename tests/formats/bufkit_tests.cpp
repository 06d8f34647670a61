// BUFKIT forecast soundings: the reader on real model files and cut-down
// copies of them (tests/data/bufkit), and the hours of a run through
// 'convcast import --all' and 'convcast series'.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/import.h"
#include "forecast/settings_text.h"
#include "io/case_info.h"
#include "program.h"
#include "test_support.h"

namespace convcast {
namespace {

using testing::ProgramRun;
using testing::ScratchDir;
using testing::shell_quoted;
using testing::slurp;
using testing::spit;

std::filesystem::path bufkit_dir() { return testing::source_dir() / "tests" / "data" / "bufkit"; }

std::string bufkit(const std::string& name) { return slurp(bufkit_dir() / name); }

const StationParameter* parameter(const ImportedSounding& s, const std::string& name) {
    for (const StationParameter& p : s.forecast->parameters)
        if (p.name == name) return &p;
    return nullptr;
}

// The hours of YYYYMMDDHH since an arbitrary day, by the calendar (written
// out here rather than taken from the reader).
long hours_of(const std::string& date) {
    const int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(4, 2)), d = std::stoi(date.substr(6, 2));
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long days = 0;
    for (int year = 2000; year < y; ++year) days += (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 366 : 365;
    for (int month = 1; month < m; ++month)
        days += month_days[month - 1] + (month == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0));
    return (days + d - 1) * 24 + std::stoi(date.substr(8, 2));
}

// The traps of the real files, each in a cut-down copy: a GFS file without
// CFRL and with a blank STID, LF line ends, an hour without a level table,
// dew points just above the temperature high up.
TEST(BufkitTraps, RealFilesReadByTheirColumnNames) {
    struct Case {
        const char* file;
        int sounding;             // from 1
        const char* station;
        const char* first_level;  // pressure, temperature, dew point of input.dat's first line
        double first_height_m;
        double first_direction_deg;
        double first_speed_kt;
    };
    const Case cases[] = {
        // GFS: 9 columns, no CFRL, HGHT the 9th; STID blank, the station its number.
        {"gfs3_kdsm_cut.buf", 1, "725460", "964.80 17.64 5.99", 316.99, 243.43, 14.34},
        // HRRR with LF line ends; CFRL before HGHT.
        {"hrrr_klax_cut.buf", 2, "KLAX", "1020.50 15.64 3.02", 21.13, 198.43, 4.29},
        {"nam4km_klga_cut.buf", 1, "KLGA", nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const AllSoundings all = import_all_soundings(bufkit(c.file), {});
        ASSERT_EQ(all.contents.format, SourceFormat::bufkit);
        ASSERT_GE(all.soundings.size(), static_cast<std::size_t>(c.sounding));
        const SoundingOfFile& s = all.soundings[c.sounding - 1];
        ASSERT_EQ(s.fault, "");
        EXPECT_EQ(s.sounding.station, c.station);
        ASSERT_TRUE(s.sounding.forecast);
        EXPECT_EQ(s.sounding.forecast->parameters.size(), 13u);  // every STNPRM kept
        if (c.first_level == nullptr) continue;
        const ImportedLevel& l = s.sounding.levels.front();
        EXPECT_EQ(l.pressure_hpa.text + " " + l.temperature_c.text + " " + l.dew_point_c.text, c.first_level);
        ASSERT_FALSE(s.sounding.winds.empty());
        const ImportedWind& w = s.sounding.winds.front();
        ASSERT_TRUE(w.height_m);
        EXPECT_EQ(w.height_m->value, c.first_height_m);
        EXPECT_EQ(w.direction_deg, c.first_direction_deg);
        EXPECT_NEAR(w.speed_ms, c.first_speed_kt * 1852.0 / 3600.0, 1e-12);
    }

    // LF and CRLF read alike.
    std::string crlf;
    for (char ch : bufkit("hrrr_klax_cut.buf")) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    EXPECT_EQ(format_input_dat(import_sounding(crlf, {})), format_input_dat(import_sounding(bufkit("hrrr_klax_cut.buf"), {})));

    // The hour the model did not write: named, and the hours beside it kept.
    const AllSoundings klga = import_all_soundings(bufkit("nam4km_klga_cut.buf"), {});
    ASSERT_EQ(klga.soundings.size(), 3u);
    EXPECT_EQ(klga.soundings[0].fault, "");
    EXPECT_EQ(klga.soundings[2].fault, "");
    EXPECT_NE(klga.soundings[1].fault.find("no level table"), std::string::npos) << klga.soundings[1].fault;
    EXPECT_NE(klga.soundings[1].fault.find("every one missing (-9999)"), std::string::npos) << klga.soundings[1].fault;
    EXPECT_EQ(*klga.soundings[1].sounding.forecast->hour, 46);
    EXPECT_FALSE(parameter(klga.soundings[1].sounding, "CAPE")->value);
    ImportOptions hour_46;
    hour_46.index = 2;
    try {
        (void)import_sounding(bufkit("nam4km_klga_cut.buf"), hour_46);
        ADD_FAILURE() << "the empty hour was imported";
    } catch (const ImportError& e) {
        EXPECT_NE(std::string(e.what()).find("forecast hour 46: no level table"), std::string::npos) << e.what();
    }

    // GFS hour 90: at 802.30 hPa the dew point 0.06 is 0.02 K above the
    // temperature 0.04: taken as the temperature, with a note.
    const AllSoundings gfs = import_all_soundings(bufkit("gfs3_kdsm_cut.buf"), {});
    ASSERT_EQ(gfs.soundings.size(), 3u);
    const ImportedSounding& h90 = gfs.soundings[2].sounding;
    ASSERT_EQ(*h90.forecast->hour, 90);
    bool found = false;
    for (const ImportedLevel& l : h90.levels)
        if (l.pressure_hpa.text == "802.30") {
            found = true;
            EXPECT_EQ(l.dew_point_c.text, "0.04");
        }
    EXPECT_TRUE(found);
    ASSERT_EQ(h90.notes.size(), 1u);
    EXPECT_NE(h90.notes[0].find("dew point 0.06 C above the temperature 0.04 C by less than 1 K"), std::string::npos)
        << h90.notes[0];
    // Hour 89: 0.47 K above at 218.50 hPa, likewise.
    EXPECT_EQ(gfs.soundings[1].sounding.notes.size(), 1u);
}

// A dew point 1 K or more above the temperature is left out as in every
// format; at the lowest level even a small one is (the model's surface).
TEST(BufkitTraps, LargerDewPointExcessLeavesTheLevelOut) {
    std::string text = bufkit("gfs3_kdsm_cut.buf");
    // Hour 90's 802.30 hPa level: dew point 0.06 -> 1.06, above 0.04 by 1.02 K.
    const std::size_t at = text.find("802.30 0.04 0.04 0.06");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 21, "802.30 0.04 0.04 1.06");
    // Hour 0's lowest level: 964.80 17.64 with dew point 17.90.
    const std::size_t low = text.find("964.80 17.64 11.27 5.99");
    ASSERT_NE(low, std::string::npos);
    text.replace(low, 23, "964.80 17.64 11.27 17.90");
    const AllSoundings all = import_all_soundings(text, {});
    const auto reason = [](const ImportedSounding& s) {
        for (const LeftOutLevel& l : s.left_out)
            if (l.reason == LeftOutReason::dew_point_above_temperature) return l.detail;
        return std::string();
    };
    EXPECT_EQ(reason(all.soundings[2].sounding), "dew point 1.06 above temperature 0.04");
    EXPECT_EQ(reason(all.soundings[0].sounding), "dew point 17.90 above temperature 17.64");
    EXPECT_TRUE(all.soundings[2].sounding.notes.empty());
}

// Every block of every file: valid time = run time + forecast hour, and the
// run time is the same for all.
TEST(BufkitHours, ValidTimeIsRunTimePlusHour) {
    struct Case {
        const char* file;
        std::size_t hours;
        const char* run_time;
    };
    const Case cases[] = {{"hrrr_kdsm.buf", 19, "2021031113"},
                          {"rap_oun.buf", 22, "2018121904"},
                          {"gfs3_kdsm_cut.buf", 3, "2021031100"},
                          {"hrrr_klax_cut.buf", 2, "2020123018"},
                          {"nam4km_klga_cut.buf", 3, "2023110812"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const AllSoundings all = import_all_soundings(bufkit(c.file), {});
        ASSERT_EQ(all.soundings.size(), c.hours);
        for (const SoundingOfFile& s : all.soundings) {
            ASSERT_TRUE(s.sounding.forecast && s.sounding.forecast->hour);
            EXPECT_EQ(s.sounding.forecast->run_time, c.run_time);
            EXPECT_EQ(hours_of(s.sounding.date), hours_of(c.run_time) + *s.sounding.forecast->hour) << s.sounding.date;
        }
    }
    // A block whose hour disagrees with its valid time is named and skipped.
    std::string text = bufkit("hrrr_klax_cut.buf");
    const std::size_t at = text.find("STIM = 1\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 9, "STIM = 2\n");
    const AllSoundings all = import_all_soundings(text, {});
    EXPECT_EQ(all.soundings[0].fault, "");
    EXPECT_EQ(all.soundings[1].fault,
              "line 117: valid time 2020123019 is not the run time 2020123018 (of the first forecast hour) plus its "
              "hour 2");
}

// Columns by the names of SNPARM, in any order and wrapped anyhow; a level
// cut short is refused naming its line.
TEST(BufkitColumns, ReadByNameNotPosition) {
    const std::string head = "SNPARM = PRES;TMPC;DWPC;HGHT\nSTNPRM = CAPE\n\n";
    const std::string block = "STID = ABC STNM = 1 TIME = 240229/0600\nSLAT = 1 SLON = 2 SELV = 3\nSTIM = 6\n\nCAPE = 5\n\n";
    const std::string plain = head + block + "PRES TMPC DWPC HGHT\n1000 20 10 100\n900 12 5 1000\n";
    const std::string reordered = "SNPARM = HGHT;DWPC;TMPC;PRES\nSTNPRM = CAPE\n\n" + block +
                                  "HGHT DWPC\nTMPC PRES\n100 10\n20 1000\n1000\n5 12 900\n";
    const ImportedSounding a = import_sounding(plain, {});
    const ImportedSounding b = import_sounding(reordered, {});
    EXPECT_EQ(format_input_dat(a), "1000 20 10\n900 12 5\n");
    EXPECT_EQ(format_input_dat(b), format_input_dat(a));
    EXPECT_EQ(a.date, "2024022906");
    EXPECT_EQ(a.forecast->run_time, "2024022900");
    EXPECT_EQ(*parameter(a, "CAPE")->value, 5);
    // A surface table between two hours (as in the HRRR file of Los Angeles)
    // ends the hour before it, and the hours after it are read.
    const std::string later = "STID = ABC STNM = 1 TIME = 240229/0700\nSTIM = 7\n\nPRES TMPC DWPC HGHT\n"
                              "1000 21 10 100\n900 12 5 1000\n";
    const AllSoundings both = import_all_soundings(
        plain + "STN YYMMDD/HHMM PMSL PRES\n1 240229/0600 1013 1000\n" + later, {});
    ASSERT_EQ(both.soundings.size(), 2u);
    EXPECT_EQ(both.soundings[0].fault, "");
    EXPECT_EQ(format_input_dat(both.soundings[1].sounding), "1000 21 10\n900 12 5\n");

    const auto refusal = [](const std::string& text) {
        try {
            (void)import_sounding(text, {});
        } catch (const ImportError& e) {
            return std::string(e.what());
        }
        return std::string("imported");
    };
    EXPECT_EQ(refusal(head + block + "PRES TMPC DWPC HGHT\n1000 20 10 100\n900 12 5\n"),
              "line 12: forecast hour 6: the level table ends inside a level: 3 of its 4 values (4 columns in "
              "SNPARM), the rest missing (truncated file?)");
    EXPECT_EQ(refusal(head + block + "PRES TMPC HGHT DWPC\n1000 20 10 100\n"),
              "line 10: forecast hour 6: the column line reads \"PRES TMPC HGHT DWPC\", expected the columns of SNPARM "
              "(line 1): PRES TMPC DWPC HGHT");
    EXPECT_EQ(refusal("SNPARM = PRES;TMPC;HGHT\n" + block), "line 1: SNPARM names no DWPC column; a sounding needs PRES, "
                                                          "TMPC and DWPC");
    EXPECT_EQ(refusal(head + "STID = ABC STNM = 1 TIME = 230229/0600\nSTIM = 6\nPRES TMPC DWPC HGHT\n1000 20 10 100\n"
                                "900 12 5 1000\n"),
              "line 4: forecast hour 6: the block of STID has no valid time: expected TIME = YYMMDD/HH00, found "
              "\"230229/0600\"");
}

TEST(BufkitModel, FromTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"gfs3_kdsm.buf", "GFS"},      {"2017040100Z_nam_kmso.buf", "NAM"}, {"2017040118Z_namm_kmso.buf", "NAM nest"},
        {"nam4km_klga.buf", "NAM 4 km"}, {"HRRR_KDSM.BUF", "HRRR"},          {"rap_oun.buf", "RAP"},
        {"kdsm.buf", ""},              {"trapped.buf", ""}};
    for (const auto& [name, model] : cases) EXPECT_EQ(bufkit_model_from_file_name(name), model) << name;
}

ProgramRun run_line(const std::filesystem::path& folder, const std::string& line) {
    const std::filesystem::path console = folder / "console";
    std::filesystem::create_directories(console);
    return testing::run_program_line(folder, line, console);
}

// The hours of a run as a user makes them: import --all, then series.
TEST(BufkitSeries, ImportAllThenSeries) {
    ScratchDir dir;
    // Settings with the low-level adjustments on: a forecast hour's folder gets them off.
    ProgramRun o = run_line(dir.path(), "init base --set t_adjust_on=1 --set td_adjust_on=1");
    ASSERT_EQ(o.status, 0) << o.err;
    o = run_line(dir.path(), "import " + shell_quoted((bufkit_dir() / "rap_oun.buf").string()) +
                                 " --all --into rap --settings base/in_settings.dat");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("the low-level adjustments are turned off: a forecast sounding carries the model's own surface "
                         "values"),
              std::string::npos)
        << o.err;
    const std::filesystem::path f5 = dir / "rap" / "OUN_2018121904_f005";
    const std::string info = slurp(f5 / "case.json");
    for (const char* key : {"\"model\": \"RAP\"", "\"run_time\": \"2018-12-19T04:00Z\"", "\"forecast_hour\": 5",
                            "\"time\": \"2018-12-19T09:00Z\"", "\"station_number\": \"723570\"", "\"CAPE\": "})
        EXPECT_NE(info.find(key), std::string::npos) << key << "\n" << info;
    const Settings settings = read_settings(slurp(f5 / "in_settings.dat"), "in_settings.dat");
    EXPECT_EQ(settings.t_adjust_on, 0);
    EXPECT_EQ(settings.td_adjust_on, 0);

    o = run_line(dir.path(), "import " + shell_quoted((bufkit_dir() / "rap_oun.buf").string()) + " --list");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(" #  station  valid time      levels  hour  model CAPE\n"), std::string::npos) << o.out;

    o = run_line(dir.path(), "series rap -o rap.svg --summary rap.csv -j 2 -q");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string csv = slurp(dir / "rap.csv");
    std::vector<std::string> rows;
    for (std::size_t start = 0; start < csv.size();) {
        const std::size_t end = csv.find('\n', start);
        rows.push_back(csv.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(rows.size(), 23u);
    EXPECT_EQ(rows[0],
              "valid_time,hour,case,thunderstorm,cloud_top_km,updraft_ms,dangerous_hail_bottom_km,dangerous_hail_top_km,"
              "especially_dangerous_hail_bottom_km,especially_dangerous_hail_top_km,ml_cape_jkg,ml_cin_jkg,mu_cape_jkg,"
              "mu_cin_jkg,lifted_index,bulk_shear_0_6_ms,ship,model_cape_jkg,exit_status,message");
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const std::string hour = std::to_string(k - 1);
        EXPECT_EQ(rows[k].substr(0, rows[k].find(",rap/")), "2018-12-" + std::string(k + 3 < 24 ? "19T" : "20T") +
                                                                 (((k + 3) % 24) < 10 ? "0" : "") +
                                                                 std::to_string((k + 3) % 24) + ":00Z," + hour);
    }
    const std::string svg = slurp(dir / "rap.svg");
    EXPECT_NE(svg.find("Forecast meteogram: OUN, RAP run of 2018-12-19 04Z"), std::string::npos);

    // Hours of two runs do not make a series; nothing is run.
    o = run_line(dir.path(), "import " + shell_quoted((bufkit_dir() / "hrrr_klax_cut.buf").string()) + " --all --into klax");
    ASSERT_EQ(o.status, 0) << o.err;
    o = run_line(dir.path(), "series rap/OUN_2018121904_f000 klax -q");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("a series takes the hours of one run"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "klax" / "KLAX_2020123018_f000" / "output.dat"));
}

}  // namespace
}  // namespace convcast
