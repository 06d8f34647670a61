/*
 * Placeholder for a subcommand: prints a notice to stderr and returns 1.
 */
#include <cstdio>

#include "run/commands.h"

namespace convcast {

int trace_command(std::span<const std::string_view>) {
    std::fputs("convcast: the 'trace' command is not available yet\n", stderr);
    return 1;
}

}  // namespace convcast
