/*
 * Finite numbers become text first, then fit() pads them on the left or replaces overlong text
 * with asterisks, so no digits are silently cut off.
 */
#include "common/fixed_fields.h"

#include <cmath>

#include "common/number_reader.h"

namespace convcast {

namespace {

// The width must not be negative, since the cast would make it a huge length.
std::string fit(std::string text, int width) {
    if (static_cast<int>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

std::string integer_field(long long value, int width) {
    return fit(std::to_string(value), width);
}

std::string real_field(double value, int width, int decimals) {
    if (std::isnan(value)) return fit("NaN", width);
    if (std::isinf(value)) return std::string(static_cast<std::size_t>(width), '*');
    std::string text = fixed_text(value, decimals);
    if (static_cast<int>(text.size()) > width) {
        // Drop the leading zero of a value below 1 in magnitude: "0.5" -> ".5", "-0.5" -> "-.5".
        const std::size_t zero = (text[0] == '-') ? 1 : 0;
        // A lone "0" or "-0" has no point after it and keeps its digit.
        if (text.size() > zero + 1 && text[zero] == '0' && text[zero + 1] == '.') text.erase(zero, 1);
    }
    return fit(text, width);
}

}  // namespace convcast
