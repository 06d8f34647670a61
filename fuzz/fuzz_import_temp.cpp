// WMO TEMP text through import_sounding: any input that the detection takes
// for TEMP either reads or is refused with an ImportError; every report is
// decoded without an exception escaping, and a fault names a group the
// report has; what is imported keeps the rules of every format (values that
// read back, falling pressures, two levels or more, dew point not above the
// temperature) and names its levels by part and line; and the line ends
// (LF or CR CR LF) change nothing.

#include <cstdint>
#include <string>

#include "formats/import.h"
#include "formats/wmo_temp.h"
#include "fuzz_support.h"
#include "import_checks.h"

namespace {

using namespace convcast;
using fuzzing::contains;
using fuzzing::require;

// The sounding, or the message that refused it.
std::string import_text(std::string_view content, const ImportOptions& options, int lines) {
    ImportedSounding s;
    try {
        s = import_sounding(content, options);
    } catch (const ImportError& e) {
        require(!e.message().empty(), "an import error without a message");
        require(e.line() >= 0 && e.line() <= lines + 1, "an import error names a line the text does not have",
                e.what());
        return "refused: " + e.message();
    }
    require(s.format == SourceFormat::wmo_temp, "TEMP text imported as another format");
    require(s.levels.size() >= 2, "an imported sounding has fewer than two levels");
    require(s.sounding_number >= 1 && s.sounding_number <= s.sounding_count, "the chosen ascent is not in the file");
    require(!s.description.empty(), "an ascent without a description");
    std::string out = s.description + "\n";
    for (std::size_t k = 0; k < s.levels.size(); ++k) {
        fuzzing::check_level(s, k, options);
        const ImportedLevel& l = s.levels[k];
        require(contains(l.where, " (line "), "a level not named by its part and line", l.where);
        out += l.pressure_hpa.text + " " + l.temperature_c.text + " " + l.dew_point_c.text + "\n";
    }
    for (const LeftOutLevel& l : s.left_out) out += "- " + l.detail + "\n";
    return out;
}

int line_count(std::string_view content) {
    int n = 1;
    for (char c : content) n += c == '\n';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    if (detect_format(content) != SourceFormat::wmo_temp) return -1;

    for (const import_detail::temp::Report& r : import_detail::temp::decode_reports(content)) {
        require(!r.part.empty() && r.line >= 1 && r.line <= line_count(content), "a report without its part or line");
        if (!r.fault.empty())
            require(fuzzing::starts_with(r.fault, "group ") || fuzzing::starts_with(r.fault, "the report ends"),
                    "a fault that names no group", r.fault);
    }

    ImportOptions first, second, low_top;
    second.index = 2;
    low_top.top_hpa = 500;
    const int lines = line_count(content);
    const std::string a = import_text(content, first, lines);
    (void)import_text(content, second, lines);
    (void)import_text(content, low_top, lines);

    // CR CR LF instead of LF: the same reports, the same levels (when the
    // text is still taken for TEMP: a line that grew by two blanks can look
    // like the header of another format).
    std::string crlf;
    for (char c : content) {
        if (c == '\n') crlf += "\r\r";
        crlf += c;
    }
    if (content.find('\r') == std::string_view::npos && detect_format(crlf) == SourceFormat::wmo_temp)
        require(import_text(crlf, first, lines) == a, "CR CR LF line ends change what is imported");
    return 0;
}
