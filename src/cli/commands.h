#pragma once
// The commands beside the plain run. Each takes the arguments after its name
// and returns the exit status of the process.

#include <span>
#include <string_view>

namespace convcast {

int import_command(std::span<const std::string_view> args);  // convcast import FILE [-o input.dat]
int batch_command(std::span<const std::string_view> args);   // convcast run CASE_DIR...
int trace_command(std::span<const std::string_view> args);   // convcast trace [CASE_DIR] [-o trace.csv]
int plot_command(std::span<const std::string_view> args);    // convcast plot [CASE_DIR] [-o case.svg]
int indices_command(std::span<const std::string_view> args); // convcast indices [CASE_DIR | FILE] [--json]

}  // namespace convcast
