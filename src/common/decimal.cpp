#include "common/decimal.h"

#include <cmath>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace convcast {

namespace {

// A non-negative integer of any size: 32-bit limbs, least significant first,
// no zero limb at the top (zero has no limbs). Only what the conversions need.
class BigInt {
public:
    BigInt() = default;
    explicit BigInt(std::uint64_t value) {
        if (value != 0) limbs_.push_back(static_cast<std::uint32_t>(value));
        if ((value >> 32) != 0) limbs_.push_back(static_cast<std::uint32_t>(value >> 32));
    }

    [[nodiscard]] bool is_zero() const { return limbs_.empty(); }
    [[nodiscard]] bool is_odd() const { return !limbs_.empty() && (limbs_[0] & 1) != 0; }

    [[nodiscard]] int bit_length() const {
        if (limbs_.empty()) return 0;
        int bits = 32 * static_cast<int>(limbs_.size() - 1);
        for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
        return bits;
    }

    [[nodiscard]] bool bit(int i) const {
        const auto limb = static_cast<std::size_t>(i / 32);
        return limb < limbs_.size() && ((limbs_[limb] >> (i % 32)) & 1) != 0;
    }

    // Whether any of the bits 0 .. n-1 is set.
    [[nodiscard]] bool any_bit_below(int n) const {
        const auto whole = std::min(static_cast<std::size_t>(n / 32), limbs_.size());
        for (std::size_t i = 0; i < whole; ++i)
            if (limbs_[i] != 0) return true;
        if (whole < limbs_.size() && n % 32 != 0) return (limbs_[whole] & ((std::uint32_t{1} << (n % 32)) - 1)) != 0;
        return false;
    }

    // The value when it is below 2^64.
    [[nodiscard]] std::uint64_t low64() const {
        std::uint64_t value = 0;
        if (!limbs_.empty()) value = limbs_[0];
        if (limbs_.size() > 1) value |= static_cast<std::uint64_t>(limbs_[1]) << 32;
        return value;
    }

    void mul_small(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
        trim();
    }

    void add_small(std::uint32_t addend) {
        std::uint64_t carry = addend;
        for (std::size_t i = 0; carry != 0; ++i) {
            if (i == limbs_.size()) limbs_.push_back(0);
            const std::uint64_t sum = static_cast<std::uint64_t>(limbs_[i]) + carry;
            limbs_[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }

    void mul_pow5(int n) {
        constexpr std::uint32_t five_to_13 = 1220703125;  // the largest power of 5 in 32 bits
        for (; n >= 13; n -= 13) mul_small(five_to_13);
        std::uint32_t rest = 1;
        for (; n > 0; --n) rest *= 5;
        if (rest != 1) mul_small(rest);
    }

    void mul_pow10(int n) {
        mul_pow5(n);
        shift_left(n);
    }

    void shift_left(int n) {
        if (limbs_.empty() || n == 0) return;
        const auto whole = static_cast<std::size_t>(n / 32);
        const int part = n % 32;
        if (part != 0) {
            std::uint32_t carry = 0;
            for (std::uint32_t& limb : limbs_) {
                const std::uint32_t next = limb >> (32 - part);
                limb = (limb << part) | carry;
                carry = next;
            }
            if (carry != 0) limbs_.push_back(carry);
        }
        limbs_.insert(limbs_.begin(), whole, 0);
    }

    void shift_right(int n) {
        const auto whole = static_cast<std::size_t>(n / 32);
        if (whole >= limbs_.size()) {
            limbs_.clear();
            return;
        }
        limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
        const int part = n % 32;
        if (part != 0) {
            for (std::size_t i = 0; i < limbs_.size(); ++i) {
                const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - part) : 0;
                limbs_[i] = (limbs_[i] >> part) | high;
            }
        }
        trim();
    }

    // Divides in place by a non-zero divisor and returns the remainder.
    std::uint32_t div_small(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (std::size_t i = limbs_.size(); i-- > 0;) {
            const std::uint64_t current = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<std::uint32_t>(current / divisor);
            remainder = current % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    // Requires *this >= subtrahend.
    void sub(const BigInt& subtrahend) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t difference = static_cast<std::int64_t>(limbs_[i]) - borrow -
                                      (i < subtrahend.limbs_.size() ? subtrahend.limbs_[i] : 0);
            borrow = difference < 0 ? 1 : 0;
            if (difference < 0) difference += std::int64_t{1} << 32;
            limbs_[i] = static_cast<std::uint32_t>(difference);
        }
        trim();
    }

    friend int compare(const BigInt& a, const BigInt& b) {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

    // Divides in place, leaving the remainder, and returns the quotient: long
    // division one bit at a time, fast enough for the short quotients here.
    BigInt divide(const BigInt& divisor) {
        BigInt quotient;
        const int steps = bit_length() - divisor.bit_length();
        if (steps < 0) return quotient;
        BigInt shifted = divisor;
        shifted.shift_left(steps);
        quotient.limbs_.assign(static_cast<std::size_t>(steps / 32 + 1), 0);
        for (int i = steps; i >= 0; --i) {
            if (compare(*this, shifted) >= 0) {
                sub(shifted);
                quotient.limbs_[static_cast<std::size_t>(i / 32)] |= std::uint32_t{1} << (i % 32);
            }
            shifted.shift_right(1);
        }
        quotient.trim();
        return quotient;
    }

    [[nodiscard]] std::string to_decimal() const {
        if (limbs_.empty()) return "0";
        std::vector<std::uint32_t> groups;  // nine digits each, least significant first
        BigInt rest = *this;
        while (!rest.is_zero()) groups.push_back(rest.div_small(1000000000));
        std::string text = std::to_string(groups.back());
        for (std::size_t i = groups.size() - 1; i-- > 0;) {
            const std::string group = std::to_string(groups[i]);
            text.append(9 - group.size(), '0');
            text += group;
        }
        return text;
    }

private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

BigInt power_of_5(int n) {
    BigInt value(1);
    value.mul_pow5(n);
    return value;
}

int bit_length(std::uint64_t value) {
    int bits = 0;
    for (; value != 0; value >>= 1) ++bits;
    return bits;
}

// floor(n * log10(2)) for |n| up to a few thousand (78913 / 2^18 is log10(2)
// to within 1e-6; callers correct a result one off with exact comparisons).
int floor_log10_of_power_of_2(int n) { return (n * 78913) >> 18; }

// A finite binary value m * 2^e, or what else it is.
struct Binary {
    enum class Kind { finite, infinite, nan };
    Kind kind = Kind::finite;
    bool negative = false;
    std::uint64_t m = 0;
    int e = 0;
    // m is the smallest significand of a binade above the lowest, so the next
    // value below is half as far as the next value above.
    bool closer_below = false;
};

Binary decompose(std::uint64_t bits, int fraction_bits, int exponent_bits) {
    Binary b;
    const int total = fraction_bits + exponent_bits;
    const int max_exponent = (1 << exponent_bits) - 1;
    const int bias = (1 << (exponent_bits - 1)) - 1;
    b.negative = ((bits >> total) & 1) != 0;
    const int exponent = static_cast<int>((bits >> fraction_bits) & static_cast<std::uint64_t>(max_exponent));
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << fraction_bits) - 1);
    if (exponent == max_exponent) {
        b.kind = fraction != 0 ? Binary::Kind::nan : Binary::Kind::infinite;
    } else if (exponent == 0) {
        b.m = fraction;
        b.e = 1 - bias - fraction_bits;
    } else {
        b.m = fraction | (std::uint64_t{1} << fraction_bits);
        b.e = exponent - bias - fraction_bits;
        b.closer_below = fraction == 0 && exponent > 1;
    }
    return b;
}

Binary decompose(double value) { return decompose(bits_of(value), 52, 11); }
Binary decompose(float value) { return decompose(bits_of(value), 23, 8); }

std::string special_text(const Binary& b) {
    const std::string sign = b.negative ? "-" : "";
    return sign + (b.kind == Binary::Kind::nan ? "nan" : "inf");
}

// x / 2^n rounded to nearest, halfway to even.
BigInt shift_right_rounded(BigInt x, int n) {
    if (n <= 0) return x;
    const bool half = x.bit(n - 1);
    const bool beyond_half = x.any_bit_below(n - 1);
    x.shift_right(n);
    if (half && (beyond_half || x.is_odd())) x.add_small(1);
    return x;
}

// m * 2^e * 10^s rounded to the nearest integer, halfway to even.
BigInt scaled_rounded(std::uint64_t m, int e, int s) {
    BigInt x(m);
    if (s >= 0) {
        x.mul_pow5(s);
        const int twos = e + s;
        if (twos >= 0) {
            x.shift_left(twos);
            return x;
        }
        return shift_right_rounded(std::move(x), -twos);
    }
    // m * 2^(e - t) / 5^t with t = -s.
    BigInt divisor = power_of_5(-s);
    const int twos = e + s;
    if (twos >= 0) {
        x.shift_left(twos);
    } else {
        divisor.shift_left(-twos);
    }
    BigInt quotient = x.divide(divisor);
    x.shift_left(1);  // twice the remainder, against the divisor
    const int side = compare(x, divisor);
    if (side > 0 || (side == 0 && quotient.is_odd())) quotient.add_small(1);
    return quotient;
}

// The sign of m * 2^e - 10^k.
int compare_with_power_of_10(std::uint64_t m, int e, int k) {
    BigInt value(m);
    BigInt power(1);
    if (e >= 0) {
        value.shift_left(e);
    } else {
        power.shift_left(-e);
    }
    if (k >= 0) {
        power.mul_pow10(k);
    } else {
        value.mul_pow10(-k);
    }
    return compare(value, power);
}

// floor(log10(m * 2^e)) for m > 0.
int decimal_exponent(std::uint64_t m, int e) {
    int k = floor_log10_of_power_of_2(bit_length(m) - 1 + e);
    while (compare_with_power_of_10(m, e, k) < 0) --k;
    while (compare_with_power_of_10(m, e, k + 1) >= 0) ++k;
    return k;
}

// Digits with a point before the last `decimals` of them, zeros put in front
// so that one digit stands before the point.
std::string with_point(std::string digits, int decimals) {
    if (decimals <= 0) return digits;
    const auto fraction = static_cast<std::size_t>(decimals);
    if (digits.size() < fraction + 1) digits.insert(0, fraction + 1 - digits.size(), '0');
    digits.insert(digits.size() - fraction, 1, '.');
    return digits;
}

void remove_trailing_zeros(std::string& fraction) {
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
}

template <typename Float>
std::string shortest_fixed(Float value) {
    const Binary b = decompose(value);
    if (b.kind != Binary::Kind::finite) return special_text(b);
    const std::string sign = b.negative ? "-" : "";
    if (b.m == 0) return sign + "0";
    // A whole number: all its digits.
    if (b.e >= 0) {
        BigInt whole(b.m);
        whole.shift_left(b.e);
        return sign + whole.to_decimal();
    }
    if (-b.e < 64 && (b.m & ((std::uint64_t{1} << -b.e) - 1)) == 0) return sign + std::to_string(b.m >> -b.e);

    // The values that read back as this one lie between the midpoints with its
    // neighbours, low / 2^shift .. high / 2^shift. Whether the midpoints
    // themselves read back does not matter: with e < 0 the value has -e
    // decimals and the midpoints 1 - e, so a midpoint is never the shortest.
    const int shift = 2 - b.e;
    const std::uint64_t low = 4 * b.m - (b.closer_below ? 1 : 2);
    const std::uint64_t high = 4 * b.m + 2;
    // The first and last numerators c of c / 10^f in that range; false when there is none.
    const auto candidates = [&](int f, BigInt& first, BigInt& last) {
        first = BigInt(low);
        first.mul_pow10(f);
        const bool first_exact = !first.any_bit_below(shift);
        first.shift_right(shift);
        if (!first_exact) first.add_small(1);
        last = BigInt(high);
        last.mul_pow10(f);
        last.shift_right(shift);
        return compare(first, last) <= 0;
    };
    // A range wider than 10^-f holds a multiple of 10^-f; where one holds one
    // for f, it holds one for every larger f too.
    BigInt first, last;
    int f = floor_log10_of_power_of_2(shift) + 2;
    while (!candidates(f, first, last)) ++f;
    while (f > 1 && candidates(f - 1, first, last)) --f;
    candidates(f, first, last);
    BigInt nearest = scaled_rounded(b.m, b.e, f);
    if (compare(nearest, first) < 0) nearest = first;
    if (compare(nearest, last) > 0) nearest = last;
    return sign + with_point(nearest.to_decimal(), f);
}

// d * 2^exponent, plus a little more when `inexact`, as the nearest double
// (halfway to even); false when that is beyond the largest double.
// When `inexact`, d has at least 56 bits.
bool to_double(BigInt d, int exponent, bool inexact, bool negative, double& value) {
    std::uint64_t bits = 0;
    if (!d.is_zero()) {
        const int length = d.bit_length();
        // Bits dropped: those beyond 53, and those below 2^-1074.
        const int dropped = std::max(length - 53, -1074 - exponent);
        std::uint64_t m = 0;
        if (dropped <= 0) {
            m = d.low64() << -dropped;
        } else {
            const bool half = d.bit(dropped - 1);
            const bool beyond_half = inexact || d.any_bit_below(dropped - 1);
            d.shift_right(dropped);
            m = d.low64();
            if (half && (beyond_half || (m & 1) != 0)) ++m;
        }
        int e = exponent + dropped;
        if (m == std::uint64_t{1} << 53) {
            m >>= 1;
            ++e;
        }
        if (m >= std::uint64_t{1} << 52) {
            const int biased = e + 1075;
            if (biased >= 2047) return false;
            bits = (static_cast<std::uint64_t>(biased) << 52) | (m & ((std::uint64_t{1} << 52) - 1));
        } else {
            bits = m;  // subnormal or zero, e is -1074
        }
    }
    if (negative) bits |= std::uint64_t{1} << 63;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string format_fixed(double value, int decimals) {
    if (decimals < 0) decimals = 6;
    const Binary b = decompose(value);
    if (b.kind != Binary::Kind::finite) return special_text(b);
    const std::string sign = b.negative ? "-" : "";
    return sign + with_point(scaled_rounded(b.m, b.e, decimals).to_decimal(), decimals);
}

std::string format_general(double value, int precision) {
    if (precision < 0) precision = 6;
    if (precision == 0) precision = 1;
    const Binary b = decompose(value);
    if (b.kind != Binary::Kind::finite) return special_text(b);
    // `precision` digits d1 d2 ... and the exponent x of d1.
    std::string digits(static_cast<std::size_t>(precision), '0');
    int x = 0;
    if (b.m != 0) {
        x = decimal_exponent(b.m, b.e);
        digits = scaled_rounded(b.m, b.e, precision - 1 - x).to_decimal();
        if (static_cast<int>(digits.size()) > precision) {  // rounded up to the next power of ten
            digits.pop_back();
            ++x;
        }
    }
    std::string text = b.negative ? "-" : "";
    std::string fraction;
    if (x < precision && x >= -4) {
        if (x >= 0) {
            text += digits.substr(0, static_cast<std::size_t>(x) + 1);
            fraction = digits.substr(static_cast<std::size_t>(x) + 1);
        } else {
            text += '0';
            fraction = std::string(static_cast<std::size_t>(-x - 1), '0') + digits;
        }
        remove_trailing_zeros(fraction);
        if (!fraction.empty()) text += '.' + fraction;
        return text;
    }
    text += digits[0];
    fraction = digits.substr(1);
    remove_trailing_zeros(fraction);
    if (!fraction.empty()) text += '.' + fraction;
    text += x < 0 ? "e-" : "e+";
    const int magnitude = x < 0 ? -x : x;
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
    return text;
}

std::string format_shortest_fixed(double value) { return shortest_fixed(value); }

std::string format_shortest_fixed(float value) { return shortest_fixed(value); }

bool parse_decimal(std::string_view text, double& value) {
    // Every number halfway between two doubles has fewer than 800 significant
    // digits: digits beyond that many only tell whether the number lies above
    // the digits kept, and one more digit 1 says so.
    constexpr std::size_t kept_digits = 800;
    constexpr long long exponent_limit = 1000000000;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string digits;        // significant digits, the first not 0
    long long scale = 0;       // the number is digits * 10^(scale + written exponent)
    bool beyond_kept = false;  // a non-zero digit was not kept
    std::size_t digit_count = 0;
    bool in_fraction = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !in_fraction) {
            in_fraction = true;
            continue;
        }
        if (!is_digit(c)) break;
        ++digit_count;
        if (digits.empty() && c == '0') {
            if (in_fraction) --scale;
        } else if (digits.size() < kept_digits) {
            digits += c;
            if (in_fraction) --scale;
        } else {
            beyond_kept = beyond_kept || c != '0';
            if (!in_fraction) ++scale;
        }
    }
    if (digit_count == 0) return false;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        const std::size_t exponent_start = i;
        for (; i < text.size() && is_digit(text[i]); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), exponent_limit);
        if (i == exponent_start) return false;
        if (exponent_negative) exponent = -exponent;
    }
    if (i != text.size()) return false;

    if (digits.empty()) return to_double(BigInt(), 0, false, negative, value);
    if (beyond_kept) {
        digits += '1';
        --scale;
    }
    const long long power = scale + exponent;  // the number is digits * 10^power
    const long long lead = static_cast<long long>(digits.size()) - 1 + power;
    if (lead > 310) return false;                                              // above 1e310
    if (lead < -330) return to_double(BigInt(), 0, false, negative, value);  // below 1e-329
    BigInt d;
    for (std::size_t start = 0; start < digits.size(); start += 9) {
        const std::size_t count = std::min<std::size_t>(9, digits.size() - start);
        std::uint32_t group = 0;
        std::uint32_t factor = 1;
        for (std::size_t k = start; k < start + count; ++k) {
            group = group * 10 + static_cast<std::uint32_t>(digits[k] - '0');
            factor *= 10;
        }
        d.mul_small(factor);
        d.add_small(group);
    }
    if (power >= 0) {
        d.mul_pow10(static_cast<int>(power));
        return to_double(std::move(d), 0, false, negative, value);
    }
    // d / 10^t = (d * 2^s / 5^t) * 2^(-s - t), the quotient taken with at least 56 bits.
    const int t = static_cast<int>(-power);
    const BigInt divisor = power_of_5(t);
    const int s = std::max(0, 57 + divisor.bit_length() - d.bit_length());
    d.shift_left(s);
    BigInt quotient = d.divide(divisor);
    return to_double(std::move(quotient), -s - t, !d.is_zero(), negative, value);
}

std::string format_shortest(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    // The fewest significant digits that read back as the value; at that
    // count the correctly rounded digits are the nearest text.
    std::string general;
    for (int precision = 1; precision <= 17; ++precision) {
        general = format_general(value, precision);
        double back = 0;
        if (parse_decimal(general, back) && bits_of(back) == bits_of(value)) break;
    }
    // Its digits and decimal exponent: value = d.ddd x 10^exponent.
    const bool negative = general[0] == '-';
    const std::size_t e = general.find('e');
    const std::string mantissa = general.substr(negative ? 1 : 0, e == std::string::npos ? std::string::npos
                                                                                           : e - (negative ? 1 : 0));
    std::string digits;
    int exponent = 0;
    const std::size_t point = mantissa.find('.');
    const std::string whole = mantissa.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : mantissa.substr(point + 1);
    if (whole != "0") {
        digits = whole + fraction;
        exponent = static_cast<int>(whole.size()) - 1;
    } else {
        const std::size_t first = fraction.find_first_not_of('0');
        digits = fraction.substr(first);
        exponent = -static_cast<int>(first) - 1;
    }
    if (e != std::string::npos) exponent += std::stoi(general.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string exponent_form(1, digits[0]);
    if (digits.size() > 1) {
        exponent_form += '.';
        exponent_form.append(digits, 1, std::string::npos);
    }
    exponent_form += exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) exponent_form += '0';
    exponent_form += std::to_string(magnitude);

    std::string fixed_form;
    const int count = static_cast<int>(digits.size());
    if (exponent >= count - 1) {
        // A whole number is written with all its digits, as its exact value
        // (as long as the shortest digits padded with zeros).
        fixed_form = format_fixed(negative ? -value : value, 0);
    } else if (exponent >= 0) {
        fixed_form.assign(digits, 0, static_cast<std::size_t>(exponent) + 1);
        fixed_form += '.';
        fixed_form.append(digits, static_cast<std::size_t>(exponent) + 1, std::string::npos);
    } else {
        fixed_form = "0.";
        fixed_form.append(static_cast<std::size_t>(-exponent - 1), '0');
        fixed_form += digits;
    }
    std::string text = negative ? std::string("-") : std::string();
    text += fixed_form.size() <= exponent_form.size() ? fixed_form : exponent_form;
    return text;
}

}  // namespace convcast
