// The settings a command line gives beside a case's file: --surface's values,
// the choice applied in order, a file rewritten with some values, and the
// file that init writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "common/text_output.h"
#include "forecast/settings_fixture.h"
#include "forecast/settings_text.h"
#include "io/settings_files.h"
#include "test_support.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;

// Follows a setting from the command line into a settings file. Text becomes SurfaceValues or
// SettingAssignment entries, SettingsChoice merges them once the ground pressure is given, and the
// resulting list is applied to a Settings or written into the text of an existing file. The last
// test builds a whole described file and takes it apart line by line. read_settings reads the
// produced text back as a check. The rewriting test splices its expected text from the example
// case's file, so an edit to that file can break it.
std::string example_file() { return testing::slurp(testing::example_case() / "in_settings.dat"); }

// Equal values such as 30.5,30.5 pass, since the dew point may reach the temperature; 12,33 is
// refused because it lies above it.
TEST(SurfaceValues, TemperatureAndDewPointAtTheGround) {
    const struct {
        const char* text;
        double t, td;
    } good[] = {{"33,12", 33, 12}, {"30.5,30.5", 30.5, 30.5}, {"-5,-12.25", -5, -12.25}};
    for (const auto& c : good) {
        const SurfaceValues v = parse_surface_values(c.text);
        EXPECT_EQ(v.temperature_c, c.t) << c.text;
        EXPECT_EQ(v.dew_point_c, c.td) << c.text;
    }
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"33", "'33': expected T,TD, the temperature and the dew point at the ground in °C (e.g. 33,12)"},
        {"33,", "'33,': expected T,TD"},
        {"33;12", "'33;12': expected T,TD"},
        {"33,12,1", "'33,12,1': expected T,TD"},
        {"warm,12", "'warm,12': expected T,TD"},
        {"12,33", "'12,33': the dew point 33 °C is above the temperature 12 °C; expected T,TD with TD at or below T"},
    };
    for (const auto& c : bad) {
        // Only a part of the message is compared: the table spells out the full wording once and
        // gives just its beginning for the other malformed texts.
        EXPECT_THAT(testing::thrown_message<std::invalid_argument>([&] { (void)parse_surface_values(c.text); }),
                    HasSubstr(c.message))
            << c.text;
    }
}

// The second argument is the pressure at the ground in hPa, and both top levels come from it: 838
// - 150 = 688.
TEST(SurfaceValues, BothAdjustmentsOnTaperingTo150HectopascalsAboveTheGround) {
    const std::vector<SettingAssignment> values = surface_assignments({33, 12}, 838);
    const std::vector<std::pair<std::string, double>> expected = {
        {"t_adjust_on", 1},  {"t_surface_c", 33},  {"t_adjust_top_hpa", 688},
        {"td_adjust_on", 1}, {"td_surface_c", 12}, {"td_adjust_top_hpa", 688}};
    // Equal sizes are needed before the loop indexes both lists, and before the fixed indexes 2
    // and 0 after it.
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].field->name, expected[i].first);
        EXPECT_EQ(values[i].value, expected[i].second);
    }
    // These texts are generated, not typed: a real setting gets a decimal point, a switch is a
    // bare integer.
    EXPECT_EQ(values[2].text, "688.0");
    EXPECT_EQ(values[0].text, "1");
}

TEST(SettingsChoice, SurfaceFirstThenEachSetInOrderOneValuePerSettingInFileOrder) {
    SettingsChoice choice;
    EXPECT_FALSE(choice.changes_values());
    // cloud_radius_m comes twice, and the later 2000 wins. t_surface_c=35 also beats the 33 of the
    // surface values, although those are filled in afterwards: they are applied first whatever
    // order the members are set in.
    choice.assignments = {parse_setting_assignment("cloud_radius_m=2500"), parse_setting_assignment("t_surface_c=35"),
                          parse_setting_assignment("cloud_radius_m=2000"), parse_setting_assignment("nz=41")};
    choice.surface = SurfaceValues{33, 12};
    EXPECT_TRUE(choice.changes_values());
    // With 1000 hPa at the ground the adjustments end at 1000 - 150 = 850.
    const std::vector<SettingAssignment> values = choice.values_for(1000);
    std::vector<std::string> shown;
    for (const SettingAssignment& a : values) shown.push_back(std::string(a.field->name) + "=" + a.text);
    // The order is that of the file, not of typing: nz, entry 13, precedes cloud_radius_m, entry
    // 33. An overriding value brings its typed text, "35", while the untouched dew point shows the
    // generated "12.0".
    EXPECT_EQ(shown, (std::vector<std::string>{"t_adjust_on=1", "t_surface_c=35", "t_adjust_top_hpa=850.0",
                                               "td_adjust_on=1", "td_surface_c=12.0", "td_adjust_top_hpa=850.0",
                                               "nz=41", "cloud_radius_m=2000"}));
    std::vector<std::string_view> names;
    // changed_fields() takes no pressure, so it can be asked before the ground pressure is known;
    // its names must match those of values_for() in the same order.
    for (const SettingField* field : choice.changed_fields()) names.push_back(field->name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"t_adjust_on", "t_surface_c", "t_adjust_top_hpa", "td_adjust_on",
                                                    "td_surface_c", "td_adjust_top_hpa", "nz", "cloud_radius_m"}));
    Settings s = default_settings();
    apply_assignments(s, values);
    EXPECT_EQ(s.t_surface_c, 35);
    EXPECT_EQ(s.cloud_radius_m, 2000);
    EXPECT_EQ(s.nz, 41);
    EXPECT_EQ(s.td_adjust_top_hpa, 850);
}

TEST(SettingsRewrite, OnlyTheValuesChangeEveryOtherByteIsKept) {
    const std::string example = example_file();
    const std::vector<SettingAssignment> values = {parse_setting_assignment("cloud_radius_m=2500"),
                                                   parse_setting_assignment("nz=41")};
    const std::string rewritten = settings_text_with_values(example, values);
    std::string expected = example;
    // The line ends belong to the search so that only a line holding nothing but the number
    // matches. They also count in the replaced length: 2 + 6 + 2 = 10 here, 2 + 2 + 2 = 6 for nz.
    const std::size_t radius = expected.find("\r\n3000.0\r\n");
    ASSERT_NE(radius, std::string::npos);
    // The value was typed as 2500 but is written as 2500.0: the rewriting formats a real setting
    // itself and does not copy the typed text.
    expected.replace(radius, 10, "\r\n2500.0\r\n");
    const std::size_t nz = expected.find("\r\n81\r\n");
    expected.replace(nz, 6, "\r\n41\r\n");
    EXPECT_TRUE(rewritten == expected);
    const Settings s = read_settings(rewritten);
    EXPECT_EQ(s.cloud_radius_m, 2500);
    EXPECT_EQ(s.nz, 41);
    // With no values to change, the text must come back byte for byte.
    EXPECT_TRUE(settings_text_with_values(example, {}) == example);
}

TEST(SettingsRewrite, RemarksBlankLinesAndLineEndsStay) {
    // LF line ends, a blank line before every value, remarks after some values.
    std::string text;
    // Each entry has two comment lines before its value, the blank lines not counting. Entries 6,
    // 13 and 33 get something after the number, which the rewriting has to leave in place.
    for (int i = 1; i <= 53; ++i) {
        text += "comment " + std::to_string(i) + "\n\n second comment\n\n";
        text += i == 33 ? "  3000.0, the radius\n" : i == 13 ? "81 levels\n" : i == 6 ? "30,9\n" : "0\n";
    }
    // A settings file that the checks would refuse is still a settings file.
    const std::string rewritten = settings_text_with_values(
        text, {parse_setting_assignment("cloud_radius_m=1500.5"), parse_setting_assignment("nz=101"),
               parse_setting_assignment("t_surface_c=31.5")});
    EXPECT_THAT(rewritten, HasSubstr("\n  1500.5, the radius\n"));
    EXPECT_THAT(rewritten, HasSubstr("\n101 levels\n"));
    EXPECT_THAT(rewritten, HasSubstr("\n31.5,9\n"));  // the value is the item before the comma
    // The growth adds up from the three values: 3000.0 to 1500.5 adds nothing, 81 to 101 adds one
    // byte, 30 to 31.5 adds two.
    EXPECT_EQ(rewritten.size(), text.size() + 3);
    EXPECT_EQ(read_settings(rewritten).t_surface_c, 31.5);
    // An empty list of values does not skip the reading: text that ends before all entries are
    // found still throws.
    EXPECT_THROW((void)settings_text_with_values("1\n2\n", {}), RunStop);
}

TEST(InitFile, EachEntrySaysWhatItIsItsUnitAndDefaultAndReadsBack) {
    Settings s = default_settings();
    // One value differs from its default, so a writer that put defaults on the value lines would
    // be caught. The unit line must go on naming 3000.0 as the default.
    s.cloud_radius_m = 2500;
    const std::string bytes = described_settings_file_bytes(s);
    EXPECT_EQ(read_settings(bytes).cloud_radius_m, 2500);
    const Settings back = read_settings(bytes);
    for (const SettingField& field : setting_fields())
        EXPECT_EQ(setting_value(back, field), setting_value(s, field)) << field.name;

    std::vector<std::string> lines;
    // The file is in Windows-1251; it is decoded so that its lines can be compared with the UTF-8
    // literals below.
    const std::string text = cp1251_to_utf8(bytes);
    // Each turn cuts one line and moves past its CRLF. The loop ends only exactly at the end of
    // the text, so a last line without CRLF fails the assertion.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u * 53);
    // An entry takes three lines: description, unit with default, value. Entry 33 therefore starts
    // at index (33 - 1) x 3 = 96, and indexes 16 and 37 are the unit lines of entries 6 and 13.
    EXPECT_EQ(lines[96], "33. Радиус облака, м. | cloud_radius_m: radius of the cloud column; lateral entrainment "
                         "goes as 2 x mixing_coefficient / radius");
    EXPECT_EQ(lines[97], "Unit: m. Default: 3000.0. Ядро грозы шириной 6 км.");
    EXPECT_EQ(lines[98], "2500.0");
    EXPECT_EQ(lines[16], "Unit: °C. Default: 25.0. Используется только при включенной коррекции температуры.");
    EXPECT_EQ(lines[37], "Unit: none. Default: 81. 81 уровень: столб модели до 16 км, выше тропопаузы мощных облаков.");
    for (const SettingField& field : setting_fields()) {
        // Positions count from 1 and indexes from 0, hence the subtraction.
        const std::size_t first = static_cast<std::size_t>(field.position - 1) * 3;
        EXPECT_THAT(lines[first], HasSubstr(" | " + std::string(field.name) + ": " + std::string(field.description)));
        EXPECT_THAT(lines[first + 1], ::testing::StartsWith("Unit: "));
    }
}

}  // namespace
}  // namespace convcast
