#pragma once
// The wind parameters of a sounding: bulk shear, the Bunkers storm motions,
// storm-relative helicity, the effective inflow layer with its helicity and
// bulk shear, and the composite parameters SHIP, SCP and STP.
//
// Sources (docs/winds.md has the table of definitions):
//   Bunkers, M. J., B. A. Klimowski, J. W. Zeitler, R. L. Thompson and
//     M. L. Weisman, 2000: Predicting supercell motion using a new hodograph
//     technique. Wea. Forecasting, 15, 61-79.
//   Davies-Jones, R., D. Burgess and M. Foster, 1990: Test of helicity as a
//     tornado forecast parameter. Preprints, 16th Conf. on Severe Local
//     Storms, Kananaskis Park, AMS, 588-592; Markowski, P., and
//     Y. Richardson, 2010: Mesoscale Meteorology in Midlatitudes, Wiley,
//     section 8.4 (the discrete form of the helicity).
//   Thompson, R. L., R. Edwards, J. A. Hart, K. L. Elmore and P. Markowski,
//     2003: Close proximity soundings within supercell environments obtained
//     from the Rapid Update Cycle. Wea. Forecasting, 18, 1243-1261 (the
//     fixed-layer STP).
//   Thompson, R. L., C. M. Mead and R. Edwards, 2007: Effective
//     storm-relative helicity and bulk shear in supercell thunderstorm
//     environments. Wea. Forecasting, 22, 102-115 (the effective inflow
//     layer, the effective bulk shear, the effective-layer SCP).
//   Storm Prediction Center, Mesoscale Analysis help: the significant hail
//     parameter (SHIP) with its limits and reductions.
//
// Heights are above the lowest level of the sounding. Winds are taken
// linear in height between the wind levels, component by component.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "indices/indices.h"
#include "indices/wind_record.h"

namespace convcast {

// The parameters of the thermodynamic levels (lowest first, as for
// compute_indices), their indices, and the winds.
//
// Heights of the wind levels above the lowest level: a level with a pressure
// within the levels gets the hypsometric height of the indices there
// (interpolated in ln p); another level with a height gets that height less
// the given height of the lowest level that has both (or, when no level
// has both, less the lowest given height). Levels that are
// unusable, below the lowest level, or have no height this way are left out
// with a note; of levels at one height the first is kept. A lowest wind at
// most 10 m above the lowest level stands for the wind there.
[[nodiscard]] Kinematics compute_kinematics(std::span<const double> pressure_hpa, std::span<const double> temperature_c,
                                            std::span<const double> dew_point_c, const Indices& indices,
                                            std::span<const WindLevel> winds);

// The same of a sounding (all its levels) and its indices.
[[nodiscard]] Kinematics compute_kinematics(const Sounding& sounding, const Indices& indices,
                                            std::span<const WindLevel> winds);

// Every value in output order, with its name ("bulk_shear_0_6_ms"), label,
// unit and decimals.
[[nodiscard]] std::vector<IndexValue> kinematic_values(const Kinematics& kinematics);

// The winds of a case folder's wind.dat: one wind a line, "pressure height
// direction speed" (hPa, m as the source gives it, degrees from, m/s), "-"
// for a pressure or height not given; blank lines and lines starting with
// '#' are skipped. A line that cannot be read is left out with a note, as
// are the levels compute_kinematics cannot use later; the file never stops
// what reads it.
struct WindFile {
    std::vector<WindLevel> levels;
    std::vector<std::string> notes;  // "line 7 is left out: ..."
};
[[nodiscard]] WindFile read_wind_file(std::string_view text);

// The east (u) and north (v) components of a wind from `direction_deg`.
[[nodiscard]] HodographPoint wind_components(double direction_deg, double speed_ms);

}  // namespace convcast
