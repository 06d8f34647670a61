// GRIB fields on pressure levels, through the ecCodes library (loaded when a
// GRIB file is first read, as the BUFR reader loads it). The file's framing
// is walked here first: only a message whose length and (in edition 2)
// sections add up goes to the library.
//
// Read: on isobaricInhPa levels t, gh, r, q, dpt, u, v; at the surface sp and
// orog; 2 m t, r, sh, d (2t, 2r, 2sh, 2d) and 10 m u and v (10u, 10v).
// Everything else is skipped. Grids: regular_ll (rows and columns in either
// scanning direction) and lambert; every field read must be on the same grid.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "common/civil_date.h"
#include "files/files.h"
#include "grid/field_builder.h"
#include "grid/grid_field.h"
#include "grid/projection.h"

#ifdef CONVCAST_HAVE_ECCODES
#include <eccodes.h>

#include "formats/loaded_library.h"
#endif

namespace convcast::grid {

#ifndef CONVCAST_HAVE_ECCODES

bool grib_supported() { return false; }

// Has the same signature as the reader of the other build, so callers need no condition of their
// own. Through read_grib_grid the file is still read first, so an unreadable file is reported as
// such and not as a lack of support.
GridField read_grib_grid_bytes(const std::string&, const std::string& name, const ReadOptions&) {
    throw GridError(name + ": this is a GRIB file, and this convcast was built without the ecCodes library "
                           "(Debian: libeccodes-dev)");
}

#else

// Tells only that support was built in. The library is loaded at first use, so a read can still
// fail when it is not installed.
bool grib_supported() { return true; }

namespace {

// The entry points of the library, as pointers whose types are taken from its header, so a call is
// checked against the real declaration. They may be called only when error is empty, which
// eccodes() checks before handing the table out.
struct Eccodes {
    decltype(&::codes_handle_new_from_message) new_from_message = nullptr;
    decltype(&::codes_handle_delete) handle_delete = nullptr;
    decltype(&::codes_get_long) get_long = nullptr;
    decltype(&::codes_get_double) get_double = nullptr;
    decltype(&::codes_get_size) get_size = nullptr;
    decltype(&::codes_get_double_array) get_double_array = nullptr;
    decltype(&::codes_get_string) get_string = nullptr;
    decltype(&::codes_get_error_message) error_message = nullptr;
    std::string error;
};

Eccodes load() {
    Eccodes l;
    import_detail::LoadedLibrary library(CONVCAST_ECCODES_LIBRARY, l.error);
    // When the library did not open, the pointers stay null and the result serves only to carry
    // the error.
    if (!library.opened()) return l;
    library.bind(l.new_from_message, "codes_handle_new_from_message");
    library.bind(l.handle_delete, "codes_handle_delete");
    library.bind(l.get_long, "codes_get_long");
    library.bind(l.get_double, "codes_get_double");
    library.bind(l.get_size, "codes_get_size");
    library.bind(l.get_double_array, "codes_get_double_array");
    library.bind(l.get_string, "codes_get_string");
    library.bind(l.error_message, "codes_get_error_message");
    return l;
}

// The one way to reach the library. The load is attempted once per process; after a failure the
// stored error is thrown again at each call, without another attempt.
const Eccodes& eccodes() {
    static const Eccodes library = load();  // thread-safe initialization, then only read
    if (!library.error.empty())
        throw GridError("GRIB: the ecCodes library cannot be loaded (Debian: libeccodes0): " + library.error);
    return library;
}

// Reads up to 8 bytes, most significant first: 00 00 01 2C gives 300. The cast to unsigned char
// keeps a byte of 0x80 or more from being sign-extended into the higher bits. The caller must have
// checked that the bytes exist.
std::uint64_t big_endian(const std::string& s, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
    return v;
}

// Where one field's message lies. When spans_whole is true, at and length describe it and parts is
// not needed; otherwise the message has to be put together from parts, and at still tells where
// the enclosing message starts. Edition 1 messages are taken whole.
struct Span {
    std::size_t at = 0, length = 0;  // the message in the file
    int edition = 0;
    // The field's bytes, when a GRIB2 message holds several: section 0, then
    // the sections of the field, each (start, length); the message is these
    // and "7777", its length in section 0 set to theirs.
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::size_t field = 1;    // of the message, from 1
    bool spans_whole = true;  // the field is the whole message
};

// The messages of the file: each starts with "GRIB" (bytes before one, such as
// a bulletin header, are skipped) and ends with "7777" where its length says.
std::vector<Span> walk_messages(const std::string& bytes, const std::string& name) {
    std::vector<Span> out;
    // The fields of the message being walked; they move to out once its sections have all been
    // checked, and the list is emptied for the next message.
    std::vector<Span> fields_of;
    std::size_t at = bytes.find("GRIB");
    while (at != std::string::npos) {
        const std::string where = name + ": the GRIB message at byte " + std::to_string(at);
        // These 16 bytes cover everything read next: the edition at offset 7 and the longest
        // length field, offsets 8 to 15 of edition 2.
        if (bytes.size() - at < 16) throw GridError(where + " is cut short: its first 16 bytes are not all there");
        Span m;
        m.at = at;
        m.edition = static_cast<unsigned char>(bytes[at + 7]);
        // Edition 2 holds its total length in 8 bytes, edition 1 in 3 bytes at an earlier offset,
        // so the edition has to be known first.
        if (m.edition == 2) m.length = big_endian(bytes, at + 8, 8);
        else if (m.edition == 1) m.length = big_endian(bytes, at + 4, 3);
        else
            throw GridError(where + " declares edition " + std::to_string(m.edition) + "; expected GRIB edition 1 or 2");
        // The declared length is compared with what remains instead of being added to the
        // position, because a huge 64-bit length could wrap the sum around. The lower bound also
        // keeps the subtraction of 4 below from wrapping.
        if (m.length < 16 + 4 || m.length > bytes.size() - at)
            throw GridError(where + " declares " + std::to_string(m.length) + " bytes, but " +
                            (m.length < 20 ? "a message has at least 20" : "the file has only " +
                                                                              std::to_string(bytes.size() - at) +
                                                                              " from there"));
        if (bytes.compare(at + m.length - 4, 4, "7777") != 0)
            throw GridError(where + " does not end with \"7777\" at its declared length of " +
                            std::to_string(m.length) + " bytes: the file is damaged");
        if (m.edition == 2) {
            // Sections 1 to 7, each a 4-byte length and its number, up to
            // "7777". A message may hold several fields: sections 2 to 7, 3 to
            // 7 or 4 to 7 again. Each field becomes a message of its own,
            // made of section 0, section 1 and the latest sections 2 to 7.
            std::size_t s = at + 16;
            const std::size_t end = at + m.length - 4;
            // Zero can mean "none" because a section never starts before offset 16 of its message.
            // The entries are kept from field to field, which is how a later field inherits the
            // sections it does not repeat.
            std::size_t section[8] = {};  // where the latest of each number starts (0: none)
            std::size_t length_of[8] = {};
            std::size_t bitmap = 0, bitmap_length = 0;  // the latest bitmap that section 6 defined
            int last = 0;
            std::size_t fields = 0;
            while (s < end) {
                if (end - s < 5) throw GridError(where + ": a section header is cut short at byte " + std::to_string(s));
                const std::uint64_t length = big_endian(bytes, s, 4);
                const int number = static_cast<unsigned char>(bytes[s + 4]);
                // At least 5 bytes means that each round moves forward, so the loop ends; at most
                // end - s means that no section reaches into the closing "7777".
                if (length < 5 || length > end - s)
                    throw GridError(where + ": section " + std::to_string(number) + " declares " +
                                    std::to_string(length) + " bytes; " + std::to_string(end - s) +
                                    " are left before \"7777\"");
                // Section 2 is optional, so 3 may follow 1 directly. After a 7 the next field may
                // begin at 2, 3 or 4: a 4 there reuses the grid of the latest section 3, while a 5
                // is refused.
                const bool follows = (last == 0 && number == 1) || (number == last + 1 && number >= 2) ||
                                     (last == 1 && number == 3) || (last == 7 && number >= 2 && number <= 4) ||
                                     (last == 2 && number == 3);
                // An 8 after a 7 counts as the next number in the test above, so the range is
                // tested as well; it also keeps the index into the two arrays of 8 valid.
                if (number < 1 || number > 7 || !follows)
                    throw GridError(where + ": found section " + std::to_string(number) + " after section " +
                                    std::to_string(last) + "; expected the sections of GRIB2 in their order");
                section[number] = s;
                length_of[number] = length;
                if (number == 6) {
                    // A section 6 of just 5 bytes has no indicator and is treated as 255, which in
                    // GRIB2 means that no bitmap applies.
                    const int indicator = length > 5 ? static_cast<unsigned char>(bytes[s + 5]) : 255;
                    if (indicator == 0) {
                        bitmap = s;
                        bitmap_length = length;
                    } else if (indicator == 254) {
                        if (bitmap == 0) throw GridError(where + ": a field uses an earlier bitmap, but none was given");
                        // Indicator 254 points back to a bitmap given earlier in the same message.
                        // The field is about to become a message of its own, where that reference
                        // would lead nowhere, so it gets the defining section instead. If field 1
                        // defines a bitmap and field 2 has 254, both end up with the section 6 of
                        // field 1.
                        section[6] = bitmap;
                        length_of[6] = bitmap_length;
                    }
                }
                last = number;
                s += length;
                if (number == 7) {
                    if (section[3] == 0 || section[4] == 0 || section[5] == 0 || section[6] == 0)
                        throw GridError(where + ": a field lacks section " +
                                        std::string(section[3] == 0 ? "3" : section[4] == 0 ? "4" : section[5] == 0 ? "5" : "6"));
                    ++fields;
                    // The copy keeps the start and edition of the enclosing message. Section 0 is
                    // always 16 bytes; the others follow in the order of their numbers, with
                    // section 2 only if one was seen.
                    Span field = m;
                    field.parts.clear();
                    field.parts.push_back({at, 16});
                    for (int k = 1; k <= 7; ++k)
                        if (section[k] != 0) field.parts.push_back({section[k], length_of[k]});
                    field.field = fields;
                    field.spans_whole = false;
                    fields_of.push_back(field);
                }
            }
            // Also catches a message without sections, such as one of exactly 20 bytes, where the
            // loop never ran.
            if (last != 7) throw GridError(where + " has no data section (7) before \"7777\"");
            // A lone field needs no rebuilding: the library gets the bytes as they stand in the
            // file, and message_name leaves out the field number.
            if (fields == 1) {
                fields_of.back().spans_whole = true;
            }
            for (Span& f : fields_of) out.push_back(f);
            fields_of.clear();
            // The search resumes behind the message, so the letters "GRIB" occurring inside packed
            // data are not taken for a new one.
            at = bytes.find("GRIB", at + m.length);
            continue;
        }
        out.push_back(m);
        at = bytes.find("GRIB", at + m.length);
    }
    if (out.empty()) throw GridError(name + ": no GRIB message (no \"GRIB\" in the file)");
    return out;
}

// A message decoded by the library, deleted however the reading ends.
class Handle {
public:
    Handle(const std::string& bytes, const Span& m, const std::string& where) : where_(where) {
        if (m.spans_whole) {
            h_ = eccodes().new_from_message(nullptr, bytes.data() + m.at, m.length);
        } else {
            // The pieces go into a member, not a local, so that the buffer handed to the library
            // lives as long as the handle. In the same way, the bytes of a whole message must
            // outlive it.
            for (const auto& [start, length] : m.parts) own_.append(bytes, start, length);
            own_ += "7777";
            const std::uint64_t total = own_.size();
            // Section 0 still declares the length of the enclosing message, so bytes 8 to 15 are
            // overwritten with the new total, most significant first. For 300 bytes, byte 14
            // becomes 01 and byte 15 becomes 2C.
            for (int k = 0; k < 8; ++k) own_[8 + static_cast<std::size_t>(k)] = static_cast<char>((total >> (8 * (7 - k))) & 0xFF);
            h_ = eccodes().new_from_message(nullptr, own_.data(), own_.size());
        }
        // When this throws, the destructor does not run, so a null handle is never passed to the
        // delete function.
        if (h_ == nullptr) throw GridError(where + ": the ecCodes library cannot decode it");
    }
    // eccodes() cannot throw here: the constructor has already called it with success, and the
    // table does not change afterwards.
    ~Handle() { eccodes().handle_delete(h_); }
    // A copy would delete the same library handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // A key that cannot be read gives an empty string, which matches none of the names that
    // wanted() or the grid check look for.
    [[nodiscard]] std::string text(const char* key) const {
        char value[256] = {};
        std::size_t length = sizeof value;
        if (eccodes().get_string(h_, key, value, &length) != 0) return {};
        return value;
    }
    // No value when the key cannot be read, so that each caller chooses its own fallback, or
    // refuses the field.
    [[nodiscard]] std::optional<long> whole(const char* key) const {
        long v = 0;
        if (eccodes().get_long(h_, key, &v) != 0) return std::nullopt;
        return v;
    }
    [[nodiscard]] std::optional<double> real(const char* key) const {
        double v = 0;
        if (eccodes().get_double(h_, key, &v) != 0) return std::nullopt;
        return v;
    }
    // Asks for the size, then reads that many values. Unlike the single-key readers it throws on
    // failure, since a field is of no use without its coordinates or values.
    [[nodiscard]] std::vector<double> array(const char* key) const {
        std::size_t n = 0;
        int status = eccodes().get_size(h_, key, &n);
        if (status != 0) throw GridError(where_ + ": cannot read its " + key + ": " + eccodes().error_message(status));
        // A damaged message can declare billions of points; the finest global
        // grids have tens of millions.
        constexpr std::size_t most_values = 100'000'000;
        // Has to come before the vector is made: at 8 bytes a value, the limit already allows 800
        // MB.
        if (n > most_values)
            throw GridError(where_ + ": its " + key + " declares " + std::to_string(n) +
                            " values; expected at most " + std::to_string(most_values) + " (a damaged message?)");
        std::vector<double> v(n);
        status = eccodes().get_double_array(h_, key, v.data(), &n);
        if (status != 0) throw GridError(where_ + ": cannot read its " + key + ": " + eccodes().error_message(status));
        // The library sets n to the number of values it delivered, which may be fewer than asked
        // for; callers compare the size with the grid's.
        v.resize(n);
        return v;
    }

private:
    std::string own_;  // the field made a message of its own
    codes_handle* h_ = nullptr;
    std::string where_;
};

// "FILE: GRIB message at byte 1234 (field 2 of it)".
std::string message_name(const std::string& name, const Span& m) {
    return name + ": the GRIB message at byte " + std::to_string(m.at) +
           (m.spans_whole ? std::string() : " (field " + std::to_string(m.field) + " of it)");
}

// What a field is wanted for. Only one of quantity and surface has a meaning, chosen by level; the
// other holds a placeholder.
struct Wanted {
    bool level = false;  // on pressure levels
    Quantity quantity = Quantity::temperature;
    Surface surface = Surface::pressure;
};

// Decides by the kind of level first and by the name second, so "t" is accepted on a pressure
// level but not at the surface. The height matters only above ground: "2t" needs level 2 and "10u"
// level 10. No result means that the field is skipped.
std::optional<Wanted> wanted(const std::string& short_name, const std::string& level_type, long level) {
    static const std::map<std::string, Quantity> on_levels = {
        {"t", Quantity::temperature}, {"gh", Quantity::height}, {"r", Quantity::relative_humidity},
        {"q", Quantity::specific_humidity}, {"dpt", Quantity::dew_point}, {"u", Quantity::u}, {"v", Quantity::v}};
    if (level_type == "isobaricInhPa") {
        const auto it = on_levels.find(short_name);
        if (it == on_levels.end()) return std::nullopt;
        return Wanted{true, it->second, Surface::pressure};
    }
    static const std::map<std::string, Surface> surface = {{"sp", Surface::pressure}, {"orog", Surface::orography}};
    static const std::map<std::string, Surface> two_metres = {
        {"2t", Surface::temperature_2m}, {"2r", Surface::relative_humidity_2m},
        {"2sh", Surface::specific_humidity_2m}, {"2d", Surface::dew_point_2m}};
    static const std::map<std::string, Surface> ten_metres = {{"10u", Surface::u_10m}, {"10v", Surface::v_10m}};
    const auto find = [](const std::map<std::string, Surface>& m, const std::string& n) -> std::optional<Wanted> {
        const auto it = m.find(n);
        if (it == m.end()) return std::nullopt;
        return Wanted{false, Quantity::temperature, it->second};
    };
    if (level_type == "surface") return find(surface, short_name);
    if (level_type == "heightAboveGround" && level == 2) return find(two_metres, short_name);
    if (level_type == "heightAboveGround" && level == 10) return find(ten_metres, short_name);
    return std::nullopt;
}

// Days since 1970-01-01 of a proleptic Gregorian date YYYYMMDD.
long days_of(long date) { return static_cast<long>(days_from_civil(date / 10000, date / 100 % 100, date % 100)); }

// Hours since 1970-01-01, with the clock time split into hours and minutes: 1330 adds 13 + 30 / 60
// = 13.5. Used for the difference between two times.
double hours_of(long date, long hhmm) { return static_cast<double>(days_of(date)) * 24 + static_cast<double>(hhmm / 100) + static_cast<double>(hhmm % 100) / 60; }

// The grid as one field declares it. Coordinates and projection are filled in for the first field
// read; for later ones the type and the two sizes are enough for the comparison.
struct GridShape {
    std::string type;
    long nx = 0, ny = 0;
    std::vector<double> latitudes, longitudes;
    LambertConformal lambert;
};

// The valid date (YYYYMMDD) and time (HHMM) of a field: its reference time
// plus its forecast time, computed here from the coded keys (GRIB2:
// forecastTime of the product templates 4.0 to 4.15; GRIB1: P1), each in
// indicatorOfUnitOfTimeRange. Not ecCodes' own validityDate: on some damaged
// messages it loops without end. Nothing when a key is missing, the unit is
// not one of minutes, hours, days, 3, 6 or 12 hours or seconds, or the time
// lies beyond ten thousand years.
std::optional<std::pair<long, long>> validity_of(const Handle& h, long reference_date, long reference_time) {
    const std::optional<long> edition = h.whole("edition");
    const std::optional<long> unit = h.whole("indicatorOfUnitOfTimeRange");
    // If the edition cannot be read, the comparison with 1 is false and the GRIB2 key is used.
    const std::optional<long> step = h.whole(edition == 1 ? "P1" : "forecastTime");
    if (!unit || !step) return std::nullopt;
    long long seconds_per_unit = 0;
    switch (*unit) {
    case 0: seconds_per_unit = 60; break;
    case 1: seconds_per_unit = 3600; break;
    case 2: seconds_per_unit = 86400; break;
    case 10: seconds_per_unit = 3 * 3600; break;
    case 11: seconds_per_unit = 6 * 3600; break;
    case 12: seconds_per_unit = 12 * 3600; break;
    case 13: seconds_per_unit = edition == 1 ? 15 * 60 : 1; break;  // GRIB1: a quarter hour; GRIB2: a second
    // Unit 254 is a second in GRIB1 only. The 0 for GRIB2 is refused below, as is the 0 left by an
    // unknown unit.
    case 254: seconds_per_unit = edition == 1 ? 1 : 0; break;
    default: break;
    }
    constexpr long long limit = 10000LL * 366 * 86400;
    // Dividing the limit avoids multiplying first, where a damaged step could overflow. For hours
    // the largest step accepted is 316224000000 / 3600 = 87840000.
    if (seconds_per_unit == 0 || *step > limit / seconds_per_unit || *step < -limit / seconds_per_unit)
        return std::nullopt;
    const long year = reference_date / 10000, month = reference_date / 100 % 100, day = reference_date % 100;
    // The parts are checked before the calendar arithmetic. A date of 0, which the caller passes
    // when the key is missing, stops here because its month is 0.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || reference_time < 0 ||
        reference_time / 100 > 23 || reference_time % 100 > 59)
        return std::nullopt;
    // For 20240228 at 1800 plus 12 hours, the clock and the step add up to 108000 s: one day and
    // 21600 s, so the result is 20240229 at 0600.
    const long long seconds = days_from_civil(year, month, day) * 86400 + reference_time / 100 * 3600LL +
                              reference_time % 100 * 60LL + *step * seconds_per_unit;
    const long long days = floor_days(seconds, 86400);
    const long long rest = seconds - days * 86400;
    const CivilDate date = civil_from_days(days);
    // The step can carry the date out of the years that fit the four digits of YYYYMMDD.
    if (date.year < 0 || date.year > 9999) return std::nullopt;
    // Seconds left over are dropped: 5400 s gives 1 * 100 + 30 = 130, that is 01:30.
    return std::make_pair(static_cast<long>(date.year * 10000 + date.month * 100 + date.day),
                          static_cast<long>(rest / 3600 * 100 + rest / 60 % 60));
}

}  // namespace

// Works in two passes. The first looks only at the keys of each field and sorts the wanted ones by
// valid time; the second decodes the values for the single time chosen. Field positions are kept
// as indices into messages, so the decoding handle is opened again in the second pass and only one
// is open at a time.
GridField read_grib_grid_bytes(const std::string& bytes, const std::string& name, const ReadOptions& options) {
    const std::vector<Span> messages = walk_messages(bytes, name);
    // The valid times of the fields read, and which messages hold them.
    struct Found {
        std::size_t message;
        Wanted what;
        long level;
    };
    std::map<std::string, std::vector<Found>> by_time;
    std::map<std::string, std::pair<long, long>> reference;  // valid time -> dataDate, dataTime
    std::map<std::string, std::pair<long, long>> validity;
    for (std::size_t k = 0; k < messages.size(); ++k) {
        const Handle h(bytes, messages[k], message_name(name, messages[k]));
        const std::optional<long> level = h.whole("level");
        // The fallback of -1 equals neither 2 nor 10, so a field above ground without a readable
        // level is not wanted.
        const std::optional<Wanted> w = wanted(h.text("shortName"), h.text("typeOfLevel"), level.value_or(-1));
        if (!w) continue;
        const long rdate = h.whole("dataDate").value_or(0), rtime = h.whole("dataTime").value_or(0);
        // Fields whose valid time cannot be worked out share the key made from date 0 and time 0,
        // and so form one group.
        const auto [vdate, vtime] = validity_of(h, rdate, rtime).value_or(std::make_pair(0L, 0L));
        const std::string time = iso_time(vdate, vtime);
        by_time[time].push_back({k, *w, level.value_or(0)});
        reference[time] = {rdate, rtime};
        validity[time] = {vdate, vtime};
    }
    if (by_time.empty())
        throw GridError(name + ": none of its " + std::to_string(messages.size()) +
                        " GRIB fields is one on pressure levels (shortName t, gh, r, q, dpt, u or v with "
                        "typeOfLevel isobaricInhPa)");
    std::string time;
    if (!options.time.empty()) {
        const std::optional<std::string> t = parse_time(options.time);
        if (!t) throw GridError("--time '" + options.time + "': expected YYYYMMDDHH or YYYY-MM-DDTHH:MM");
        // The lookup compares text, so the parsed time has to be written in the same form as the
        // keys that iso_time made.
        if (by_time.count(*t) == 0) {
            std::string list;
            for (const auto& [v, f] : by_time) list += (list.empty() ? "" : ", ") + v;
            throw GridError(name + ": no field valid at " + *t + "; the file's valid times: " + list);
        }
        time = *t;
    } else if (by_time.size() > 1) {
        std::string list;
        for (const auto& [v, f] : by_time) list += (list.empty() ? "" : ", ") + v;
        throw GridError(name + ": the fields are valid at " + std::to_string(by_time.size()) + " times (" + list +
                        "); choose one with --time");
    } else {
        time = by_time.begin()->first;
    }

    GridField field;
    field.source = name;
    field.format = messages[by_time[time].front().message].edition == 2 ? "GRIB2" : "GRIB1";
    field.valid_time = time;
    const auto [rdate, rtime] = reference[time];
    field.reference_time = iso_time(rdate, rtime);
    // For a reference time of 20240228 1800 and a valid time of 20240229 0600 this gives 12.
    field.forecast_hours = hours_of(validity[time].first, validity[time].second) - hours_of(rdate, rtime);

    std::optional<GridShape> shape;
    std::vector<std::pair<std::size_t, std::pair<Wanted, long>>> reads;
    FieldBuilder* builder = nullptr;
    // Empty until the first field has supplied the grid. It is filled once, so builder, which
    // points into it, stays valid for the rest of the loop.
    std::optional<FieldBuilder> made;
    for (const Found& f : by_time[time]) {
        const std::string where = message_name(name, messages[f.message]);
        const Handle h(bytes, messages[f.message], where);
        GridShape s;
        s.type = h.text("gridType");
        if (s.type == "regular_ll") {
            s.nx = h.whole("Ni").value_or(0);
            s.ny = h.whole("Nj").value_or(0);
            // The values are used in the order in which they are stored, row after row, so layouts
            // that would need reordering are refused.
            if (h.whole("jPointsAreConsecutive").value_or(0) != 0 || h.whole("alternativeRowScanning").value_or(0) != 0)
                throw GridError(where + ": its points are stored column by column or in alternating rows; expected "
                                        "rows of points (jPointsAreConsecutive 0, alternativeRowScanning 0)");
        } else if (s.type == "lambert") {
            s.nx = h.whole("Nx").value_or(0);
            s.ny = h.whole("Ny").value_or(0);
        } else {
            throw GridError(where + ": its grid is '" + s.type +
                            "'; expected a regular latitude-longitude grid (regular_ll) or Lambert conformal (lambert)");
        }
        // A size whose key could not be read arrives as 0 and is refused here.
        if (s.nx <= 0 || s.ny <= 0 || s.nx > 100000 || s.ny > 100000)
            throw GridError(where + ": its grid has " + std::to_string(s.nx) + " x " + std::to_string(s.ny) +
                            " points; expected 1 to 100000 each way");
        const auto points = static_cast<std::size_t>(s.nx * s.ny);
        // The first field supplies the coordinates for the whole result; they are not decoded
        // again for later fields.
        if (!shape) {
            s.latitudes = h.array("latitudes");
            s.longitudes = h.array("longitudes");
            if (s.latitudes.size() != points || s.longitudes.size() != points)
                throw GridError(where + ": its grid gives " + std::to_string(s.latitudes.size()) +
                                " coordinates for " + std::to_string(points) + " points");
            if (s.type == "lambert") {
                LambertConformal& l = s.lambert;
                l.standard_parallel_1_deg = h.real("Latin1InDegrees").value_or(0);
                l.standard_parallel_2_deg = h.real("Latin2InDegrees").value_or(0);
                l.central_meridian_deg = h.real("LoVInDegrees").value_or(0);
                l.latitude_of_origin_deg = h.real("LaDInDegrees").value_or(l.standard_parallel_1_deg);
                l.earth_radius_m = h.real("radius").value_or(6371229);
                // The projection is built from the parallels, meridian and radius set just above,
                // so they have to come first. Its image of the first stored point then becomes the
                // origin of the axes.
                const LambertProjection projection(l);
                const ProjectedPoint first = projection.forward(s.latitudes[0], s.longitudes[0]);
                l.x0_m = first.x_m;
                l.y0_m = first.y_m;
                // The coded spacing has no direction; the scanning flags give it a sign. Rows
                // running from north to south with a spacing of 3000 m get dy_m = -3000, so steps
                // from the first point follow the stored order.
                l.dx_m = h.real("DxInMetres").value_or(0) * (h.whole("iScansNegatively").value_or(0) ? -1 : 1);
                l.dy_m = h.real("DyInMetres").value_or(0) * (h.whole("jScansPositively").value_or(0) ? 1 : -1);
                // A spacing that could not be read is 0, and then the grid is marked as having no
                // axes.
                l.have_axes = l.dx_m != 0 && l.dy_m != 0;
            }
            shape = std::move(s);
            GridField g = field;
            g.projection = shape->type == "lambert" ? Projection::lambert_conformal : Projection::latitude_longitude;
            g.lambert = shape->lambert;
            g.nx = static_cast<std::size_t>(shape->nx);
            g.ny = static_cast<std::size_t>(shape->ny);
            g.latitude_deg = shape->latitudes;
            g.longitude_deg = shape->longitudes;
            made.emplace(std::move(g));
            builder = &*made;
        } else if (s.type != shape->type || s.nx != shape->nx || s.ny != shape->ny) {
            throw GridError(where + ": its grid (" + s.type + ", " + std::to_string(s.nx) + " x " +
                            std::to_string(s.ny) + ") differs from the first field's (" + shape->type + ", " +
                            std::to_string(shape->nx) + " x " + std::to_string(shape->ny) +
                            "); expected every field on one grid");
        }
        const std::vector<double> values = h.array("values");
        if (values.size() != points)
            throw GridError(where + ": it holds " + std::to_string(values.size()) + " values for " +
                            std::to_string(points) + " points");
        // The missing value counts only when the field has a bitmap. Without one, the fallback
        // 9999 could be a real number, such as a geopotential height in metres.
        const bool bitmap = h.whole("bitmapPresent").value_or(0) != 0;
        const double missing = h.real("missingValue").value_or(9999);
        Plane plane(points);
        for (std::size_t p = 0; p < points; ++p) {
            const double v = values[p];
            // The comparison is made in double, before the value is narrowed to float, because
            // narrowing could change it and the match has to be exact.
            plane[p] = (bitmap && v == missing) || !std::isfinite(v) ? NAN : static_cast<float>(v);
        }
        if (f.what.level) builder->add(f.what.quantity, static_cast<double>(f.level), std::move(plane), where);
        else builder->add(f.what.surface, std::move(plane));
    }
    // The builder exists by now: the chosen time has at least one field, and the first one either
    // fills made or throws. finish() consumes the builder, hence the move.
    return std::move(*made).finish(name);
}

#endif

// Failures to read the file are turned into GridError, the type the decoding uses for its own
// errors, with the path in front. The path also serves as the name in later messages.
GridField read_grib_grid(const std::string& path, const ReadOptions& options) {
    std::string bytes;
    try {
        bytes = read_file(path);
    } catch (const std::exception& e) {
        throw GridError(path + ": cannot be read: " + e.what());
    }
    return read_grib_grid_bytes(bytes, path, options);
}

}  // namespace convcast::grid
