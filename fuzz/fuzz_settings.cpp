// in_settings.dat: the reader and the model-settings check. Any file either
// reads, or is refused with a RunStop whose message names the file, the entry,
// the line (when there is one), what was found and what was expected.

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>

#include "common/run_stop.h"
#include "common/settings.h"
#include "forecast/checks.h"
#include "forecast/settings_text.h"
#include "fuzz_support.h"

namespace {

using namespace convcast;
using fuzzing::contains;
using fuzzing::require;
using fuzzing::starts_with;

// Feeds arbitrary bytes to the settings reader and aborts through require when a property fails.
// The input is read as given, with CRLF line ends and with extra lines appended, and the outcomes
// are compared. Only settings that read go on to check_model_settings. A RunStop from either call
// is an accepted outcome as long as its message passes the matching check.
const std::string file_name = "in_settings.dat";

// "entry 13 (nz)": the position and the name must be those of one field.
bool names_an_entry(const std::string& message) {
    static const std::regex entry(R"(entry ([0-9]+) \(([a-z0-9_]+)\))");
    std::smatch match;
    if (!std::regex_search(message, match, entry)) return false;
    const int position = std::stoi(match[1].str());
    if (position < 1 || position > setting_count) return false;
    // Positions count from 1 and the table from 0, so entry 13 is looked up at index 12; the range
    // test above must come first.
    return setting_fields()[static_cast<std::size_t>(position - 1)].name == match[2].str();
}

void check_read_message(const RunStop& stop) {
    const std::string message = stop.what();
    require(stop.reason() == StopReason::input_error, "a settings read error is not an input error", message);
    require(starts_with(message, file_name + ":"), "a settings read error does not begin with the file name", message);
    require(names_an_entry(message), "a settings read error does not name the entry", message);
    require(contains(message, "expected"), "a settings read error does not say what was expected", message);
    // Such a message has no offending line or text to quote, so it skips the two checks below.
    if (contains(message, "ends before")) return;  // what was found: the end of the file
    // Spells out file_name with its dot escaped, so the two must change together.
    static const std::regex line(R"(^in_settings\.dat:[0-9]+: )");
    require(std::regex_search(message, line), "a settings value error does not name the line", message);
    require(contains(message, "found \""), "a settings value error does not quote what was found", message);
}

// Unlike a read error, this message goes straight from the file name to the entry, with no line
// number between them.
void check_model_message(const RunStop& stop) {
    const std::string message = stop.what();
    require(stop.reason() == StopReason::input_error, "a refused model setting is not an input error", message);
    require(starts_with(message, file_name + ": entry "), "a refused model setting does not begin with the file",
            message);
    require(names_an_entry(message), "a refused model setting does not name the entry", message);
    require(contains(message, ") is ") && contains(message, "; expected"),
            "a refused model setting does not give the value found and the one expected", message);
}

bool same_settings(const Settings& a, const Settings& b) {
    for (const SettingField& field : setting_fields()) {
        if (const auto* member = std::get_if<std::int32_t Settings::*>(&field.member)) {
            if (a.*(*member) != b.*(*member)) return false;
        } else {
            const auto real = std::get<double Settings::*>(field.member);
            // Comparing bytes makes a NaN equal to an identical NaN and tells 0.0 from -0.0, which
            // == would not.
            if (std::memcmp(&(a.*real), &(b.*real), sizeof(double)) != 0) return false;
        }
    }
    return true;
}

struct ReadResult {
    // Stays false after a refusal, and settings then holds nothing that was read, so test this
    // first.
    bool ok = false;
    Settings settings;
};

ReadResult read(const std::string& content) {
    ReadResult result;
    try {
        result.settings = read_settings(content, file_name);
        result.ok = true;
    } catch (const RunStop& stop) {
        check_read_message(stop);
    }
    return result;
}

std::string with_crlf(const std::string& content) {
    std::string out;
    out.reserve(content.size() * 2);
    for (char c : content) {
        // A line feed that already follows a carriage return gains another one; doubling the
        // reserve covers input made of line feeds alone.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const ReadResult plain = read(content);

    // Windows line ends read like Unix ones.
    const ReadResult windows = read(with_crlf(content));
    require(plain.ok == windows.ok, "CRLF line ends change whether the settings read");
    if (plain.ok) require(same_settings(plain.settings, windows.settings), "CRLF line ends change a setting");
    // A refused input must stop here, since the lines appended below could change why or whether
    // it is refused.
    if (!plain.ok) return 0;

    // Nothing after the 53rd value line is read.
    const ReadResult extended = read(content + "\n'\n1,2,3\n\"unterminated\n");
    require(extended.ok && same_settings(plain.settings, extended.settings),
            "lines after the 53rd value change the settings");

    try {
        check_model_settings(plain.settings, file_name);
    } catch (const RunStop& stop) {
        check_model_message(stop);
    }
    return 0;
}
