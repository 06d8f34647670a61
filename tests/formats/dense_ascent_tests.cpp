// Dense ascents through the built program as a forecaster runs them: import
// or init --from, then the plain run with the example settings. The profile
// takes at most 40 levels of the thinned sounding.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/settings.h"
#include "forecast/settings_text.h"
#include "formats/import.h"
#include "program.h"
#include "test_support.h"

namespace convcast {
namespace {

using testing::ProgramRun;
using testing::ScratchDir;
using testing::slurp;

std::filesystem::path formats_dir() { return testing::source_dir() / "tests" / "data" / "formats"; }

// The one-second ascent of 47401 made up from its TEMP (see the README there).
std::filesystem::path dense_ascent() { return formats_dir() / "synthetic" / "wakkanai_20191105_1s.bufr"; }
std::filesystem::path same_ascent_temp() {
    return formats_dir() / "temp" / "A_USJP01RJTD050000_C_RJTD_20191105012317_50.txt";  // its first report
}
std::filesystem::path giles_ascent() { return formats_dir() / "bufr" / "IUSK73_AMMC_040000.bufr"; }

ProgramRun convcast(const std::filesystem::path& folder, const std::vector<std::string>& args,
                    const std::filesystem::path& console) {
    std::filesystem::create_directories(console);
    return testing::run_program(folder, args, console);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The numbers after the first colon of the first three lines of output.dat
// that have one: the cloud top and depth (km) and the largest updraft (m/s).
std::vector<double> forecast_figures(const std::filesystem::path& output_dat) {
    std::vector<double> figures;
    for (const std::string& line : testing::split(slurp(output_dat), '\n')) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || figures.size() == 3) continue;
        figures.push_back(std::stod(line.substr(colon + 1)));
    }
    return figures;
}

std::vector<double> pressures(const std::string& input_dat) {
    std::vector<double> p;
    for (const std::string& line : testing::split(input_dat, '\n'))
        if (!line.empty()) p.push_back(std::stod(line));
    return p;
}

TEST(DenseAscent, InitFromTheOneSecondAscentRunsWithTheExampleSettingsAsItsTempDoes) {
    if (!bufr_supported()) GTEST_SKIP() << "built without ecCodes";
    ScratchDir dir;
    const ProgramRun init = convcast(dir.path(), {"init", "ascent", "--from", dense_ascent().string()}, dir / "c1");
    ASSERT_EQ(init.status, 0) << init.err;
    // 2992 levels up to 100 hPa; 45 of them within 0.5 hPa of the eleven
    // standard levels, where the thinning keeps every level.
    EXPECT_TRUE(has(init.err, "note: 45 of its 2992 levels lie within 0.5 hPa of a standard level")) << init.err;
    EXPECT_TRUE(has(init.err, "level 1315 to level 1316: 2 levels left out: 400.4 to 400.1 hPa, within 0.5 hPa of the "
                              "standard level 400 hPa\n"))
        << init.err;
    EXPECT_TRUE(has(init.err, "2958 levels (BUFR TEMP, 47401 ")) << init.err;

    // One level a standard level is left in input.dat, the one at its pressure.
    std::map<double, std::vector<double>> near;
    const std::vector<double> p = pressures(slurp(dir / "ascent" / "input.dat"));
    EXPECT_EQ(p.size(), 2958u);
    for (double level : p)
        if (std::fabs(level - std::round(level)) < 0.5 && level >= 100 && level <= 1000 && level != p.front())
            near[std::round(level)].push_back(level);
    for (double standard : {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100})
        EXPECT_EQ(near[standard], std::vector<double>{standard}) << standard;

    // The example settings, as init writes them.
    const Settings written = read_settings(slurp(dir / "ascent" / "in_settings.dat"));
    const Settings example = read_settings(slurp(testing::example_case() / "in_settings.dat"));
    for (const SettingField& field : setting_fields())
        EXPECT_EQ(setting_value(written, field), setting_value(example, field)) << field.name;

    const ProgramRun run = convcast(dir / "ascent", {}, dir / "c2");
    ASSERT_EQ(run.status, 0) << run.err;

    // The TEMP of the same ascent, seven levels up to 400 hPa, gives the
    // same shallow cloud.
    ASSERT_EQ(convcast(dir.path(), {"init", "temp", "--from", same_ascent_temp().string()}, dir / "c3").status, 0);
    ASSERT_EQ(convcast(dir / "temp", {}, dir / "c4").status, 0);
    const std::vector<double> dense = forecast_figures(dir / "ascent" / "output.dat");
    const std::vector<double> temp = forecast_figures(dir / "temp" / "output.dat");
    ASSERT_EQ(dense.size(), 3u);
    ASSERT_EQ(temp.size(), 3u);
    EXPECT_NEAR(dense[0], temp[0], 0.3);  // cloud top, km
    EXPECT_NEAR(dense[1], temp[1], 0.3);  // cloud depth, km
    EXPECT_NEAR(dense[2], temp[2], 1.5);  // largest updraft, m/s
}

TEST(DenseAscent, ImportIntoACaseWhoseStepIsTooSmallNamesTheStepAndLeavesTheSettings) {
    if (!bufr_supported()) GTEST_SKIP() << "built without ecCodes";
    ScratchDir dir;
    ASSERT_EQ(convcast(dir.path(), {"init", "case", "--set", "thinning_min_dp_hpa=10"}, dir / "c1").status, 0);
    const std::string settings = slurp(dir / "case" / "in_settings.dat");
    const ProgramRun import =
        convcast(dir.path(), {"import", giles_ascent().string(), "-o", "case/input.dat"}, dir / "c2");
    ASSERT_EQ(import.status, 0) << import.err;
    // 10 hPa keeps 90 of Giles's 1448 levels up to 100 hPa; 25 keeps 39.
    EXPECT_TRUE(has(import.err, "note: with case/in_settings.dat, with a thinning step of 10 hPa (setting 4, "
                                "thinning_min_dp_hpa) the model's thinning keeps 90 of the 1448 levels, and the "
                                "profile takes at most 40; a step of 25 hPa keeps 39: run the case with 'convcast "
                                "--set thinning_min_dp_hpa=25.0', or write 25.0 as setting 4 of case/in_settings.dat "
                                "(it is left as it is)\n"))
        << import.err;
    EXPECT_EQ(slurp(dir / "case" / "in_settings.dat"), settings);
    EXPECT_EQ(convcast(dir / "case", {}, dir / "c3").status, 2);
    const ProgramRun run = convcast(dir / "case", {"--set", "thinning_min_dp_hpa=25.0"}, dir / "c4");
    EXPECT_EQ(run.status, 0) << run.err;

    // init --from with the step given: it is kept, and what would run is said.
    const ProgramRun init = convcast(
        dir.path(), {"init", "given", "--from", giles_ascent().string(), "--set", "thinning_min_dp_hpa=10"}, dir / "c5");
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_TRUE(has(init.err, "given/in_settings.dat: warning: with a thinning step of 10 hPa (setting 4, "
                              "thinning_min_dp_hpa) the model's thinning keeps 90 of the 1448 levels, and the profile "
                              "takes at most 40, so the case will not run; --set thinning_min_dp_hpa=25.0 instead "
                              "keeps 39\n"))
        << init.err;
    EXPECT_EQ(read_settings(slurp(dir / "given" / "in_settings.dat")).thinning_min_dp_hpa, 10);
}

// Every 25 hPa from 1000 to 100 hPa, and at 850, 500 and 300 hPa nine
// levels 0.1 hPa apart for the one: 61 levels. A step of 25 keeps 55 of
// them; the standard levels, the first and the last are 35.
std::string crowded_sounding_csv() {
    std::string csv = "pressure,temperature,dewpoint\n";
    for (int k = 0; 1000 - 25 * k >= 100; ++k) {
        const int p = 1000 - 25 * k;
        for (int tenth = 4; tenth >= -4; --tenth) {
            if (tenth != 0 && p != 850 && p != 500 && p != 300) continue;
            const double level = p + tenth / 10.0;
            const double t = 20 - 0.075 * (1000 - level);
            char line[64];
            std::snprintf(line, sizeof line, "%.1f,%.2f,%.2f\n", level, t, t - 8);
            csv += line;
        }
    }
    return csv;
}

TEST(DenseAscent, InitFromASoundingThatTheDefaultStepDoesNotThinEnoughWritesAStepThatRuns) {
    ScratchDir dir;
    testing::spit(dir / "crowded.csv", crowded_sounding_csv());
    const ProgramRun init = convcast(dir.path(), {"init", "case", "--from", "crowded.csv"}, dir / "c1");
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_TRUE(has(init.err, "the default settings (thinning_min_dp_hpa=50.0)\n")) << init.err;
    EXPECT_TRUE(has(init.err, "case/in_settings.dat: note: thinning step 50 hPa: with a thinning step of 25 hPa "
                              "(setting 4, thinning_min_dp_hpa) the model's thinning keeps 55 of the 61 levels"))
        << init.err;
    EXPECT_EQ(read_settings(slurp(dir / "case" / "in_settings.dat")).thinning_min_dp_hpa, 50);
    EXPECT_TRUE(has(init.err, "61 levels (CSV) written")) << init.err;  // no level left out: a step fits
    EXPECT_EQ(convcast(dir / "case", {}, dir / "c2").status, 0);
    EXPECT_EQ(convcast(dir / "case", {"--set", "thinning_min_dp_hpa=25"}, dir / "c3").status, 2);

    // import --all gives each folder a copy of the settings with the step
    // the folder's sounding needs, the rest of the copy byte for byte.
    const std::filesystem::path example = testing::example_case() / "in_settings.dat";
    const ProgramRun all = convcast(
        dir.path(), {"import", "crowded.csv", "--all", "--into", "cases", "--settings", example.string()}, dir / "c4");
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(has(all.err, "cases/sounding_1/in_settings.dat: note: thinning step 50 hPa: ")) << all.err;
    std::string expected = slurp(example);
    const std::string entry = "\r\n25.0\r\n5.";  // setting 4's value line, before setting 5
    ASSERT_NE(expected.find(entry), std::string::npos);
    expected.replace(expected.find(entry), entry.size(), "\r\n50.0\r\n5.");
    EXPECT_EQ(slurp(dir / "cases" / "sounding_1" / "in_settings.dat"), expected);
    EXPECT_EQ(convcast(dir / "cases" / "sounding_1", {}, dir / "c5").status, 0);
}

TEST(DenseAscent, PlainImportOfTheOneSecondAscentThenInitRuns) {
    if (!bufr_supported()) GTEST_SKIP() << "built without ecCodes";
    ScratchDir dir;
    const ProgramRun import = convcast(dir.path(), {"import", dense_ascent().string()}, dir / "c1");
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_TRUE(has(import.err, "34 are left out:\n")) << import.err;
    EXPECT_FALSE(has(import.err, "--set")) << import.err;  // the default step fits what is written
    ASSERT_EQ(convcast(dir.path(), {"init"}, dir / "c2").status, 0);
    const ProgramRun run = convcast(dir.path(), {}, dir / "c3");
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
}  // namespace convcast
