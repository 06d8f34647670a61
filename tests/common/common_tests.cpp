/*
 * Runs the shared text and number helpers against exact expected output: fixed-width fields,
 * Windows-1251 conversion, JSON strings, the error log, number reading and writing, and the
 * per-level tables. The table-driven tests walk an array of case rows, and a failed row does not
 * stop the rows after it. Number conversions are also compared with the C and C++ libraries on
 * random input from fixed seeds, so a failure repeats on the next run. One test changes the
 * process-wide locale through a guard object, which must put it back because other tests rely on
 * strtod reading a point.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "common/error_log.h"
#include "common/fixed_fields.h"
#include "common/json.h"
#include "common/level_table.h"
#include "common/number_reader.h"
#include "common/text.h"
#include "common/text_output.h"
#include "test_support.h"

namespace convcast {
namespace {

// One row for real_field. The expected text is exactly width characters long in each row, with
// padding or asterisks included.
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
    // Infinity counts as an overflow and fills the field, although "inf" would fit in four
    // characters. A NaN is written as right-aligned text instead.
    EXPECT_EQ(real_field(std::numeric_limits<double>::infinity(), 4, 1), "****");
}

// The sign takes up a column, so -12 just fills width 3. 1000 needs four characters and becomes
// three asterisks rather than a cut number.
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
    // One byte per character: the text has 21 characters, spaces and the full stop included,
    // although its UTF-8 form is longer.
    EXPECT_EQ(bytes.size(), 21u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xD0);  // Р
    EXPECT_EQ(cp1251_to_utf8(bytes), text);
    TextLines lines;
    lines.line("a");
    lines.empty_line();
    lines.line("Гроза");
    // Each line is converted to Windows-1251 and ended with CR LF, also the last one. The empty
    // line adds just the CR LF, and the five Cyrillic letters become five bytes.
    EXPECT_EQ(lines.bytes(), "a\r\n\r\n\xC3\xF0\xEE\xE7\xE0\r\n");
}

struct Cp1251Case {
    const char* utf8;
    unsigned char byte;
};

TEST(Text, Cp1251CharactersBothWays) {
    const Cp1251Case cases[] = {
        {"A", 0x41},  {"~", 0x7E},  {"\x7F", 0x7F}, {"А", 0xC0},      {"я", 0xFF},  {"Ё", 0xA8},
        {"ё", 0xB8},  {"°", 0xB0},  {"№", 0xB9},    {"«", 0xAB},      {"»", 0xBB},  {"—", 0x97},
        {"–", 0x96},  {"…", 0x85},  {"€", 0x88},    {"Ђ", 0x80},      {"™", 0x99},  {"ї", 0xBF},
        {"„", 0x84},  {"“", 0x93},  {"”", 0x94},    {"\u00A0", 0xA0}, {"±", 0xB1},  {"Ґ", 0xA5},
        {"і", 0xB3},  {"µ", 0xB5},  {"џ", 0x9F},    {"\u00AD", 0xAD}, {"§", 0xA7},  {"Ў", 0xA1},
    };
    for (const Cp1251Case& c : cases) {
        // The count-and-character constructor makes a string of exactly one byte, which serves as
        // the expected result one way and the input the other way.
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(to_cp1251(c.utf8), byte) << c.utf8;
        EXPECT_EQ(cp1251_to_utf8(byte), c.utf8) << static_cast<int>(c.byte);
    }
}

TEST(Text, Cp1251CoversTheWholeCodePage) {
    // 0x80..0xBF in order, without the undefined 0x98.
    const std::string upper_half =
        "ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї";
    std::string expected;
    // The 63 bytes must run in the same order as the characters in upper_half, since the two
    // strings are compared whole.
    for (int b = 0x80; b <= 0xBF; ++b)
        if (b != 0x98) expected += static_cast<char>(b);
    EXPECT_EQ(to_cp1251(upper_half), expected);
    EXPECT_EQ(cp1251_to_utf8(expected), upper_half);

    // Every defined byte goes to UTF-8 and back unchanged.
    std::string all;
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end. Bytes are appended one at a time, so the zero byte at the start is part of the
    // string.
    for (int b = 0; b <= 0xFF; ++b)
        if (b != 0x98) all += static_cast<char>(b);
    EXPECT_EQ(to_cp1251(cp1251_to_utf8(all)), all);
    // The undefined byte reads as the replacement character, which the code page lacks.
    EXPECT_EQ(cp1251_to_utf8("\x98"), "\xEF\xBF\xBD");
    // U+FFFD has no byte in the code page, so text that held the undefined byte is refused on the
    // way back instead of being changed silently.
    EXPECT_THROW((void)to_cp1251(cp1251_to_utf8("\x98")), std::invalid_argument);
}

struct RefusedTextCase {
    const char* utf8;
    const char* message;
};

// There are two kinds of message: a code point for well-formed UTF-8 that the code page lacks, and
// the first byte of the broken sequence for malformed UTF-8. Positions count bytes, not
// characters: five two-byte letters and a space put the Greek letter at byte 11.
TEST(Text, Cp1251RefusesOtherCharactersAndMalformedUtf8WithThePosition) {
    const RefusedTextCase cases[] = {
        {"a\xC3\xA9", "U+00E9 at byte 1"},                         // é
        {"Гроза Ω", "U+03A9 at byte 11"},                         // after five two-byte letters and a space
        {"\xC2\x98", "U+0098 at byte 0"},                         // a C1 control, not the undefined byte 0x98
        {"ok \xF0\x9F\x98\x80", "U+1F600 at byte 3"},             // a four-byte character
        {"\xEF\xBF\xBD", "U+FFFD at byte 0"},                     // the replacement character
        {"\x80", "not valid UTF-8 at byte 0 (0x80)"},             // a stray continuation byte
        {"ab\xD0", "not valid UTF-8 at byte 2 (0xD0)"},           // cut at the end
        {"\xD0" "A", "not valid UTF-8 at byte 0 (0xD0)"},         // cut by an ASCII byte
        {"\xE2\x84", "not valid UTF-8 at byte 0 (0xE2)"},         // a cut №
        {"\xC0\x81", "not valid UTF-8 at byte 0 (0xC0)"},         // overlong 'A'
        {"\xE0\x90\x90", "not valid UTF-8 at byte 0 (0xE0)"},     // overlong 'А'
        {"\xED\xA0\x80", "not valid UTF-8 at byte 0 (0xED)"},     // a surrogate
        {"\xF4\x90\x80\x80", "not valid UTF-8 at byte 0 (0xF4)"}, // above U+10FFFF
        {"\xF5\x80\x80\x80", "not valid UTF-8 at byte 0 (0xF5)"}, // no such lead byte
    };
    for (const RefusedTextCase& c : cases) {
        // HasSubstr fixes the part with the character and position and leaves the rest of the
        // message wording free.
        EXPECT_THAT(testing::thrown_message<std::invalid_argument>([&] { (void)to_cp1251(c.utf8); }),
                    ::testing::HasSubstr(c.message));
    }
}

TEST(Text, HelpersSeeOnlyAsciiLettersDigitsAndBlanks) {
    // Blanks inside the text stay; only those at the two ends go.
    EXPECT_EQ(trim(" \t\r\n 25 hPa \r\n"), "25 hPa");
    EXPECT_EQ(trim(" \n "), "");
    EXPECT_EQ(lower("KDEN_2016.CSV"), "kden_2016.csv");
    // A byte-wise tolower under some locales would change bytes above 0x7F and so damage
    // multi-byte UTF-8 letters.
    EXPECT_EQ(lower("\xC0\xD0\xB0\xC9"), "\xC0\xD0\xB0\xC9");  // Windows-1251 or UTF-8 letters stay as they are
    // Only the first element names the pair type, and the braced ones after it are converted to
    // it. Empty text does not count as all digits, and neither does the two-byte Arabic-Indic
    // digit in the last row.
    for (const auto& [text, digits] : {std::pair<const char*, bool>{"0123456789", true}, {"", false}, {"12a", false},
                                       {"-1", false}, {"1 ", false}, {"\xD9\xA1", false}})
        EXPECT_EQ(all_digits(text), digits) << text;
}

TEST(Json, StringsAreValidJsonWhateverTheBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"OUN \"Norman\" C:\\", R"("OUN \"Norman\" C:\\")"},
        {"two\nlines\r\tend", R"("two\nlines\r\tend")"},
        {std::string("\0\x1b\x7f", 3), R"("\u0000\u001b\u007f")"},
        {"72357 \xD0\x9D\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB0\xD0\xBD 25\xC2\xB0", "\"72357 \xD0\x9D\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB0\xD0\xBD 25\xC2\xB0\""},
        {"cp1251 \xCD\xEE\xF0\xEC\xE0\xED", R"("cp1251 \ufffd\ufffd\ufffd\ufffd\ufffd\ufffd")"},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(json_string(text), json) << text;
}

// Each entry first writes a line holding a single space and then its texts, one per line. A plain
// line() call adds neither the separator nor to the entry count, so the count stays at 2 after
// three calls.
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

// A digit is needed on at least one side of the point, and an exponent letter must be followed by
// digits. The letters d and D mean the same as e, so "2d2" is 200. Names such as "nan" and
// hexadecimal forms are refused.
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
        if (c.valid) {
            // Exact equality is intended: the literal in the table is rounded to a double too, so
            // the reader has to arrive at the very same one.
            EXPECT_EQ(value, c.value) << c.token;
        }
    }
}

struct RangeCase {
    const char* token;
    bool valid;
    double value;  // compared bit for bit, so that -0.0 is not 0.0
};

TEST(NumberReader, RealBeyondTheRangeOfADouble) {
    // Too large: refused. Too small: what a C library's strtod gives (zero of
    // the number's sign, or the nearest subnormal), not an error.
    const double min_subnormal = std::numeric_limits<double>::denorm_min();
    const double max = std::numeric_limits<double>::max();
    // 1.8e308 lies above the largest double, about 1.7977e308, and is refused. 4.9e-324 is nearest
    // to the smallest subnormal, about 4.94e-324, while 2e-324 is less than half of that and
    // becomes zero.
    const RangeCase cases[] = {
        {"1e999", false, 0},
        {"-1.8e308", false, 0},
        {"1.8e308", false, 0},
        {"1.7976931348623157e308", true, max},
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"1D-400", true, 0.0},
        {"4.9e-324", true, min_subnormal},
        {"-4.9e-324", true, -min_subnormal},
        {"2e-324", true, 0.0},  // below half the smallest subnormal
    };
    for (const RangeCase& c : cases) {
        // The starting value -1 shows whether a refused token touched the output.
        double value = -1;
        EXPECT_EQ(parse_real(c.token, value), c.valid) << c.token;
        if (!c.valid) {
            EXPECT_EQ(value, -1) << c.token;  // left as it was
            continue;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value)) << c.token;
        // strtod does not know D as an exponent letter, so "1D-400" is handed to it as "1e-400".
        // Capital D is the only such letter in this table.
        std::string c_form = c.token;
        for (char& ch : c_form)
            if (ch == 'D') ch = 'e';
        const double c_library = std::strtod(c_form.c_str(), nullptr);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c_library)) << c.token;
    }
}

// Puts a locale whose decimal separator is a comma in force for a test, German
// if it is installed, and the "C" locale back afterwards.
class CommaDecimalLocale {
public:
    // Locale names are spelled differently between systems, hence several forms of the same one.
    // The first that passes the check is used.
    static constexpr const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_AT.UTF-8", "de_CH.UTF-8",
                                                 "fr_FR.UTF-8", "ru_RU.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8"};
    CommaDecimalLocale() {
        for (const char* candidate : candidates) {
            // A locale can be installed and still write a point, so a successful setlocale is not
            // enough and the separator itself is checked.
            if (std::setlocale(LC_ALL, candidate) != nullptr && std::string(std::localeconv()->decimal_point) == ",") {
                name_ = candidate;
                return;
            }
        }
        // A candidate turned down for its separator is still in force here, so the "C" locale has
        // to be set again. name_ stays null, which tells the test to skip.
        std::setlocale(LC_ALL, "C");
    }
    // The locale belongs to the whole process. If a comma stayed in force, strtod in later tests
    // would stop at the point and give wrong reference values.
    ~CommaDecimalLocale() { std::setlocale(LC_ALL, "C"); }
    // The destructor of a copy would reset the locale while the first object still needs it.
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
    [[nodiscard]] const char* name() const { return name_; }

private:
    const char* name_ = nullptr;
};

TEST(NumberReader, NumbersAreReadAndWrittenWithAPointWhateverTheLocale) {
    // The guard needs a name so that it lives to the end of the test; it also restores the locale
    // when the skip below returns early.
    const CommaDecimalLocale locale;
    if (locale.name() == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE.UTF-8 and a few others)";
    // The locale is in force: the C library itself reads and writes a comma.
    char written[16];
    std::snprintf(written, sizeof written, "%.1f", 14.2);
    ASSERT_STREQ(written, "14,2") << locale.name();
    // strtod stops at the point, which is no separator in this locale, and so loses the .25. This
    // is the error that parse_real must not share.
    ASSERT_EQ(std::strtod("1013.25", nullptr), 1013) << locale.name();

    double value = 0;
    EXPECT_TRUE(parse_real("1013.25", value));
    EXPECT_EQ(value, 1013.25);
    // The comma is refused even while it is the locale's own separator.
    EXPECT_FALSE(parse_real("1013,25", value));
    EXPECT_EQ(real_field(14.2, 4, 1), "14.2");
    EXPECT_EQ(real_field(-0.5, 3, 1), "-.5");
    EXPECT_EQ(fixed_text(1013.25, 2), "1013.25");
    EXPECT_EQ(number_text(0.015), "0.015");
}

TEST(NumberReader, IntegerGrammarRefusesPointsExponentsAndOverflow) {
    std::int32_t v = 0;
    EXPECT_TRUE(parse_integer("81", v));
    EXPECT_EQ(v, 81);
    EXPECT_TRUE(parse_integer("-7", v));
    EXPECT_EQ(v, -7);
    EXPECT_TRUE(parse_integer("+2", v));
    EXPECT_EQ(v, 2);
    // "300.0" and "3e2" are whole numbers but still not integer tokens. 2147483648 is one more
    // than the largest 32-bit signed value.
    for (const char* bad : {"300.0", "3e2", "1.", "", "+", "2147483648", "12a"}) EXPECT_FALSE(parse_integer(bad, v)) << bad;
}

// The texts as std::to_chars writes them into buffers of 64 and 400
// characters, "?" when they do not fit.
std::string to_chars_in_buffer(double value, std::chars_format format, int precision, std::size_t size) {
    // The size argument must not exceed these 512 characters, as it alone sets the end that
    // std::to_chars sees.
    char buffer[512];
    const auto [end, error] = std::to_chars(buffer, buffer + size, value, format, precision);
    if (error != std::errc()) return "?";
    // std::to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, end);
}

TEST(NumberReader, NumberTextAndFixedTextAreTheCLocaleForms) {
    // The digits are significant digits for the general form and decimals for the fixed one:
    // 1013.25 with 1 gives "1e+03" and "1013.2". A null text skips only the written comparison;
    // the comparison with std::to_chars still runs for that row.
    struct Case {
        double value;
        int digits;
        const char* general;  // number_text
        const char* fixed;    // fixed_text
    };
    // The long rows sit on the size limits. For 1e-5 the 60th significant digit rounds to a zero
    // and is dropped, leaving 59 digits, a point and "e-05", which is 64 characters; 61 digits
    // would need 66. 1.5e308 has 309 digits before the point, so 90 decimals give 309 + 1 + 90 =
    // 400 and one more does not fit.
    const Case cases[] = {
        {0.015, 6, "0.015", "0.015000"},
        {-0.0, 2, "-0", "-0.00"},
        {2.5, 0, "2", "2"},
        {1013.25, 1, "1e+03", "1013.2"},
        {1e-5, 60, "1.0000000000000000818030539140313095458623138256371021270752e-05", nullptr},  // 64 characters
        {1e-5, 61, "?", nullptr},
        {1.5e308, 90, nullptr, nullptr},  // 400 characters
        {1.5e308, 91, nullptr, "?"},
        {std::numeric_limits<double>::infinity(), 3, "inf", "inf"},
        {-std::numeric_limits<double>::quiet_NaN(), 3, "-nan", "-nan"},
    };
    for (const Case& c : cases) {
        const std::string general = number_text(c.value, c.digits);
        const std::string fixed = fixed_text(c.value, c.digits);
        if (c.general != nullptr) {
            EXPECT_EQ(general, c.general) << c.value << " with " << c.digits;
        }
        if (c.fixed != nullptr) {
            EXPECT_EQ(fixed, c.fixed) << c.value << " with " << c.digits;
        }
        EXPECT_EQ(general, to_chars_in_buffer(c.value, std::chars_format::general, c.digits, 64));
        EXPECT_EQ(fixed, to_chars_in_buffer(c.value, std::chars_format::fixed, c.digits, 400));
    }
    EXPECT_EQ(fixed_text(1.5e308, 90).size(), 400u);
    std::mt19937_64 random(11);
    int mismatches = 0;
    for (int i = 0; i < 100000 && mismatches < 10; ++i) {
        // Raw bit patterns also reach subnormals, infinities and NaNs. With 0 to 99 digits, the
        // results fall on both sides of the size limits.
        const std::uint64_t bits = random();
        const double value = std::bit_cast<double>(bits);
        const int digits = static_cast<int>(random() % 100);
        const std::string general = number_text(value, digits);
        const std::string fixed = fixed_text(value, digits);
        const std::string general_expected = to_chars_in_buffer(value, std::chars_format::general, digits, 64);
        const std::string fixed_expected = to_chars_in_buffer(value, std::chars_format::fixed, digits, 400);
        if (general != general_expected || fixed != fixed_expected) {
            ++mismatches;
            // The bits are printed in hexadecimal so that the exact value can be rebuilt from the
            // message.
            ADD_FAILURE() << std::hex << bits << std::dec << " with " << digits << ": " << general << " / "
                          << general_expected << ", " << fixed << " / " << fixed_expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Random tokens of the grammar (signs, points, exponents with e, E, d, D):
// parse_real reads what std::from_chars reads from the same number written
// with 'e' and without '+'; out of its range, zero of the number's sign below
// it and a refusal above it.
TEST(NumberReader, RealReadsWhatFromCharsReads) {
    std::mt19937_64 random(12);
    const char exponent_letters[] = {'e', 'E', 'd', 'D'};
    int mismatches = 0;
    for (int i = 0; i < 200000 && mismatches < 10; ++i) {
        std::string token;
        if (random() % 3 == 0) token += random() % 2 == 0 ? '-' : '+';
        std::string digits;
        const std::size_t length = 1 + random() % 24;
        for (std::size_t k = 0; k < length; ++k) digits += static_cast<char>('0' + random() % 10);
        // The point may land before the first or after the last digit, giving forms like ".5" and
        // "5.". There is at least one digit, so a lone point cannot occur.
        if (random() % 2 == 0) digits.insert(random() % (digits.size() + 1), 1, '.');
        token += digits;
        if (random() % 4 != 0) {
            token += exponent_letters[random() % 4];
            // Exponents run from -350 to 349, past both ends of the double range.
            const int exponent = static_cast<int>(random() % 700) - 350;
            if (exponent >= 0 && random() % 2 == 0) token += '+';
            token += std::to_string(exponent);
        }
        // std::from_chars accepts no leading '+', though it does accept one in the exponent.
        std::string c_form = token[0] == '+' ? token.substr(1) : token;
        for (char& ch : c_form)
            if (ch == 'd' || ch == 'D') ch = 'e';
        double expected = 0;
        const auto [end, error] = std::from_chars(c_form.data(), c_form.data() + c_form.size(), expected);
        bool expected_valid = error == std::errc();
        // This error covers both ends of the range and leaves expected unchanged. strtod tells
        // them apart: zero below the range, infinity above it.
        if (error == std::errc::result_out_of_range) {
            const double c_library = std::strtod(c_form.c_str(), nullptr);
            expected_valid = c_library == 0;  // below the range: zero of the number's sign
            expected = c_library;
        }
        double value = -1;
        const bool valid = parse_real(token, value);
        if (valid != expected_valid || (valid && std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(expected))) {
            ++mismatches;
            ADD_FAILURE() << token << ": " << valid << " " << value << ", expected " << expected_valid << " " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(NumberReader, LinesAndItems) {
    // Lines may end in CR LF or LF, and a last line without an ending counts as well. Line numbers
    // start at 1, so index 3 has number 4.
    const auto lines = split_lines("a\r\n\r\nb c,d\t e\nlast");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "a");
    EXPECT_TRUE(is_blank_line(lines[1].text));
    EXPECT_EQ(lines[3].number, 4);
    const auto items = split_items(lines[2].text);
    // A space, a comma, or a tab followed by a space each separate two items, so the run of blanks
    // gives no empty item. The ASSERT stops the test before an index could go past the end.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1], "c");
    EXPECT_EQ(items[3], "e");
}

// Index 1 is the first stored element, data()[0]. Indexes 0 and 4 lie outside a table of three,
// and the program ends with a message about them only in builds that define the checking macro.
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

TEST(LevelMemo, ComputesAgainOnlyWhenAnArgumentChangesInSomeBit) {
    LevelMemo<2> memo(2);
    int computed = 0;
    // The inner function runs only when the memo has no result for this level and these arguments,
    // so the counter shows each real computation.
    const auto call = [&](int k, double a, double b) {
        return memo(k, {a, b}, [&] {
            ++computed;
            return a + b;
        });
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Step {
        int k;
        double a, b;
        int computed_after;
    };
    // computed_after is a running total. 2.0000000000000004 is the next double after 2, so a
    // comparison with any tolerance would miss that step. With ==, -0 would match 0 and a NaN
    // would never match itself, which makes the last two lines fail.
    const Step steps[] = {
        {1, 1.0, 2.0, 1}, {1, 1.0, 2.0, 1},   // the same bits: kept
        {2, 1.0, 2.0, 2},                     // another level
        {1, 1.0, 2.0000000000000004, 3},      // one bit
        {1, 0.0, 2.0000000000000004, 4}, {1, -0.0, 2.0000000000000004, 5},  // -0 is not 0
        {1, nan, 1.0, 6}, {1, nan, 1.0, 6},   // a NaN is kept like any other bits
    };
    for (const Step& s : steps) {
        (void)call(s.k, s.a, s.b);
        EXPECT_EQ(computed, s.computed_after) << s.k << " " << s.a << " " << s.b;
    }
    // Level 2 still holds its result after level 1 was recomputed several times, because each
    // level keeps its own arguments and value.
    EXPECT_EQ(call(2, 1.0, 2.0), 3.0);
    EXPECT_EQ(computed, 6);
}

}  // namespace
}  // namespace convcast
