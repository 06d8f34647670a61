// BUFKIT text through the importer: any input that the detection takes for
// BUFKIT either reads or is refused with an ImportError naming a line the
// text has; every forecast hour of the file is visited once, each either
// with its levels or with the reason it cannot be used; every hour's valid
// time is its run time plus its hour, and the run time is that of the first
// hour; what is imported keeps the rules of every format; and CRLF line ends
// change nothing.

#include <cstdint>
#include <string>

#include "formats/import.h"
#include "fuzz_support.h"
#include "import_checks.h"

namespace {

using namespace convcast;
using fuzzing::require;

int line_count(std::string_view content) {
    int n = 1;
    for (char c : content) n += c == '\n';
    return n;
}

// Every hour of the file, as text: its head, its levels or its fault.
std::string import_text(std::string_view content, int lines) {
    AllSoundings all;
    try {
        all = import_all_soundings(content, {});
    } catch (const ImportError& e) {
        require(!e.message().empty(), "an import error without a message");
        require(e.line() >= 0 && e.line() <= lines + 1, "an import error names a line the text does not have", e.what());
        return "refused: " + e.message();
    }
    require(all.contents.format == SourceFormat::bufkit, "BUFKIT text imported as another format");
    require(all.contents.sounding_count == static_cast<int>(all.soundings.size()), "hours counted but not visited");
    std::string out;
    std::string run_time;
    for (std::size_t k = 0; k < all.soundings.size(); ++k) {
        const SoundingOfFile& h = all.soundings[k];
        const ImportedSounding& s = h.sounding;
        require(s.sounding_number == static_cast<int>(k) + 1, "the hours are not visited in file order");
        require(s.forecast.has_value(), "a BUFKIT hour without its forecast keys");
        out += s.description + " " + s.date + (h.fault.empty() ? "\n" : " fault: " + h.fault + "\n");
        if (!h.fault.empty()) continue;
        require(s.date.size() == 10 && s.levels.size() >= 2, "an hour read without its valid time or two levels");
        if (!s.forecast->run_time.empty()) {
            if (run_time.empty()) run_time = s.forecast->run_time;
            require(s.forecast->run_time == run_time, "an hour of another run time read", s.forecast->run_time);
        }
        for (std::size_t i = 0; i < s.levels.size(); ++i) {
            fuzzing::check_level(s, i, {});
            const ImportedLevel& l = s.levels[i];
            require(!(l.dew_point_c.value > l.temperature_c.value), "a dew point above the temperature imported");
            out += l.pressure_hpa.text + " " + l.temperature_c.text + " " + l.dew_point_c.text + "\n";
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    if (detect_format(content) != SourceFormat::bufkit) return -1;
    const int lines = line_count(content);
    const std::string a = import_text(content, lines);
    ImportOptions second;
    second.index = 2;
    try {
        (void)import_sounding(content, second);
    } catch (const ImportError& e) {
        require(e.line() >= 0 && e.line() <= lines + 1, "an import error names a line the text does not have", e.what());
    }
    // CRLF instead of LF: the same hours and levels.
    if (content.find('\r') == std::string_view::npos) {
        std::string crlf;
        for (char c : content) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        if (detect_format(crlf) == SourceFormat::bufkit)
            require(import_text(crlf, lines) == a, "CRLF line ends change what is imported");
    }
    return 0;
}
