/*
 * Adds to a PlotInput what is computed from the sounding rather than by the model: parcel curves,
 * lines of index text, wind barbs and a hodograph. One indices report supplies all but the barbs,
 * which come from the wind levels directly. Two helpers turn a parcel into a drawing and a value
 * into an aligned line. An exception on the way is swallowed, and what was added before it stays
 * in the input.
 */
#include "cli/plot_page.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>

#include "common/number_reader.h"
#include "indices/indices.h"
#include "indices/kinematics.h"

namespace convcast {

namespace {

// Splits the path into two lists of equal length, where entry i of each belongs to the same point;
// they must be filled together to stay in step.
ParcelDrawing drawing_of(const Parcel& parcel, std::string name) {
    ParcelDrawing d;
    d.name = std::move(name);
    for (const ParcelPoint& point : parcel.path) {
        d.pressure_hpa.push_back(point.pressure_hpa);
        d.temperature_c.push_back(point.temperature_c);
    }
    d.lcl_pressure_hpa = parcel.lcl_pressure_hpa;
    d.lfc_pressure_hpa = parcel.lfc_pressure_hpa;
    d.el_pressure_hpa = parcel.el_pressure_hpa;
    return d;
}

std::string index_line(std::string_view label, const std::optional<double>& value, int decimals,
                       std::string_view unit) {
    std::string line(label);
    // Pads the label to 9 characters, or by one space if it is longer than 8, so the values line
    // up: 'LCL' gets six spaces, while 'shear 0-6', already 9 long, grows to 10 and its value
    // starts one column later.
    line.resize(std::max<std::size_t>(line.size() + 1, 9), ' ');
    // A missing value is shown as '-' and then gets no unit, so 'LFC' without a level reads as a
    // dash and not as a height of zero.
    line += value ? fixed_text(*value, decimals) : std::string("-");
    if (value && !unit.empty()) {
        line += ' ';
        line += unit;
    }
    return line;
}

// The parcels and the main indices of the sounding the model ran on (the
// adjusted one when the settings adjust the lowest levels), as the run read
// and validated it.
}  // namespace

void add_sounding_indices(PlotInput& input, const Sounding& sounding, const Settings& settings,
                          const std::vector<WindLevel>& winds) {
    try {
        const IndicesReport report = indices_report(sounding, &settings, winds);
        // The adjusted indices take precedence when there are any. The cast gives both arms the
        // same type, so ix refers into report, which has to stay alive as long as ix is used.
        const Indices& ix = report.adjusted ? *report.adjusted : static_cast<const Indices&>(report);
        input.parcels.push_back(drawing_of(ix.mixed_layer, report.adjusted ? "mixed-layer parcel (adjusted)"
                                                                           : "mixed-layer parcel"));
        // The most unstable parcel is drawn where its path is not the mixed layer's.
        const auto& ml = ix.mixed_layer.path;
        const auto& mu = ix.most_unstable.path;
        // The emptiness tests come first because front() and back() of an empty path are
        // undefined. Starts at 1000.0 and 1000.3 hPa with temperatures within 0.1 at both ends
        // count as one curve; a start at 850 hPa against 1000 is drawn separately.
        const bool distinct = !mu.empty() && (ml.empty() || std::abs(mu.front().pressure_hpa - ml.front().pressure_hpa) > 0.5 ||
                                              std::abs(mu.front().temperature_c - ml.front().temperature_c) > 0.1 ||
                                              std::abs(mu.back().temperature_c - ml.back().temperature_c) > 0.1);
        if (distinct) input.parcels.push_back(drawing_of(ix.most_unstable, "most-unstable parcel"));
        // The assignment replaces any lines already there, so the wind lines and the closing note
        // must be appended after it.
        input.index_lines = {
            index_line("ML CAPE", ix.mixed_layer.cape_jkg, 0, "J/kg"),
            index_line("ML CIN", ix.mixed_layer.cin_jkg, 0, "J/kg"),
            index_line("MU CAPE", ix.most_unstable.cape_jkg, 0, "J/kg"),
            index_line("LCL", ix.mixed_layer.lcl_height_m, 0, "m"),
            index_line("LFC", ix.mixed_layer.lfc_height_m, 0, "m"),
            index_line("EL", ix.mixed_layer.el_height_m, 0, "m"),
            index_line("LI", ix.lifted_index, 1, "K"),
            index_line("K index", ix.k_index, 1, ""),
            index_line("TT", ix.totals_totals, 1, ""),
            index_line("PW", ix.precipitable_water_mm, 1, "mm"),
        };
        if (ix.winds) {
            const Kinematics& k = *ix.winds;
            input.index_lines.push_back(index_line("shear 0-6", k.bulk_shear_0_6_ms, 1, "m/s"));
            input.index_lines.push_back(index_line("SRH 0-3", k.srh_0_3_m2s2, 0, "m2/s2"));
            input.index_lines.push_back(index_line("SHIP", k.ship, 1, ""));
            // Levels without a pressure have no place on the diagram's axis and are skipped; that
            // test also guards the dereference below. An empty answer from unusable_wind lets a
            // level through.
            for (const WindLevel& w : winds)
                if (w.pressure_hpa && unusable_wind(w).empty())
                    input.wind_barbs.push_back({*w.pressure_hpa, w.direction_deg, w.speed_ms});
            // Orders the barbs from the highest pressure to the lowest, that is from the ground
            // up; levels of equal pressure keep the order of the input.
            std::stable_sort(input.wind_barbs.begin(), input.wind_barbs.end(),
                             [](const WindBarb& a, const WindBarb& b) { return a.pressure_hpa > b.pressure_hpa; });
            // A line needs two points, so with fewer the hodograph is left unset.
            if (k.hodograph.size() >= 2) {
                HodographDrawing h;
                for (const HodographPoint& p : k.hodograph) {
                    h.height_m.push_back(p.height_m);
                    h.u_ms.push_back(p.u_ms);
                    h.v_ms.push_back(p.v_ms);
                }
                h.right_u_ms = k.right_mover_u_ms;
                h.right_v_ms = k.right_mover_v_ms;
                h.left_u_ms = k.left_mover_u_ms;
                h.left_v_ms = k.left_mover_v_ms;
                input.hodograph = std::move(h);
            }
        }
        // Added last, so the note stands below every index line, with or without winds.
        if (report.adjusted) input.index_lines.push_back("(adjusted sounding)");
    } catch (const std::exception&) {
        // The page is still drawn, without the parcels: the indices are a context, not the forecast.
    }
}

}  // namespace convcast
