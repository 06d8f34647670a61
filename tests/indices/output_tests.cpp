// The indices as JSON and as a text table.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "formats/json_reader.h"
#include "indices/indices.h"
#include "sounding_fixture.h"

namespace convcast {
namespace {

using import_detail::JsonValue;

using testing::sounding_of;

// Ends at 600 hPa: the indices of 500 hPa are empty.
const Sounding short_sounding =
    sounding_of({{1000, 30, 22}, {900, 22, 16}, {850, 18, 12}, {700, 6, -4}, {600, -2, -12}});

// The order counts: expect_layout compares these lists with the names in the order the JSON gives
// them, so a key that is moved, added or dropped fails as surely as a renamed one.
const std::vector<std::string> parcel_keys = {
    "start_pressure_hpa", "cape_jkg",       "cin_jkg",          "lcl_pressure_hpa", "lcl_temperature_k",
    "lcl_height_m",       "lfc_pressure_hpa", "lfc_height_m",   "el_pressure_hpa",  "el_height_m"};
// These follow the three parcel objects at the top level of a set, in this order.
const std::vector<std::string> scalar_keys = {
    "lifted_index",          "lifted_index_virtual", "showalter_index", "k_index",
    "cross_totals",          "vertical_totals",      "totals_totals",   "precipitable_water_mm",
    "thickness_1000_500_m",  "freezing_level_m",     "wet_bulb_zero_m"};

// Keeps the order and any duplicates of the parsed members, so comparing the result with a key
// list checks the layout exactly, not just that each key is there.
std::vector<std::string> names_of(const JsonValue& object) {
    std::vector<std::string> names;
    for (const auto& m : object.members) names.push_back(m.name);
    return names;
}

// `with_adjusted`: the set of the observed sounding, followed by "adjusted";
// `adjustment`: the adjusted set, led by "adjustment".
void expect_layout(const JsonValue& object, const Indices& r, bool with_adjusted, bool adjustment = false) {
    std::vector<std::string> top = {"surface", "mixed_layer", "most_unstable"};
    if (adjustment) top.insert(top.begin(), "adjustment");
    top.insert(top.end(), scalar_keys.begin(), scalar_keys.end());
    if (with_adjusted) top.push_back("adjusted");
    // A fatal assertion leaves only this function: the calling test goes on with its next
    // statement.
    ASSERT_EQ(object.kind, JsonValue::Kind::object);
    EXPECT_EQ(names_of(object), top);
    EXPECT_EQ(names_of(*object.member("surface")), parcel_keys);
    EXPECT_EQ(names_of(*object.member("most_unstable")), parcel_keys);
    // The mixed layer has the same keys as the other parcels, then its two layer means at the end.
    std::vector<std::string> mixed = parcel_keys;
    mixed.push_back("mean_potential_temperature_k");
    mixed.push_back("mean_mixing_ratio_gkg");
    EXPECT_EQ(names_of(*object.member("mixed_layer")), mixed);
    // Empty values are null, the others numbers close to the record's.
    for (const IndexValue& v : index_values(r)) {
        // A dotted name is a path of two steps: "surface.cape_jkg" is looked up as member
        // "cape_jkg" of the object "surface"; a name without a dot is a member of the set itself.
        const std::size_t dot = v.name.find('.');
        const JsonValue* value = dot == std::string::npos
                                     ? object.member(v.name)
                                     : object.member(v.name.substr(0, dot))->member(v.name.substr(dot + 1));
        ASSERT_NE(value, nullptr) << v.name;
        if (!v.value) {
            EXPECT_EQ(value->kind, JsonValue::Kind::null) << v.name;
            continue;
        }
        ASSERT_EQ(value->kind, JsonValue::Kind::number) << v.name;
        // Rounding to v.decimals places moves a value by at most half a unit of the last place;
        // 0.51 leaves a little room for binary fractions. With one decimal the allowance is 0.051.
        EXPECT_NEAR(std::stod(value->text), *v.value, 0.51 * std::pow(10.0, -v.decimals)) << v.name;
    }
}

TEST(IndicesOutput, JsonHasTheValuesByName) {
    const IndicesReport plain = indices_report(short_sounding);
    const std::string json = indices_json(plain);
    const JsonValue parsed = import_detail::parse_json(json);
    expect_layout(parsed, plain, false);
    EXPECT_EQ(parsed.member("k_index")->kind, JsonValue::Kind::null);
    EXPECT_NE(json.find("\"k_index\": null"), std::string::npos);

    // Only the temperature is adjusted here, so both dew point entries of "adjustment" must come
    // out as null.
    Settings settings;
    settings.t_adjust_on = 1;
    settings.t_surface_c = 33;
    settings.t_adjust_top_hpa = 850;
    const IndicesReport adjusted = indices_report(short_sounding, &settings);
    const JsonValue parsed_adjusted = import_detail::parse_json(indices_json(adjusted));
    expect_layout(parsed_adjusted, adjusted, true);
    // The call above compares the values of the observed set only; the nested set needs its own
    // call with its own record.
    expect_layout(*parsed_adjusted.member("adjusted"), *adjusted.adjusted, false, true);
    // Searched in the raw text, since parsing would lose what is checked here: the indentation of
    // the nested set, the object kept on one line and the one decimal of its numbers.
    EXPECT_NE(indices_json(adjusted).find("\n    \"adjustment\": {\"ground_pressure_hpa\": 1000.0, \"t_surface_c\": "
                                          "33.0, \"t_adjust_top_hpa\": 850.0, \"td_surface_c\": null, "
                                          "\"td_adjust_top_hpa\": null},\n"),
              std::string::npos);
}

// The numbers do not follow the locale of the process.
TEST(IndicesOutput, JsonIgnoresTheLocale) {
    const IndicesReport r = indices_report(short_sounding);
    // Has to be written before setlocale below, as it is the reference for the second text.
    const std::string before = indices_json(r);
    bool switched = false;
    // Which locales are installed differs between machines; a failed setlocale returns null and
    // changes nothing, so the first one that works is used.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            switched = true;
            break;
        }
    // Without a switch both texts would be made under the same locale and the comparison would
    // prove nothing.
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string after = indices_json(r);
    // The locale belongs to the whole process. It is put back before the check so that later tests
    // in this process are unaffected: std::stod in expect_layout follows it and would stop at the
    // point of "30.5" under a decimal comma.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(before, after);
}

TEST(IndicesOutput, TableSaysWhyValuesAreMissing) {
    // The reverse of the JSON case: only the dew point is adjusted, so the heading of the second
    // set has to call the temperature "as observed".
    Settings settings;
    settings.td_adjust_on = 1;
    settings.td_surface_c = 25;
    settings.td_adjust_top_hpa = 900;
    const IndicesReport r = indices_report(short_sounding, &settings);
    const std::string table = indices_table(r);
    // The long parts also fix the grouping: indices with the same reason share one line, and a
    // parcel's name is given once before its values, with semicolons between parcels.
    for (const std::string part :
         {"Indices of the sounding as observed (5 levels used); the run adjusts its lowest levels: the sounding it "
          "uses follows\n",
          "CAPE (J/kg)", "mixed layer", "most unstable",
          "K index", "Missing values:",
          "lifted index, lifted index (virtual temperature), Showalter index, K index, cross totals, vertical totals, "
          "totals totals, 1000-500 hPa thickness: the sounding ends below 500 hPa (at 600 hPa)",
          "surface parcel: EL pressure, EL height; mixed layer parcel: EL pressure, EL height; most unstable parcel: "
          "EL pressure, EL height: the parcel is still warmer than the environment at the top of the sounding "
          "(600 hPa)",
          "Indices of the sounding as the run adjusts it (5 levels used): at the ground (1000.0 hPa) temperature as "
          "observed; dew point 25.0 °C, tapering to the observed at 900.0 hPa\n"})
        EXPECT_NE(table.find(part), std::string::npos) << part << "\n" << table;
    // Every reason of both sets is in the table.
    for (const Indices* set : {static_cast<const Indices*>(&r), &*r.adjusted})
        for (const NullReason& n : set->null_reasons)
            EXPECT_NE(table.find(n.reason), std::string::npos) << n.name << ": " << n.reason;
}

}  // namespace
}  // namespace convcast
