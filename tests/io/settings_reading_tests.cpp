// Reading in_settings.dat beside its values: the notes on a decimal comma and
// the Russian comment text quoted readably in messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_stop.h"
#include "common/text_output.h"
#include "forecast/settings_fixture.h"
#include "forecast/settings_text.h"
#include "test_support.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;
using testing::settings_text;

TEST(SettingsNotes, ADecimalCommaIsReadAsTheFileDefinesItAndNoted) {
    const struct {
        const char* value;       // the value line of entry 6 (t_surface_c) or 13 (nz)
        int position;
        double read_as;
        const char* note;        // empty: no note
    } cases[] = {
        {"30,9", 6, 30, "in_settings.dat:18: entry 6 (t_surface_c): \"30,9\" is read as 30: a comma ends the value "
                        "(a decimal fraction takes a point: 30.9)"},
        {"  30,25 C at the ground", 6, 30, "in_settings.dat:18: entry 6 (t_surface_c): \"30,25\" is read as 30: a "
                                           "comma ends the value (a decimal fraction takes a point: 30.25)"},
        {"-2,5", 6, -2, "in_settings.dat:18: entry 6 (t_surface_c): \"-2,5\" is read as -2: a comma ends the value "
                        "(a decimal fraction takes a point: -2.5)"},
        {"81,5", 13, 81, "in_settings.dat:39: entry 13 (nz): \"81,5\" is read as 81: a comma ends the value (an "
                         "integer setting takes digits only)"},
        {"30.9", 6, 30.9, ""},
        {"30, 9 a remark", 6, 30, ""},     // a comma, then a blank: a remark
        {"30,remark", 6, 30, ""},          // a comma, then a word
        {"30,", 6, 30, ""},
        {"30", 6, 30, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = settings_text({{c.position, c.value}});
        std::vector<std::string> notes;
        const Settings with_notes = read_settings(text, "in_settings.dat", notes);
        const Settings plain = read_settings(text);
        const double value = c.position == 6 ? with_notes.t_surface_c : with_notes.nz;
        EXPECT_EQ(value, c.read_as);
        EXPECT_EQ(c.position == 6 ? plain.t_surface_c : plain.nz, c.read_as);  // the reading is as it always was
        if (*c.note == '\0') {
            EXPECT_TRUE(notes.empty()) << notes.front();
        } else {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0], c.note);
        }
    }
    std::vector<std::string> notes;
    (void)read_settings(settings_text({{4, "25,5"}, {33, "3000,0"}}), "case 7/in_settings.dat", notes);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_THAT(notes[0], HasSubstr("case 7/in_settings.dat:12: entry 4 (thinning_min_dp_hpa)"));
    EXPECT_THAT(notes[1], HasSubstr("entry 33 (cloud_radius_m): \"3000,0\" is read as 3000"));
}

std::string message_of(const std::string& text) {
    return testing::thrown_message<RunStop>([&] { (void)read_settings(text); });
}

TEST(SettingsMessages, RussianCommentTextIsShownDecoded) {
    // The example's file with its value line of entry 12 left out: the reader
    // takes "13." of entry 13's comment as the value of entry 12, and the next
    // comment line as the value of entry 13.
    const std::string example = testing::slurp(testing::example_case() / "in_settings.dat");
    const std::string line_36 = "200.0\r\n";
    const std::size_t at = example.find(line_36);
    ASSERT_NE(at, std::string::npos);
    const std::string shifted = example.substr(0, at) + example.substr(at + line_36.size());
    EXPECT_EQ(message_of(shifted), "in_settings.dat:39: entry 13 (nz): found \"14. Шаг модели по времени, с.\", "
                                   "expected an integer (digits, no decimal point or exponent)");

    const struct {
        std::string line;
        const char* quoted;
    } cases[] = {
        {"plain text", "\"plain text\""},
        {to_cp1251("Шаг модели"), "\"Шаг модели\""},
        {"Шаг модели", "\"Шаг модели\""},  // a file saved as UTF-8 shows as it is
        {to_cp1251("Шаг ") + "\x98", "\"\\xd8\\xe0\\xe3 \\x98\""},  // 0x98 is no Windows-1251 character
        {to_cp1251("Шаг\tмодели"), "\"Шаг\\x09модели\""},
        {to_cp1251(std::string(25, 'a') + "Шаг модели по высоте, м."),
         "\"aaaaaaaaaaaaaaaaaaaaaaaaaШаг модели по в...\""},  // 40 characters, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(quote_settings_line(c.line), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace convcast
