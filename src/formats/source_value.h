#pragma once
// Numbers of the source formats turned into input.dat values: the text that
// is written and the double that the run will read from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/import.h"

namespace convcast::import_detail {

// A number token of a text format (free-format grammar of number_reader.h).
// A plain decimal keeps its own digits ("27.80"); other forms (exponents,
// "5.", ".5", a plus sign) are rewritten as the shortest plain decimal.
// Nothing when the token is not a finite number.
[[nodiscard]] std::optional<ImportedValue> value_from_token(std::string_view token);

// The shortest plain decimal that reads back as `value` (a negative zero as "0").
[[nodiscard]] ImportedValue value_from_double(double value);

// The shortest plain decimal that reads back as the float32 `value`; the
// ImportedValue holds that decimal as a double (what the run will read).
[[nodiscard]] ImportedValue value_from_float(float value);

// mantissa / 10^decimals written exactly: (100840, 2) -> "1008.40".
[[nodiscard]] ImportedValue value_from_scaled(std::int64_t mantissa, int decimals);

// A decimal text without the trailing zeros of its fraction, and without
// the point when no fraction is left ("982.300" -> "982.3", "5.000" -> "5"),
// and "-0.000" as "0". A text without a point is returned as it is.
[[nodiscard]] std::string without_trailing_zeros(std::string text);

// Unit conversions done on the decimal text, so that no digit is invented:
// divide by 10^places (Pa -> hPa: 2; a negative count multiplies), and
// Kelvin -> Celsius (minus 273.15).
[[nodiscard]] ImportedValue shift_decimal(const ImportedValue& value, int places);
[[nodiscard]] ImportedValue kelvin_to_celsius(const ImportedValue& value);

}  // namespace convcast::import_detail
