#pragma once
// case.json: what a case folder holds, for people: the station, the time of
// the sounding, the station's elevation and position, and the file it was
// imported from.
// The run does not need it; the batch summary and the plot show it.
//
// The file is one JSON object (UTF-8); every key is optional, unknown keys
// are passed over, so that writers may add their own:
//
//   {
//     "station": "OUN",                  the station: identifier or name (string)
//     "time": "1999-05-04T00:00Z",       the time of the sounding, ISO 8601 UTC (string)
//     "elevation_m": 357,                the station's elevation, m above sea level (number)
//     "latitude_deg": 35.18,             the station's latitude, degrees north (number)
//     "longitude_deg": -97.44,           the station's longitude, degrees east (number)
//     "source": "source.txt",            the file the sounding was imported from (string)
//     "description": "72357 OUN Norman"  the source's own words on station and time (string)
//   }

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace convcast {

inline constexpr const char* case_info_file_name = "case.json";

struct CaseInfo {
    std::string station;
    std::string time;
    std::optional<double> elevation_m;
    std::optional<double> latitude_deg;
    std::optional<double> longitude_deg;
    std::string source;
    std::string description;

    [[nodiscard]] bool empty() const {
        return station.empty() && time.empty() && !elevation_m && !latitude_deg && !longitude_deg && source.empty() &&
               description.empty();
    }
};

// A case.json that cannot be read: the message says where and what was expected.
class CaseInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the text of case.json. Throws CaseInfoError on text that is not one
// JSON object, or on a known key whose value has the wrong type.
[[nodiscard]] CaseInfo read_case_info(std::string_view text);

// A member of case.json: its key, and its value as the text holds it.
struct CaseInfoMember {
    std::string key;
    std::string value;  // JSON text: "\"OUN\"", "357", "{\"count\": 2}", ...
};

// The members of the object `text` in their order, also those of keys
// unknown here. Throws CaseInfoError as read_case_info does on text that is
// not one JSON object.
[[nodiscard]] std::vector<CaseInfoMember> case_info_members(std::string_view text);

// The text of a case.json `fresh` that takes the place of `existing`: the
// members of `fresh`, then those of `existing` whose key is neither in `fresh`
// nor among `replaced_keys` (the keys the writer of `fresh` owns, dropped
// when `fresh` leaves them out), in their order and with their text, so that
// keys a person added stay. One member a line; LF line ends. Throws
// CaseInfoError when either text is not one JSON object.
[[nodiscard]] std::string updated_case_info_json(std::string_view existing, std::string_view fresh,
                                                 std::span<const std::string_view> replaced_keys);

// The text of case.json for `info`: the keys that are set, in the order
// above, one a line; LF line ends.
[[nodiscard]] std::string case_info_json(const CaseInfo& info);

}  // namespace convcast
