// The surface parcel of the 34 observed soundings of tests/data/soundings
// against parcel.csv there: the same definitions (Bolton's formulas, the
// environment linear in ln p, CAPE and CIN with virtual temperatures),
// computed apart from the program and integrated on a 1 hPa grid (see that
// folder's README.md). Soundings from weakly to very unstable (CAPE up to
// 5779 J/kg).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "indices/indices.h"
#include "sounding/sounding_file.h"
#include "test_support.h"

namespace convcast {
namespace {

std::vector<std::string> split_csv(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

TEST(ObservedParcels, SurfaceParcelsAgreeWithTheTableOfTheSoundings) {
    std::ifstream csv(testing::soundings_dir() / "parcel.csv");
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    const std::vector<std::string> header = split_csv(line);
    const auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return i;
        ADD_FAILURE() << "no column " << name;
        return std::size_t{0};
    };
    const struct {
        const char* column;
        std::optional<double> Parcel::*member;
        double tolerance;  // absolute
        double relative;   // of the table's value
        double offset;     // added to the program's value (K to C)
    } checks[] = {
        {"lcl_p_hpa", &Parcel::lcl_pressure_hpa, 0.06, 0, 0},
        {"lcl_t_c", &Parcel::lcl_temperature_k, 0.006, 0, -273.15},
        {"lcl_z_m", &Parcel::lcl_height_m, 1.5, 0, 0},
        {"lfc_p_hpa", &Parcel::lfc_pressure_hpa, 0.3, 0, 0},
        {"lfc_z_m", &Parcel::lfc_height_m, 3, 0, 0},
        {"el_p_hpa", &Parcel::el_pressure_hpa, 0.5, 0, 0},
        {"el_z_m", &Parcel::el_height_m, 10, 0, 0},
        {"cape_jkg", &Parcel::cape_jkg, 3, 0.002, 0},
        {"cin_jkg", &Parcel::cin_jkg, 1.5, 0, 0},
    };
    int soundings = 0;
    double largest_cape = 0;
    while (std::getline(csv, line)) {
        const std::vector<std::string> f = split_csv(line);
        const std::string name = f[column("case")];
        const Sounding sounding =
            read_sounding_levels(testing::slurp(testing::soundings_dir() / name / "input.dat"));
        const Indices r = compute_indices(sounding);
        ++soundings;
        EXPECT_DOUBLE_EQ(*r.surface.start_pressure_hpa, std::stod(f[column("p0_hpa")])) << name;
        for (const auto& c : checks) {
            const std::string& text = f[column(c.column)];
            const std::optional<double>& ours = r.surface.*c.member;
            if (text.empty()) {
                EXPECT_FALSE(ours) << name << " " << c.column;
                continue;
            }
            ASSERT_TRUE(ours) << name << " " << c.column;
            const double theirs = std::stod(text);
            EXPECT_NEAR(*ours + c.offset, theirs, std::max(c.tolerance, c.relative * std::abs(theirs)))
                << name << " " << c.column;
        }
        // The EL above the top: no EL, CAPE to the top of the sounding.
        EXPECT_EQ(f[column("el_above_top")] == "1", !r.surface.el_pressure_hpa && *r.surface.cape_jkg > 0) << name;
        largest_cape = std::max(largest_cape, *r.surface.cape_jkg);
    }
    EXPECT_EQ(soundings, 34);
    EXPECT_GT(largest_cape, 5000);
}

}  // namespace
}  // namespace convcast
