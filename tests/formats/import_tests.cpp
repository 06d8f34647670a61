// The importer on small hand-made files: format detection, the rules that
// leave levels out, unit conversions, the choice of sounding, and the errors.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/import.h"
#include "formats/source_value.h"
#include "test_support.h"

namespace convcast {
namespace {

using import_detail::kelvin_to_celsius;
using import_detail::value_from_float;
using import_detail::value_from_scaled;
using import_detail::value_from_token;

// One IGRA2 header and level line in the format's fixed columns.
std::string igra2_header(const char* date_ymdh, int levels) {
    // The date is one run of ten digits, year to hour, cut by pointer offset and precision:
    // "2010060112" gives "2010 06 01 12". A shorter string would be read past its end. The level
    // count is printed as given and never compared with the lines that follow, so a caller can
    // declare a wrong one on purpose.
    char line[128];
    std::snprintf(line, sizeof line, "#USM00070026 %.4s %.2s %.2s %.2s 1100 %4d ncdc6301 ncdc6301  712889 -1567833\n",
                  date_ymdh, date_ymdh + 4, date_ymdh + 6, date_ymdh + 8, levels);
    return line;
}
// Takes pascals and tenths of a degree, the integers the format stores, and -9999 for a missing
// value. With values that fit their widths the line has 51 characters before the line end, the
// length the short-line error case expects. The dew point is given as a depression: -20 and 6 mean
// -2.0 and -2.6 degrees.
std::string igra2_level(int pressure_pa, int temperature_tenths, int depression_tenths) {
    char line[128];
    std::snprintf(line, sizeof line, "20 %5d %6d%c%5d%c%5d%c%5d %5d %5d %5d\n", 0, pressure_pa, 'B', 100, ' ',
                  temperature_tenths, 'B', 1000, depression_tenths, 20, 72);
    return line;
}

const std::string spc_file =
    "%TITLE%\n OUN   970617/0000\n\n   LEVEL       HGHT       TEMP       DWPT       WDIR       WSPD\n"
    "-------------------------------------------------------------------\n%RAW%\n"
    " 1000.00,    100.00,  -9999.00,  -9999.00,  -9999.00,  -9999.00\n"
    "  972.00,    357.00,     33.20,     21.20,    170.00,     14.00\n"
    "  925.00,    782.00,     29.00,     19.00,    185.00,     33.00\n"
    "%END%\n";

const std::string wyoming_table =
    "-----------------------------------------------------------------------------\n"
    "   PRES   HGHT   TEMP   DWPT   RELH   MIXR   DRCT   SKNT   THTA   THTE   THTV\n"
    "    hPa     m      C      C      %    g/kg    deg   knot     K      K      K \n"
    "-----------------------------------------------------------------------------\n"
    " 1000.0     -7                                                               \n"
    "  959.0    345   22.2   19.0     82  14.64    160     18  298.9  341.8  301.5\n"
    "  931.3    610   20.2            84  13.66    165     40  299.4  339.5  301.9\n"
    "  925.0    671   19.8   17.1     84  13.44    165     38  299.6  339.0  302.0\n";

// Prints the kept levels first and the left-out ones after them, each list in its own order. It
// uses the text of the values and not the doubles, so a lost trailing zero shows up as a
// difference.
std::string summary(const ImportedSounding& s) {
    std::string out;
    for (const ImportedLevel& l : s.levels)
        out += l.pressure_hpa.text + " " + l.temperature_c.text + " " + l.dew_point_c.text + " @" + l.where + "\n";
    for (const LeftOutLevel& l : s.left_out) out += "- " + l.where + ": " + l.detail + "\n";
    return out;
}

// Detection sees only the content, never a file name. The netCDF and HDF5 signatures must be
// recognised in a build without the netCDF library too, since nothing here depends on
// netcdf_supported().
TEST(ImportDetection, RecognisesEachFormatFromItsContent) {
    const std::string igra2 = igra2_header("2010060112", 1) + igra2_level(100000, -20, 6);
    const struct {
        // A std::string and not a char pointer, because some contents hold NUL bytes and are built
        // with an explicit length.
        std::string content;
        // Empty means that no format is recognised.
        std::optional<SourceFormat> format;
    } cases[] = {
        {spc_file, SourceFormat::spc_raw},
        {wyoming_table, SourceFormat::wyoming_text_list},
        {"<HTML>\n<H2>72357 OUN Norman Observations at 00Z 04 May 1999</H2>\n<PRE>\n" + wyoming_table + "</PRE>\n",
         SourceFormat::wyoming_text_list},
        {"time,longitude,latitude,pressure_hPa,geopotential height_m,temperature_C,dew point temperature_C\n",
         SourceFormat::wyoming_csv},
        {"PRES;TEMP;DWPT\n1000;20;10\n", SourceFormat::plain_csv},
        {"# exported sounding\npressure,temperature,dewpoint\n", SourceFormat::plain_csv},
        {igra2, SourceFormat::igra2},
        {"\xEF\xBB\xBF  \n {\"profiles\": []}", SourceFormat::iem_json},
        {std::string("CDF\x01\0\0\0\0", 8), SourceFormat::arm_netcdf},
        {"\x89HDF\r\n\x1A\n", SourceFormat::arm_netcdf},
        {"1000 20 10\n900 15 5\n", std::nullopt},  // already an input.dat
        {"", std::nullopt},
        {std::string("\x7F" "ELF\x02\x01\x01\0", 8), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_format(c.content), c.format) << c.content.substr(0, 60);
}

TEST(ImportRules, LevelsAreLeftOutInSourceOrderForEachReason) {
    // Missing values are spelled in four ways here: an empty field, -9999, NaN and M.
    const ImportedSounding s = import_sounding("p,t,td\n"
                                               "1000,20,10\n"
                                               "950,,5\n"
                                               "900,15,16\n"
                                               "900,14,10\n"
                                               "900,13,9\n"
                                               "850,10,10\n"
                                               "99.9,-60,-70\n"
                                               "100,-60,-70\n"
                                               "-9999,NaN,M\n",
                                               {});
    EXPECT_EQ(summary(s), "1000 20 10 @line 2\n"
                          "900 14 10 @line 5\n"
                          "850 10 10 @line 7\n"  // a dew point equal to the temperature is kept
                          "100 -60 -70 @line 9\n"  // the top itself is kept
                          "- line 3: no temperature\n"
                          "- line 4: dew point 16 above temperature 15\n"
                          "- line 6: pressure 900 not below 900 of line 5\n"
                          "- line 8: pressure 99.9 hPa above the top, 100 hPa\n"
                          "- line 10: no pressure, no temperature, no dew point\n");
    // The reasons are checked apart from the wording, for callers that branch on the enum.
    EXPECT_EQ(s.left_out[1].reason, LeftOutReason::dew_point_above_temperature);
    EXPECT_EQ(s.left_out[2].reason, LeftOutReason::pressure_not_decreasing);
    EXPECT_EQ(s.left_out[3].reason, LeftOutReason::above_top);
    EXPECT_EQ(s.left_out[3].position, 6u);
    EXPECT_EQ(format_input_dat(s), "1000 20 10\n900 14 10\n850 10 10\n100 -60 -70\n");

    // Moving the top to 850 hPa keeps 850 itself and drops 849.9, which leaves the minimum of two
    // levels.
    ImportOptions top;
    top.top_hpa = 850;
    EXPECT_EQ(format_input_dat(import_sounding("p,t,td\n1000,20,10\n850,10,5\n849.9,9,4\n", top)),
              "1000 20 10\n850 10 5\n");
}

// Each value carries a text and a double. The text goes to input.dat, so it must not gain or lose
// digits on the way.
TEST(ImportValues, KeepTheSourceDigitsAndConvertExactly) {
    // Plain decimals keep their text; other number forms get the shortest plain decimal.
    EXPECT_EQ(value_from_token("27.80")->text, "27.80");
    // The sign of a zero is part of the token's text and stays, whereas a float's negative zero
    // below becomes "0".
    EXPECT_EQ(value_from_token("-0.0")->text, "-0.0");
    EXPECT_EQ(value_from_token("1.5e2")->text, "150");
    EXPECT_EQ(value_from_token("+5")->text, "5");
    EXPECT_EQ(value_from_token(".5")->text, "0.5");
    // Too large for a double: the result is empty, not infinity.
    EXPECT_FALSE(value_from_token("1e400"));
    // The whole token has to be a number; a valid start such as "12" is not enough.
    EXPECT_FALSE(value_from_token("12a"));
    // A float32 gets the shortest decimal that reads back as that float, and
    // holds that decimal as a double (not the float's binary value).
    EXPECT_EQ(value_from_float(1003.4f).text, "1003.4");
    // Widening 1003.4f directly would give about 1003.4000244, so this exact comparison only holds
    // if the double is made from the decimal text.
    EXPECT_EQ(value_from_float(1003.4f).value, 1003.4);
    EXPECT_EQ(value_from_float(-0.0f).text, "0");
    EXPECT_EQ(value_from_float(1000.0f).text, "1000");
    // IGRA2 integers: Pa and tenths of a degree.
    EXPECT_EQ(value_from_scaled(100840, 2).text, "1008.40");
    // The sign must survive although the whole part is zero: -5 tenths is "-0.5".
    EXPECT_EQ(value_from_scaled(-5, 1).text, "-0.5");
    EXPECT_EQ(value_from_scaled(0, 1).text, "0.0");
    // The result has at least the two decimals of 273.15, so a kelvin value without decimals gains
    // them and "273.15" gives "0.00".
    EXPECT_EQ(kelvin_to_celsius({0, "0"}).text, "-273.15");
    EXPECT_EQ(kelvin_to_celsius({273.15, "273.15"}).text, "0.00");

    // Units are read from three header styles: in parentheses, in brackets and after an
    // underscore. Dividing by 100 moves the decimal point, so 85000.5 Pa becomes 850.005 hPa with
    // no digit lost.
    const ImportedSounding s = import_sounding("PRES (Pa),TEMP [K],dew_point_K\n"
                                               "100000,293.15,283.15\n"
                                               "85000.5,280.0,270.05\n",
                                               {});
    EXPECT_EQ(format_input_dat(s), "1000.00 20.00 10.00\n850.005 6.85 -3.10\n");
    EXPECT_EQ(s.levels[1].pressure_hpa.value, 850.005);
    // Subtracting the doubles 270.05 and 273.15 does not give the double nearest to -3.1, so
    // equality here shows that the conversion works on decimals.
    EXPECT_EQ(s.levels[1].dew_point_c.value, -3.1);
}

TEST(ImportValues, CsvHeaderNamesAndSeparators) {
    // The four files hold the same two levels and must give the same input.dat. They vary the
    // separator (tab, semicolon, comma), the column names and the quoting. The comma and the
    // doubled quotes inside the quoted note must not split the field, and columns that are not
    // needed may be empty.
    const char* files[] = {
        "Pressure_hPa\tTemperature_C\tDewpoint_C\n1000\t20\t10\n900\t15\t5\n",
        "\"PRES\";\"TEMP\";\"DWPT\"\n1000;20;10\n900;15;5\n",
        "hPa,T,Td,wind\n1000,20,10,5\n900,15,5,\"7\"\n",
        "pres,temp,dew_point,note\n1000,20,10,\"a, quoted \"\"note\"\"\"\n900,15,5,\n",
    };
    for (const char* f : files) EXPECT_EQ(format_input_dat(import_sounding(f, {})), "1000 20 10\n900 15 5\n") << f;
}

TEST(ImportChoice, Igra2SoundingsByIndexOrDate) {
    const std::string file = igra2_header("2010060100", 2) + igra2_level(100000, -20, 6) +
                             igra2_level(85000, -51, 6) + igra2_header("2010060112", 3) +
                             igra2_level(100840, -17, 0) + igra2_level(-9999, -9999, -9999) +
                             igra2_level(92500, -32, 5);
    // Without options the first sounding is taken. Numbers count from 1.
    const ImportedSounding first = import_sounding(file, {});
    EXPECT_EQ(first.sounding_number, 1);
    EXPECT_EQ(first.sounding_count, 2);
    EXPECT_EQ(format_input_dat(first), "1000.00 -2.0 -2.6\n850.00 -5.1 -5.7\n");

    ImportOptions by_index;
    by_index.index = 2;
    ImportOptions by_date;
    by_date.date = "2010060112";
    // The dew point is the temperature minus the depression: -1.7 - 0.0 = -1.7 and -3.2 - 0.5 =
    // -3.7.
    const std::string second = "1008.40 -1.7 -1.7\n925.00 -3.2 -3.7\n";
    EXPECT_EQ(format_input_dat(import_sounding(file, by_index)), second);
    const ImportedSounding dated = import_sounding(file, by_date);
    EXPECT_EQ(format_input_dat(dated), second);
    EXPECT_EQ(dated.description, "USM00070026 2010-06-01 12Z");
    ASSERT_EQ(dated.left_out.size(), 1u);
    EXPECT_EQ(dated.left_out[0].where, "line 6");

    // A date that is not there is an error that lists the dates the file holds, so that the user
    // can choose again.
    ImportOptions absent;
    absent.date = "2010060200";
    EXPECT_EQ(testing::thrown_message<ImportError>([&] { (void)import_sounding(file, absent); }),
              "no sounding of 2010060200 in the file; it holds 2010060100, 2010060112");
    ImportOptions too_far;
    too_far.index = 3;
    EXPECT_THROW((void)import_sounding(file, too_far), ImportError);
}

TEST(ImportChoice, JsonProfilesAndWyomingPagesByDate) {
    // The second profile has two entries at 950 hPa. The first has null and a bare NaN, both read
    // as missing, and since it is left out the second may take that pressure. The exponent forms
    // 9.5e2 and -1E1 come out as 950 and -10.
    const std::string json = R"({"profiles": [
      {"station": "KOUN", "valid": "2011-04-14T12:00:00Z",
       "profile": [{"pres": 1000.0, "tmpc": 20.0, "dwpc": 10.0}, {"pres": 900.0, "tmpc": 15.0, "dwpc": 5.0}]},
      {"station": "KOUN", "valid": "2011-04-14T18:00:00Z",
       "profile": [{"pres": 990.5, "tmpc": 25.5, "dwpc": 12.5},
                   {"pres": 950.0, "tmpc": null, "dwpc": NaN},
                   {"pres": 9.5e2, "tmpc": 22, "dwpc": -1E1}]}]})";
    ImportOptions options;
    // Ten digits, year to hour, matched against the ISO time of each profile.
    options.date = "2011041418";
    const ImportedSounding s = import_sounding(json, options);
    EXPECT_EQ(s.description, "KOUN 2011-04-14T18:00:00Z");
    EXPECT_EQ(format_input_dat(s), "990.5 25.5 12.5\n950 22 -10\n");
    ASSERT_EQ(s.left_out.size(), 1u);
    // The entry counts from 1 within the chosen profile, while the line counts through the whole
    // JSON text.
    EXPECT_EQ(s.left_out[0].where, "entry 2 (line 6)");

    // The second table reuses the four heading lines of wyoming_table and adds rows that stop
    // after DWPT. A row may end early as long as it ends at the edge of a column.
    const std::string page = "<HTML>\n<H2>72357 OUN Norman Observations at 00Z 04 May 1999</H2>\n<PRE>\n" +
                             wyoming_table + "</PRE><H3>Station information</H3>\n" +
                             "<H2>72357 OUN Norman Observations at 12Z 04 May 1999</H2>\n<PRE>\n" +
                             wyoming_table.substr(0, wyoming_table.find(" 1000.0")) +
                             "  970.0    250   12.5   10.5\n  900.0    900    8.0    2.0\n</PRE>\n";
    options.date = "1999050412";
    const ImportedSounding w = import_sounding(page, options);
    EXPECT_EQ(w.sounding_number, 2);
    EXPECT_EQ(w.description, "72357 OUN Norman Observations at 12Z 04 May 1999");
    EXPECT_EQ(format_input_dat(w), "970.0 12.5 10.5\n900.0 8.0 2.0\n");
    // The first table: a blank field is a missing value.
    const ImportedSounding first = import_sounding(page, {});
    EXPECT_EQ(format_input_dat(first), "959.0 22.2 19.0\n925.0 19.8 17.1\n");
    EXPECT_EQ(first.left_out[1].where, "line 10");
    EXPECT_EQ(first.left_out[1].detail, "no dew point");
}

// A format that holds one sounding accepts index 1 and refuses index 2. A date is refused even
// when it agrees with the title line (970617/0000), and so is a date together with an index.
TEST(ImportChoice, SingleSoundingFormatsRefuseAnotherChoice) {
    ImportOptions second;
    second.index = 2;
    EXPECT_THROW((void)import_sounding(spc_file, second), ImportError);
    ImportOptions dated;
    dated.date = "1997061700";
    EXPECT_THROW((void)import_sounding(spc_file, dated), ImportError);
    ImportOptions first;
    first.index = 1;
    EXPECT_EQ(import_sounding(spc_file, first).levels.size(), 2u);
    ImportOptions both;
    both.index = 1;
    both.date = "1997061700";
    EXPECT_THROW((void)import_sounding(spc_file, both), ImportError);
}

struct BadInput {
    const char* name;
    std::string content;
    // 0 where the error concerns the file as a whole, as for an empty file or too few levels.
    int line;              // expected ImportError::line()
    const char* message;   // expected part of the message
};

TEST(ImportErrors, UnreadableInputNamesTheLineAndWhatWasExpected) {
    const std::string spc_head = spc_file.substr(0, spc_file.find(" 1000.00"));
    // Cuts the last row three characters before the end of its DWPT column, leaving "   1" of "
    // 17.1". The rest is still a valid number, so only the column edges can show that the value is
    // damaged.
    const std::string cut_wyoming = wyoming_table.substr(0, wyoming_table.rfind("   17.1")) + "   1";
    const BadInput cases[] = {
        {"empty file", "", 0, "found an empty file, expected a sounding"},
        {"garbage", "\x01\x02garbage\xFF\n", 1, "found \"\\x01\\x02garbage\\xff\", expected a sounding"},
        {"spc without %END%", spc_file.substr(0, spc_file.find("%END%")), 9, "expected %END% (truncated file?)"},
        {"spc short row", spc_head + " 1000.00,    100.00,  20.0\n%END%\n", 7,
         "found 3 comma-separated values, expected 6"},
        {"spc bad number", spc_head + " 1000.00,    100.00,  2x.5,  10.0,  0, 0\n%END%\n", 7,
         "column TEMP holds \"2x.5\", expected a number"},
        {"wyoming cut inside a column", cut_wyoming, 8, "ends inside column DWPT (truncated line?)"},
        {"wyoming misaligned", wyoming_table + "  900.0    900    8.0  -12.0\n   850.0   1400   5.0   -15.0\n", 10,
         "runs across the edge of column PRES"},
        {"wyoming without units", "   PRES   HGHT   TEMP   DWPT\n 1000.0     -7\n", 2, "expected the units line"},
        {"csv without dew point", "pressure,temperature,wind\n1000,20,3\n", 1, "names no dew point column"},
        {"csv of numbers only", "1000,20,10\n900,15,5\n", 1, "found numbers, expected a header line"},
        {"csv truncated", "p,t,td\n1000,20,10\n900,15", 3, "found 2 fields, expected 3 as in the header (truncated file?)"},
        {"csv text value", "p,t,td\n1000,warm,10\n", 2, "column \"t\" holds \"warm\", expected a number"},
        {"csv two temperatures", "p,t,temp,td\n", 1, "both name the temperature"},
        {"csv Fahrenheit", "p,temp_F,td\n", 1, "unit \"F\" is not read, expected C or K"},
        {"csv open quote", "p,t,td\n1000,\"20,10\n", 2, "no closing quote"},
        {"igra2 truncated", igra2_header("2010060112", 3) + igra2_level(100000, -20, 6) + igra2_level(92500, -30, 6),
         3, "declares 3 levels, found 2 (truncated file?)"},
        {"igra2 short line", igra2_header("2010060112", 1) + "21     0 100840B   12   -17B\n", 2, "expected 51"},
        {"igra2 too many levels",
         igra2_header("2010060112", 1) + igra2_level(100000, -20, 6) + igra2_level(92500, -30, 6), 3,
         "more level lines follow"},
        {"json truncated", "{\"profiles\": [{\"profile\": [{\"pres\": 1000.0,\n \"tmpc\": ", 2,
         "JSON: found the end of the file, expected a value (truncated?)"},
        {"json string value", "{\"profiles\": [{\"profile\": [{\"pres\": 1000, \"tmpc\": \"warm\", \"dwpc\": 1}]}]}", 1,
         "\"tmpc\" is a string, expected a number or null"},
        {"json without profiles", "{\"data\": []}", 1, "has no \"profiles\" member"},
        {"json nested too deep", std::string(200, '[') + std::string(200, ']'), 1, "nested deeper than 64 levels"},
        {"json trailing text", "{\"profiles\": []} x", 1, "after the end of the document"},
        {"one level left", "p,t,td\n1000,20,10\n50,-60,-70\n", 0, "a sounding needs at least 2"},
    };
    for (const BadInput& c : cases) {
        try {
            (void)import_sounding(c.content, {});
            // ADD_FAILURE does not return, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
            // Only a part of the message is compared; the rest of the wording may change.
            EXPECT_NE(e.message().find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(ImportErrors, DamagedNetcdf) {
    if (!netcdf_supported()) {
        // Without the library the format is still recognised and the import must fail with an
        // ImportError, the type callers catch.
        EXPECT_THROW((void)import_sounding(std::string("CDF\x01", 4), {}), ImportError);
        GTEST_SKIP() << "built without netCDF";
    }
    try {
        (void)import_sounding(std::string("CDF\x01\0\0\0\0garbage", 15), {});
        ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.line(), 0);
        // rfind from position 0 can match only at the start, so this checks the prefix.
        EXPECT_EQ(e.message().rfind("netCDF: ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace convcast
