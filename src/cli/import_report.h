#pragma once
// What the commands that import a sounding (import, init --from) say of it.

#include <string>

#include "formats/import.h"

namespace convcast {

// Reports the left-out levels on stderr. A run of consecutive source levels
// left out for the same cause (the wind-only levels at the end of an IGRA2
// sounding, the levels above the top) makes one line naming its first and
// last level.
void report_left_out(const std::string& file, const ImportedSounding& sounding, double top_hpa);

}  // namespace convcast
