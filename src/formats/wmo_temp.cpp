// WMO TEMP text (FM 35, FM 36): the reports decoded group by group, the parts
// of one ascent merged into one profile, one sounding per ascent.
//
// Figures: pressures of parts A and B in whole hPa (the thousands figure
// dropped: 99017 is 1017 hPa), of parts C and D in tenths; TTTa in tenths of
// a degree, negative when the tenths figure is odd; DD the dew-point
// depression, 00-50 in tenths, 56-99 in whole degrees plus 50, 51-55 unused;
// ddfff the wind, the units figure of the direction carried in the hundreds
// of the speed; a day above 50 meaning speeds in knots.

#include "formats/wmo_temp.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>

#include "common/number_reader.h"
#include "common/text.h"
#include "formats/readers.h"
#include "formats/source_value.h"

namespace convcast::import_detail {

namespace temp {

namespace {

// One group with the line it stands on. The text is a view into the decoded content, so a token
// must not outlive it; what a Report keeps is copied into strings.
struct Token {
    std::string_view text;
    int line = 0;
};

// The control characters 0x01 and 0x03 can frame a bulletin. Counting them as separators keeps
// them from sticking to the first or last group, which would then fail the length checks.
bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x01' || c == '\x03';
}

// Groups and '=' (a token of its own, also where it ends a group: "82356=").
std::vector<Token> tokenize(std::string_view s) {
    // Lines are counted from 1 as the newlines go by, and each token takes the count current at
    // its start, which the messages later quote.
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (is_separator(c)) {
            ++i;
        } else if (c == '=') {
            out.push_back({s.substr(i, 1), line});
            ++i;
        } else {
            std::size_t j = i;
            while (j < s.size() && !is_separator(s[j]) && s[j] != '=') ++j;
            out.push_back({s.substr(i, j - i), line});
            i = j;
        }
    }
    return out;
}

// Recognises the four-letter part name that starts a report. decode_reports also uses it to find
// the end of a report whose '=' is missing, so accepting more names here would cut reports at
// those words too. The last letter is A, B, C or D for every accepted name, which gather_ascents
// relies on when it turns that letter into an index.
std::optional<ReportKind> part_kind(std::string_view t) {
    if (t.size() != 4) return std::nullopt;
    const std::string_view part = t.substr(2);
    if (part != "AA" && part != "BB" && part != "CC" && part != "DD") return std::nullopt;
    const std::string_view mi = t.substr(0, 2);
    if (mi == "TT" || mi == "UU") return ReportKind::temp;
    if (mi == "PP" || mi == "QQ" || mi == "EE") return ReportKind::pilot;
    if (mi == "XX" || mi == "II") return ReportKind::other;
    return std::nullopt;
}


// A '/' counts as a figure because it stands for a missing value. Passing this test guarantees
// five characters, which digits() and the fixed positions read by the callers depend on.
bool is_figures(std::string_view g) {
    if (g.size() != 5) return false;
    for (char c : g)
        if (!is_digit(c) && c != '/') return false;
    return true;
}

// A ship's call sign: letters and figures, at least one letter.
bool is_call_sign(std::string_view g) {
    // "NIL" has the form of a call sign and is excluded by name. The demand for a letter keeps a
    // figure group such as YYGGI from being taken for a ship.
    if (g.size() < 3 || g.size() > 9 || g == "NIL") return false;
    bool letter = false;
    for (char c : g) {
        const bool upper = c >= 'A' && c <= 'Z';
        if (!upper && !is_digit(c)) return false;
        letter = letter || upper;
    }
    return letter;
}

// Figures from..from+count of a group of figures; nothing when one is '/'.
std::optional<int> digits(std::string_view g, std::size_t from, std::size_t count) {
    // The caller must see to it that the range lies inside the group, since the index is not
    // checked here. One slash voids the whole number: "0/5" gives nothing, not 5.
    int v = 0;
    for (std::size_t k = from; k < from + count; ++k) {
        if (!is_digit(g[k])) return std::nullopt;
        v = v * 10 + (g[k] - '0');
    }
    return v;
}

// 51515 ... 59595, 61616 ... 69696: regional and national sections, whose
// groups follow their own rules; nothing after them is read.
bool is_regional_section(std::string_view g) {
    // The first, third and fifth figures agree, and so do the second and fourth. 21212, 31313 and
    // 41414 have the same pattern but start with another figure, so they pass on to their own
    // branches.
    return g.size() == 5 && (g[0] == '5' || g[0] == '6') && g[0] == g[2] && g[0] == g[4] && g[1] == g[3] &&
           g[1] >= '1' && g[1] <= '9';
}

// Direction comes in tens of degrees, and 500 added to the speed stands for 5 degrees more: 27565
// gives 27 * 10 + 5 = 275 degrees and 565 - 500 = 65. The unit of the speed is not settled here;
// it follows from the knots flag of the report.
std::optional<Wind> wind_from(std::string_view g) {
    const std::optional<int> dd = digits(g, 0, 2), fff = digits(g, 2, 3);
    if (!dd || !fff) return std::nullopt;
    Wind w;
    w.direction_deg = *dd * 10;
    int f = *fff;
    if (f >= 500) {
        w.direction_deg += 5;
        f -= 500;
    }
    w.speed = f;
    return w;
}

// Heights of the standard levels of Part A, with the figures the code drops.
std::optional<int> part_a_height(int hpa, std::optional<int> hhh) {
    if (!hhh) return std::nullopt;
    const int h = *hhh;
    switch (hpa) {
    case 1000: return h >= 500 ? 500 - h : h;
    case 925: return h < 200 ? h + 1000 : h;
    case 850: return h < 900 ? h + 1000 : h;
    case 700: return h < 500 ? h + 3000 : h + 2000;
    case 500:
    case 400: return h * 10;
    case 300: return h * 10 < 3000 ? h * 10 + 10000 : h * 10;
    case 250: return h * 10 < 5000 ? h * 10 + 10000 : h * 10;
    case 200: return h * 10 < 7000 ? h * 10 + 10000 : h * 10;
    default: return h * 10 + 10000;  // 150, 100
    }
}

// Heights of Part C (decametres, the ten-thousands figure dropped).
std::optional<int> part_c_height(int hpa, std::optional<int> hhh) {
    if (!hhh) return std::nullopt;
    const int h = *hhh * 10;
    switch (hpa) {
    case 70: return h + 10000;
    case 50: return h < 5000 ? h + 20000 : h + 10000;
    case 30:
    case 20: return h + 20000;
    default: return h < 5000 ? h + 30000 : h + 20000;  // 10
    }
}

// Thrown by ReportReader::fail and caught in decode_reports, so that one unreadable report ends
// its own decoding but not that of the file.
struct Fault {
    std::string message;
};

struct StandardLevel {
    const char* code;
    int hpa;
};
// Ordered from the highest pressure to the lowest. standard_part searches forward from the last
// level found, so the order of the entries is the order it accepts in a report.
constexpr std::array<StandardLevel, 11> part_a_levels = {{{"00", 1000}, {"92", 925}, {"85", 850}, {"70", 700},
                                                          {"50", 500}, {"40", 400}, {"30", 300}, {"25", 250},
                                                          {"20", 200}, {"15", 150}, {"10", 100}}};
constexpr std::array<StandardLevel, 5> part_c_levels = {{{"70", 70}, {"50", 50}, {"30", 30}, {"20", 20}, {"10", 10}}};

// Decodes one TEMP report into the Report it was given. Its groups have no length marks, so i_
// must move by exactly the number of groups each item occupies; a wrong step would read the next
// temperature as a level. Every required group passes through figures(), which throws a Fault when
// it is absent or malformed. Both arguments are held by reference and must outlive the reader.
class ReportReader {
public:
    ReportReader(Report& report, const std::vector<Token>& groups) : r_(report), g_(groups) {}

    void read() {
        // The third letter of the part name selects the layout: A and C hold standard levels, B
        // and D significant ones. identification() has to run first, as it moves i_ past the
        // header and sets the wind indicator.
        const char part = r_.part[2];
        identification();
        if (part == 'A' || part == 'C')
            standard_part(part == 'C');
        else
            significant_part(part == 'D');
    }

private:
    [[noreturn]] void fail(std::size_t i, const std::string& expected) const {
        // Running out of groups gets its own message, because there is no group to quote.
        if (i >= g_.size())
            throw Fault{"the report ends where " + expected + " should follow"};
        // The part name is group 1 of the report.
        throw Fault{"group " + std::to_string(i + 2) + " " + quote_for_message(g_[i].text) + " (line " +
                    std::to_string(g_[i].line) + "): expected " + expected};
    }

    std::string_view figures(std::size_t i, const std::string& what) const {
        // Returns a group known to have five characters, so callers can cut it at fixed positions.
        // Slashes pass; it is up to the caller whether a missing value matters.
        if (i >= g_.size() || !is_figures(g_[i].text)) fail(i, what + " (5 figures or '/')");
        return g_[i].text;
    }

    void identification() {
        const bool ship = r_.part[0] == 'U';
        // A ship's call sign is accepted before YYGGI, and if it is not there, it must follow
        // YYGGI.
        if (ship && i_ < g_.size() && is_call_sign(g_[i_].text)) r_.station = std::string(g_[i_++].text);
        const std::string_view yyggi = figures(i_, "the day, hour and indicator YYGGI");
        const std::optional<int> yy = digits(yyggi, 0, 2), gg = digits(yyggi, 2, 2);
        // A day above 50 carries the unit of the wind: 55001 is day 5, hour 00, indicator 1, with
        // speeds in knots. A missing day becomes 0 and so fails the range check below.
        const int day = yy ? (*yy > 50 ? *yy - 50 : *yy) : 0;
        if (!yy || !gg || day < 1 || day > 31 || *gg > 23)
            fail(i_, "the day (01-31, plus 50 for knots) and the hour (00-23) as YYGGI");
        r_.day = day;
        r_.knots = *yy > 50;
        r_.hour = *gg;
        // Kept for standard_part, which works out from it how many standard levels carry a wind
        // group.
        indicator_ = yyggi[4];
        ++i_;
        if (!ship) {
            const std::string_view station = figures(i_, "the station number IIiii");
            // Unlike most groups, the station number may hold no slash, since it decides which
            // ascent the report belongs to.
            if (!all_digits(station)) fail(i_, "the station number IIiii");
            r_.station = std::string(station);
            ++i_;
            return;
        }
        if (r_.station.empty()) {
            if (i_ >= g_.size() || !is_call_sign(g_[i_].text)) fail(i_, "the ship's call sign");
            r_.station = std::string(g_[i_++].text);
        }
        // 99LaLaLa QcLoLoLoLo MMMULaULo
        const std::string_view la = figures(i_, "the latitude 99LaLaLa");
        // The 99 confirms that the position groups start here, before the next two are taken by
        // their place alone.
        if (la.substr(0, 2) != "99") fail(i_, "the latitude 99LaLaLa");
        const std::string_view lo = figures(i_ + 1, "the quadrant and longitude QcLoLoLoLo");
        figures(i_ + 2, "the Marsden square and units of position MMMULaULo");
        const std::optional<int> lat = digits(la, 2, 3), lon = digits(lo, 1, 4);
        const char q = lo[0];
        // The quadrant gives both hemispheres: 1 is north and east, 3 south and east, 5 south and
        // west, 7 north and west. So 99354 11402 becomes "35.4N 140.2E". With a slash or another
        // quadrant the position stays empty and the report is still read.
        if (lat && lon && (q == '1' || q == '3' || q == '5' || q == '7')) {
            const auto tenths = [](int v) { return std::to_string(v / 10) + "." + std::to_string(v % 10); };
            r_.position = tenths(*lat) + (q == '1' || q == '7' ? "N " : "S ") + tenths(*lon) +
                          (q == '1' || q == '3' ? "E" : "W");
        }
        // Steps over latitude, longitude and Marsden square together; the last was checked for its
        // form but is not kept.
        i_ += 3;
    }

    // The returned reference points into r_.levels and holds until the next level is added, as the
    // vector may then move its elements. The callers fill in one level before they add another.
    Level& add_level(LevelKind kind, std::optional<int> pressure_tenths, std::size_t at) {
        Level level;
        level.kind = kind;
        level.pressure_tenths = pressure_tenths;
        level.group = std::string(g_[at].text);
        level.line = g_[at].line;
        r_.levels.push_back(std::move(level));
        return r_.levels.back();
    }

    void temperature(std::size_t i, Level& level) const {
        const std::string_view g = figures(i, "the temperature and dew-point depression TTTDD");
        // The tenths figure carries the sign as well as its value: 056 is even and gives 5.6
        // degrees, 107 is odd and gives -10.7.
        if (const std::optional<int> ttt = digits(g, 0, 3)) level.temperature_tenths = (g[2] - '0') % 2 ? -*ttt : *ttt;
        const std::optional<int> dd = digits(g, 3, 2);
        if (!dd) return;
        // An unused figure is taken as a sign of misread groups and fails the report, even if the
        // temperature itself is missing.
        if (*dd >= 51 && *dd <= 55)
            fail(i, "a dew-point depression DD of 00 to 50 or 56 to 99 (51 to 55 are not used)");
        // Both scales end in tenths: DD 12 is 1.2 degrees, DD 63 is (63 - 50) * 10 = 130 tenths,
        // or 13.0 degrees. With a temperature of -10.7 the latter gives a dew point of -107 - 130
        // = -237 tenths.
        const int depression = *dd <= 50 ? *dd : (*dd - 50) * 10;
        if (level.temperature_tenths) level.dew_point_tenths = *level.temperature_tenths - depression;
    }

    std::optional<Wind> wind(std::size_t i) const { return wind_from(figures(i, "the wind group ddfff")); }

    // 31313 srrarasasa 8GGgg (9snTwTwTw): the launch time.
    void section_7() {
        // Called with i_ on 31313 and leaves it on the first group after the section. The group
        // after 31313 is required; the time group, which starts with 8, and the one after it,
        // which starts with 9, are passed over when present.
        ++i_;
        figures(i_, "the sonde and system group srrarasasa after 31313");
        ++i_;
        if (i_ < g_.size() && is_figures(g_[i_].text) && g_[i_].text[0] == '8') {
            const std::string_view t = g_[i_].text;
            const std::optional<int> hh = digits(t, 1, 2), mm = digits(t, 3, 2);
            // 82330 gives "23:30". An impossible or missing time leaves the launch empty, but the
            // group is still consumed.
            if (hh && mm && *hh < 24 && *mm < 60) r_.launch = std::string(t.substr(1, 2)) + ":" + std::string(t.substr(3, 2));
            ++i_;
            if (i_ < g_.size() && is_figures(g_[i_].text) && g_[i_].text[0] == '9') ++i_;
        }
    }

    // Part A and Part C: surface (A), standard levels, tropopauses, maximum winds.
    void standard_part(bool part_c) {
        // A standard level carries a wind group when its pressure is at or
        // above the last one that Id names (hundreds of hPa in Part A, 0 for
        // 1000; tens in Part C); '/': no winds at standard levels.
        int wind_limit_tenths = INT_MAX;
        if (is_digit(indicator_)) {
            // In Part A a 5 sets the limit to 5000 tenths: 500 hPa and higher pressures have a
            // wind group, 400 hPa and lower have none. In Part C a 2 gives 200 tenths, which is 20
            // hPa. With '/' the limit stays at INT_MAX, which no level reaches.
            const int d = indicator_ - '0';
            wind_limit_tenths = part_c ? d * 100 : (d == 0 ? 10000 : d * 1000);
        } else if (indicator_ != '/') {
            fail(0, "the indicator Id of the last standard level with a wind (a figure or '/') as YYGGI");
        }
        const std::string expected =
            part_c ? "a standard level (70 50 30 20 10 in turn), 88 (tropopause), 77 or 66 (maximum wind), 31313 or "
                     "a regional section"
                   : "the surface (99), a standard level (00 92 85 70 50 40 30 25 20 15 10 in turn), 88 "
                     "(tropopause), 77 or 66 (maximum wind), 31313 or a regional section";
        // Index of the first standard level still allowed. Levels may be left out, but one that
        // repeats or comes out of order is not found and fails the report.
        std::size_t next_standard = 0;
        bool first = true;
        std::optional<int> surface_tenths;
        while (i_ < g_.size()) {
            const std::string_view raw = g_[i_].text;
            if (is_regional_section(raw)) break;
            if (raw == "31313") {
                section_7();
                first = false;
                continue;
            }
            const std::string_view g = figures(i_, expected);
            const std::string_view code = g.substr(0, 2);
            const std::optional<int> ppp = digits(g, 2, 3);
            // 99 means the surface only as the first group of Part A. Later on it matches no
            // standard level and fails.
            if (!part_c && first && code == "99") {
                std::optional<int> p;
                // The surface pressure lost its thousands figure: 017 is below 100, so it becomes
                // 1017 hPa and is stored as 10170 tenths; 985 becomes 9850.
                if (ppp) p = (*ppp < 100 ? *ppp + 1000 : *ppp) * 10;
                Level& surface = add_level(LevelKind::surface, p, i_);
                temperature(i_ + 1, surface);
                surface.wind = wind(i_ + 2);
                // Remembered to recognise the standard levels that lie below the ground. It stays
                // empty when the pressure is given as slashes, and then no level is passed over.
                surface_tenths = p;
                i_ += 3;
                first = false;
                continue;
            }
            first = false;
            if (code == "88") {
                // 88999 states that there is no tropopause, so no temperature or wind group
                // follows and one step is enough.
                if (g.substr(2) == "999") {
                    ++i_;
                    continue;
                }
                Level& tropopause = add_level(LevelKind::tropopause, level_pressure(ppp, part_c), i_);
                temperature(i_ + 1, tropopause);
                tropopause.wind = wind(i_ + 2);
                i_ += 3;
                continue;
            }
            if (code == "77" || code == "66") {
                // 77999 likewise stands alone, with no wind group behind it.
                if (g.substr(2) == "999") {
                    ++i_;
                    continue;
                }
                // A maximum wind has no temperature, so it goes to the separate list of wind
                // levels and stays out of the temperature profile.
                WindLevel w;
                w.maximum = true;
                w.pressure_tenths = level_pressure(ppp, part_c);
                w.line = g_[i_].line;
                w.wind = wind(i_ + 1);
                r_.winds.push_back(w);
                i_ += 2;
                // 4vbvbvava: the wind shear below and above, when given.
                if (i_ < g_.size() && is_figures(g_[i_].text) && g_[i_].text[0] == '4') ++i_;
                continue;
            }
            const StandardLevel* found = nullptr;
            std::size_t k = next_standard;
            const std::size_t count = part_c ? part_c_levels.size() : part_a_levels.size();
            // The search starts at next_standard and not at the front, which is what enforces the
            // order of the levels.
            for (; k < count; ++k) {
                const StandardLevel& s = part_c ? part_c_levels[k] : part_a_levels[k];
                if (code == s.code) {
                    found = &s;
                    break;
                }
            }
            if (found == nullptr) fail(i_, expected);
            next_standard = k + 1;
            const int p = found->hpa * 10;
            // Decides whether the level takes two groups or three. Both the reading and the step
            // of i_ below must follow this same answer, or the groups after it are read out of
            // place.
            const bool with_wind = p >= wind_limit_tenths;
            // Below the ground: the station gives the height and slashes.
            if (surface_tenths && p > *surface_tenths) {
                // The groups are checked for their form and stepped over, with no level added.
                // With a surface at 950 hPa, for instance, the 1000 hPa level is dropped here:
                // 10000 tenths is more than 9500.
                figures(i_ + 1, "the temperature and dew-point depression TTTDD");
                if (with_wind) figures(i_ + 2, "the wind group ddfff");
                i_ += with_wind ? 3 : 2;
                continue;
            }
            Level& level = add_level(LevelKind::standard, p, i_);
            level.height_m = part_c ? part_c_height(found->hpa, ppp) : part_a_height(found->hpa, ppp);
            temperature(i_ + 1, level);
            if (with_wind) level.wind = wind(i_ + 2);
            i_ += with_wind ? 3 : 2;
        }
    }

    // Brings both kinds of part to tenths of hPa: 250 in Part A is 2500, while 705 in Part C
    // already means 70.5 hPa and stays 705.
    static std::optional<int> level_pressure(std::optional<int> ppp, bool tenths) {
        if (!ppp) return std::nullopt;
        return tenths ? *ppp : *ppp * 10;
    }

    // Part B and Part D: significant levels, then 21212 and the significant winds.
    void significant_part(bool part_d) {
        // Before 21212 each pair of groups is a level with its temperature, after it a level with
        // its wind. The flag also makes a second 21212 an error, as it then fails the test for a
        // level number.
        bool winds = false;
        bool first = true;
        while (i_ < g_.size()) {
            const std::string_view raw = g_[i_].text;
            if (is_regional_section(raw)) break;
            if (raw == "31313") {
                section_7();
                continue;
            }
            if (raw == "41414") {
                figures(i_ + 1, "the cloud group NhCLhCMCH after 41414");
                i_ += 2;
                continue;
            }
            if (raw == "21212" && !winds) {
                winds = true;
                // The winds start a new count, so a surface level 00 is allowed once more as the
                // first of them in Part B.
                first = true;
                ++i_;
                continue;
            }
            const std::string expected =
                std::string("a level number (") + (first && !part_d ? "00, " : "") + "11, 22 ... 99) and pressure" +
                (winds ? "" : ", 21212") + ", 31313, 41414 or a regional section";
            const std::string_view g = figures(i_, expected);
            const bool surface = first && !part_d && g.substr(0, 2) == "00";
            // A level number is one figure written twice, 11 to 99. The numbers are not checked
            // for running in turn.
            if (!surface && !(g[0] == g[1] && g[0] >= '1' && g[0] <= '9')) fail(i_, expected);
            std::optional<int> p = digits(g, 2, 3);
            // Part B drops the thousands figure as the surface group of Part A does: 00012 is 1012
            // hPa, stored as 10120. Part D gives tenths already, so 11655 is 65.5 hPa and its 655
            // is kept.
            if (p && !part_d) p = (*p < 100 ? *p + 1000 : *p) * 10;
            if (winds) {
                WindLevel w;
                w.pressure_tenths = p;
                w.line = g_[i_].line;
                w.wind = wind(i_ + 1);
                r_.winds.push_back(w);
            } else {
                Level& level = add_level(surface ? LevelKind::surface : LevelKind::significant, p, i_);
                temperature(i_ + 1, level);
            }
            i_ += 2;
            first = false;
        }
    }

    Report& r_;
    const std::vector<Token>& g_;
    // Index of the next unread group, counted from the one after the part name.
    std::size_t i_ = 0;
    // Set by identification() from the last figure of YYGGI; '/' means no winds at standard
    // levels.
    char indicator_ = '/';
};

// The station of a report that is not read in full (PILOT, NIL, broken).
void identify_loosely(Report& r, const std::vector<Token>& groups) {
    // Looks at no more than the first three groups, since a call sign may stand before the day and
    // hour. The first figure group is taken as YYGGI and ends the search.
    for (std::size_t i = 0; i + 1 < groups.size() && i < 3; ++i) {
        const std::string_view g = groups[i].text;
        if (is_figures(g) && i + 1 < groups.size()) {
            const std::optional<int> yy = digits(g, 0, 2), gg = digits(g, 2, 2);
            if (yy && gg) {
                r.day = *yy > 50 ? *yy - 50 : *yy;
                r.knots = *yy > 50;
                r.hour = *gg;
            }
            const std::string_view next = groups[i + 1].text;
            // For a land station the number is the group after YYGGI. A ship is named by its call
            // sign, so the figures behind YYGGI are not used for it.
            if (r.part[0] != 'U' && next.size() == 5 && all_digits(next)) r.station = std::string(next);
            return;
        }
        if (r.part[0] == 'U' && is_call_sign(g)) r.station = std::string(g);
    }
}

}  // namespace

std::string Report::name() const {
    // Without a station the line number tells one report from another in the notes.
    if (station.empty()) return part + " (line " + std::to_string(line) + ")";
    return part + " " + station;
}

// Cuts the text into reports at the part names, and each report becomes an entry, readable or not,
// so that gather_ascents can account for every one. Tokens outside a report, such as bulletin
// headings, are passed over. A TEMP report that fails carries its message in fault.
std::vector<Report> decode_reports(std::string_view content) {
    const std::vector<Token> tokens = tokenize(content);
    std::vector<Report> reports;
    std::size_t i = 0;
    while (i < tokens.size()) {
        const std::optional<ReportKind> kind = part_kind(tokens[i].text);
        if (!kind) {
            ++i;
            continue;
        }
        Report r;
        r.part = std::string(tokens[i].text);
        r.kind = *kind;
        r.line = tokens[i].line;
        ++i;
        // The report runs to its '=' (or, when that is missing, to the next part name).
        std::vector<Token> groups;
        while (i < tokens.size() && tokens[i].text != "=" && !part_kind(tokens[i].text)) groups.push_back(tokens[i++]);
        // A report ended by the next part name has no '=' to consume, and that name must stay in
        // place to start the next report.
        if (i < tokens.size() && tokens[i].text == "=") ++i;
        r.nil = std::any_of(groups.begin(), groups.end(), [](const Token& t) { return t.text == "NIL"; });
        if (r.kind != ReportKind::temp || r.nil) {
            identify_loosely(r, groups);
        } else {
            try {
                ReportReader(r, groups).read();
            } catch (const Fault& fault) {
                r.fault = fault.message;
                // What was read before the fault is dropped, so a report is used whole or not at
                // all. A station already found stays, because it names the report in the notes.
                r.levels.clear();
                r.winds.clear();
                if (r.station.empty()) identify_loosely(r, groups);
            }
        }
        reports.push_back(std::move(r));
    }
    return reports;
}

// A part name alone is not enough, since such a word could begin a line of another format. The
// same line must go on with a figure group or, for a ship, a call sign.
bool looks_like_temp(std::string_view content) {
    for (const TextLine& line : split_lines(content)) {
        std::size_t i = 0;
        const std::string_view s = line.text;
        const auto next_token = [&]() {
            while (i < s.size() && is_separator(s[i])) ++i;
            const std::size_t start = i;
            while (i < s.size() && !is_separator(s[i]) && s[i] != '=') ++i;
            return s.substr(start, i - start);
        };
        const std::string_view first = next_token();
        if (!part_kind(first)) continue;
        const std::string_view second = next_token();
        if (is_figures(second) || (first[0] == 'U' && is_call_sign(second))) return true;
    }
    return false;
}

}  // namespace temp

namespace {

using temp::Level;
using temp::Report;
using temp::ReportKind;

// A decimal with the given figures after the point, trailing zeros kept:
// tenths of a degree stay "-7.0", as the report gives them.
ImportedValue tenths_value(int tenths) { return value_from_scaled(tenths, 1); }

// Pressures: whole hPa without a point ("850"), tenths where parts C and D give them.
ImportedValue pressure_value(int tenths) {
    // The remainder decides the form: 8500 gives "850", 705 gives "70.5" and 700 gives "70".
    return tenths % 10 == 0 ? value_from_scaled(tenths / 10, 0) : value_from_scaled(tenths, 1);
}

// Pads to two places, 5 to "05", for days and hours from 0 up.
std::string two_figures(int v) {
    std::string t = std::to_string(v);
    if (t.size() < 2) t.insert(t.begin(), '0');
    return t;
}

// The reports that belong to one balloon flight. The pointers refer to reports owned elsewhere, a
// null one marks a part that is absent, and the index follows the last letter of the part name.
struct Ascent {
    bool ship = false;
    std::string station;
    std::string position;
    int day = 0;
    int hour = 0;
    std::array<const Report*, 4> parts{};  // A, B, C, D
    std::string launch;

    [[nodiscard]] std::string when() const {
        std::string out = "day ";
        out += std::to_string(day);
        out += ' ';
        out += two_figures(hour);
        out += 'Z';
        return out;
    }
    // "47401 day 5 00Z (TTAA, TTBB), launch 23:30Z"
    [[nodiscard]] std::string describe() const {
        std::string out = station;
        if (!position.empty()) {
            if (!out.empty()) out += ' ';
            out += position;
        }
        out += ' ';
        out += when();
        // Starts as the opening bracket and turns into a comma after the first part, so absent
        // parts leave no gap in the list.
        const char* separator = " (";
        for (const Report* r : parts)
            if (r != nullptr) {
                out += separator;
                out += r->part;
                separator = ", ";
            }
        out += ')';
        if (!launch.empty()) {
            out += ", launch ";
            out += launch;
            out += 'Z';
        }
        return out;
    }
};

// One level with a temperature is enough. gather_ascents sets aside the reports that fail this, so
// each ascent starts from a part that has a temperature.
bool has_temperature(const Report& r) {
    return std::any_of(r.levels.begin(), r.levels.end(), [](const Level& l) { return l.temperature_tenths.has_value(); });
}

// Up to `most` names, then the count of the rest.
std::string name_list(const std::vector<std::string>& names, std::size_t most = 8) {
    // With the default limit, ten names give the first eight and "and 2 more".
    std::string out;
    for (std::size_t k = 0; k < names.size() && k < most; ++k) out += (k ? ", " : "") + names[k];
    if (names.size() > most) out += " and " + std::to_string(names.size() - most) + " more";
    return out;
}

std::string count_of(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The levels of an ascent: every part's temperature levels sorted by
// pressure, highest first (a stable sort: Part A's level before Part B's at
// the same pressure); a level that two parts give alike is kept once, and
// where one part lacks a value the other gives, the values are joined.
std::vector<SourceLevel> ascent_levels(const Ascent& a) {
    // Pointers are sorted instead of levels, which leaves the reports untouched and lets the same
    // addresses serve as keys in the maps below.
    std::vector<const Level*> all;
    for (const Report* r : a.parts)
        if (r != nullptr)
            for (const Level& l : r->levels) all.push_back(&l);
    std::stable_sort(all.begin(), all.end(), [](const Level* x, const Level* y) {
        // Levels without a pressure go to the end and count as equal among themselves, which keeps
        // the ordering consistent as the sort requires.
        if (!x->pressure_tenths || !y->pressure_tenths) return x->pressure_tenths.has_value() && !y->pressure_tenths;
        return *x->pressure_tenths > *y->pressure_tenths;
    });
    // A Level knows neither its part nor the unit of its wind; both belong to the report. They are
    // noted here before the levels of all parts are mixed.
    std::map<const Level*, std::string> part_of;
    std::map<const Level*, bool> knots_of;
    for (const Report* r : a.parts)
        if (r != nullptr)
            for (const Level& l : r->levels) {
                part_of[&l] = r->part;
                knots_of[&l] = r->knots;
            }

    struct Merged {
        Level level;
        std::string where;
        bool knots = false;
    };
    std::vector<Merged> merged;
    // A missing value agrees with anything, so that a level lacking its dew point can be completed
    // from the other part.
    const auto agree = [](const std::optional<int>& x, const std::optional<int>& y) { return !x || !y || *x == *y; };
    for (const Level* l : all) {
        // Comparing with the last merged level is enough to find an equal pressure, because the
        // list is sorted. Levels without a pressure are not merged. If temperature or dew point
        // contradict each other, both levels stay, the earlier part first.
        if (!merged.empty() && l->pressure_tenths && merged.back().level.pressure_tenths == l->pressure_tenths) {
            Level& m = merged.back().level;
            if (agree(m.temperature_tenths, l->temperature_tenths) && agree(m.dew_point_tenths, l->dew_point_tenths)) {
                if (!m.temperature_tenths) m.temperature_tenths = l->temperature_tenths;
                if (!m.dew_point_tenths) m.dew_point_tenths = l->dew_point_tenths;
                if (!m.height_m) m.height_m = l->height_m;
                if (!m.wind && l->wind) {
                    m.wind = l->wind;
                    // The unit moves along with the wind, as the report it came from may use knots
                    // where the other uses metres per second.
                    merged.back().knots = knots_of[l];
                }
                continue;
            }
        }
        merged.push_back({*l, part_of[l] + " " + l->group + " (line " + std::to_string(l->line) + ")", knots_of[l]});
    }
    std::vector<SourceLevel> out;
    for (const Merged& m : merged) {
        SourceLevel s;
        s.where = m.where;
        if (m.level.pressure_tenths) s.pressure_hpa = pressure_value(*m.level.pressure_tenths);
        if (m.level.temperature_tenths) s.temperature_c = tenths_value(*m.level.temperature_tenths);
        if (m.level.dew_point_tenths) s.dew_point_c = tenths_value(*m.level.dew_point_tenths);
        if (m.level.height_m) s.height_m = value_from_double(*m.level.height_m);
        if (m.level.wind) {
            s.wind_direction_deg = m.level.wind->direction_deg;
            // Speeds leave here in m/s: those from a report in knots are multiplied by knot_ms,
            // the others are kept.
            s.wind_speed_ms = m.level.wind->speed * (m.knots ? knot_ms : 1.0);
        }
        out.push_back(std::move(s));
    }
    return out;
}

// The levels of an ascent with a wind alone: the maximum winds of parts A
// and C, the significant winds of parts B and D after 21212.
std::vector<SourceLevel> ascent_wind_levels(const Ascent& a) {
    std::vector<SourceLevel> out;
    for (const Report* r : a.parts) {
        if (r == nullptr) continue;
        for (const temp::WindLevel& w : r->winds) {
            // A wind level needs both a pressure and a wind to be placed, so one with slashes for
            // either is left out. The result follows the order of the parts and is not sorted by
            // pressure.
            if (!w.pressure_tenths || !w.wind) continue;
            SourceLevel s;
            s.where = r->part + " wind (line " + std::to_string(w.line) + ")";
            s.pressure_hpa = pressure_value(*w.pressure_tenths);
            s.wind_direction_deg = w.wind->direction_deg;
            s.wind_speed_ms = w.wind->speed * (r->knots ? knot_ms : 1.0);
            out.push_back(std::move(s));
        }
    }
    return out;
}

std::size_t choose_ascent(const std::vector<Ascent>& ascents, const ImportOptions& options) {
    if (options.date.empty()) {
        // Blank entries, one for each ascent: a report holds no year or month, so there is no full
        // date to fill in.
        std::vector<SoundingEntry> entries(ascents.size());
        return choose_sounding(entries, options, SourceFormat::wmo_temp);
    }
    // A report gives the day and hour only: the year and month of the date
    // are not checked.
    const std::string& d = options.date;
    std::int32_t day = 0, hour = 0;
    // Positions 6 to 9 of YYYYMMDDHH are the day and hour: 2024060500 asks for day 5, hour 00.
    if (d.size() != 10 || !parse_integer(d.substr(6, 2), day) || !parse_integer(d.substr(8, 2), hour))
        throw ImportError(0, "the date " + d + " is not YYYYMMDDHH");
    std::vector<std::string> held;
    for (std::size_t k = 0; k < ascents.size(); ++k) {
        // The first ascent in file order with this day and hour is taken, whatever its station.
        if (ascents[k].day == day && ascents[k].hour == hour) return k;
        held.push_back(ascents[k].station + " " + ascents[k].when());
    }
    throw ImportError(0, "no sounding of day " + std::to_string(day) + " " + two_figures(hour) +
                             "Z in the file (a TEMP report gives the day and hour, not the year and month); it holds " +
                             name_list(held, 10));
}

}  // namespace

bool looks_like_wmo_temp(std::string_view content) { return temp::looks_like_temp(content); }

namespace {

// Keeps the reports together with the ascents that point into them. Once the ascents are built,
// the reports must not grow or be replaced, and a copy of this struct would still point into the
// reports of the original.
struct Ascents {
    std::vector<Report> reports;
    std::vector<Ascent> ascents;
    std::vector<std::string> notes;
};

// The ascents of the text, each report of them in place; the reports that
// give none are noted. Throws when there is no ascent at all.
void gather_ascents(std::string_view content, Ascents& x) {
    // The reports are stored in their final place before any address is taken, since the ascents
    // keep pointers to them.
    x.reports = temp::decode_reports(content);
    const std::vector<Report>& reports = x.reports;
    std::vector<std::string>& notes = x.notes;
    std::vector<Ascent>& ascents = x.ascents;
    std::vector<std::string> nil, pilot, other, broken, no_temperature;
    for (const Report& r : reports) {
        // name() already gives the line when the station is unknown, so it is added here only when
        // there is one.
        const std::string where = r.name() + (r.station.empty() ? "" : " (line " + std::to_string(r.line) + ")");
        // The tests run from the general to the particular and the first match decides: a PILOT
        // report marked NIL is counted as NIL, and the fault is looked at only for a TEMP report.
        if (r.nil) {
            nil.push_back(r.name());
            notes.push_back(where + ": NIL, skipped");
        } else if (r.kind == ReportKind::pilot) {
            pilot.push_back(r.name());
            notes.push_back(where + ": PILOT, wind only, skipped");
        } else if (r.kind == ReportKind::other) {
            other.push_back(r.name());
            notes.push_back(where + ": " + (r.part[0] == 'X' ? "dropsonde" : "mobile-station") +
                            " reports are not read, skipped");
        } else if (!r.fault.empty()) {
            broken.push_back(where + ": " + r.fault);
            notes.push_back(where + ": " + r.fault + "; the report is skipped");
        } else if (!has_temperature(r)) {
            no_temperature.push_back(r.name());
            notes.push_back(where + ": no temperature, skipped");
        } else {
            // One ascent: the same kind of station (land or ship), station, day and hour.
            auto it = std::find_if(ascents.begin(), ascents.end(), [&r](const Ascent& a) {
                return a.ship == (r.part[0] == 'U') && a.station == r.station && a.position == r.position &&
                       a.day == r.day && a.hour == r.hour;
            });
            if (it == ascents.end()) {
                Ascent a;
                a.ship = r.part[0] == 'U';
                a.station = r.station;
                a.position = r.position;
                a.day = r.day;
                a.hour = r.hour;
                ascents.push_back(a);
                // Adding an ascent may move the vector, so the iterator is taken anew.
                it = ascents.end() - 1;
            }
            // The last letter A to D becomes the index 0 to 3; part_kind lets no other letter
            // through.
            const std::size_t part = static_cast<std::size_t>(r.part[3] - 'A');
            if (it->parts[part] != nullptr)
                notes.push_back(where + ": " + r.part + " of " + it->when() + " given again (first on line " +
                                std::to_string(it->parts[part]->line) + "); the later one is read");
            // A repeated part replaces the earlier one, as a later report is usually the
            // correction, while the launch time stays that of the first part that gave one.
            it->parts[part] = &r;
            if (it->launch.empty()) it->launch = r.launch;
        }
    }
    if (ascents.empty()) {
        // With no ascent to return, the message counts what was found instead, by kind, and leaves
        // out the kinds that did not occur.
        std::string held;
        const auto add = [&held](const std::vector<std::string>& names, const char* one, const char* many) {
            if (names.empty()) return;
            held += (held.empty() ? "" : "; ") + count_of(names.size(), one, many) + " (" + name_list(names) + ")";
        };
        add(pilot, "PILOT report, wind only", "PILOT reports, wind only");
        add(nil, "NIL report", "NIL reports");
        add(no_temperature, "report without temperature", "reports without temperature");
        add(other, "dropsonde or mobile-station report, not read", "dropsonde or mobile-station reports, not read");
        add(broken, "unreadable report", "unreadable reports");
        throw ImportError(0, "no TEMP report with temperatures in the file; it holds " +
                                 count_of(reports.size(), "report", "reports") + ": " + held);
    }
}

// Takes a position in x.ascents counted from 0 and reports it counted from 1. The strings and
// levels are built anew, so the result does not depend on x living on.
SourceSounding ascent_sounding(const Ascents& x, std::size_t chosen) {
    const Ascent& a = x.ascents[chosen];
    SourceSounding out;
    out.format = SourceFormat::wmo_temp;
    out.sounding_number = static_cast<int>(chosen) + 1;
    out.sounding_count = static_cast<int>(x.ascents.size());
    out.description = a.describe();
    out.station = a.station.empty() ? a.position : a.station;
    // Day and hour as four figures, "0500" for day 5 at 00Z; the reports give no year or month for
    // a full date.
    out.day_hour = two_figures(a.day) + two_figures(a.hour);
    out.levels = ascent_levels(a);
    out.wind_levels = ascent_wind_levels(a);
    return out;
}

}  // namespace

SourceSounding read_wmo_temp(std::string_view content, const ImportOptions& options) {
    Ascents x;
    gather_ascents(content, x);
    const std::size_t chosen = choose_ascent(x.ascents, options);
    SourceSounding out = ascent_sounding(x, chosen);
    // The notes cover the whole file, not just the chosen ascent. Moving them out leaves the
    // reports in place, so describe() below can still follow its pointers.
    out.notes = std::move(x.notes);
    explain_unusable(out, options, x.ascents[chosen].describe(), "the file holds parts C and D of the ascent only");
    return out;
}

std::vector<std::string> read_each_wmo_temp(std::string_view content, const ImportOptions& options,
                                            const SourceVisitor& visit) {
    // Gathered once and then shared by the callbacks through references, so it has to stay alive
    // until the visit is over.
    Ascents x;
    gather_ascents(content, x);
    visit_each_sounding(
        x.ascents.size(), "WMO TEMP", [&](std::size_t k) { return ascent_sounding(x, k); },
        [&](std::size_t k, SourceSounding& out) {
            explain_unusable(out, options, x.ascents[k].describe(), "the file holds parts C and D of the ascent only");
        },
        visit);
    // A member of a local object is not moved on return by itself, so the move is spelled out to
    // avoid a copy.
    return std::move(x.notes);
}

}  // namespace convcast::import_detail
