#pragma once
// WMO TEMP text reports (FM 35 TEMP from land stations, FM 36 TEMP SHIP),
// decoded group by group, as the weather services exchange them: bulletins
// with or without their heading, one or many reports, each ended by '='.
//
// A report is its part name (TTAA, TTBB, TTCC, TTDD; UUAA ... for ships;
// PPAA ... for PILOT) and its groups of five figures, '/' standing for a
// missing figure. Part A holds the surface (99PPP), the standard levels from
// 1000 to 100 hPa with their heights, the tropopause (88) and the maximum
// wind (77, 66); Part B the significant levels (nnPPP TTTDD) and, after
// 21212, the significant winds; parts C and D the same above 100 hPa.
// The groups are read in the order of the sections, never searched for:
// 21212 or 88248 are also valid data groups.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace convcast::import_detail::temp {

enum class LevelKind { surface, standard, tropopause, significant };

struct Wind {
    int direction_deg = 0;  // degrees true, 0 = calm
    int speed = 0;          // in the report's unit (knots or m/s)
};

// A level with temperature groups (the surface, a standard level, a
// tropopause, a significant level of Part B or D).
struct Level {
    LevelKind kind = LevelKind::standard;
    std::optional<int> pressure_tenths;     // tenths of hPa
    std::optional<int> height_m;            // standard levels only
    std::optional<int> temperature_tenths;  // tenths of a degree C
    std::optional<int> dew_point_tenths;    // temperature minus the depression
    std::optional<Wind> wind;
    std::string group;  // the group that gives the pressure, e.g. "85397"
    int line = 0;
};

// A level with a wind only: the maximum wind of parts A and C, the
// significant winds after 21212. Read and set aside: not profile levels.
struct WindLevel {
    bool maximum = false;
    std::optional<int> pressure_tenths;
    std::optional<Wind> wind;
    int line = 0;
};

enum class ReportKind {
    temp,   // TT.. land station, UU.. ship
    pilot,  // PP.., QQ.., EE..: wind only
    other,  // XX.. dropsonde, II.. mobile land station: not read
};

struct Report {
    std::string part;  // "TTAA", "PPBB", ...
    ReportKind kind = ReportKind::temp;
    int line = 0;          // of the part name
    std::string station;   // "47401", a ship's call sign; empty when unknown
    std::string position;  // ships: "51.1N 12.0W"
    int day = 0;           // of the month
    int hour = 0;          // nominal hour, UTC
    bool knots = false;    // wind speeds in knots (day + 50), else m/s
    bool nil = false;
    std::string launch;    // "23:30" from 31313 ... 8GGgg; empty when not given
    std::vector<Level> levels;     // in the order of the report
    std::vector<WindLevel> winds;  // in the order of the report
    std::string fault;  // why the report cannot be read; empty when it can

    // "TTAA 47401", "UUAA LRYQE3U", "TTAA (line 3)" when the station is unknown.
    [[nodiscard]] std::string name() const;
};

// Every report of the text, in order. Text outside reports (headings, the
// envelope of a bulletin, a line of an archive) is passed over.
[[nodiscard]] std::vector<Report> decode_reports(std::string_view content);

// True when a line of the text starts with a part name of TEMP or PILOT
// followed by a group of figures.
[[nodiscard]] bool looks_like_temp(std::string_view content);

}  // namespace convcast::import_detail::temp
