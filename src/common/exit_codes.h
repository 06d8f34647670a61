#pragma once
// The exit statuses of the process, the same for the plain run and every
// command. A run's outcome maps onto them through exit_status(RunOutcome)
// (forecast/forecast.h), which the library's exit_status(Outcome) takes too.

namespace convcast::exit_code {

inline constexpr int completed = 0;       // done; for a run, the report is written
inline constexpr int usage_error = 1;     // the command line of a command is bad; nothing was done
inline constexpr int bad_input = 2;       // an input cannot be read or is unusable
inline constexpr int unstable = 3;        // completed, but the model state became non-finite
inline constexpr int file_error = 4;      // a file could not be written
inline constexpr int internal_error = 5;  // a fault of the program itself
inline constexpr int interrupted = 130;   // a batch stopped by Ctrl-C (SIGINT), as a shell counts it: 128 + 2

}  // namespace convcast::exit_code
