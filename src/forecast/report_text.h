#pragma once
// output.dat: the forecast report, Russian text in Windows-1251 with CRLF.

#include <string>
#include <vector>

#include "common/records.h"

namespace convcast {

// The report's lines in UTF-8, empty lines included (for a caption or a page).
[[nodiscard]] std::vector<std::string> forecast_report_lines(const ForecastSummary& summary);

// The report's bytes, exactly as output.dat holds them.
[[nodiscard]] std::string forecast_report_bytes(const ForecastSummary& summary);

}  // namespace convcast
