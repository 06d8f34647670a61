// Every sounding of a file in one pass: the same soundings as the choice by
// index gives, their station and date, the unusable ones named; and the CSV
// checks on units and on the order of the levels.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/import.h"
#include "test_support.h"

namespace convcast {
namespace {

using testing::slurp;
using testing::soundings_dir;
using testing::thrown_message;

// Feeds sounding text of several formats, partly stored data and partly strings built here, to the
// importer and checks what comes back. Small builders make the inputs that have to be shaped, such
// as an archive of two soundings or an SPC title line, and tables pair such content with the
// expected values. Levels are mostly compared through format_input_dat, so two soundings count as
// equal when they would write the same input.dat text. BUFR inputs are passed over where
// bufr_supported() is false, while the text formats are still checked. The tests share no state
// and can run in any order.
std::filesystem::path data_dir() { return testing::source_dir() / "tests" / "data"; }

// {"profiles": [A]} and {"profiles": [B]} made into {"profiles": [A, B]}.
std::string joined_profiles(const std::string& a, const std::string& b) {
    // Takes what lies between the first '[' and the last ']', so arrays nested inside a profile
    // stay whole. This holds only while the profiles array is the outermost one: a bracket before
    // or after it in the document would move the cut.
    const auto inner = [](const std::string& doc) {
        const std::size_t open = doc.find('[');
        const std::size_t close = doc.rfind(']');
        return doc.substr(open + 1, close - open - 1);
    };
    return "{\"profiles\": [" + inner(a) + ", " + inner(b) + "]}\n";
}

// Plain concatenation gives a valid archive because each station header carries its own sounding.
// The text has to end in a line break, or the second header would run on from the last level line.
std::string igra2_twice() {
    const std::string one = slurp(soundings_dir() / "brw_20100601_12z" / "extracted.txt");
    return one + one;
}

// The two profiles are of different stations, so the expected first station KOUN also shows that
// the order in the array is kept.
std::string two_profiles() {
    return joined_profiles(slurp(soundings_dir() / "oun_20110414_18z" / "extracted.json"),
                           slurp(soundings_dir() / "den_20160730_12z" / "source.json"));
}

// One multi-sounding input with what the import must report for it. The first_ fields describe the
// first sounding only. Each row fills either first_date or first_day_hour and leaves the other
// empty, and the empty one is checked too: the TEMP row must give "0500" and no date.
struct ArchiveCase {
    const char* name;
    std::string content;
    SourceFormat format;
    int count;
    const char* first_station;
    const char* first_date;      // YYYYMMDDHH
    const char* first_day_hour;  // DDHH (TEMP text)
    bool needs_bufr;
};

// The contents are read while the table is built, so the BUFR file must be there even in a build
// that then passes over its row.
std::vector<ArchiveCase> archive_cases() {
    return {
        {"IGRA2, one station file twice", igra2_twice(), SourceFormat::igra2, 2, "USM00070026", "2010060112", "",
         false},
        {"IEM JSON, two profiles", two_profiles(), SourceFormat::iem_json, 2, "KOUN", "2011041418", "", false},
        {"Wyoming month page", slurp(data_dir() / "wyoming-indices" / "94610_2014_01_0100_3112"),
         SourceFormat::wyoming_text_list, 59, "94610", "2014010100", "", false},
        {"TEMP bulletin of seven stations",
         slurp(data_dir() / "formats" / "temp" / "A_USJP01RJTD050000_C_RJTD_20191105012317_50.txt"),
         SourceFormat::wmo_temp, 7, "47401", "", "0500", false},
        {"BUFR, four messages of Praha", slurp(data_dir() / "formats" / "bufr" / "IUSD40_OKLI.bufr"),
         SourceFormat::bufr_temp, 4, "11520", "2007112018", "", true},
    };
}

// Reads each archive once as a whole and then once more for each sounding chosen by its index, and
// compares the two results. A fault in any sounding ends the test, since its levels could not be
// compared.
TEST(ImportAll, EverySoundingAsTheChoiceByIndexGivesIt) {
    for (const ArchiveCase& c : archive_cases()) {
        SCOPED_TRACE(c.name);
        // Goes on to the next row instead of skipping the test, so the other formats are checked
        // without BUFR support.
        if (c.needs_bufr && !bufr_supported()) continue;
        const AllSoundings all = import_all_soundings(c.content, ImportOptions{});
        EXPECT_EQ(all.contents.format, c.format);
        EXPECT_EQ(all.contents.sounding_count, c.count);
        ASSERT_EQ(all.soundings.size(), static_cast<std::size_t>(c.count));
        for (int n = 1; n <= c.count; ++n) {
            // The choice by index counts from 1 and the vector from 0: sounding 1 is
            // all.soundings[0].
            const SoundingOfFile& s = all.soundings[static_cast<std::size_t>(n - 1)];
            ASSERT_EQ(s.fault, "") << "sounding " << n;
            ImportOptions one;
            one.index = n;
            const ImportedSounding chosen = import_sounding(c.content, one);
            EXPECT_EQ(format_input_dat(s.sounding), format_input_dat(chosen)) << "sounding " << n;
            // The levels left out do not show in the input.dat text, so their number is compared
            // separately.
            EXPECT_EQ(s.sounding.left_out.size(), chosen.left_out.size()) << "sounding " << n;
            EXPECT_EQ(s.sounding.description, chosen.description);
            EXPECT_EQ(s.sounding.sounding_number, n);
            EXPECT_EQ(s.sounding.sounding_count, c.count);
            EXPECT_TRUE(s.sounding.notes.empty());
        }
        EXPECT_EQ(all.soundings[0].sounding.station, c.first_station);
        EXPECT_EQ(all.soundings[0].sounding.date, c.first_date);
        EXPECT_EQ(all.soundings[0].sounding.day_hour, c.first_day_hour);
    }
}

// An SPC file of two levels under the title line `title`.
std::string spc_titled(const std::string& title) {
    // The title goes in unchanged, so callers supply the leading blank. Two levels are the fewest
    // a sounding may have; with one, the import would fail before the title could be checked.
    return "%TITLE%\n" + title + "\n\n   LEVEL       HGHT       TEMP       DWPT       WDIR       WSPD\n%RAW%\n"
           " 1000.00,    100.00,  20.00,  10.00,  0.00,  0.00\n  900.00,   1000.00,  12.00,   5.00,  0.00,  0.00\n"
           "%END%\n";
}

// The station, nominal time, elevation and position of the source's (chosen)
// sounding, as its own text gives them: the station information block of a
// Wyoming page, the IGRA2 header (LAT and LON in ten-thousandths of a
// degree), the SPC title line, the BUFR section of the ascent.
TEST(ImportHead, StationTimeElevationAndPositionWhereTheSourceGivesThem) {
    // std::nullopt expects that the source gives no value, which is different from a value of 0.
    // Index 0 is used for the sources with a single sounding; numbered choices start at 1, so the
    // Wyoming row with 4 expects 2014010212, three steps of 12 hours after the page's first,
    // 2014010100.
    const struct {
        const char* name;
        std::string content;
        int index;
        const char* station;
        const char* date;
        std::optional<double> elevation_m, latitude_deg, longitude_deg;
        bool needs_bufr = false;
    } cases[] = {
        {"Wyoming page, 4th sounding", slurp(data_dir() / "wyoming-indices" / "94610_2014_01_0100_3112"), 4, "94610",
         "2014010212", 20.0, -31.93, 115.96},
        {"IGRA2", slurp(soundings_dir() / "brw_20100601_12z" / "extracted.txt"), 0, "USM00070026", "2010060112",
         std::nullopt, 71.2889, -156.7833},
        {"SPC with a position", spc_titled(" BNA 140728/0000 36.25,-86.56"), 0, "BNA", "2014072800", std::nullopt,
         36.25, -86.56},
        {"SPC of the 1990s", spc_titled(" OUN   990504/0000"), 0, "OUN", "1999050400", std::nullopt, std::nullopt,
         std::nullopt},
        {"SPC off the hour: no nominal date", spc_titled(" OAX   140616/1930"), 0, "OAX", "", std::nullopt,
         std::nullopt, std::nullopt},
        {"SPC with a station alone", spc_titled(" OUN"), 0, "OUN", "", std::nullopt, std::nullopt, std::nullopt},
        {"IEM JSON", slurp(soundings_dir() / "den_20160730_12z" / "source.json"), 0, "KDEN", "2016073012",
         std::nullopt, std::nullopt, std::nullopt},
        {"BUFR, 2nd ascent", slurp(data_dir() / "formats" / "bufr" / "IUSD40_OKLI.bufr"), 2, "11520", "2007112012",
         302.0, 50.00833, 14.44806, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_bufr && !bufr_supported()) continue;
        ImportOptions options;
        options.index = c.index;
        const ImportedSounding s = import_sounding(c.content, options);
        EXPECT_EQ(s.station, c.station);
        EXPECT_EQ(s.date, c.date);
        // The optionals are compared exactly, without a tolerance, so the expected figures have to
        // be the very doubles the import yields.
        EXPECT_EQ(s.elevation_m, c.elevation_m);
        EXPECT_EQ(s.latitude_deg, c.latitude_deg);
        EXPECT_EQ(s.longitude_deg, c.longitude_deg);
    }
}

TEST(ImportAll, UnusableSoundingsAreNamedWithTheirReasonAndTheOthersRead) {
    // The second sounding of three has one level only.
    const std::string igra2 = slurp(soundings_dir() / "brw_20100601_12z" / "extracted.txt");
    // Offset of the first level line, just after the header's line break.
    const std::size_t second_line = igra2.find('\n') + 1;
    const std::string header = igra2.substr(0, second_line);
    std::string short_header = header;
    // Columns 33 to 36 of an IGRA2 header hold the number of levels. The replacement has the same
    // four characters, so the later columns stay in place, and the count agrees with the one level
    // line that follows.
    short_header.replace(32, 4, "   1");
    // The level line is cut with its line break, so the header of the third sounding starts on a
    // line of its own.
    const std::string one_level = short_header + igra2.substr(second_line, igra2.find('\n', second_line) + 1 - second_line);
    const AllSoundings all = import_all_soundings(igra2 + one_level + igra2, ImportOptions{});
    ASSERT_EQ(all.soundings.size(), 3u);
    EXPECT_EQ(all.soundings[0].fault, "");
    EXPECT_EQ(all.soundings[2].fault, "");
    EXPECT_NE(all.soundings[1].fault.find("a sounding needs at least 2"), std::string::npos) << all.soundings[1].fault;
    // A sounding that fails keeps its place, number and the station from its header; only its
    // levels are empty.
    EXPECT_EQ(all.soundings[1].sounding.station, "USM00070026");
    EXPECT_EQ(all.soundings[1].sounding.sounding_number, 2);
    EXPECT_TRUE(all.soundings[1].sounding.levels.empty());

    if (bufr_supported()) {
        // Six subsets of the part above 100 hPa: none usable, each saying why.
        const AllSoundings upper = import_all_soundings(
            slurp(data_dir() / "formats" / "bufr" / "A_IUSC10RJTD280000_C_RJTD_20191028021231_41.bufr"),
            ImportOptions{});
        ASSERT_EQ(upper.soundings.size(), 6u);
        for (const SoundingOfFile& s : upper.soundings)
            EXPECT_NE(s.fault.find("lie above 100 hPa"), std::string::npos) << s.fault;
    }
}

TEST(ImportAll, TheNotesOfTheFileComeOnceAndASingleSoundingFileGivesItsOne) {
    const std::string mixed =
        slurp(data_dir() / "formats" / "temp" / "A_USJP01RJTD050000_C_RJTD_20191105012317_50.txt") +
        "\nTTAA 55001 47999 NIL=\n";
    // The bulletin alone gives seven soundings. The added NIL report must not become an eighth,
    // not even one with a fault, but a single note on the file as a whole.
    const AllSoundings all = import_all_soundings(mixed, ImportOptions{});
    EXPECT_EQ(all.soundings.size(), 7u);
    ASSERT_EQ(all.contents.notes.size(), 1u);
    EXPECT_NE(all.contents.notes[0].find("NIL"), std::string::npos) << all.contents.notes[0];

    const std::filesystem::path spc = soundings_dir() / "tfx_19960627_00z";
    const AllSoundings one = import_all_soundings_file(spc / "source.txt", ImportOptions{});
    ASSERT_EQ(one.soundings.size(), 1u);
    EXPECT_EQ(one.contents.format, SourceFormat::spc_raw);
    // Compared with the stored input.dat as exact text, so a change in the number format fails
    // here too.
    EXPECT_EQ(format_input_dat(one.soundings[0].sounding), slurp(spc / "input.dat"));
}

TEST(ImportCsv, ColumnsWithoutUnitHoldingPascalsOrKelvinsAreRefusedByName) {
    const struct {
        const char* csv;
        const char* message;
    } cases[] = {
        {"pres,t,td\n100840,20,10\n85000,10,5\n",
         "line 2: column \"pres\" holds 100840, which is no pressure in hPa but looks like pascals; a column without a "
         "unit is read as hPa: name its unit in the header, e.g. \"pres_Pa\" or \"pres (Pa)\""},
        {"Pressure;Temperature;Dewpoint\n1000;293.15;283.15\n850;283.15;278.15\n",
         "line 2: column \"Temperature\" holds 293.15, which is no temperature in C but looks like kelvins; a column "
         "without a unit is read as C: name its unit in the header, e.g. \"Temperature_K\" or \"Temperature (K)\""},
        {"p,t,dwpt\n1000,20,10\n850,10,278.2\n",
         "line 3: column \"dwpt\" holds 278.2, which is no temperature in C but looks like kelvins; a column without "
         "a unit is read as C: name its unit in the header, e.g. \"dwpt_K\" or \"dwpt (K)\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown_message<ImportError>([&] { (void)import_sounding(c.csv, ImportOptions{}); }), c.message)
            << c.csv;
    }
    // The headers the message suggests are read, as is a column in hPa and C.
    const struct {
        const char* csv;
        // Converted columns are written with two decimals, the others as the source has them:
        // 100840 Pa becomes 1008.40 and 293.15 K becomes 20.00, while a plain 20 stays 20.
        const char* input_dat;
    } read[] = {
        {"pres_Pa,t,td\n100840,20,10\n85000,10,5\n", "1008.40 20 10\n850.00 10 5\n"},
        {"p,Temperature (K),td\n1000,293.15,10\n850,283.15,5\n", "1000 20.00 10\n850 10.00 5\n"},
        {"p,t,td\n1000,20,10\n850,10,5\n", "1000 20 10\n850 10 5\n"},
    };
    for (const auto& c : read) EXPECT_EQ(format_input_dat(import_sounding(c.csv, ImportOptions{})), c.input_dat) << c.csv;
}

TEST(ImportCsv, ATableListedFromTheTopDownIsReadFromItsLastLineUp) {
    const ImportedSounding s = import_sounding("p,t,td\n200,-50,-60\n500,-10,-20\n850,10,5\n1000,20,10\n", ImportOptions{});
    EXPECT_EQ(format_input_dat(s), "1000 20 10\n850 10 5\n500 -10 -20\n200 -50 -60\n");
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes[0], "the pressures rise down the file: the sounding is listed from the top down; its levels are "
                          "read from the last line up, lowest first");
    EXPECT_EQ(s.levels[0].where, "line 5");
    // Bottom up, as usual: no note, the order kept, a level out of order left out.
    const ImportedSounding up = import_sounding("p,t,td\n1000,20,10\n850,10,5\n900,12,6\n500,-10,-20\n", ImportOptions{});
    EXPECT_TRUE(up.notes.empty());
    EXPECT_EQ(format_input_dat(up), "1000 20 10\n850 10 5\n500 -10 -20\n");
}

// Read in the order of the file, the first level is 500 hPa, and 850 and 1000 lie below it, so
// they are left out and one level remains. The message has to give the reversed order as the
// likely reason beside the count.
TEST(ImportRules, TooFewLevelsOfATopDownSourceSaySo) {
    // An SPC file is not reordered: the message says what is wrong.
    const std::string spc = "%TITLE%\n OUN\n\n   LEVEL       HGHT       TEMP       DWPT       WDIR       WSPD\n%RAW%\n"
                            "  500.00,   5000.00, -10.00, -20.00,  0.00,  0.00\n"
                            "  850.00,   1500.00,  10.00,   5.00,  0.00,  0.00\n"
                            " 1000.00,    100.00,  20.00,  10.00,  0.00,  0.00\n%END%\n";
    const std::string message = thrown_message<ImportError>([&] { (void)import_sounding(spc, ImportOptions{}); });
    EXPECT_NE(message.find("a sounding needs at least 2; the pressures rise down the file: the sounding looks listed "
                           "from the top down"),
              std::string::npos)
        << message;
}

}  // namespace
}  // namespace convcast
