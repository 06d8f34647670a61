// convcast indices: the parcel diagnostics and stability indices of a
// sounding, as a table or as JSON.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/exit_codes.h"
#include "cli/settings_options.h"
#include "common/error_log.h"
#include "common/run_stop.h"
#include "files/files.h"
#include "forecast/settings_text.h"
#include "formats/import.h"
#include "indices/indices.h"
#include "indices/kinematics.h"
#include "sounding/sounding_file.h"

namespace convcast {

namespace {

// The help joins a text shared with other commands, so it is built on the first call. Both objects
// are static, and `help` comes first because `text` refers to it and is returned by reference.
const cli::CommandText& indices_text() {
    static const std::string help = std::string(
    "Computes the parcel diagnostics and stability indices of a sounding from its\n"
    "levels alone: CAPE, CIN, LCL, LFC and EL of the surface, mixed-layer (lowest\n"
    "500 m) and most unstable parcels; the lifted and Showalter indices, K, cross,\n"
    "vertical and total totals, precipitable water, the 1000-500 hPa thickness,\n"
    "the freezing and wet-bulb-zero levels. Heights are above the lowest level.\n"
    "When the sounding has winds, also the wind parameters (docs/winds.md): bulk\n"
    "shear 0-1, 0-3, 0-6 and 0-9 km, the Bunkers right and left movers,\n"
    "storm-relative helicity 0-1 and 0-3 km, the effective inflow layer with its\n"
    "helicity and bulk shear, the 700-500 hPa lapse rate, SHIP, the effective-layer\n"
    "SCP and the fixed-layer STP.\n"
    "\n"
    "CASE_DIR (default: the current folder) is a case folder: its input.dat, and,\n"
    "when the run's settings turn the low-level adjustment on, also the sounding\n"
    "as the run adjusts it (the set \"adjusted\", its heading giving the values at\n"
    "the ground and where they taper off); its winds are those of its wind.dat\n"
    "('convcast import' writes it). FILE is an input.dat (with the wind.dat beside\n"
    "it) or any file that 'convcast import' reads, with its winds. The run's\n"
    "settings are those 'convcast' would use with the same options: the folder's\n"
    "in_settings.dat (for a FILE, the default settings), --settings, --surface and\n"
    "--set.\n"
    "\n"
    "  --json            one JSON object instead of the table\n") +
    std::string(cli::settings_options_help) +
    "  -h, --help        this text\n"
    "\n"
    "A value that cannot be had is empty (null in JSON); the table says why. The\n"
    "JSON has the wind parameters under \"winds\" when there are winds.\n"
    "\n"
    "Exit status: 0 done; 1 usage error; 2 the sounding or the settings cannot be\n"
    "read or are unusable; 5 internal error.\n";
    static const cli::CommandText text{
        "indices",
        "usage: convcast indices [CASE_DIR | FILE] [--json] [--set NAME=VALUE ...] [--settings FILE]\n"
        "                        [--surface T,TD]\n",
        help};
    return text;
}

// What read_input hands to indices_command. Empty settings mean that no run's settings apply, and
// the report then gets a null pointer; empty winds mean that the sounding has none.
struct Input {
    Sounding sounding;
    std::optional<Settings> settings;
    std::string sounding_name;  // for messages
    std::vector<WindLevel> winds;
};

// The winds of a wind.dat, when there is one; its unreadable lines are
// reported on stderr.
std::vector<WindLevel> read_winds_beside(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "wind.dat";
    std::error_code error;
    // A missing wind.dat is normal and gives no winds. With the error code argument a check that
    // fails also counts as missing and does not throw.
    if (!std::filesystem::exists(file, error)) return {};
    WindFile winds = read_wind_file(read_file(file));
    // Notes do not end the reading: the lines that could be read are still returned.
    for (const std::string& note : winds.notes)
        std::fprintf(stderr, "convcast: %s: %s\n", file.string().c_str(), note.c_str());
    // The move is spelled out because a member of a local object, unlike the local object itself,
    // would be copied on return.
    return std::move(winds.levels);
}

// The sounding of a case folder or of a file, and the settings of its run:
// the folder's in_settings.dat or the choice's file (for a FILE without
// --settings, the default settings when the choice gives values), with the
// choice's values applied as the run applies them. A folder without a
// settings file and a FILE without a choice have none.
Input read_input(const std::filesystem::path& path, const SettingsChoice& choice) {
    Input input;
    std::error_code error;
    // A path that does not exist is no directory either, so it goes to the file branch, whose
    // message speaks of "file or folder".
    const bool folder = std::filesystem::is_directory(path, error);
    if (folder) {
        const std::filesystem::path file = path / "input.dat";
        input.sounding_name = file.string();
        if (!std::filesystem::exists(file, error))
            throw RunStop(StopReason::input_error, file.string() + ": no such file (expected the sounding)");
        input.sounding = read_sounding_levels(read_file(file));
        input.winds = read_winds_beside(path);
    } else {
        input.sounding_name = path.string();
        if (!std::filesystem::exists(path, error))
            throw RunStop(StopReason::input_error, path.string() + ": no such file or folder");
        const std::string content = read_file(path);
        // Content that no import format claims is read as an input.dat. The content decides this,
        // not the file's name or extension.
        if (!detect_format(content).has_value()) {
            input.sounding = read_sounding_levels(content);
            // An input.dat of a case folder has its winds beside it.
            if (path.filename() == "input.dat") input.winds = read_winds_beside(path.parent_path());
        } else {
            // The empty options choose no sounding, so the first of a file holding several is
            // taken.
            const ImportedSounding imported = import_sounding_file(path, {});
            // The levels take the same way through the input.dat text as in a case folder, so the
            // indices rest on the values a run would read after an import.
            input.sounding = read_sounding_levels(format_input_dat(imported));
            // The winds are copied straight from the import, without passing through wind.dat
            // text. A wind may lack its pressure or its height; the missing one is left as
            // WindLevel initialises it.
            for (const ImportedWind& w : imported.winds) {
                WindLevel level;
                if (w.pressure_hpa) level.pressure_hpa = w.pressure_hpa->value;
                if (w.height_m) level.height_m = w.height_m->value;
                level.direction_deg = w.direction_deg;
                level.speed_ms = w.speed_ms;
                input.winds.push_back(level);
            }
        }
    }
    // The settings file the run reads.
    std::optional<std::filesystem::path> settings_file;
    // A file given with --settings comes before the folder's own in_settings.dat. For a FILE, an
    // in_settings.dat lying beside it is not looked at.
    if (choice.file) settings_file = *choice.file;
    else if (folder && std::filesystem::exists(path / "in_settings.dat", error)) settings_file = path / "in_settings.dat";
    if (settings_file)
        input.settings = read_settings(read_run_input(*settings_file, settings_expected), settings_file->string());
    else if (choice.changes_values())
        input.settings = default_settings();
    // The choice's values go on top of the file or the defaults, so they win. They depend on the
    // pressure of the lowest level, which is why the sounding has to be read before this point.
    // With no settings there is nothing to apply them to.
    if (input.settings) apply_assignments(*input.settings, choice.values_for(lowest_level_pressure(input.sounding)));
    return input;
}

}  // namespace

// Parses the arguments, reads the input, validates the sounding and prints one report to stdout.
// Messages go to stderr, so the JSON output can be piped on by itself.
int indices_command(std::span<const std::string_view> args) {
    std::filesystem::path path = ".";
    bool json = false;
    SettingsChoice choice;
    cli::ArgumentParser parser(indices_text());
    cli::add_settings_options(parser, choice);
    parser.flag({"--json"}, [&] { json = true; })
        .arguments("CASE_DIR | FILE", 1, [&](const cli::Argument& a) { path = std::string(a.text); });
    // A status here means that the parser has already dealt with the call, and the command ends
    // with it.
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;

    try {
        const Input input = read_input(path, choice);
        ErrorLog log;  // the validation's entries; the indices need only its verdict
        // The inner try adds the sounding's name to the validation's message and throws it again
        // as an input error. That new RunStop leaves the inner handler and is caught by the outer
        // one below, which prints it.
        try {
            validate_sounding(input.sounding, log);
        } catch (const RunStop& stop) {
            throw RunStop(StopReason::input_error,
                          input.sounding_name + ": the sounding is unusable: " + std::string(stop.what()));
        }
        // The pointer refers into `input`, which outlives the call.
        const IndicesReport report =
            indices_report(input.sounding, input.settings ? &*input.settings : nullptr, input.winds);
        const std::string text = json ? indices_json(report) + "\n" : indices_table(report);
        std::fputs(text.c_str(), stdout);
        return exit_code::completed;
    } catch (const RunStop& stop) {
        // Handlers are tried in order, so the specific types stand before std::exception. The
        // RunStop messages made in this file already name their file; an ImportError is printed
        // with the path in front.
        std::fprintf(stderr, "convcast: %s\n", stop.what());
        return exit_code::bad_input;
    } catch (const ImportError& e) {
        std::fprintf(stderr, "convcast: %s: %s\n", path.string().c_str(), e.what());
        return exit_code::bad_input;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::bad_input;
    }
}

}  // namespace convcast
