// The indices of 121 observed soundings (Perth, January and July 2014)
// against the figures the University of Wyoming prints under each of them
// (tests/data/wyoming-indices). Each sounding is imported as `convcast
// import` imports it, its input.dat is read back, and its indices are
// compared with Wyoming's block "Station information and sounding indices".
//
// Wyoming's conventions, which the figures compared here share: the lifted
// index and the LCL of the mixed layer (the lowest 500 m), the plain figures
// with plain temperatures, those "using virtual temperature" with virtual
// temperatures; CAPE and CIN of the mixed-layer parcel. The agreement of
// every index (share within its tolerance, median and largest difference)
// is printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/error_log.h"
#include "formats/import.h"
#include "indices/indices.h"
#include "indices/thermodynamics.h"
#include "sounding/sounding_file.h"
#include "test_support.h"

namespace convcast {
namespace {

struct WyomingSounding {
    std::string title;                     // the page's <H2> title
    std::map<std::string, double> printed;  // "K index" -> 31.7
};

std::string trim(std::string s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    const std::size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The titles and index blocks of a page, in page order.
std::vector<WyomingSounding> read_printed_indices(const std::string& page) {
    std::vector<WyomingSounding> out;
    std::size_t at = 0;
    while ((at = page.find("<H2>", at)) != std::string::npos) {
        WyomingSounding s;
        const std::size_t title_end = page.find("</H2>", at);
        s.title = trim(page.substr(at + 4, title_end - at - 4));
        const std::size_t next = page.find("<H2>", title_end);
        const std::size_t block = page.find("Station information and sounding indices", title_end);
        if (block != std::string::npos && block < next) {
            const std::size_t begin = page.find("<PRE>", block) + 5;
            const std::size_t end = page.find("</PRE>", begin);
            std::size_t line_start = begin;
            while (line_start < end) {
                std::size_t line_end = page.find('\n', line_start);
                if (line_end == std::string::npos || line_end > end) line_end = end;
                const std::string line = page.substr(line_start, line_end - line_start);
                const std::size_t colon = line.find(": ");
                if (colon != std::string::npos) {
                    try {
                        s.printed[trim(line.substr(0, colon))] = std::stod(line.substr(colon + 2));
                    } catch (const std::exception&) {  // station identifier and the like
                    }
                }
                line_start = line_end + 1;
            }
        }
        out.push_back(std::move(s));
        at = title_end;
    }
    return out;
}

struct Compared {
    std::string title;
    Indices indices;
    std::map<std::string, double> printed;
    double lcl_850_hpa = 0;  // LCL of the parcel of the 850 hPa level
};

// The LCL pressure of the air of the 850 hPa level (Bolton's eq. 15 and
// Poisson's equation, as the program computes it).
double lcl_of_850(const Sounding& s) {
    for (int k = 1; k <= s.level_count; ++k) {
        if (s.pressure_hpa[k] != 850) continue;
        const double t = s.temperature_c[k] + thermo::kelvin;
        const double w = *thermo::mixing_ratio(thermo::saturation_vapour_pressure(s.dew_point_c[k]), 850);
        const double t_lcl = *thermo::lcl_temperature(t, s.dew_point_c[k] + thermo::kelvin);
        return 850 * std::pow(t_lcl / t, 1 / thermo::moist_air_kappa(w));
    }
    return 0;
}

std::vector<Compared> compared_soundings() {
    std::vector<Compared> all;
    for (const char* file : {"94610_2014_01_0100_3112", "94610_2014_07_0100_3112"}) {
        const std::string page =
            testing::slurp(testing::source_dir() / "tests" / "data" / "wyoming-indices" / file);
        const std::vector<WyomingSounding> printed = read_printed_indices(page);
        ImportOptions first;
        first.index = 1;
        const int count = import_sounding(page, first).sounding_count;
        EXPECT_EQ(static_cast<std::size_t>(count), printed.size()) << file;
        for (int i = 1; i <= count && static_cast<std::size_t>(i) <= printed.size(); ++i) {
            ImportOptions options;
            options.index = i;
            const ImportedSounding imported = import_sounding(page, options);
            const WyomingSounding& w = printed[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(imported.description, w.title) << file << " sounding " << i;
            const Sounding sounding = read_sounding_levels(format_input_dat(imported));
            ErrorLog log;
            EXPECT_NO_THROW(validate_sounding(sounding, log)) << w.title;
            all.push_back({w.title, compute_indices(sounding), w.printed, lcl_of_850(sounding)});
        }
    }
    return all;
}

struct Check {
    std::string name;    // for the printout
    std::string printed;  // Wyoming's line
    std::function<std::optional<double>(const Indices&)> value;
    std::function<double(double)> tolerance;  // of Wyoming's figure
    bool required;  // at least 95 % within the tolerance
    // A part of the soundings shown apart (none when empty), what it is, and
    // whether the requirement is for that part instead of all.
    std::function<bool(const Compared&)> part = {};
    std::string part_name = {};
    bool required_of_part = false;
};

bool has_cape(const Compared& s) {
    const auto printed = s.printed.find("CAPE using virtual temperature");
    return (printed != s.printed.end() && printed->second > 0) || s.indices.mixed_layer.cape_jkg.value_or(0) > 0;
}

TEST(WyomingIndices, AgreeWithThePrintedFigures) {
    const std::vector<Compared> soundings = compared_soundings();
    ASSERT_EQ(soundings.size(), 121u);
    const auto within = [](double t) { return [t](double) { return t; }; };
    const std::vector<Check> checks = {
        {"LCL pressure (hPa), mixed layer", "Pres [hPa] of the Lifted Condensation Level",
         [](const Indices& r) { return r.mixed_layer.lcl_pressure_hpa; }, within(2), true},
        {"lifted index (K)", "Lifted index", [](const Indices& r) { return r.lifted_index; }, within(0.1), true},
        {"lifted index, virtual (K)", "LIFT computed using virtual temperature",
         [](const Indices& r) { return r.lifted_index_virtual; }, within(0.1), true},
        // Where the 850 hPa parcel is still unsaturated at 500 hPa, Wyoming's
        // figure is that of the saturated pseudo-adiabat of the parcel's
        // thetaE; the program keeps such a parcel on its dry adiabat.
        {"Showalter index (K)", "Showalter index", [](const Indices& r) { return r.showalter_index; }, within(0.3),
         true, [](const Compared& s) { return s.lcl_850_hpa >= 500; }, "the 850 hPa parcel saturates below 500 hPa",
         true},
        {"K index", "K index", [](const Indices& r) { return r.k_index; }, within(0.5), true},
        {"cross totals", "Cross totals index", [](const Indices& r) { return r.cross_totals; }, within(0.5), true},
        {"vertical totals", "Vertical totals index", [](const Indices& r) { return r.vertical_totals; }, within(0.5),
         true},
        {"totals totals", "Totals totals index", [](const Indices& r) { return r.totals_totals; }, within(0.5), true},
        {"precipitable water (mm)", "Precipitable water [mm] for entire sounding",
         [](const Indices& r) { return r.precipitable_water_mm; }, within(0.2), true},
        {"1000-500 hPa thickness (m)", "1000 hPa to 500 hPa thickness",
         [](const Indices& r) { return r.thickness_1000_500_m; }, within(10), true},
        {"CAPE (J/kg), mixed layer, virtual", "CAPE using virtual temperature",
         [](const Indices& r) { return r.mixed_layer.cape_jkg; },
         [](double w) { return std::max(25.0, 0.1 * std::abs(w)); }, true, has_cape, "either CAPE above 0"},
        // Reported, not required.
        {"LCL temperature (K), mixed layer", "Temp [K] of the Lifted Condensation Level",
         [](const Indices& r) { return r.mixed_layer.lcl_temperature_k; }, within(0.5), false},
        {"mean mixed-layer potential temperature (K)", "Mean mixed layer potential temperature",
         [](const Indices& r) { return r.mixed_layer.mean_potential_temperature_k; }, within(0.1), false},
        {"mean mixed-layer mixing ratio (g/kg)", "Mean mixed layer mixing ratio",
         [](const Indices& r) { return r.mixed_layer.mean_mixing_ratio_gkg; }, within(0.1), false},
        {"CIN (J/kg), mixed layer, virtual", "CINS using virtual temperature",
         [](const Indices& r) { return r.mixed_layer.cin_jkg; },
         [](double w) { return std::max(10.0, 0.25 * std::abs(w)); }, false, has_cape, "either CAPE above 0"},
        {"LFC pressure (hPa), mixed layer, virtual", "LFCT using virtual temperature",
         [](const Indices& r) { return r.mixed_layer.lfc_pressure_hpa; }, within(5), false},
        {"EL pressure (hPa), mixed layer, virtual", "Equilibrum Level using virtual temperature",
         [](const Indices& r) { return r.mixed_layer.el_pressure_hpa; }, within(5), false},
    };

    std::printf("\nAgreement with the University of Wyoming's printed indices (%zu soundings)\n",
                soundings.size());
    std::printf("%-50s %9s %10s %9s %9s %9s %s\n", "index", "compared", "within", "share", "median", "max",
                "(tolerance)");
    for (const Check& check : checks) {
        // All soundings, then those the requirement is for.
        for (int pass = 0; pass < (check.part ? 2 : 1); ++pass) {
            std::vector<double> differences;
            int inside = 0;
            int ours_only = 0, theirs_only = 0;
            std::string worst;
            double worst_difference = -1;
            for (const Compared& s : soundings) {
                if (pass == 1 && !check.part(s)) continue;
                const auto printed = s.printed.find(check.printed);
                const std::optional<double> ours = check.value(s.indices);
                if (printed == s.printed.end() || !ours) {
                    if (printed != s.printed.end() && printed->second != 0) ++theirs_only;
                    if (printed == s.printed.end() && ours) ++ours_only;
                    continue;
                }
                const double difference = std::abs(*ours - printed->second);
                differences.push_back(difference);
                if (difference <= check.tolerance(printed->second) + 1e-9) ++inside;
                if (difference > worst_difference) {
                    worst_difference = difference;
                    worst = s.title;
                }
            }
            std::sort(differences.begin(), differences.end());
            const std::size_t n = differences.size();
            const double median =
                n == 0 ? 0 : (n % 2 ? differences[n / 2] : 0.5 * (differences[n / 2 - 1] + differences[n / 2]));
            const double share = n == 0 ? 0 : static_cast<double>(inside) / static_cast<double>(n);
            const bool required = check.required && (pass == 1) == check.required_of_part;
            const std::string name = pass == 0 ? check.name : "  where " + check.part_name;
            std::printf("%-50s %9zu %10d %8.1f%% %9.3f %9.3f %s\n", name.c_str(), n, inside, 100 * share, median,
                        n ? differences.back() : 0.0, required ? "(required)" : "");
            if (ours_only || theirs_only)
                std::printf("%-50s   only ours: %d, only Wyoming's (non-zero): %d\n", "", ours_only, theirs_only);
            if (required) {
                EXPECT_GE(n, check.required_of_part ? 100u : 120u) << name;
                EXPECT_GE(share, 0.95) << name << ": largest difference " << worst_difference << " for " << worst;
            }
        }
    }
}

}  // namespace
}  // namespace convcast
