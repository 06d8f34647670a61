// BUFR TEMP through import_sounding, ecCodes decoding what the framing walk
// lets through: any input with a BUFR signature either reads or is refused
// with an ImportError, never crashes the library; the walk finds messages
// in order, each within the file; and what is imported keeps the rules of
// every format (values that read back, falling pressures, two levels or
// more, dew point not above the temperature).

#include <cstdint>
#include <string>

#include "formats/bufr_temp.h"
#include "formats/import.h"
#include "fuzz_support.h"
#include "import_checks.h"

namespace {

using namespace convcast;
using fuzzing::require;

void check(std::string_view content, const ImportOptions& options) {
    ImportedSounding s;
    try {
        s = import_sounding(content, options);
    } catch (const ImportError& e) {
        require(!e.message().empty() && e.line() == 0, "a BUFR import error without a message, or with a line",
                e.what());
        return;
    }
    require(s.format == SourceFormat::bufr_temp, "BUFR imported as another format");
    require(s.levels.size() >= 2, "an imported sounding has fewer than two levels");
    require(s.sounding_number >= 1 && s.sounding_number <= s.sounding_count, "the chosen ascent is not in the file");
    for (std::size_t k = 0; k < s.levels.size(); ++k) fuzzing::check_level(s, k, options);
}

}  // namespace

// ecCodes loses memory on its error paths: a data section shorter than its
// descriptors need ("Number of bits left=4 but element size=15") leaves the
// arrays it was filling allocated. The message is then skipped with the
// library's message, and an import is a short process, so convcast does not
// suffer from it; leaks of our own code are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libeccodes.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    if (detect_format(content) != SourceFormat::bufr_temp) return -1;

    const import_detail::bufr::Framing framing = import_detail::bufr::frame(content);
    std::size_t end = 0;
    for (const import_detail::bufr::Message& m : framing.messages) {
        require(m.offset >= end && content.substr(m.offset, 4) == "BUFR", "messages out of order or not at \"BUFR\"");
        if (!m.fault.empty()) continue;
        require(m.length <= content.size() - m.offset && m.subsets > 0 && !m.descriptors.empty(),
                "a message without a fault that does not fit or holds nothing");
        end = m.offset + m.length;
    }

    // The first ascent, and the second with a lower top (each decodes the
    // file again, which under the sanitizers takes tens of milliseconds).
    ImportOptions first, second;
    second.index = 2;
    second.top_hpa = 500;
    check(content, first);
    check(content, second);
    return 0;
}
