#pragma once
// The options by which the plain run and the commands that run cases take
// their settings beside the case folder's in_settings.dat, which they never
// rewrite:
//
//   --set NAME=VALUE   a setting by name (repeatable; a later one wins)
//   --settings FILE    this settings file instead of the folder's in_settings.dat
//   --surface T,TD     both low-level adjustments on, with these values at the
//                      ground, tapering to zero 150 hPa above it

#include <string_view>

#include "cli/arguments.h"
#include "io/case_run.h"

namespace convcast::cli {

// Adds --set, --settings and --surface to `parser`, filling `choice`.
void add_settings_options(ArgumentParser& parser, SettingsChoice& choice);

// The lines of a command's help that describe the three options.
inline constexpr std::string_view settings_options_help =
    "  --set NAME=VALUE  use VALUE for the setting NAME (see 'convcast settings' for\n"
    "                    the names); repeatable, a later one for a name wins\n"
    "  --settings FILE   read the settings from FILE instead of CASE_DIR/in_settings.dat\n"
    "  --surface T,TD    the temperature and dew point at the ground, C: turns both\n"
    "                    low-level adjustments on (settings 5 and 8) with these\n"
    "                    values, tapering to zero 150 hPa above the lowest level\n"
    "                    (its pressure minus 150 hPa); a --set wins over it\n"
    "                    The case's in_settings.dat is never rewritten by these.\n";

// "convcast: settings for this run: nz=41, cloud_radius_m=2500.0 (in_settings.dat is
// not rewritten)" on stderr, when the run read its settings and the choice
// changed some.
void print_changed_settings(const RunResult& result, const SettingsChoice& choice);

}  // namespace convcast::cli
