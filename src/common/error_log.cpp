/*
 * Every line goes through put(), which converts and terminates it; only entry() counts, so line()
 * leaves has_entries() unchanged.
 */
#include "common/error_log.h"

#include "common/text_output.h"

namespace convcast {

void ErrorLog::put(std::string_view utf8) {
    bytes_ += to_cp1251(utf8);
    bytes_ += "\r\n";
}

void ErrorLog::entry(std::string_view first, std::string_view second) {
    ++entries_;
    put(" ");
    put(first);
    if (!second.empty()) put(second);
}

void ErrorLog::line(std::string_view utf8) { put(utf8); }

}  // namespace convcast
