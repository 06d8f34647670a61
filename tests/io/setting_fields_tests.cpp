// The 53 settings by name: what each is, its unit and default, the names
// nearest to a misspelt one, and a value given as NAME=VALUE.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "common/settings.h"
#include "common/text_output.h"
#include "forecast/settings_text.h"
#include "test_support.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;
using testing::thrown_message;

// Checks the table behind setting_fields() and the functions that work from it. The first two
// tests hold the table to its own rules, to default_settings() and to the example case's file; the
// next writes and reads a Settings through table entries. The rest turn typed names and NAME=VALUE
// text into suggestions, into a field with its value, or into a std::invalid_argument whose
// wording is compared. No state is shared between the tests, so they can run in any order.
TEST(SettingFields, EachHasANameADescriptionAndAUnitThatAFileCanHold) {
    std::set<std::string_view> names;
    for (const SettingField& field : setting_fields()) {
        SCOPED_TRACE(field.name);
        EXPECT_TRUE(names.insert(field.name).second) << "a name given twice";
        EXPECT_GE(field.description.size(), 20u);
        EXPECT_EQ(field.description.find('\n'), std::string_view::npos);
        EXPECT_NO_THROW((void)to_cp1251(field.description));  // init writes them into in_settings.dat
        EXPECT_NO_THROW((void)to_cp1251(field.unit));
        if (field.is_integer()) {
            // The default must survive a trip through a 32-bit integer: 81 comes back as 81, but
            // 81.5 would be cut to 81 and fail.
            EXPECT_EQ(field.default_value, static_cast<std::int32_t>(field.default_value));
        }
        // Addresses are compared, so the lookup has to return the table's own entry and not an
        // equal copy.
        EXPECT_EQ(find_setting(field.name), &field);
    }
    const std::pair<const char*, const char*> units[] = {
        {"thinning_min_dp_hpa", "hPa"}, {"t_surface_c", "°C"},  {"dz_m", "m"},         {"dt_s", "s"},
        {"surface_excess_k", "K"},      {"impulse_time_min", "min"}, {"cloud_radius_m", "m"}, {"mixing_thickness_km", "km"},
        {"hail_density_gcm3", "g/cm3"}, {"forcing_accel", "m/s2"}, {"bottom_updraft_ms", "m/s"}, {"nz", ""},
        {"thinning_on", ""},            {"mixing_coefficient", ""},
    };
    for (const auto& [name, unit] : units) {
        // ASSERT ends the test here, before the next line would read through a null pointer.
        ASSERT_NE(find_setting(name), nullptr) << name;
        EXPECT_EQ(find_setting(name)->unit, unit) << name;
    }
    EXPECT_EQ(find_setting("no_such_setting"), nullptr);
}

// Ties the defaults together: the written file, the Settings struct and each field's default_value
// must agree, so a default changed in one place fails here until the others follow.
TEST(SettingFields, TheDefaultsAreTheExampleCasesFile) {
    // The example's file is the defaults written out, byte for byte.
    EXPECT_TRUE(settings_file_bytes(default_settings()) ==
                testing::slurp(testing::example_case() / "in_settings.dat"));
    const Settings d = default_settings();
    EXPECT_EQ(d.nz, 81);
    EXPECT_EQ(d.cloud_radius_m, 3000.0);
    EXPECT_EQ(d.band_end_min, -1.0);
    for (const SettingField& field : setting_fields()) EXPECT_EQ(setting_value(d, field), field.default_value);
}

// Values pass through the field as floating point: 41 lands in nz and comes back as 41.0, and
// 2500.5 keeps its fraction.
TEST(SettingFields, ValuesAreSetAndReadByField) {
    Settings s;
    assign_setting(s, *find_setting("nz"), 41);
    assign_setting(s, *find_setting("cloud_radius_m"), 2500.5);
    EXPECT_EQ(s.nz, 41);
    EXPECT_EQ(s.cloud_radius_m, 2500.5);
    EXPECT_EQ(setting_value(s, *find_setting("nz")), 41.0);
    EXPECT_EQ(setting_value(s, *find_setting("cloud_radius_m")), 2500.5);
}

// Covers a dropped letter, wrong capitals, a part of a name, an extra letter and a shared
// beginning. Only the leading suggestions are fixed; further ones may follow, up to three in all.
TEST(SettingNames, TheNearestNamesOfAMisspeltOne) {
    const struct {
        const char* typed;
        std::vector<std::string_view> first;  // the leading suggestions, in order
    } cases[] = {
        {"cloud_radus_m", {"cloud_radius_m"}},
        {"Cloud_Radius_M", {"cloud_radius_m"}},
        {"radius", {"cloud_radius_m"}},
        {"nzz", {"nz"}},
        {"dt", {"dt_s"}},
        {"step_cont", {"step_count"}},
        {"t_adjust_top", {"t_adjust_top_hpa"}},
        {"thinning", {"thinning_on", "thinning_min_dp_hpa"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::vector<std::string_view> near = nearest_setting_names(c.typed);
        // A shorter list stops the test here, as the loop below would index past its end.
        ASSERT_GE(near.size(), c.first.size());
        EXPECT_LE(near.size(), 3u);
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(near[i], c.first[i]);
    }
    // A name close to nothing gives an empty list. Parsing the same name below then points to
    // 'convcast settings' instead of asking "did you mean".
    EXPECT_TRUE(nearest_setting_names("xylophone_quartet").empty());
    EXPECT_EQ(nearest_setting_names("cloud_radus_m", 1).size(), 1u);
}

TEST(SettingAssignments, ANameAndAValueOfItsType) {
    const struct {
        const char* text;
        const char* name;
        double value;
    } good[] = {
        {"cloud_radius_m=2500", "cloud_radius_m", 2500},
        {"cloud_radius_m=2.5e3", "cloud_radius_m", 2500},
        {"dt_s=.5", "dt_s", 0.5},
        {"nz=41", "nz", 41},
        {"t_surface_c=-3.5", "t_surface_c", -3.5},
        {"thinning_on=+1", "thinning_on", 1},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        const SettingAssignment a = parse_setting_assignment(c.text);
        ASSERT_NE(a.field, nullptr);
        EXPECT_EQ(a.field->name, c.name);
        EXPECT_EQ(a.value, c.value);
        // The text stays as typed after the equals sign: "2.5e3" is kept although the value is
        // 2500.
        EXPECT_EQ(a.text, std::string(c.text).substr(std::string(c.text).find('=') + 1));
    }
    // An integer setting refuses 81.0 although it is whole, and 3000000000 because it exceeds
    // 2147483647, the 32-bit limit. 1e999 is beyond the range of a double. Without an equals sign
    // or a name, the message quotes the whole text; with an empty value it names the setting and
    // its number.
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"cloud_radus_m=2500", "unknown setting 'cloud_radus_m'; did you mean cloud_radius_m?"},
        {"xylophone_quartet=1", "unknown setting 'xylophone_quartet' ('convcast settings' lists the names)"},
        {"nz=81.0", "nz '81.0': expected an integer (digits only) (setting 13)"},
        {"nz=3000000000", "nz '3000000000': expected an integer (digits only) (setting 13)"},
        {"dz_m=abc", "dz_m 'abc': expected a real number (setting 12)"},
        {"dz_m=1e999", "dz_m '1e999': expected a real number (setting 12)"},
        {"dz_m=", "dz_m '': expected a real number (setting 12)"},
        {"dz_m", "'dz_m': expected NAME=VALUE, e.g. cloud_radius_m=2500"},
        {"=5", "'=5': expected NAME=VALUE, e.g. cloud_radius_m=2500"},
        {"dz_m=30,9", "dz_m '30,9': expected a real number (setting 12)"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(thrown_message<std::invalid_argument>([&] { (void)parse_setting_assignment(c.text); }), c.message);
    }
    // "thinning" begins two names, so both are offered, joined by "or" in the order of
    // nearest_setting_names.
    EXPECT_THAT(thrown_message<std::invalid_argument>([] { (void)parse_setting_assignment("thinning=1"); }),
                HasSubstr("did you mean thinning_on or thinning_min_dp_hpa?"));
}

}  // namespace
}  // namespace convcast
