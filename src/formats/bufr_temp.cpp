// WMO BUFR TEMP (FM 94): radiosonde ascents in the templates 3 09 052 (TEMP
// from land stations and ships, also high resolution), 3 09 057 (high
// resolution, with the WIGOS identifier and the sonde's details) and the older
// 3 09 007; BUFR editions 3 and 4. Each subset of each message is an ascent.
//
// The framing of the file is walked here first; only a message whose
// sections add up goes to the ecCodes library, which decodes the data. The
// library is loaded when a BUFR file is first read, not linked in, so that
// the plain run does not pay for loading it.
//
// Per level, from the keys ecCodes gives: pressure (Pa), airTemperature and
// dewpointTemperature (K), and the level's significance flags
// (extendedVerticalSoundingSignificance, 18 bits; verticalSoundingSignificance,
// 7 bits, in 3 09 007), whose first bit marks the surface; in 3 09 052 and
// 3 09 057 also the geopotential height and the wind (windDirection,
// windSpeed in m/s) of each level. The levels are
// taken in the order of the message, which for high-resolution data is the
// order in time.

#include "formats/bufr_temp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "common/number_reader.h"
#include "formats/readers.h"
#include "formats/source_value.h"

#ifdef CONVCAST_HAVE_ECCODES
#include "formats/loaded_library.h"
#include <eccodes.h>
#endif

namespace convcast {

namespace import_detail {

namespace bufr {

namespace {

bool is_envelope_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x7F) || u == '\r' || u == '\n' || u == '\t' || u == 0x01 || u == 0x03;
}

std::uint32_t big_endian(std::string_view s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
    return v;
}

struct Walk {
    std::string_view bytes;  // the message, as long as it declares itself
    std::size_t at = 8;      // after section 0
    std::string fault;

    // The length of the section at `at`, or 0 (with the fault) when it does
    // not fit in what is left before "7777".
    std::size_t section(int number, std::size_t least) {
        const std::size_t end = bytes.size() - 4;
        if (end < at + 3) {
            fault = "section " + std::to_string(number) + " is missing: the message ends before it";
            return 0;
        }
        const std::size_t length = big_endian(bytes, at, 3);
        if (length < least || length > end - at) {
            fault = "section " + std::to_string(number) + " declares " + std::to_string(length) + " bytes, " +
                    (length < least ? "fewer than the " + std::to_string(least) + " it needs"
                                    : "more than the " + std::to_string(end - at) + " left in the message");
            return 0;
        }
        return length;
    }
};

void walk_sections(Message& m, std::string_view bytes) {
    Walk w;
    w.bytes = bytes;
    const std::size_t s1 = w.section(1, m.edition == 4 ? 22 : 17);
    if (s1 == 0) {
        m.fault = w.fault;
        return;
    }
    m.master_table = static_cast<unsigned char>(bytes[w.at + 3]);
    m.master_version = static_cast<unsigned char>(bytes[w.at + (m.edition == 4 ? 13 : 10)]);
    const bool has_section_2 = (static_cast<unsigned char>(bytes[w.at + (m.edition == 4 ? 9 : 7)]) & 0x80) != 0;
    w.at += s1;
    if (has_section_2) {
        const std::size_t s2 = w.section(2, 4);
        if (s2 == 0) {
            m.fault = w.fault;
            return;
        }
        w.at += s2;
    }
    const std::size_t s3 = w.section(3, 9);
    if (s3 == 0) {
        m.fault = w.fault;
        return;
    }
    m.section_3 = w.at;
    m.subsets = static_cast<int>(big_endian(bytes, w.at + 4, 2));
    m.compressed = (static_cast<unsigned char>(bytes[w.at + 6]) & 0x40) != 0;
    for (std::size_t k = 7; k + 1 < s3; k += 2) {
        const std::uint32_t d = big_endian(bytes, w.at + k, 2);
        m.descriptors.push_back(static_cast<int>((d >> 14) * 100000 + ((d >> 8) & 63) * 1000 + (d & 255)));
    }
    w.at += s3;
    const std::size_t s4 = w.section(4, 4);
    if (s4 == 0) {
        m.fault = w.fault;
        return;
    }
    w.at += s4;
    if (w.at != bytes.size() - 4) {
        m.fault = "its sections end " + std::to_string(bytes.size() - 4 - w.at) + " bytes before its \"7777\"";
        return;
    }
    if (m.subsets == 0) m.fault = "section 3 declares no subset";
}

}  // namespace

bool is_bitmap_operator(int d) {
    if (d / 100000 != 2 || d % 1000 != 0) return false;
    const int x = d / 1000 % 100;
    return (x >= 22 && x <= 25) || x == 32 || (x >= 35 && x <= 37);
}

std::optional<int> table_version_to_use(int wanted, const std::vector<int>& at_hand) {
    if (at_hand.empty()) return std::nullopt;
    if (std::find(at_hand.begin(), at_hand.end(), wanted) != at_hand.end()) return wanted;
    std::optional<int> above;
    for (int v : at_hand)
        if (v > wanted && (!above || v < *above)) above = v;
    return above ? *above : *std::max_element(at_hand.begin(), at_hand.end());
}

std::string library_bytes(std::string_view content, const Message& m, std::optional<int> master_version) {
    const std::string_view bytes = content.substr(m.offset, m.length);
    const auto first = std::find_if(m.descriptors.begin(), m.descriptors.end(), is_bitmap_operator);
    if (first == m.descriptors.end()) {
        std::string out(bytes);
        if (master_version) out[8 + (m.edition == 4 ? 13 : 10)] = static_cast<char>(*master_version);
        return out;
    }
    const std::size_t kept = static_cast<std::size_t>(first - m.descriptors.begin());
    const std::size_t old_length = big_endian(bytes, m.section_3, 3);
    std::size_t new_length = 7 + 2 * kept;
    if (m.edition == 3 && new_length % 2 != 0) ++new_length;  // sections of edition 3 have an even length
    std::string out(bytes.substr(0, m.section_3 + new_length));
    out.resize(m.section_3 + new_length, '\0');
    out.append(bytes.substr(m.section_3 + old_length));
    const auto put = [&out](std::size_t at, std::size_t v) {
        out[at] = static_cast<char>(v >> 16 & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8 & 0xFF);
        out[at + 2] = static_cast<char>(v & 0xFF);
    };
    put(m.section_3, new_length);
    put(4, out.size());
    if (master_version) out[8 + (m.edition == 4 ? 13 : 10)] = static_cast<char>(*master_version);
    return out;
}

std::string descriptor_text(int d) {
    char text[16];
    std::snprintf(text, sizeof text, "%d %02d %03d", d / 100000 % 10, d / 1000 % 100, d % 1000);
    return text;
}

Framing frame(std::string_view content) {
    Framing out;
    std::size_t pos = 0;
    int number = 0;
    bool after_fault = false;  // the bytes up to the next "BUFR" belong to a damaged message
    while (pos < content.size()) {
        const std::size_t at = content.find("BUFR", pos);
        const std::size_t gap_end = at == std::string_view::npos ? content.size() : at;
        for (std::size_t k = pos; k < gap_end && !after_fault; ++k)
            if (!is_envelope_byte(content[k])) {
                out.notes.push_back("bytes " + std::to_string(pos) + " to " + std::to_string(gap_end - 1) +
                                    " are neither a BUFR message nor the heading of a bulletin; passed over");
                break;
            }
        if (at == std::string_view::npos) break;
        Message m;
        m.number = ++number;
        m.offset = at;
        std::size_t next = at + 4;  // where the walk goes on after a fault
        const std::size_t left = content.size() - at;
        if (left < 8) {
            m.fault = "the file ends inside its first 8 bytes";
        } else {
            m.edition = static_cast<unsigned char>(content[at + 7]);
            m.length = big_endian(content, at + 4, 3);
            if (m.edition < 2) {
                m.fault = "BUFR edition " + std::to_string(m.edition) + "; editions 3 and 4 are read";
                m.length = 0;
            } else if (m.length < 12) {
                m.fault = "it declares " + std::to_string(m.length) + " bytes, too few for a message";
            } else if (m.length > left) {
                m.fault = "it declares " + std::to_string(m.length) + " bytes, but the file ends " +
                          std::to_string(left) + " bytes after its start: the message is cut short";
            } else if (content.substr(at + m.length - 4, 4) != "7777") {
                m.fault = "it does not end in \"7777\" where its length (" + std::to_string(m.length) +
                          " bytes) says";
            } else {
                next = at + m.length;
                if (m.edition != 3 && m.edition != 4)
                    m.fault = "BUFR edition " + std::to_string(m.edition) + "; editions 3 and 4 are read";
                else
                    walk_sections(m, content.substr(at, m.length));
            }
        }
        after_fault = !m.fault.empty();
        // A message cut short holds the rest of the file.
        if (m.length > left) next = content.size();
        out.messages.push_back(std::move(m));
        pos = next;
    }
    return out;
}

}  // namespace bufr

bool is_bufr_signature(std::string_view content) {
    const std::size_t at = content.find("BUFR");
    if (at == std::string_view::npos || at > 512 || content.size() < at + 8) return false;
    for (std::size_t k = 0; k < at; ++k)
        if (!bufr::is_envelope_byte(content[k])) return false;
    return static_cast<unsigned char>(content[at + 7]) <= 4;
}

}  // namespace import_detail

#ifndef CONVCAST_HAVE_ECCODES

bool bufr_supported() { return false; }

namespace import_detail {

SourceSounding read_bufr_temp(std::string_view, const ImportOptions&) {
    throw ImportError(0, "this is a BUFR file, and this convcast was built without the ecCodes library "
                         "(configure with -DCONVCAST_ECCODES=ON and the package libeccodes-dev)");
}

std::vector<std::string> read_each_bufr_temp(std::string_view content, const ImportOptions& options,
                                             const SourceVisitor&) {
    (void)read_bufr_temp(content, options);
    return {};
}

}  // namespace import_detail

#else

bool bufr_supported() { return true; }

namespace import_detail {

namespace {

using bufr::Message;

// The ecCodes library, loaded when a BUFR file is first read: with its own
// libraries it would add to the start of every plain run, which never reads
// BUFR.
struct EccodesLibrary {
    decltype(&::codes_handle_new_from_message_copy) new_from_message = nullptr;
    decltype(&::codes_handle_delete) handle_delete = nullptr;
    decltype(&::codes_set_long) set_long = nullptr;
    decltype(&::codes_get_long) get_long = nullptr;
    decltype(&::codes_get_size) get_size = nullptr;
    decltype(&::codes_get_length) get_length = nullptr;
    decltype(&::codes_get_double_array) get_double_array = nullptr;
    decltype(&::codes_get_string) get_string = nullptr;
    decltype(&::codes_get_error_message) error_message = nullptr;
    decltype(&::codes_context_get_default) default_context = nullptr;
    decltype(&::codes_context_set_logging_proc) set_logging = nullptr;
    decltype(&::codes_definition_path) definition_path = nullptr;
    std::string error;  // why it could not be loaded
};

// The library's own messages, kept for ours instead of going to stderr: the
// first error since the last call of take_library_message().
std::string& library_message() {
    static std::string message;
    return message;
}

void keep_library_message(const codes_context*, int level, const char* message) {
    if ((level == CODES_LOG_ERROR || level == CODES_LOG_FATAL) && library_message().empty() && message != nullptr)
        library_message() = message;
}

std::string take_library_message() {
    std::string m;
    m.swap(library_message());
    return m;
}

EccodesLibrary load_eccodes_library() {
    EccodesLibrary l;
    LoadedLibrary library(CONVCAST_ECCODES_LIBRARY, l.error);
    if (!library.opened()) return l;
    library.bind(l.new_from_message, "codes_handle_new_from_message_copy");
    library.bind(l.handle_delete, "codes_handle_delete");
    library.bind(l.set_long, "codes_set_long");
    library.bind(l.get_long, "codes_get_long");
    library.bind(l.get_size, "codes_get_size");
    library.bind(l.get_length, "codes_get_length");
    library.bind(l.get_double_array, "codes_get_double_array");
    library.bind(l.get_string, "codes_get_string");
    library.bind(l.error_message, "codes_get_error_message");
    library.bind(l.default_context, "codes_context_get_default");
    library.bind(l.set_logging, "codes_context_set_logging_proc");
    library.bind(l.definition_path, "codes_definition_path");
    if (l.error.empty()) l.set_logging(l.default_context(), &keep_library_message);
    return l;
}

const EccodesLibrary& eccodes() {
    static const EccodesLibrary library = load_eccodes_library();  // loaded once, then only read
    if (!library.error.empty())
        throw ImportError(0, "BUFR: the ecCodes library cannot be loaded (Debian: libeccodes0): " + library.error);
    return library;
}

std::string library_error(int code) {
    std::string m = take_library_message();
    const char* text = eccodes().error_message(code);
    if (m.empty()) return text ? text : "error " + std::to_string(code);
    return m;
}

// The versions of the WMO tables of master table `table` that the library
// has: ecCodes 2.28 stops the process (an assertion) when a message names a
// version it has no tables for, so such a message must not reach it.
const std::vector<int>& table_versions(int table) {
    static std::map<int, std::vector<int>> found;
    const auto it = found.find(table);
    if (it != found.end()) return it->second;
    std::vector<int>& versions = found[table];
    const char* path = eccodes().definition_path(eccodes().default_context());
    const std::string paths = path ? path : "";
    for (int v = 0; v < 256; ++v) {
        std::size_t start = 0;
        while (start <= paths.size()) {
            const std::size_t end = std::min(paths.find(':', start), paths.size());
            const std::filesystem::path dir = std::filesystem::path(paths.substr(start, end - start)) / "bufr" /
                                              "tables" / std::to_string(table) / "wmo" / std::to_string(v);
            std::error_code ignored;
            if (std::filesystem::exists(dir / "element.table", ignored) &&
                std::filesystem::exists(dir / "sequence.def", ignored)) {
                versions.push_back(v);
                break;
            }
            start = end + 1;
        }
    }
    return versions;
}

std::string version_list(const std::vector<int>& versions) {
    std::string out;
    for (std::size_t k = 0; k < versions.size();) {
        std::size_t j = k;
        while (j + 1 < versions.size() && versions[j + 1] == versions[j] + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(versions[k]) +
               (j > k ? (j == k + 1 ? ", " : " to ") + std::to_string(versions[j]) : "");
        k = j + 1;
    }
    return out;
}

// A decoded message, deleted however the reading ends.
class Handle {
public:
    explicit Handle(std::string_view bytes) {
        take_library_message();
        h_ = eccodes().new_from_message(nullptr, bytes.data(), bytes.size());
    }
    ~Handle() {
        if (h_ != nullptr) eccodes().handle_delete(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    [[nodiscard]] codes_handle* get() const { return h_; }

private:
    codes_handle* h_ = nullptr;
};

bool missing(double v) { return v == CODES_MISSING_DOUBLE || !std::isfinite(v); }

std::vector<double> doubles(codes_handle* h, const std::string& key) {
    std::size_t n = 0;
    if (eccodes().get_size(h, key.c_str(), &n) != CODES_SUCCESS || n == 0) {
        take_library_message();
        return {};
    }
    std::vector<double> v(n);
    if (eccodes().get_double_array(h, key.c_str(), v.data(), &n) != CODES_SUCCESS) {
        take_library_message();
        return {};
    }
    v.resize(std::min(n, v.size()));
    return v;
}

std::optional<double> first_value(codes_handle* h, const std::string& key) {
    const std::vector<double> v = doubles(h, key);
    if (v.empty() || missing(v[0])) return std::nullopt;
    return v[0];
}

std::optional<long> integer(codes_handle* h, const std::string& key) {
    long v = 0;
    if (eccodes().get_long(h, key.c_str(), &v) != CODES_SUCCESS) {
        take_library_message();
        return std::nullopt;
    }
    if (v == CODES_MISSING_LONG) return std::nullopt;
    return v;
}

// A text element; empty when missing (all bits set) or absent. Only
// printable characters are kept.
std::string text(codes_handle* h, const std::string& key) {
    std::size_t length = 0;
    if (eccodes().get_length(h, key.c_str(), &length) != CODES_SUCCESS || length == 0 || length > 4096) {
        take_library_message();
        return {};
    }
    std::string s(length + 1, '\0');
    if (eccodes().get_string(h, key.c_str(), s.data(), &length) != CODES_SUCCESS) {
        take_library_message();
        return {};
    }
    s.resize(std::min(length, s.size()));
    std::string out;
    for (char c : s)
        if (c >= 0x20 && c < 0x7F) out += c;
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// A decimal with trailing zeros of the fraction removed ("982.300" -> "982.3").
ImportedValue trimmed(ImportedValue v) {
    v.text = without_trailing_zeros(std::move(v.text));
    return v;
}

// `value` is a whole number of 10^-decimals units (BUFR values are integers
// scaled by a power of ten): written exactly, else by its shortest decimal.
std::optional<long long> scaled_integer(double value, int decimals) {
    const double scaled = value * std::pow(10.0, decimals);
    if (!(std::fabs(scaled) < 1e15)) return std::nullopt;
    const double rounded = std::nearbyint(scaled);
    if (std::fabs(scaled - rounded) > 1e-12 * std::max(1.0, std::fabs(scaled))) return std::nullopt;
    return static_cast<long long>(rounded);
}

std::optional<ImportedValue> hpa_from_pa(double pa) {
    if (missing(pa)) return std::nullopt;
    if (const std::optional<long long> tenths_pa = scaled_integer(pa, 1)) return trimmed(value_from_scaled(*tenths_pa, 3));
    return value_from_double(pa / 100);
}

std::optional<ImportedValue> celsius_from_kelvin(double k) {
    if (missing(k)) return std::nullopt;
    if (const std::optional<long long> mk = scaled_integer(k, 3)) return trimmed(value_from_scaled(*mk - 273150, 3));
    return value_from_double(k - 273.15);
}

// A coordinate or elevation as the message gives it: the fewest decimals
// (up to `most`) that write it exactly.
std::string decimal_text(double v, int most) {
    for (int d = 0; d <= most; ++d)
        if (const std::optional<long long> m = scaled_integer(v, d)) return trimmed(value_from_scaled(*m, d)).text;
    return value_from_double(v).text;
}

std::string two(long v) {
    char t[8];
    std::snprintf(t, sizeof t, "%02ld", v);
    return t;
}

struct Ascent {
    int message = 0;
    int subset = 0;
    int subsets = 1;
    std::string description;
    std::string station;
    std::optional<double> elevation_m;
    std::optional<double> latitude_deg, longitude_deg;
    std::string nominal_date;  // YYYYMMDDHH of section 1
    std::string launch_date;   // YYYYMMDDHH of the launch
    std::vector<SourceLevel> levels;
    std::string fault;  // why its levels cannot be read
};

bool is_temp_template(int d) { return d == 309052 || d == 309057 || d == 309007; }

// Station, position, elevation and launch time of the subset.
void describe(codes_handle* h, const std::string& p, Ascent& a) {
    std::string station;
    const std::optional<double> block = first_value(h, p + "blockNumber"), number = first_value(h, p + "stationNumber");
    if (block && number && *block >= 0 && *block < 100 && *number >= 0 && *number < 1000)
        station = two(static_cast<long>(*block)) + (*number < 100 ? (*number < 10 ? "00" : "0") : "") +
                  std::to_string(static_cast<long>(*number));
    else
        station = text(h, p + "shipOrMobileLandStationIdentifier");
    a.station = station;
    std::string out = station;
    const std::optional<double> lat = first_value(h, p + "latitude"), lon = first_value(h, p + "longitude");
    if (lat && lon && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180) {
        // To the 5 decimals of the element (0 05 001, 0 06 001), not the binary float's digits.
        double la = 0, lo = 0;
        if (parse_real(decimal_text(*lat, 5), la) && parse_real(decimal_text(*lon, 5), lo)) {
            a.latitude_deg = la;
            a.longitude_deg = lo;
        }
    }
    if (lat && lon && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 360)
        out += (out.empty() ? "" : " ") + decimal_text(std::fabs(*lat), 5) + (*lat < 0 ? "S " : "N ") +
               decimal_text(std::fabs(*lon), 5) + (*lon < 0 ? "W" : "E");
    std::optional<double> elevation = first_value(h, p + "heightOfStationGroundAboveMeanSeaLevel");
    if (!elevation) elevation = first_value(h, p + "heightOfStation");
    if (elevation && std::fabs(*elevation) < 1e5) a.elevation_m = *elevation;
    if (elevation && std::fabs(*elevation) < 1e5) out += (out.empty() ? "" : " ") + decimal_text(*elevation, 1) + " m";
    const std::optional<double> year = first_value(h, p + "year"), month = first_value(h, p + "month"),
                                day = first_value(h, p + "day"), hour = first_value(h, p + "hour"),
                                minute = first_value(h, p + "minute"), second = first_value(h, p + "second");
    if (year && month && day && hour && *year >= 1900 && *year <= 9999 && *month >= 1 && *month <= 12 && *day >= 1 &&
        *day <= 31 && *hour >= 0 && *hour <= 23) {
        const std::string date = std::to_string(static_cast<long>(*year)) + "-" + two(static_cast<long>(*month)) + "-" +
                                 two(static_cast<long>(*day));
        std::string time = two(static_cast<long>(*hour));
        if (minute && *minute >= 0 && *minute < 60) {
            time += ":" + two(static_cast<long>(*minute));
            if (second && *second >= 0 && *second < 60) time += ":" + two(static_cast<long>(*second));
        }
        out += (out.empty() ? "launch " : ", launch ") + date + " " + time + "Z";
        a.launch_date = std::to_string(static_cast<long>(*year)) + two(static_cast<long>(*month)) +
                        two(static_cast<long>(*day)) + two(static_cast<long>(*hour));
    }
    a.description = out;
}

// The levels of the subset, in the order of the message.
// `level_winds`: the template gives each level its wind (3 09 052 and
// 3 09 057, whose levels are 3 03 054); in 3 09 007 each level of the
// profile carries a wind too, taken when the counts agree.
void read_levels(codes_handle* h, const std::string& p, Ascent& a, bool level_winds) {
    const std::vector<double> pressure = doubles(h, p + "pressure");
    const std::vector<double> temperature = doubles(h, p + "airTemperature");
    const std::vector<double> dew_point = doubles(h, p + "dewpointTemperature");
    std::vector<double> flags = doubles(h, p + "extendedVerticalSoundingSignificance");
    long surface_bit = 1L << 17;  // 0 08 042, 18 bits
    if (flags.empty()) {
        flags = doubles(h, p + "verticalSoundingSignificance");
        surface_bit = 1L << 6;  // 0 08 001, 7 bits
    }
    // The wind-shear levels (3 03 051) add pressures and flags of their own
    // after the profile's: one temperature a level counts the levels.
    const std::size_t n = temperature.size();
    if (n == 0) {
        a.fault = "the subset holds no temperature values";
        return;
    }
    if (dew_point.size() != n || pressure.size() < n) {
        a.fault = "the subset holds " + std::to_string(n) + " temperatures, " + std::to_string(dew_point.size()) +
                  " dew points and " + std::to_string(pressure.size()) +
                  " pressures; expected a dew point and a pressure for each temperature";
        return;
    }
    if (flags.size() < n) flags.clear();
    // Height (m) and wind (degrees, m/s) of each level, when the template
    // gives them a level; of another count they are not read.
    std::vector<double> height = doubles(h, p + "nonCoordinateGeopotentialHeight");
    std::vector<double> direction = doubles(h, p + "windDirection");
    std::vector<double> speed = doubles(h, p + "windSpeed");
    if (height.size() < n) height.clear();
    if (direction.size() < n || speed.size() < n) direction.clear();
    // 3 09 007 gives every level of its profile a wind (missing where there
    // is none): taken when there are exactly as many winds as levels.
    if (!level_winds && (direction.size() != n || speed.size() != n)) direction.clear();
    if (!level_winds && height.size() != n) height.clear();
    std::optional<std::size_t> surface;
    for (std::size_t k = 0; k < flags.size() && k < n && !surface; ++k)
        if (!missing(flags[k]) && flags[k] >= 0 && flags[k] < (1 << 18) && (static_cast<long>(flags[k]) & surface_bit))
            surface = k;
    const std::optional<double> surface_pa =
        surface && !missing(pressure[*surface]) ? std::optional<double>(pressure[*surface]) : std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
        // Below the ground: a standard level before the surface or without
        // temperature, whose pressure is beyond the surface's.
        if (surface_pa && !missing(pressure[k]) && pressure[k] > *surface_pa && (k < *surface || missing(temperature[k])))
            continue;
        SourceLevel level;
        level.where = "level " + std::to_string(k + 1);
        level.pressure_hpa = hpa_from_pa(pressure[k]);
        level.temperature_c = celsius_from_kelvin(temperature[k]);
        level.dew_point_c = celsius_from_kelvin(dew_point[k]);
        // Heights to 0.1 m, the finest the templates give.
        if (k < height.size() && !missing(height[k]))
            level.height_m = value_from_double(std::round(height[k] * 10) / 10);
        if (k < direction.size() && k < speed.size() && !missing(direction[k]) && !missing(speed[k])) {
            level.wind_direction_deg = direction[k];
            level.wind_speed_ms = speed[k];
        }
        a.levels.push_back(std::move(level));
    }
}

std::string message_name(const Message& m) {
    return "message " + std::to_string(m.number) + " (byte " + std::to_string(m.offset) + ")";
}

// The ascents of one message, or a note saying why it has none.
void read_message(std::string_view content, const Message& m, std::vector<Ascent>& ascents,
                  std::vector<std::string>& notes) {
    if (!m.fault.empty()) {
        notes.push_back(message_name(m) + ": " + m.fault + "; skipped");
        return;
    }
    // The template must come before any operator that library_bytes cuts.
    const auto read_part_end = std::find_if(m.descriptors.begin(), m.descriptors.end(), bufr::is_bitmap_operator);
    if (std::none_of(m.descriptors.begin(), read_part_end, is_temp_template)) {
        std::string list;
        for (std::size_t k = 0; k < m.descriptors.size() && k < 4; ++k)
            list += (k ? ", " : "") + bufr::descriptor_text(m.descriptors[k]);
        if (m.descriptors.size() > 4) list += ", ...";
        notes.push_back(message_name(m) + ": descriptors " + list +
                        ", not a TEMP template (3 09 052, 3 09 057, 3 09 007); skipped");
        return;
    }
    if (m.compressed && m.subsets > 1) {
        notes.push_back(message_name(m) + ": " + std::to_string(m.subsets) +
                        " subsets in compressed form, which this reader does not take apart; skipped");
        return;
    }
    const std::vector<int>& versions = table_versions(m.master_table);
    const std::optional<int> version = bufr::table_version_to_use(m.master_version, versions);
    if (!version) {
        notes.push_back(message_name(m) + ": master table " + std::to_string(m.master_table) +
                        ", for which ecCodes has no tables; skipped");
        return;
    }
    if (*version != m.master_version)
        notes.push_back(message_name(m) + ": written with version " + std::to_string(m.master_version) +
                        " of the WMO tables, which ecCodes does not have (it has " + version_list(versions) +
                        "); read with version " + std::to_string(*version));
    const std::string bytes =
        bufr::library_bytes(content, m, *version != m.master_version ? version : std::nullopt);
    const Handle handle(bytes);
    codes_handle* h = handle.get();
    if (h == nullptr) {
        notes.push_back(message_name(m) + ": ecCodes cannot read it: " + library_error(CODES_INVALID_MESSAGE) +
                        "; skipped");
        return;
    }
    if (const int status = eccodes().set_long(h, "unpack", 1); status != CODES_SUCCESS) {
        notes.push_back(message_name(m) + ": ecCodes cannot decode its data: " + library_error(status) + "; skipped");
        return;
    }
    std::string nominal;
    const std::optional<long> date = integer(h, "typicalDate"), hour = integer(h, "typicalHour");
    if (date && hour && *date >= 19000101 && *date <= 99991231 && *hour >= 0 && *hour <= 23)
        nominal = std::to_string(*date) + two(*hour);
    for (int s = 1; s <= m.subsets; ++s) {
        const std::string prefix = m.subsets > 1 ? "/subsetNumber=" + std::to_string(s) + "/" : "";
        Ascent a;
        a.message = m.number;
        a.subset = s;
        a.subsets = m.subsets;
        a.nominal_date = nominal;
        describe(h, prefix, a);
        const bool level_winds =
            std::any_of(m.descriptors.begin(), read_part_end, [](int d) { return d == 309052 || d == 309057; });
        read_levels(h, prefix, a, level_winds);
        ascents.push_back(std::move(a));
    }
}

std::size_t choose_ascent(const std::vector<Ascent>& ascents, const ImportOptions& options) {
    std::vector<SoundingEntry> entries(ascents.size());
    for (std::size_t k = 0; k < ascents.size(); ++k) entries[k].date = ascents[k].nominal_date;
    if (!options.date.empty())
        for (std::size_t k = 0; k < ascents.size(); ++k)
            if (ascents[k].nominal_date != options.date && ascents[k].launch_date == options.date) return k;
    return choose_sounding(entries, options, SourceFormat::bufr_temp);
}

}  // namespace

namespace {

// Every ascent of every message; throws when the file holds none.
std::vector<Ascent> gather_ascents(std::string_view content, std::vector<std::string>& notes) {
    const bufr::Framing framing = bufr::frame(content);
    notes = framing.notes;
    std::vector<Ascent> ascents;
    for (const Message& m : framing.messages) read_message(content, m, ascents, notes);
    if (ascents.empty()) {
        std::string why;
        for (std::size_t k = 0; k < notes.size() && k < 6; ++k) why += (k ? "; " : "") + notes[k];
        if (notes.size() > 6) why += "; and " + std::to_string(notes.size() - 6) + " more";
        throw ImportError(0, "no BUFR TEMP ascent in the file; it holds " +
                                 std::to_string(framing.messages.size()) +
                                 (framing.messages.size() == 1 ? " message" : " messages") +
                                 (why.empty() ? "" : ": " + why));
    }
    return ascents;
}

// The station and time of the ascent, without its levels.
SourceSounding ascent_head(const std::vector<Ascent>& ascents, std::size_t chosen) {
    const Ascent& a = ascents[chosen];
    SourceSounding out;
    out.format = SourceFormat::bufr_temp;
    out.sounding_number = static_cast<int>(chosen) + 1;
    out.sounding_count = static_cast<int>(ascents.size());
    out.description = a.description;
    out.station = a.station;
    out.date = !a.nominal_date.empty() ? a.nominal_date : a.launch_date;
    out.elevation_m = a.elevation_m;
    out.latitude_deg = a.latitude_deg;
    out.longitude_deg = a.longitude_deg;
    return out;
}

// The levels of the ascent into `out` (its head); throws when they cannot
// be read or used.
void read_ascent_levels(std::vector<Ascent>& ascents, std::size_t chosen, const ImportOptions& options,
                        SourceSounding& out) {
    Ascent& a = ascents[chosen];
    const std::string name = "message " + std::to_string(a.message) +
                             (a.subsets > 1 ? ", subset " + std::to_string(a.subset) : "") +
                             (a.description.empty() ? "" : " (" + a.description + ")");
    if (!a.fault.empty()) throw ImportError(0, name + ": " + a.fault);
    out.levels = std::move(a.levels);
    explain_unusable(out, options, name, "the message holds the upper part of the ascent only");
}

}  // namespace

SourceSounding read_bufr_temp(std::string_view content, const ImportOptions& options) {
    std::vector<std::string> notes;
    std::vector<Ascent> ascents = gather_ascents(content, notes);
    const std::size_t chosen = choose_ascent(ascents, options);
    SourceSounding out = ascent_head(ascents, chosen);
    read_ascent_levels(ascents, chosen, options, out);
    out.notes = std::move(notes);
    return out;
}

std::vector<std::string> read_each_bufr_temp(std::string_view content, const ImportOptions& options,
                                             const SourceVisitor& visit) {
    std::vector<std::string> notes;
    std::vector<Ascent> ascents = gather_ascents(content, notes);
    visit_each_sounding(
        ascents.size(), "BUFR TEMP", [&](std::size_t k) { return ascent_head(ascents, k); },
        [&](std::size_t k, SourceSounding& out) { read_ascent_levels(ascents, k, options, out); }, visit);
    return notes;
}

}  // namespace import_detail

#endif

}  // namespace convcast
