#pragma once
// Numbers to and from decimal text, exactly, in the C locale's form whatever
// the locale of the process.
//
// Written with {fmt} (the Dragonbox method for the shortest digits, exact
// digits at any precision) and read with fast_float (the nearest double,
// with exact big-integer arithmetic where the digits leave it open), both
// used as headers only, so that the browser build, whose C++ library has no
// floating-point std::to_chars, writes the same bytes as the native one.
//
// Infinities and NaNs are written "inf", "-inf", "nan", "-nan" (the sign bit).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace convcast {

// printf's "%.*f": `decimals` digits after the point (none and no point for
// 0; a negative count means 6), the exact value rounded to nearest, a value
// halfway between two results going to the one with an even last digit.
// A negative value keeps its sign when it rounds to zero ("-0.00").
[[nodiscard]] std::string format_fixed(double value, int decimals);

// printf's "%.*g": `precision` significant digits (0 means 1, a negative
// count 6), rounded as format_fixed rounds. With X the decimal exponent of
// the rounded value, the fixed form when precision > X >= -4, else the
// exponent form d.ddde+XX (at least two exponent digits); trailing zeros of
// the fraction are removed, and the point when no fraction is left.
[[nodiscard]] std::string format_general(double value, int precision);

// The shortest text in fixed notation that reads back as the same value: a
// whole number is written with all its digits ("1e25" is
// "10000000000000000905969664"), other values with the fewest digits after
// the point; of several texts with that many digits, the one nearest the
// exact value (the even last digit when two are equally near). -0 is "-0".
// The float form reads back as the same float.
[[nodiscard]] std::string format_shortest_fixed(double value);
[[nodiscard]] std::string format_shortest_fixed(float value);

// What std::to_chars(first, last, value) writes: the fewest significant
// digits that read back as the value (the nearest such text), in fixed or in
// exponent form, whichever is shorter (fixed on a tie): "25", "0.1", "1e+22",
// "1.5e-07".
[[nodiscard]] std::string format_shortest(double value);

// Reads [sign] digits [. digits] [(e|E) [sign] digits], with at least one
// digit before the exponent and nothing else around it ("+5", ".5" and "5."
// read; "inf", "nan", blanks and hexadecimal do not). The value is the nearest
// double to the exact number, a number halfway between two doubles going to
// the one with an even last bit. A number too small for the smallest
// subnormal gives zero with the number's sign. False, and `value` left as it
// was, when the text does not match or the number rounds to infinity.
[[nodiscard]] bool parse_decimal(std::string_view text, double& value);

// The bits of a value as an integer of the same size.
[[nodiscard]] inline std::uint64_t bits_of(double value) {
    static_assert(sizeof(double) == sizeof(std::uint64_t));
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
[[nodiscard]] inline std::uint32_t bits_of(float value) {
    static_assert(sizeof(float) == sizeof(std::uint32_t));
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace convcast
