#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/error_log.h"
#include "common/fixed_fields.h"
#include "common/level_table.h"
#include "common/number_reader.h"
#include "common/text_output.h"
#include "test_support.h"

namespace convcast {
namespace {

struct RealFieldCase {
    double value;
    int width;
    int decimals;
    const char* expected;
};

TEST(FixedFields, RealFieldRoundsAlignsAndOverflows) {
    const RealFieldCase cases[] = {
        {0.0, 4, 1, " 0.0"},     {0.5, 4, 1, " 0.5"},      {9.87, 4, 1, " 9.9"},    {10.0, 4, 1, "10.0"},
        {-0.3, 4, 1, "-0.3"},    {99.94, 4, 1, "99.9"},    {99.96, 4, 1, "****"},   {100.0, 4, 1, "****"},
        {-0.5, 3, 1, "-.5"},     {0.5, 3, 1, "0.5"},       {0.04, 5, 1, "  0.0"},   {-0.04, 5, 1, " -0.0"},
        {-0.04, 3, 1, "-.0"},    {999.94, 5, 1, "999.9"},  {999.96, 5, 1, "*****"}, {50.1, 6, 1, "  50.1"},
        {-100.0, 6, 1, "-100.0"}, {-1000.0, 6, 1, "******"}, {0.25, 4, 1, " 0.2"}, {0.35, 4, 1, " 0.3"},
        {1.0e9, 5, 1, "*****"},  {-12.34, 6, 1, " -12.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(real_field(c.value, c.width, c.decimals), c.expected) << c.value << " in width " << c.width;
    EXPECT_EQ(real_field(std::numeric_limits<double>::quiet_NaN(), 5, 1), "  NaN");
    EXPECT_EQ(real_field(std::numeric_limits<double>::infinity(), 4, 1), "****");
}

TEST(FixedFields, IntegerField) {
    EXPECT_EQ(integer_field(3, 3), "  3");
    EXPECT_EQ(integer_field(999, 3), "999");
    EXPECT_EQ(integer_field(1000, 3), "***");
    EXPECT_EQ(integer_field(-12, 3), "-12");
    EXPECT_EQ(integer_field(1800, 6), "  1800");
}

TEST(Text, Cp1251RoundTripAndCrlf) {
    const std::string text = "Расчет окончен. Ёё °C";
    const std::string bytes = to_cp1251(text);
    EXPECT_EQ(bytes.size(), 21u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xD0);  // Р
    EXPECT_EQ(cp1251_to_utf8(bytes), text);
    TextLines lines;
    lines.line("a");
    lines.empty_line();
    lines.line("Гроза");
    EXPECT_EQ(lines.bytes(), "a\r\n\r\n\xC3\xF0\xEE\xE7\xE0\r\n");
    EXPECT_THROW((void)to_cp1251("\xE2\x82\xAC"), std::invalid_argument);  // the euro sign is outside it here
}

TEST(ErrorLog, EntriesHaveASeparatorLine) {
    ErrorLog log;
    log.entry("ОШИБКА.", "Строка:");
    log.entry("ПРЕДУПРЕЖДЕНИЕ.");
    log.line("Расчет окончен.");
    EXPECT_EQ(log.entry_count(), 2);
    EXPECT_EQ(log.bytes(), " \r\n" + to_cp1251("ОШИБКА.") + "\r\n" + to_cp1251("Строка:") + "\r\n \r\n" +
                               to_cp1251("ПРЕДУПРЕЖДЕНИЕ.") + "\r\n" + to_cp1251("Расчет окончен.") + "\r\n");
}

struct RealTokenCase {
    const char* token;
    bool valid;
    double value;
};

TEST(NumberReader, RealGrammar) {
    const RealTokenCase cases[] = {
        {"5", true, 5},          {"-5", true, -5},      {"+2.5", true, 2.5},     {".5", true, 0.5},
        {"5.", true, 5},         {"1e3", true, 1000},   {"1.5E-2", true, 0.015}, {"2d2", true, 200},
        {"-3.0D+1", true, -30},  {"", false, 0},        {".", false, 0},         {"e5", false, 0},
        {"1e", false, 0},        {"1.2.3", false, 0},   {"5x", false, 0},        {"--5", false, 0},
        {"1e999", false, 0},     {"nan", false, 0},     {"inf", false, 0},       {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        double value = -1;
        EXPECT_EQ(parse_real(c.token, value), c.valid) << c.token;
        if (c.valid) EXPECT_EQ(value, c.value) << c.token;
    }
}

TEST(NumberReader, IntegerGrammarRefusesPointsExponentsAndOverflow) {
    std::int32_t v = 0;
    EXPECT_TRUE(parse_integer("81", v));
    EXPECT_EQ(v, 81);
    EXPECT_TRUE(parse_integer("-7", v));
    EXPECT_EQ(v, -7);
    EXPECT_TRUE(parse_integer("+2", v));
    EXPECT_EQ(v, 2);
    for (const char* bad : {"300.0", "3e2", "1.", "", "+", "2147483648", "12a"}) EXPECT_FALSE(parse_integer(bad, v)) << bad;
}

TEST(NumberReader, LinesAndItems) {
    const auto lines = split_lines("a\r\n\r\nb c,d\t e\nlast");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "a");
    EXPECT_TRUE(is_blank_line(lines[1].text));
    EXPECT_EQ(lines[3].number, 4);
    const auto items = split_items(lines[2].text);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1], "c");
    EXPECT_EQ(items[3], "e");
}

TEST(LevelTable, IsIndexedFromOne) {
    LevelTable<double> t(3, 0.0);
    t[1] = 1;
    t[3] = 3;
    EXPECT_EQ(t.data()[0], 1);
    EXPECT_EQ(t.data()[2], 3);
    EXPECT_EQ(t.size(), 3);
#if defined(CONVCAST_CHECKED_TABLES)
    EXPECT_DEATH((void)t[0], "outside 1..3");
    EXPECT_DEATH((void)t[4], "outside 1..3");
#endif
}

}  // namespace
}  // namespace convcast
