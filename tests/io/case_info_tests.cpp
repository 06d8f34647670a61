// case.json: station, time, elevation, position and source of a case, read and written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "io/case_info.h"
#include "test_support.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;

// The text opens with the three bytes of a UTF-8 byte order mark, which must be skipped before the
// brace. "latitude" is not a known key (the known one is latitude_deg), so it is passed over like
// "extra". The nested arrays and objects under such keys still have to be parsed to their end, or
// the next key would not be found.
TEST(CaseInfo, TheKnownKeysAreReadAndOthersPassedOver) {
    const CaseInfo info = read_case_info(
        "\xEF\xBB\xBF{\n  \"station\": \"DNR\", \"time\": \"2016-07-30T12:00Z\",\n"
        "  \"elevation_m\": 1611.5, \"source\": \"source.json\",\n"
        "  \"latitude\": 39.77, \"levels\": [1, {\"a\": [true, false, null]}], \"extra\": {\"x\": \"y\"},\n"
        "  \"description\": \"Denver \\u00b0 \\\"quoted\\\" \\ud83c\\udf29\"\n}\n");
    EXPECT_EQ(info.station, "DNR");
    EXPECT_EQ(info.time, "2016-07-30T12:00Z");
    ASSERT_TRUE(info.elevation_m);
    EXPECT_EQ(*info.elevation_m, 1611.5);
    EXPECT_EQ(info.source, "source.json");
    EXPECT_EQ(info.description, "Denver ° \"quoted\" \xF0\x9F\x8C\xA9");
    EXPECT_TRUE(read_case_info("{}").empty());
    // A null counts as a member that is not there, whatever type its key asks for.
    const CaseInfo nulls = read_case_info("{\"station\": null, \"elevation_m\": null}");
    EXPECT_TRUE(nulls.empty());
}

TEST(CaseInfo, WhatIsNoObjectOfTheRightTypesIsRefusedWithItsLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "line 1: found the end of the file, expected a JSON object, '{'"},
        {"[1, 2]", "line 1: found \"[1, 2]\", expected a JSON object, '{'"},
        {"{\n\"station\": 72469}", "line 2: found \"72469}\", expected a string as the value of \"station\""},
        {"{\"elevation_m\": \"high\"}", "expected a number (metres) as the value of \"elevation_m\""},
        {"{\"station\": \"DNR\",}", "expected a key in double quotes"},
        {"{\"station\": \"DNR\"} {}", "expected the end of the file after the object"},
        {"{\"station\": \"DNR\"", "expected ',' or '}' after a value"},
        {"{\"station\": \"D\nR\"}", "expected no control character inside a string"},
        {"{\"x\": tru}", "expected a JSON value"},
        {"{\"elevation_m\": 1e999}", "expected a number (metres)"},
        {"{\"latitude_deg\": \"35N\"}", "expected a number (degrees north) as the value of \"latitude_deg\""},
        {"{\"longitude_deg\": true}", "expected a number (degrees east) as the value of \"longitude_deg\""},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(testing::thrown_message<CaseInfoError>([&] { (void)read_case_info(c.text); }), HasSubstr(c.message))
            << c.text;
    }
}

// The expected text fixes the order of the members, the two-space indent and the number format
// (357, not 357.0). Members that are not set are left out, so an empty CaseInfo becomes "{}".
TEST(CaseInfo, TheWrittenTextReadsBack) {
    CaseInfo info;
    info.station = "OUN";
    info.time = "1999-05-04T00:00Z";
    info.elevation_m = 357;
    info.latitude_deg = 35.18;
    info.longitude_deg = -97.44;
    info.source = "source \"a\".txt";
    EXPECT_EQ(case_info_json(info), "{\n  \"station\": \"OUN\",\n  \"time\": \"1999-05-04T00:00Z\",\n"
                                    "  \"elevation_m\": 357,\n  \"latitude_deg\": 35.18,\n  \"longitude_deg\": -97.44,\n"
                                    "  \"source\": \"source \\\"a\\\".txt\"\n}\n");
    const CaseInfo back = read_case_info(case_info_json(info));
    EXPECT_EQ(back.station, info.station);
    EXPECT_EQ(back.time, info.time);
    EXPECT_EQ(back.elevation_m, info.elevation_m);
    EXPECT_EQ(back.latitude_deg, info.latitude_deg);
    EXPECT_EQ(back.longitude_deg, info.longitude_deg);
    EXPECT_EQ(back.source, info.source);
    EXPECT_EQ(case_info_json(CaseInfo{}), "{}\n");
    CaseInfo only;
    only.description = "tab\there";
    EXPECT_EQ(case_info_json(only), "{\n  \"description\": \"tab\\there\"\n}\n");
}

// Fresh members come first. Existing ones follow unless their key is owned or also fresh, with
// their value text copied, escapes included. In the second case "station" becomes "Y",
// "elevation_m" goes because it is owned and has no fresh value, and "a" stays. In the last,
// "left_out" is not owned but gives way to the fresh member of that name.
TEST(CaseInfo, AnUpdateTakesTheNewMembersAndKeepsTheOthersAsWritten) {
    constexpr std::string_view owned[] = {"station", "time", "elevation_m"};
    const struct {
        const char* existing;
        const char* fresh;
        const char* updated;
    } cases[] = {
        {"{}", "{}", "{}\n"},
        {"\xEF\xBB\xBF{\"a\" : [1, {\"b\": null}] ,\"station\":\"X\",\"elevation_m\":5}", "{\"station\": \"Y\"}",
         "{\n  \"station\": \"Y\",\n  \"a\": [1, {\"b\": null}]\n}\n"},
        {"{\"time\": \"t\", \"z\": \"\\u00b0\\\"\"}", "{}", "{\n  \"z\": \"\\u00b0\\\"\"\n}\n"},
        {"{\"left_out\": 1, \"x\": true}", "{\"left_out\": {\"count\": 2}}",
         "{\n  \"left_out\": {\"count\": 2},\n  \"x\": true\n}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(updated_case_info_json(c.existing, c.fresh, owned), c.updated) << c.existing;
    // Existing text that cannot be parsed raises an error, so a damaged file is not taken for an
    // empty one.
    EXPECT_THAT(testing::thrown_message<CaseInfoError>([&] { (void)updated_case_info_json("{\"a\": }", "{}", owned); }),
                HasSubstr("line 1: found \"}\", expected a JSON value"));
}

}  // namespace
}  // namespace convcast
