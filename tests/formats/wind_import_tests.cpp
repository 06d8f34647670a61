// The winds of the imported soundings: read from every format that carries
// them, converted to m/s, kept from wind-only levels, left out when out of
// range; input.dat does not change; wind.dat beside it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/import.h"
#include "program.h"
#include "test_support.h"

namespace convcast {
namespace {

using testing::ProgramRun;
using testing::ScratchDir;
using testing::shell_quoted;
using testing::slurp;
using testing::soundings_dir;

// One nautical mile per hour in m/s, about 0.51444. The expected speeds multiply by this unrounded
// quotient, so 23.31 knots stand for 11.9917 m/s and can be compared far more closely than the
// three decimals of wind.dat.
constexpr double knot = 1852.0 / 3600.0;

// The first wind of the file as its source line gives it.
struct FormatCase {
    // Folder under soundings_dir(); it also labels the failures of its row through SCOPED_TRACE.
    const char* sounding;
    const char* file;
    // The format the importer has to find by itself, since the test passes no options.
    SourceFormat format;
    std::size_t winds;  // winds kept
    // Expected values after conversion: hPa, metres, degrees, m/s. A negative height means that
    // the source gives none, so a real height below zero cannot be expressed in this table.
    double pressure, height, direction, speed_ms;
};

const FormatCase format_cases[] = {
    // 881.00, 1099.00, 23.90, 12.30, 200.00, 23.31 (knots)
    {"ama_20000225_00z", "source.txt", SourceFormat::spc_raw, 38, 881.00, 1099, 200, 23.31 * knot},
    // 959.0    345   22.2   19.0     82  14.64    160     18 (knots)
    {"oun_19990504_00z", "source.txt", SourceFormat::wyoming_text_list, 30, 959.0, 345, 160, 18 * knot},
    // "pres": 963.0, "hght": 362.0, ..., "drct": 185.0, "sknt": 13.0
    {"oun_20110414_18z", "extracted.json", SourceFormat::iem_json, 37, 963.0, 362, 185, 13 * knot},
    // pressure 100840 Pa, GPH 12, WDIR 20, WSPD 72 (tenths of m/s)
    {"brw_20100601_12z", "extracted.txt", SourceFormat::igra2, 140, 1008.40, 12, 20, 7.2},
    // 1002.0, (no height), ..., 0, 2.1 (m/s)
    {"sbsn_20120101_00z", "extracted.csv", SourceFormat::wyoming_csv, 59, 1002.0, -1, 0, 2.1},
};

// Checks each row twice: the temperatures against the stored input.dat, then the first wind in
// full and the remaining ones by range. A reader that takes its winds from the wrong column tends
// to fail here even when its temperatures are right.
TEST(WindImport, EveryFormatWithWindsGivesThemAndInputDatStaysAsItWas) {
    for (const FormatCase& c : format_cases) {
        SCOPED_TRACE(c.sounding);
        const std::filesystem::path folder = soundings_dir() / c.sounding;
        const ImportedSounding s = import_sounding_file(folder / c.file, {});
        EXPECT_EQ(s.format, c.format);
        // The whole text has to match, digits and line ends included, so reading the winds may not
        // alter, add or drop a temperature level.
        EXPECT_EQ(format_input_dat(s), slurp(folder / "input.dat"));
        // An assertion that ends the test, because front() on an empty vector is undefined.
        ASSERT_EQ(s.winds.size(), c.winds);
        const ImportedWind& w = s.winds.front();
        ASSERT_TRUE(w.pressure_hpa);
        EXPECT_DOUBLE_EQ(w.pressure_hpa->value, c.pressure);
        // The row with height -1 must give an empty optional, not a height of 0 or a missing-value
        // number taken as metres.
        if (c.height < 0)
            EXPECT_FALSE(w.height_m);
        else
            EXPECT_DOUBLE_EQ(w.height_m.value().value, c.height);
        EXPECT_DOUBLE_EQ(w.direction_deg, c.direction);
        // The direction is compared as a double without conversion, but the speed has been through
        // a unit factor, so a tiny tolerance allows for another order of multiplication.
        EXPECT_NEAR(w.speed_ms, c.speed_ms, 1e-12);
        EXPECT_TRUE(s.left_out_winds.empty());
        // Both ends of each range are allowed: 0 and 360 degrees are both accepted, and so is a
        // calm of 0 m/s.
        for (const ImportedWind& x : s.winds) {
            EXPECT_GE(x.direction_deg, 0);
            EXPECT_LE(x.direction_deg, 360);
            EXPECT_GE(x.speed_ms, 0);
            EXPECT_LE(x.speed_ms, 150);
        }
    }
}

TEST(WindImport, ArmNetcdfWindsWhenBuiltWithTheLibrary) {
    // Whether the reader exists is asked at run time, so a build without it reports a skip instead
    // of a failed import.
    if (!netcdf_supported()) GTEST_SKIP() << "built without netCDF";
    const std::filesystem::path folder = soundings_dir() / "dwn_20060120_1119z";
    const ImportedSounding s = import_sounding_file(folder / "source.cdf", {});
    EXPECT_EQ(format_input_dat(s), slurp(folder / "input.dat"));
    // In this sounding the winds and the temperature levels are equal in number; a lost wind or an
    // extra wind-only level would break the equality.
    EXPECT_EQ(s.winds.size(), s.levels.size());
    ASSERT_FALSE(s.winds.empty());
    EXPECT_TRUE(s.winds.front().height_m);
}

// TEMP text: the winds of the standard and significant levels and of the
// 21212 section (the surface once), in knots when the day is above 50.
TEST(WindImport, TempTextWindGroupsAndThe21212Section) {
    const std::filesystem::path file =
        testing::source_dir() / "tests" / "data" / "formats" / "temp" / "20230223_0000_83746.txt";
    const ImportedSounding s = import_sounding_file(file, {});
    ASSERT_EQ(s.winds.size(), 30u);
    // Each line holds pressure, height, direction and speed in m/s, with "-" for a height that is
    // not given. Speeds are rounded to three decimals: 3 knots are 1.5433 m/s and appear as 1.543.
    const std::string text = format_wind_dat(s);
    // 99017 25838 15003: the surface, 150 degrees, 3 knots; 85567 17013 08508:
    // 850 hPa at 1567 m, 85 degrees, 8 knots; 21212 ... 11764 00000: calm at 764 hPa.
    EXPECT_EQ(text.substr(0, text.find("700 ")), "1017 - 150 1.543\n1000 156 100 1.543\n925 838 165 1.543\n"
                                                  "850 1567 85 4.116\n764 - 0 0\n");
    // Starts at 1 because each wind is compared with the one before it. The strict comparison also
    // catches a level given by two sections, since equal pressures fail.
    for (std::size_t k = 1; k < s.winds.size(); ++k)
        EXPECT_LT(s.winds[k].pressure_hpa->value, s.winds[k - 1].pressure_hpa->value) << "lowest first, each once";
    EXPECT_EQ(format_input_dat(s).find("764"), std::string::npos) << "a wind-only level is no level of input.dat";
}

TEST(WindImport, BufrLevelWindsWhenBuiltWithTheLibrary) {
    if (!bufr_supported()) GTEST_SKIP() << "built without ecCodes";
    const std::filesystem::path file =
        testing::source_dir() / "tests" / "data" / "formats" / "bufr" / "VerticalSoundings_Radiosonde.buf";
    const ImportedSounding s = import_sounding_file(file, {});
    ASSERT_EQ(s.winds.size(), s.levels.size());
    const std::string text = format_wind_dat(s);
    // The inner find gives the end of the first line and the outer one the end of the second; the
    // final + 1 keeps that line end, so exactly two lines are compared.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "996.43 112.1 230 2\n995.99 115.9 229 1.5\n");
}

TEST(WindImport, BufrTemplate309007GivesEveryLevelItsWind) {
    // The older template: each level of the profile carries 0 11 001 and
    // 0 11 002, missing where the level has no wind. Station 70219, 30 October
    // 2012 00 UTC: 1020 hPa 355 deg 5 m/s, 1000 hPa 355/10, 925 hPa 5/8, the
    // significant temperature levels between them without wind.
    if (!bufr_supported()) GTEST_SKIP() << "built without ecCodes";
    const std::filesystem::path file = testing::source_dir() / "tests" / "data" / "formats" / "bufr" / "temp_101.bufr";
    const ImportedSounding s = import_sounding_file(file, {});
    const std::string text = format_wind_dat(s);
    // 37 is the length of the three expected lines with their line ends: 13 + 14 + 10. A level
    // without wind written between them would shift the text and fail.
    EXPECT_EQ(text.substr(0, 37), "1020 - 355 5\n1000 - 355 10\n925 - 5 8\n") << text;
    EXPECT_EQ(s.winds.size(), 14u);
}

TEST(WindImport, WindOnlyLevelsAreKeptWithTheirHeight) {
    // The IGRA2 sounding lists wind levels without pressure above its
    // temperatures: they are winds by height.
    const ImportedSounding s = import_sounding_file(soundings_dir() / "brw_20100601_12z" / "extracted.txt", {});
    // Counts the winds without pressure; each must then have a height, or nothing would say where
    // it was measured.
    std::size_t by_height = 0;
    for (const ImportedWind& w : s.winds)
        if (!w.pressure_hpa) {
            ++by_height;
            EXPECT_TRUE(w.height_m);
        }
    EXPECT_GT(by_height, 80u);
    // More winds than temperature levels shows that winds are not merely attached to the levels
    // that input.dat keeps.
    EXPECT_GT(s.winds.size(), s.levels.size());
}

std::string spc(const std::vector<std::string>& rows) {
    std::string text = "%TITLE%\n XYZ   990101/0000\n\n   LEVEL       HGHT       TEMP       DWPT       WDIR       WSPD\n"
                       "-------------------------------------------------------------------\n%RAW%\n";
    for (const std::string& r : rows) text += r + "\n";
    return text + "%END%\n";
}

TEST(WindImport, MissingCalmOutOfRangeAndWindOnlyLevels) {
    // One row for each rule, in order: missing wind, calm, wind without temperatures, direction
    // too large, speed too large, and direction exactly at the limit of 360.
    const ImportedSounding s = import_sounding(spc({
                                                   " 1000.00,   100.00,  20.00,  15.00,  -9999.00,  -9999.00",
                                                   "  950.00,   550.00,  18.00,  12.00,      0.00,      0.00",
                                                   "  925.00,   780.00, -9999.00, -9999.00,  200.00,     20.00",
                                                   "  900.00,  1000.00,  15.00,  10.00,    400.00,     20.00",
                                                   "  850.00,  1500.00,  12.00,   8.00,    250.00,    300.00",
                                                   "  800.00,  2000.00,   9.00,   2.00,    360.00,     40.00",
                                               }),
                                               {});
    // The temperatures are those of every level with them: the winds never
    // leave a level out.
    EXPECT_EQ(s.levels.size(), 5u);
    EXPECT_EQ(format_input_dat(s), "1000.00 20.00 15.00\n950.00 18.00 12.00\n900.00 15.00 10.00\n"
                                   "850.00 12.00 8.00\n800.00 9.00 2.00\n");
    // Missing: no wind and no report; calm: kept; wind-only: kept.
    ASSERT_EQ(s.winds.size(), 3u);
    // The text member keeps the digits of the source, "950.00" and not "950", and wind.dat repeats
    // them.
    EXPECT_EQ(s.winds[0].pressure_hpa->text, "950.00");
    EXPECT_EQ(s.winds[0].speed_ms, 0);
    EXPECT_EQ(s.winds[1].pressure_hpa->text, "925.00");
    EXPECT_EQ(s.winds[1].where, "line 9");
    // 360 is kept as it stands and not turned into 0.
    EXPECT_EQ(s.winds[2].direction_deg, 360);
    ASSERT_EQ(s.left_out_winds.size(), 2u);
    EXPECT_EQ(s.left_out_winds[0].where, "line 10");
    EXPECT_EQ(s.left_out_winds[0].detail, "wind direction 400 outside 0-360");
    // The limit is applied after conversion: 300 knots are 154.3 m/s. A check on the raw number
    // against 150 would also refuse 200 knots, which are only 102.9 m/s.
    EXPECT_EQ(s.left_out_winds[1].detail, "wind speed 154.3 m/s above 150 m/s");
    EXPECT_EQ(s.left_out_winds[1].reason, LeftOutReason::wind_out_of_range);
    // Only the temperatures' left-out levels count as left-out levels.
    ASSERT_EQ(s.left_out.size(), 1u);
    // The 925 hPa row appears on both sides: it is left out as a temperature level while its wind
    // is kept above.
    EXPECT_EQ(s.left_out[0].where, "line 9");

    EXPECT_EQ(format_wind_dat(s), "950.00 550.00 0 0\n925.00 780.00 200 10.289\n800.00 2000.00 360 20.578\n");
}

TEST(WindImport, CsvWindColumnsByNameAndUnit) {
    const struct {
        const char* header;
        // Metres per second in one unit of the speed column. A header that names no unit is read
        // as m/s, hence 1; the raw 10 becomes 5.144 for knots and 2.778 for km/h.
        double factor;
    } cases[] = {{"pressure,temperature,dewpoint,height,wind direction,wind speed", 1},
                 {"pressure,temperature,dewpoint,hght_m,drct,sknt", knot},
                 {"PRES (hPa),TEMP (C),DWPT (C),HGHT (m),WDIR (deg),WSPD (knot)", knot},
                 {"pressure;temperature;dewpoint;altitude;winddirection;windspeed_km/h", 1 / 3.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // One set of rows serves all four headers, so each header must name its columns in this
        // same order.
        std::string text = std::string(c.header) + "\n1000,20,15,100,270,10\n900,15,10,1000,abc,12\n800,9,2,2000,300,\n";
        const char separator = std::string(c.header).find(';') != std::string::npos ? ';' : ',';
        // Changes the data rows to the separator of their header; the semicolon header itself
        // holds no comma.
        for (char& ch : text)
            if (ch == ',' && separator == ';') ch = ';';
        const ImportedSounding s = import_sounding(text, {});
        // A bad or empty wind does not cost the level its temperatures: all three rows remain.
        EXPECT_EQ(s.levels.size(), 3u);
        ASSERT_EQ(s.winds.size(), 1u);  // "abc" is left out, an empty speed is no wind
        EXPECT_DOUBLE_EQ(s.winds[0].direction_deg, 270);
        EXPECT_NEAR(s.winds[0].speed_ms, 10 * c.factor, 1e-12);
        EXPECT_EQ(s.winds[0].height_m->text, "100");
        ASSERT_EQ(s.left_out_winds.size(), 1u);
        EXPECT_EQ(s.left_out_winds[0].detail, "wind \"abc\" is not a number");
    }
    // Without wind columns there are no winds.
    EXPECT_TRUE(import_sounding("pressure,temperature,dewpoint\n1000,20,15\n900,15,10\n", {}).winds.empty());
}

// Runs "convcast ARGS" in `folder`, the console output kept in files there.
ProgramRun run(const std::filesystem::path& folder, const std::string& args) {
    return testing::run_program_line(folder, args, folder);
}

TEST(WindImport, ImportWritesWindDatBesideItsOutputAndRemovesAStaleOne) {
    ScratchDir dir;
    const std::filesystem::path source = soundings_dir() / "ama_20000225_00z" / "source.txt";
    std::filesystem::create_directories(dir / "case");
    // The output path is relative to the scratch folder, and the messages checked below repeat it
    // in that form.
    ProgramRun o = run(dir.path(), "import " + shell_quoted(source.string()) + " -o case/input.dat");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "case" / "input.dat"), slurp(soundings_dir() / "ama_20000225_00z" / "input.dat"));
    const std::string winds = slurp(dir / "case" / "wind.dat");
    EXPECT_EQ(winds.substr(0, winds.find('\n') + 1), "881.00 1099.00 200 11.992\n");
    // One line for each wind and no heading, so the line ends add up to the 38 winds of the same
    // sounding in format_cases.
    EXPECT_EQ(std::count(winds.begin(), winds.end(), '\n'), 38);
    EXPECT_NE(o.err.find(": 38 winds written to case/wind.dat\n"), std::string::npos) << o.err;

    // A sounding without winds into the same folder: the old winds go.
    testing::spit(dir / "plain.csv", "pressure,temperature,dewpoint\n1000,20,15\n900,15,10\n");
    o = run(dir.path(), "import plain.csv -o case/input.dat");
    ASSERT_EQ(o.status, 0) << o.err;
    // Were the file to stay, the new temperatures would stand beside the winds of another
    // sounding.
    EXPECT_FALSE(std::filesystem::exists(dir / "case" / "wind.dat"));
    EXPECT_NE(o.err.find("the sounding has no winds: case/wind.dat removed"), std::string::npos) << o.err;
}

TEST(WindImport, ImportAllAndInitFromWriteWindDat) {
    ScratchDir dir;
    const std::filesystem::path igra = soundings_dir() / "brw_20100601_12z" / "extracted.txt";
    ProgramRun o = run(dir.path(), "import " + shell_quoted(igra.string()) + " --all --into cases");
    ASSERT_EQ(o.status, 0) << o.err;
    std::size_t with_winds = 0;
    // Looks only at the direct entries of the folder, one level down; the order of the iterator is
    // unspecified but does not affect a count.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "cases"))
        with_winds += std::filesystem::exists(entry.path() / "wind.dat");
    EXPECT_GE(with_winds, 1u);

    const std::filesystem::path from = soundings_dir() / "oun_19990504_00z" / "source.txt";
    o = run(dir.path(), "init fresh --from " + shell_quoted(from.string()));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "fresh" / "input.dat"), slurp(soundings_dir() / "oun_19990504_00z" / "input.dat"));
    const std::string winds = slurp(dir / "fresh" / "wind.dat");
    // 18 knots are exactly 9.26 m/s, and no zeros are added to fill three decimals.
    EXPECT_EQ(winds.substr(0, winds.find('\n') + 1), "959.0 345 160 9.26\n");
}

TEST(WindImport, OutOfRangeWindsAreReportedAsLeftOut) {
    ScratchDir dir;
    testing::spit(dir / "s.txt", spc({" 1000.00,   100.00,  20.00,  15.00,  270.00,   10.00",
                                      "  900.00,  1000.00,  15.00,  10.00,  400.00,   20.00",
                                      "  800.00,  2000.00,   9.00,   2.00,  280.00,   30.00"}));
    const ProgramRun o = run(dir.path(), "import s.txt");
    // A wind left out is only a message: the import still ends with status 0.
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("convcast: s.txt: line 8: wind left out: wind direction 400 outside 0-360\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 4) << o.err;  // left out, input.dat, wind.dat, case.json
}

}  // namespace
}  // namespace convcast
