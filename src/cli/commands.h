#pragma once
// The commands beside the plain run. Each takes the arguments after its name
// and returns the exit status of the process.

#include <span>
#include <string>
#include <string_view>

#include "common/settings.h"

namespace convcast {

int import_command(std::span<const std::string_view> args);  // convcast import FILE [-o input.dat]
int batch_command(std::span<const std::string_view> args);   // convcast run CASE_DIR...
int trace_command(std::span<const std::string_view> args);   // convcast trace [CASE_DIR] [-o trace.csv]
int digest_command(std::span<const std::string_view> args);  // convcast digest [CASE_DIR] [-o state_digest.txt]
int plot_command(std::span<const std::string_view> args);    // convcast plot [CASE_DIR] [-o case.svg]
int indices_command(std::span<const std::string_view> args); // convcast indices [CASE_DIR | FILE] [--json]
int init_command(std::span<const std::string_view> args);    // convcast init [CASE_DIR] [--from SOURCE]
int settings_command(std::span<const std::string_view> args);  // convcast settings [FILE]
int series_command(std::span<const std::string_view> args);    // convcast series DIR...
int verify_command(std::span<const std::string_view> args);    // convcast verify SUMMARY --observed OBS.csv
int grid_command(std::span<const std::string_view> args);      // convcast grid FILE -o OUT.nc

// The plain run: `convcast` in a case folder, with the settings options
// (settings_options.h) when given.
int plain_run_command(std::span<const std::string_view> args);

// The lines of `convcast settings`: a header line, then one line per setting
// (position, name, value, unit, description), '*' before a value that differs
// from its default, which follows the description.
[[nodiscard]] std::string settings_listing(const Settings& settings, const std::string& file_name);

}  // namespace convcast
