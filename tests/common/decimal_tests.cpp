// The decimal conversions against the C++ library's std::to_chars and
// std::from_chars and the C library's snprintf and strtod: tables of edge
// cases with the text written out, whole families of values (every power of
// two, the neighbours of every power of ten, exact halfway cases), and many
// random bit patterns and random decimal texts.

#include "common/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace convcast {
namespace {

// Copying the bytes is a defined way to reinterpret them in C++, which a pointer cast is not. It
// builds values that are awkward to write as literals, such as a NaN with its sign bit set.
double double_from_bits(std::uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float float_from_bits(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const double infinity = std::numeric_limits<double>::infinity();
// All exponent bits and the top fraction bit are set, which is a quiet NaN. The next constant adds
// the sign bit, which shows in the text as "-nan".
const double quiet_nan = double_from_bits(0x7ff8000000000000);
const double negative_nan = double_from_bits(0xfff8000000000000);
const double max_double = std::numeric_limits<double>::max();
const double min_normal = std::numeric_limits<double>::min();
const double min_subnormal = std::numeric_limits<double>::denorm_min();

// Runs snprintf twice: the first call writes nothing and returns the length, the second fills a
// string of that size plus the terminating zero, which is then cut off. No text is truncated, even
// with over a thousand decimals. The format must take its precision through '*'.
std::string c_printf(const char* format, int precision, double value) {
    const int length = std::snprintf(nullptr, 0, format, precision, value);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, precision, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Passes its arguments on to whichever std::to_chars overload fits: the value alone, with a
// format, or with a format and a precision. If the buffer were too small, the note it returns
// would match no formatted number and so fail the comparison.
template <typename... Arguments>
std::string native_to_chars(Arguments... arguments) {
    // Each call overwrites this buffer, so the text is returned as a copy.
    static char buffer[4096];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, arguments...);
    if (result.ec != std::errc()) return "(does not fit)";
    return std::string(buffer, result.ptr);
}

// The text the native functions give; a note when they disagree with each other.
std::string native_fixed(double value, int decimals) {
    // The two libraries have to agree before their text counts as a reference. A disagreement
    // gives a sentence that no formatter output can equal, so the test fails and shows both texts.
    const std::string c = c_printf("%.*f", decimals, value);
    const std::string cpp = native_to_chars(value, std::chars_format::fixed, decimals);
    return c == cpp ? c : "printf " + c + " but to_chars " + cpp;
}

std::string native_general(double value, int precision) {
    // Both forms drop trailing zeros and choose between fixed and exponent notation by the same
    // rule, so they can be compared directly.
    const std::string c = c_printf("%.*g", precision, value);
    const std::string cpp = native_to_chars(value, std::chars_format::general, precision);
    return c == cpp ? c : "printf " + c + " but to_chars " + cpp;
}

// printf has no shortest form, so std::to_chars is the only reference here.
std::string native_shortest_fixed(double value) { return native_to_chars(value, std::chars_format::fixed); }
// The float overload is needed because the shortest digits depend on the type: 0.1f is "0.1" as a
// float, but widened to a double it would need many more digits to be told from its neighbours.
std::string native_shortest_fixed(float value) { return native_to_chars(value, std::chars_format::fixed); }

// What the native functions read: false when the number rounds to infinity,
// zero of the number's sign when it is below the smallest subnormal.
struct NativeReading {
    bool ok = false;
    std::uint64_t bits = 0;
    bool agree = true;  // std::from_chars and strtod read the same
};

NativeReading native_parse(const std::string& text) {
    // Expects text that is a decimal number, since strtod would quietly stop at the first
    // character it cannot use and the result would describe only part of the text.
    NativeReading reading;
    const std::size_t start = !text.empty() && text[0] == '+' ? 1 : 0;  // std::from_chars takes no '+'
    double from_chars_value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), from_chars_value);
    const double strtod_value = std::strtod(text.c_str(), nullptr);
    // strtod returns an infinity when the number rounds past the largest double, and that counts
    // as a refusal.
    reading.ok = !std::isinf(strtod_value);
    reading.bits = bits_of(strtod_value);
    if (error == std::errc()) {
        // The end check makes sure that std::from_chars used the whole text and not just a leading
        // part with the same value.
        reading.agree = end == text.data() + text.size() && bits_of(from_chars_value) == reading.bits;
    } else {
        // An out-of-range report from std::from_chars agrees with strtod only if strtod overflowed
        // or gave zero.
        reading.agree = error == std::errc::result_out_of_range && (!reading.ok || strtod_value == 0);
    }
    return reading;
}

// Counts mismatches and shows the first few, so that a broken conversion does
// not flood the output.
class Mismatches {
public:
    // Only the pointer is kept, so the text must outlive the object; the tests pass string
    // literals.
    explicit Mismatches(const char* what) : what_(what) {}
    // The description is a callable, so its text is built only for the mismatches that are shown
    // and costs nothing in the many checks that pass.
    template <typename Describe>
    void check(bool same, Describe describe) {
        ++checked_;
        if (same) return;
        if (++count_ <= 10) ADD_FAILURE() << what_ << ": " << describe();
    }
    // The final verdict comes when the object goes out of scope, also after an early return. The
    // second check catches a loop that compared nothing and would otherwise pass.
    ~Mismatches() {
        EXPECT_EQ(count_, 0) << what_ << ": mismatches among " << checked_;
        EXPECT_GT(checked_, 0) << what_;
    }
    // A copy would report the same counts a second time when it is destroyed.
    Mismatches(const Mismatches&) = delete;
    Mismatches& operator=(const Mismatches&) = delete;

private:
    const char* what_;
    long checked_ = 0;
    long count_ = 0;
};

// Always shows 16 digits, so two patterns line up in a message; bits of a float are widened and
// get leading zeros. The text takes 18 characters and a terminating zero, which fits the buffer.
std::string hex(std::uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// All 309 digits of the largest double; the adjacent literals join into one number. The tests use
// it where a whole number has to be written by its exact value.
const std::string max_double_digits =  // 2^1024 - 2^971
    "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540"
    "458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133"
    "942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368";

// ---------------------------------------------------------------- tables

struct FormatCase {
    double value;
    int digits;            // decimals or significant digits
    const char* expected;  // nullptr: only compared with the native functions
};

TEST(Decimal, FormatFixedEdgeCases) {
    // A local copy keeps the characters alive for the table, which stores only pointers to them.
    const std::string max_text = max_double_digits;
    // Ties go to the even digit: 0.125 at two decimals is 12.5 hundredths and becomes 0.12, while
    // 0.375 is 37.5 and becomes 0.38. Values that only look like ties follow their stored value,
    // so 0.05 goes up and 1.005 goes down. A carry can lengthen the text, as from 999.9996 to
    // 1000.000. 1e23 prints digits that look odd because the nearest double is not exactly 10^23.
    const FormatCase cases[] = {
        {0.0, 2, "0.00"},
        {-0.0, 2, "-0.00"},
        {0.0, 0, "0"},
        {-0.0, 0, "-0"},
        {0.125, 2, "0.12"},  // halfway: to the even digit
        {0.375, 2, "0.38"},
        {-0.125, 2, "-0.12"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {9.5, 0, "10"},
        {-9.5, 0, "-10"},
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {0.25, 1, "0.2"},
        {0.35, 1, "0.3"},  // 0.34999999999999997780
        {0.05, 1, "0.1"},  // 0.05000000000000000278
        {1.005, 2, "1.00"},
        {-0.001, 2, "-0.00"},
        {999.9996, 3, "1000.000"},
        {0.00005, 4, "0.0001"},
        {1e-5, 4, "0.0000"},
        {0.1, 20, "0.10000000000000000555"},
        {0.1, 55, "0.1000000000000000055511151231257827021181583404541015625"},
        {1013.25, 2, "1013.25"},
        {1e23, 0, "99999999999999991611392"},
        {1e23, 2, "99999999999999991611392.00"},
        {1e22, 1, "10000000000000000000000.0"},
        {max_double, 0, max_text.c_str()},
        {-max_double, 1, nullptr},
        {min_subnormal, 3, "0.000"},
        {min_subnormal, 323, nullptr},
        {min_subnormal, 324, nullptr},
        {min_subnormal, 1074, nullptr},  // every digit of it, the last a 5
        {min_subnormal, 1100, nullptr},
        {min_normal, 330, nullptr},
        {1.2345, -1, "1.234500"},  // a negative count of decimals is 6
        {infinity, 2, "inf"},
        {-infinity, 0, "-inf"},
        {quiet_nan, 2, "nan"},
        {negative_nan, 2, "-nan"},
    };
    for (const FormatCase& c : cases) {
        const std::string text = format_fixed(c.value, c.digits);
        if (c.expected != nullptr) {
            EXPECT_EQ(text, c.expected) << hex(bits_of(c.value)) << " with " << c.digits;
        }
        // Rows without a written text rest on this comparison alone; for the others it also checks
        // the table itself.
        EXPECT_EQ(text, native_fixed(c.value, c.digits)) << hex(bits_of(c.value)) << " with " << c.digits;
    }
}

TEST(Decimal, FormatGeneralEdgeCases) {
    // The fixed form is used when the exponent X after rounding satisfies -4 <= X < precision.
    // 999999.5 with 6 digits rounds to 1e+06, where X = 6 is too large, so it gets an exponent.
    // 0.000099 with one digit rounds up to X = -4 and stays fixed. 9.5 with one digit is a tie
    // that becomes 10, where X = 1 is no longer below 1, hence "1e+01".
    const FormatCase cases[] = {
        {0.0, 6, "0"},
        {-0.0, 6, "-0"},
        {0.0, 17, "0"},
        {100000, 6, "100000"},
        {1e6, 6, "1e+06"},
        {123456789, 6, "1.23457e+08"},
        {0.0001, 6, "0.0001"},
        {0.00001, 6, "1e-05"},
        {0.000099, 1, "0.0001"},  // the exponent after rounding decides the form
        {0.00012345678, 3, "0.000123"},
        {9.9999996, 6, "10"},
        {999999.5, 6, "1e+06"},
        {999999.4, 6, "999999"},
        {2.5, 1, "2"},
        {3.5, 0, "4"},  // precision 0 is 1
        {9.5, 1, "1e+01"},
        {0.015, 6, "0.015"},
        {1013.25, 6, "1013.25"},
        {123.456, -1, "123.456"},  // a negative precision is 6
        {1e23, 17, "9.9999999999999992e+22"},
        {1e23, 23, "99999999999999991611392"},
        {1e100, 6, "1e+100"},
        {0.1, 17, "0.10000000000000001"},
        {0.1, 60, "0.1000000000000000055511151231257827021181583404541015625"},
        {1.0 / 3, 30, "0.333333333333333314829616256247"},
        {min_subnormal, 17, "4.9406564584124654e-324"},
        {min_subnormal, 6, "4.94066e-324"},
        {min_subnormal, 800, nullptr},
        {min_normal, 17, "2.2250738585072014e-308"},
        {max_double, 17, "1.7976931348623157e+308"},
        {max_double, 309, max_double_digits.c_str()},
        {-max_double, 400, nullptr},
        {infinity, 6, "inf"},
        {-infinity, 6, "-inf"},
        {quiet_nan, 6, "nan"},
        {negative_nan, 6, "-nan"},
    };
    for (const FormatCase& c : cases) {
        const std::string text = format_general(c.value, c.digits);
        if (c.expected != nullptr) {
            EXPECT_EQ(text, c.expected) << hex(bits_of(c.value)) << " with " << c.digits;
        }
        // The precision goes to the reference as it stands, so the rows with 0 and -1 also check
        // that both sides replace it in the same way.
        EXPECT_EQ(text, native_general(c.value, c.digits)) << hex(bits_of(c.value)) << " with " << c.digits;
    }
}

struct ShortestCase {
    double value;
    const char* expected;
};

TEST(Decimal, ShortestFixedDoubleEdgeCases) {
    // The smallest subnormal is about 4.94e-324, but one digit is enough to identify it: a 5 at
    // the 324th decimal.
    const std::string smallest = "0." + std::string(323, '0') + "5";
    const std::string max_text = max_double_digits;
    const std::string min_normal_text = "0." + std::string(307, '0') + "22250738585072014";
    // The text has the fewest digits that still read back as the same double, so 0.1 + 0.2 needs
    // 17 of them. Near 2^50 doubles are 0.25 apart: 1125899906842624.25 can be told apart with one
    // decimal, and .2 and .3 are equally close. The literal 9007199254740993.0 is itself rounded
    // to ...992 before it reaches the function.
    const ShortestCase cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {123.456, "123.456"},
        {1e-7, "0.0000001"},
        {0.9999999999999999, "0.9999999999999999"},
        {4503599627370495.5, "4503599627370495.5"},
        {1125899906842624.25, "1125899906842624.2"},  // .2 and .3 equally near: the even one
        {1125899906842624.75, "1125899906842624.8"},
        {9007199254740993.0, "9007199254740992"},
        {1e22, "10000000000000000000000"},
        {1e23, "99999999999999991611392"},  // whole numbers with all their digits
        {1e25, "10000000000000000905969664"},
        {max_double, max_text.c_str()},
        {min_subnormal, smallest.c_str()},
        {min_normal, min_normal_text.c_str()},
        {std::ldexp(1.0, -1021), nullptr},  // the next value below is half as far
        {std::ldexp(1.0, -1022) - min_subnormal, nullptr},
        {infinity, "inf"},
        {-infinity, "-inf"},
        {quiet_nan, "nan"},
        {negative_nan, "-nan"},
    };
    for (const ShortestCase& c : cases) {
        const std::string text = format_shortest_fixed(c.value);
        if (c.expected != nullptr) {
            EXPECT_EQ(text, c.expected) << hex(bits_of(c.value));
        }
        // The text is checked against std::to_chars as well, which is all that the two rows with a
        // null text have.
        EXPECT_EQ(text, native_shortest_fixed(c.value)) << hex(bits_of(c.value));
    }
}

struct ShortestFloatCase {
    float value;
    const char* expected;
};

TEST(Decimal, ShortestFixedFloatEdgeCases) {
    // 16777217 is 2^24 + 1, which a float cannot hold, so the value arriving is 16777216. 1e15f
    // prints as 999999986991104 because whole numbers show their exact value, not the shortest
    // digits padded with zeros.
    const ShortestFloatCase cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {0.1f, "0.1"},
        {0.3f, "0.3"},
        {-1.5f, "-1.5"},
        {1013.25f, "1013.25"},
        {1e10f, "10000000000"},
        {1e15f, "999999986991104"},
        {16777217.0f, "16777216"},
        {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440"},
        {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001"},
        {std::numeric_limits<float>::min(), "0.000000000000000000000000000000000000011754944"},
        {std::ldexp(1.0f, -125), nullptr},
        {std::numeric_limits<float>::infinity(), "inf"},
        {float_from_bits(0x7fc00000), "nan"},
        {float_from_bits(0xffc00000), "-nan"},
    };
    for (const ShortestFloatCase& c : cases) {
        // The argument must stay a float here, or the double overload would be chosen and write
        // more digits.
        const std::string text = format_shortest_fixed(c.value);
        if (c.expected != nullptr) {
            EXPECT_EQ(text, c.expected) << hex(bits_of(c.value));
        }
        EXPECT_EQ(text, native_shortest_fixed(c.value)) << hex(bits_of(c.value));
    }
}

struct ParseCase {
    std::string text;
    bool ok;
    double value;  // compared bit for bit
};

TEST(Decimal, ParseEdgeCases) {
    // Exactly halfway between 1 and the next double, 1 + 2^-52. The tie goes to the even value
    // 1.0, but a single 1 appended thirty places further on must tip it upwards, so digits far
    // beyond the 17th cannot be ignored.
    const std::string one_and_half_ulp = "1.00000000000000011102230246251565404236316680908203125";  // 1 + 2^-53
    // 9007199254740993 is 2^53 + 1, halfway between ...992 and ...994, and goes to the even
    // significand; ...995 goes up to ...996 for the same reason. A thousand zeros after the point
    // and an exponent of 1001 cancel to exactly 1, so the exponent may not be judged before the
    // digits are counted. Exponents of twenty digits must not overflow the reader, and with zero
    // digits the result is still zero. "1d5" is refused here, unlike in parse_real.
    const ParseCase cases[] = {
        {"0", true, 0.0},
        {"-0", true, -0.0},
        {"+0.000", true, 0.0},
        {"-0e5", true, -0.0},
        {"5", true, 5},
        {"+2.5", true, 2.5},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"1E5", true, 1e5},
        {"1e+5", true, 1e5},
        {"0.1", true, 0.1},
        {"1e23", true, 1e23},
        {"8.589973e9", true, 8.589973e9},
        {"9007199254740993", true, 9007199254740992.0},  // halfway: the even significand
        {"9007199254740995", true, 9007199254740996.0},
        {"9007199254740993.0000000000000000000001", true, 9007199254740994.0},
        {one_and_half_ulp, true, 1.0},
        {one_and_half_ulp + "000000000000000000000000000001", true, 1.0000000000000002},
        {"0." + std::string(1000, '0') + "1e1001", true, 1.0},
        {"1" + std::string(1000, '0') + "e-1000", true, 1.0},
        {std::string(1000, '3') + "e-1000", true, 1.0 / 3},
        {"2.2250738585072011e-308", true, 2.225073858507201e-308},
        {"2.2250738585072012e-308", true, min_normal},
        {"4.9e-324", true, min_subnormal},
        {"5e-324", true, min_subnormal},
        {"2.4703282292062328e-324", true, min_subnormal},
        {"2.4703282292062327e-324", true, 0.0},  // below half the smallest subnormal
        {"-2.4703282292062327e-324", true, -0.0},
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"1e-99999999999999999999", true, 0.0},
        {"0e99999999999999999999", true, 0.0},
        {"1.7976931348623157e308", true, max_double},
        {"1.7976931348623158e308", true, max_double},
        {"-1.7976931348623158e308", true, -max_double},
        {"1.7976931348623159e308", false, 0},  // rounds to infinity
        {"1e309", false, 0},
        {"-1e99999999999999999999", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"e5", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1.2.3", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1,5", false, 0},
        {"1d5", false, 0},
        {"0x10", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
    };
    for (const ParseCase& c : cases) {
        // No accepted row has the value -1, so finding it unchanged after a refusal shows that the
        // output was not written.
        double value = -1;
        EXPECT_EQ(parse_decimal(c.text, value), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(value, -1) << c.text;  // left as it was
            continue;
        }
        // Comparing the bits as text keeps -0 apart from 0 and makes a difference in the last
        // place visible in the message.
        EXPECT_EQ(hex(bits_of(value)), hex(bits_of(c.value))) << c.text;
        if (c.text.find_first_not_of("+-.0123456789eE") != std::string::npos) continue;
        const NativeReading native = native_parse(c.text);
        EXPECT_TRUE(native.agree) << c.text;
        EXPECT_TRUE(native.ok) << c.text;
        EXPECT_EQ(hex(bits_of(value)), hex(native.bits)) << c.text;
    }
}

// The other tests compare values through bits_of, so its results are pinned to known IEEE patterns
// first. 1.0 has the exponent bias as its exponent field, 1023 for a double and 127 for a float,
// and the smallest subnormal is the integer 1. The float overload gives 32 bits, so its sign is
// 0x80000000.
TEST(Decimal, BitsOf) {
    EXPECT_EQ(bits_of(0.0), 0u);
    EXPECT_EQ(bits_of(-0.0), 0x8000000000000000u);
    EXPECT_EQ(bits_of(1.0), 0x3ff0000000000000u);
    EXPECT_EQ(bits_of(min_subnormal), 1u);
    EXPECT_EQ(bits_of(-infinity), 0xfff0000000000000u);
    EXPECT_EQ(bits_of(0.0f), 0u);
    EXPECT_EQ(bits_of(-0.0f), 0x80000000u);
    EXPECT_EQ(bits_of(1.0f), 0x3f800000u);
    EXPECT_EQ(bits_of(std::numeric_limits<float>::denorm_min()), 1u);
}

// ---------------------------------------------------------------- families

// Every power of two, with the values next to it, where the gap to the next
// value below is half the gap above.
TEST(Decimal, EveryPowerOfTwo) {
    Mismatches shortest("shortest fixed"), shortest_float("shortest fixed of floats"), general("general"),
        fixed("fixed");
    // The largest exponent field, 2047, is left out because it stands for infinities and NaNs.
    // Field 0 gives zero and the subnormals.
    for (std::uint64_t exponent = 0; exponent < 2047; ++exponent) {
        // Fraction 0 is the power itself, 1 is the next value above it, and all ones is the last
        // value before the next power. Together with the next turn of the outer loop, this covers
        // both sides of each power.
        for (const std::uint64_t fraction : {std::uint64_t{0}, std::uint64_t{1}, (std::uint64_t{1} << 52) - 1}) {
            const double value = double_from_bits(exponent << 52 | fraction);
            shortest.check(format_shortest_fixed(value) == native_shortest_fixed(value),
                           [&] { return hex(bits_of(value)); });
            for (const int precision : {1, 6, 17}) {
                general.check(format_general(value, precision) == native_general(value, precision),
                              [&] { return hex(bits_of(value)) + " with " + std::to_string(precision); });
            }
            // Field 1199 is the last one checked here, so the fixed form is tested for values
            // below 2^177.
            if (exponent < 1200) {
                fixed.check(format_fixed(value, 3) == native_fixed(value, 3), [&] { return hex(bits_of(value)); });
            }
        }
    }
    // The same walk for floats: 8 exponent bits, of which 255 is left out, above 23 fraction bits.
    for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
        for (const std::uint32_t fraction : {0u, 1u, (1u << 23) - 1}) {
            const float value = float_from_bits(exponent << 23 | fraction);
            shortest_float.check(format_shortest_fixed(value) == native_shortest_fixed(value),
                                 [&] { return hex(bits_of(value)); });
        }
    }
}

// The doubles nearest every power of ten and their neighbours, at every
// precision up to 17 and a range of decimals: where the exponent of the
// rounded value changes.
TEST(Decimal, NeighboursOfPowersOfTen) {
    Mismatches general("general"), fixed("fixed"), shortest("shortest fixed"), parse("parse");
    // Covers the full range of a double: 1e-324 already reads as zero, and 1e309 would be refused.
    for (int k = -324; k <= 308; ++k) {
        const std::string power = "1e" + std::to_string(k);
        double nearest = 0;
        // Without a value there would be nothing to take neighbours of, so a refusal ends the test
        // at once.
        ASSERT_TRUE(parse_decimal(power, nearest)) << power;
        parse.check(bits_of(nearest) == native_parse(power).bits, [&] { return power; });
        // The value just below a power of ten starts with a run of nines and may round up to the
        // power, which changes its exponent; the value just above does not.
        for (const double value : {std::nextafter(nearest, 0.0), nearest, std::nextafter(nearest, infinity)}) {
            for (int precision = 0; precision <= 17; ++precision) {
                general.check(format_general(value, precision) == native_general(value, precision),
                              [&] { return hex(bits_of(value)) + " with " + std::to_string(precision); });
            }
            for (int decimals = 0; decimals <= 8; ++decimals) {
                // For a small power the count is moved by its exponent: k = -5 with 2 decimals
                // becomes 7, which shows 1e-5 as 0.0000100 instead of just zeros. When the
                // difference is not positive, as for k = 3 with 2 decimals, the plain count is
                // kept.
                const int shifted = decimals - k > 0 ? decimals - k : decimals;  // reach the first digits too
                fixed.check(format_fixed(value, shifted) == native_fixed(value, shifted),
                            [&] { return hex(bits_of(value)) + " with " + std::to_string(shifted); });
            }
            shortest.check(format_shortest_fixed(value) == native_shortest_fixed(value),
                           [&] { return hex(bits_of(value)); });
        }
    }
}

// Values exactly halfway between two results, odd / 2^(d + 1) at d decimals,
// and the values next to them.
TEST(Decimal, ExactHalfwayCases) {
    Mismatches fixed("fixed"), general("general");
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 60000; ++i) {
        const int decimals = static_cast<int>(random() % 16);
        // Shifting by 12 to 51 bits leaves at most 52, so the conversion to double below is exact.
        // The lowest bit is set to make the number odd, since an even one would not end on a tie.
        const std::uint64_t odd = (random() >> (random() % 40 + 12)) | 1;
        // An odd number over 2^(d + 1) has exactly d + 1 decimals and the last one is a 5. With
        // odd = 1 and d = 2 it is 0.125, halfway between 0.12 and 0.13.
        const double half = std::ldexp(static_cast<double>(odd), -(decimals + 1));
        for (const double value : {half, -half, std::nextafter(half, 0.0), std::nextafter(half, infinity)}) {
            fixed.check(format_fixed(value, decimals) == native_fixed(value, decimals),
                        [&] { return hex(bits_of(value)) + " with " + std::to_string(decimals); });
            // The same digit at the same place as a count of significant digits.
            const int precision = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1 + decimals;
            // 0.5 at 0 decimals gives a count of 0, which format_general would take as 1 and so
            // round at another place.
            if (precision > 0) {
                general.check(format_general(value, precision) == native_general(value, precision),
                              [&] { return hex(bits_of(value)) + " with " + std::to_string(precision); });
            }
        }
    }
}

// ---------------------------------------------------------------- random

constexpr int random_count = 300000;

TEST(Decimal, RandomFormatFixed) {
    Mismatches mismatches("fixed");
    std::mt19937_64 random(1);
    for (int i = 0; i < random_count; ++i) {
        // Random bit patterns spread evenly over the exponents, so a good part of these values is
        // huge or tiny. Infinities and NaNs turn up as well.
        const double value = double_from_bits(random());
        const int decimals = static_cast<int>(random() % 24);
        mismatches.check(format_fixed(value, decimals) == native_fixed(value, decimals),
                         [&] { return hex(bits_of(value)) + " with " + std::to_string(decimals); });
    }
    // Values of everyday size, where the rounding digit is within reach.
    for (int i = 0; i < random_count; ++i) {
        const double value = double_from_bits(random() % 0x0130000000000000 + 0x3ea0000000000000) *
                             (random() % 2 == 0 ? 1 : -1);  // about 5e-7 .. 3e6
        const int decimals = static_cast<int>(random() % 8);
        mismatches.check(format_fixed(value, decimals) == native_fixed(value, decimals),
                         [&] { return hex(bits_of(value)) + " with " + std::to_string(decimals); });
    }
}

// More decimals than the 767 significant digits a double can have, where
// the text is the exact value followed by zeros.
TEST(Decimal, RandomFormatFixedBeyondTheExactDigits) {
    Mismatches mismatches("fixed");
    std::mt19937_64 random(12);
    for (int i = 0; i < 3000; ++i) {
        // Patterns below 0x4000000000000000 are the non-negative values under 2.0, including the
        // subnormals.
        const double value = double_from_bits(random() % 0x4000000000000000);  // below 2: many decimals
        // 700 to 1119 decimals reach past 1074, the most that any double has, so the zeros after
        // the exact value are covered too.
        const int decimals = 700 + static_cast<int>(random() % 420);
        mismatches.check(format_fixed(value, decimals) == native_fixed(value, decimals),
                         [&] { return hex(bits_of(value)) + " with " + std::to_string(decimals); });
    }
}

TEST(Decimal, RandomFormatGeneral) {
    Mismatches mismatches("general");
    std::mt19937_64 random(2);
    for (int i = 0; i < random_count; ++i) {
        const double value = double_from_bits(random());
        // Runs from -1 to 20, which takes in the two special counts: -1 stands for 6 and 0 for 1.
        const int precision = static_cast<int>(random() % 22) - 1;
        mismatches.check(format_general(value, precision) == native_general(value, precision),
                         [&] { return hex(bits_of(value)) + " with " + std::to_string(precision); });
    }
}

TEST(Decimal, RandomShortestFixedDouble) {
    Mismatches mismatches("shortest fixed");
    std::mt19937_64 random(3);
    for (int i = 0; i < random_count; ++i) {
        const double value = double_from_bits(random());
        mismatches.check(format_shortest_fixed(value) == native_shortest_fixed(value),
                         [&] { return hex(bits_of(value)); });
    }
    // Doubles read from short decimals, whose shortest text is often shorter still.
    for (int i = 0; i < random_count / 3; ++i) {
        // Up to eight digits with an exponent from -30 to 9. Trailing zeros among the digits
        // disappear again in the output: 1200e-3 is written as 1.2.
        const std::string text = std::to_string(random() % 100000000) + "e" + std::to_string(static_cast<int>(random() % 40) - 30);
        const double value = std::strtod(text.c_str(), nullptr);
        mismatches.check(format_shortest_fixed(value) == native_shortest_fixed(value), [&] { return text; });
    }
}

TEST(Decimal, RandomShortest) {
    // The plain shortest form: fixed or with an exponent, whichever is shorter;
    // whole numbers beyond 2^53 in fixed form are written by their exact value.
    Mismatches mismatches("shortest");
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {  // up to 17 exact conversions each: fewer than the others
        const double value = double_from_bits(random());
        // Without a format argument std::to_chars picks the shorter notation itself, which is the
        // behaviour expected of format_shortest.
        mismatches.check(format_shortest(value) == native_to_chars(value), [&] { return hex(bits_of(value)); });
        // A 53-bit integer converts to a double exactly, and scaling by 2^-70 to 2^69 gives sizes
        // where the fixed and exponent forms compete. Random bit patterns alone would rarely land
        // there. The rounded copy adds whole numbers, many of them beyond 2^53.
        const double scaled = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 140) - 70);
        for (const double v : {scaled, std::round(scaled)})
            mismatches.check(format_shortest(v) == native_to_chars(v), [&] { return hex(bits_of(v)); });
    }
    // Written-out values close to the choice of form: 25 is shorter without an exponent and 1e22
    // with one, and both zeros keep their sign.
    for (const double v : {25.0, 0.1, 1e22, 1.5e-7, 5e-324, 0.0, -0.0, 123456789012345678.0, 1e21, 1e23})
        EXPECT_EQ(format_shortest(v), native_to_chars(v)) << hex(bits_of(v));
}

TEST(Decimal, RandomShortestFixedFloat) {
    Mismatches mismatches("shortest fixed of floats");
    std::mt19937_64 random(4);
    for (int i = 0; i < random_count; ++i) {
        // The cast keeps the low 32 bits, each pattern of which is some float, NaNs and infinities
        // included.
        const float value = float_from_bits(static_cast<std::uint32_t>(random()));
        mismatches.check(format_shortest_fixed(value) == native_shortest_fixed(value),
                         [&] { return hex(bits_of(value)); });
    }
}

// Builds one number that follows the grammar of parse_decimal: an optional sign, digits with an
// optional point, and an optional exponent. It advances the generator it is given, so the order of
// the draws decides which texts a seed produces.
std::string random_decimal(std::mt19937_64& random) {
    std::string text;
    switch (random() % 4) {
    case 0: break;
    case 1: text += '-'; break;
    case 2: text += '+'; break;
    default: break;
    }
    // The lengths crowd around 17, the digits needed to identify a double, and 19, the most that
    // fit any 64-bit unsigned integer, because readers tend to change their method there.
    const std::size_t lengths[] = {1, 3, 8, 16, 17, 18, 19, 20, 25, 40};
    std::size_t length = lengths[random() % 10];
    // One text in 200 has 700 to 1099 digits, enough to go beyond the 767 significant digits that
    // a double can have.
    if (random() % 200 == 0) length = 700 + random() % 400;
    std::string digits;
    for (std::size_t i = 0; i < length; ++i) digits += static_cast<char>('0' + random() % 10);
    // Up to four leading zeros, which add to the length but not to the value and must not count as
    // significant digits.
    if (random() % 4 == 0) digits.insert(0, random() % 5, '0');
    if (random() % 3 != 0) {
        digits.insert(random() % (digits.size() + 1), 1, '.');
        if (digits == ".") digits = "0.";
    }
    text += digits;
    if (random() % 5 != 0) {
        text += random() % 2 == 0 ? 'e' : 'E';
        // Half the digit count is taken off so that long texts do not all overflow: with 40 digits
        // the exponent runs from -370 to 309. Numbers past both ends of the range still occur.
        const int exponent = static_cast<int>(random() % 680) - 350 - static_cast<int>(length) / 2;
        text += std::to_string(exponent);
    }
    return text;
}

TEST(Decimal, RandomParse) {
    Mismatches mismatches("parse");
    std::mt19937_64 random(5);
    for (int i = 0; i < random_count; ++i) {
        const std::string text = random_decimal(random);
        const NativeReading native = native_parse(text);
        // A text on which the two libraries differ could not serve as a reference, so the test
        // stops there rather than blame parse_decimal.
        ASSERT_TRUE(native.agree) << text;
        double value = -1;
        const bool ok = parse_decimal(text, value);
        // The bits count only for an accepted text; after a refusal, value still holds its
        // starting -1.
        mismatches.check(ok == native.ok && (!ok || bits_of(value) == native.bits), [&] { return text; });
    }
}

// The exact numbers halfway between two neighbouring doubles, and numbers a
// little above and below them, written out with all their digits.
TEST(Decimal, ParseHalfwayBetweenDoubles) {
    // A halfway number needs 54 significant bits, one more than a double holds. Where long double
    // is no wider than double, the sum below would round and the tie would be lost.
    if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "long double does not hold the halfway numbers";
    Mismatches mismatches("parse");
    std::mt19937_64 random(6);
    char buffer[1000];
    for (int i = 0; i < 20000; ++i) {
        // The shift clears the sign bit, so low is never negative; a negated text is added to the
        // list further down.
        double low = double_from_bits(random() >> 1);
        // The largest double has no finite neighbour above it, so there is no halfway number to
        // form.
        if (!std::isfinite(low) || low == max_double) continue;
        if (i % 4 == 0) low = std::ldexp(low, -(static_cast<int>(random() % 1000)));  // more subnormals and tiny ones
        const double high = std::nextafter(low, infinity);
        const long double halfway = (static_cast<long double>(low) + static_cast<long double>(high)) / 2;
        // 800 decimals are enough to write out the halfway number exactly, with zeros after its
        // last digit, and the buffer has room for them and the exponent.
        std::snprintf(buffer, sizeof buffer, "%.800Le", halfway);
        std::string exact = buffer;
        const std::size_t e = exact.find('e');
        // Splits the text around its padding: "1.2500e-05" gives the mantissa "1.25" and the
        // exponent "e-05", so that digits can be added directly after the last one that matters.
        std::size_t last = exact.find_last_not_of('0', e - 1);
        const std::string mantissa = exact.substr(0, last + 1), exponent = exact.substr(e);
        std::string below = mantissa;
        below.back() = static_cast<char>(below.back() - 1);  // the last digit of an exact halfway number is 5
        // From "1.25" come the tie itself, "1.249999" just below and "1.250001" just above, then a
        // copy cut to 19 characters and the tie with a minus sign. The first three differ only far
        // behind the digits a double can hold, yet may have to round to different neighbours.
        const std::string texts[] = {mantissa + exponent, below + "9999" + exponent, mantissa + "0001" + exponent,
                                     mantissa.substr(0, 19) + exponent, "-" + mantissa + exponent};
        for (const std::string& text : texts) {
            const NativeReading native = native_parse(text);
            ASSERT_TRUE(native.agree) << text;
            double value = -1;
            const bool ok = parse_decimal(text, value);
            mismatches.check(ok == native.ok && (!ok || bits_of(value) == native.bits), [&] { return text; });
        }
    }
}

// Text written by the formatting reads back as the same value.
TEST(Decimal, ShortestTextReadsBack) {
    Mismatches mismatches("read back");
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        const double value = double_from_bits(random());
        // The texts for infinities and NaNs are refused by parse_decimal, so these values cannot
        // make the round trip.
        if (!std::isfinite(value)) continue;
        double read = 0;
        const std::string text = format_shortest_fixed(value);
        mismatches.check(parse_decimal(text, read) && bits_of(read) == bits_of(value), [&] { return text; });
        // 17 significant digits are enough to tell any two doubles apart, so this form must read
        // back exactly as well. Fewer would not do: 0.1 + 0.2 needs all 17.
        const std::string general = format_general(value, 17);
        mismatches.check(parse_decimal(general, read) && bits_of(read) == bits_of(value), [&] { return general; });
    }
}

}  // namespace
}  // namespace convcast
