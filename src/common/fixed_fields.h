#pragma once
// Fixed-width number fields of the report and the error log.

#include <string>

namespace convcast {

// An integer right-aligned in `width` characters; asterisks when it does not fit.
[[nodiscard]] std::string integer_field(long long value, int width);

// A real rounded to `decimals` decimals (to nearest on its binary value, as
// printf rounds) and right-aligned in `width` characters. The zero before the
// decimal point is written when there is room and left out when there is not
// (-0.5 in width 3 is "-.5"); a negative value that rounds to zero keeps its
// sign. A value that still does not fit is written as `width` asterisks.
// A value that is not a number is written as "NaN", right-aligned.
[[nodiscard]] std::string real_field(double value, int width, int decimals);

}  // namespace convcast
