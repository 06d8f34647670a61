// convcast init [CASE_DIR]: a new case folder, its in_settings.dat explained
// entry by entry, and with --from its sounding imported.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/exit_codes.h"
#include "cli/import_report.h"
#include "common/number_reader.h"
#include "environment/environment_profile.h"
#include "files/files.h"
#include "formats/import.h"
#include "io/case_info.h"
#include "io/settings_files.h"

namespace convcast {

namespace {

// The 40 levels and the 0.5 hPa steps are typed into this text, while the messages further down
// take them from max_profile_sounding_levels and thinning_step_grid_hpa. A change to either
// constant has to be made here as well.
constexpr cli::CommandText init_text{
    "init",
    "usage: convcast init [CASE_DIR] [--from SOURCE [--index N | --date YYYYMMDDHH]] [--set NAME=VALUE ...]\n"
    "                     [--force]\n",
    "Makes CASE_DIR (default: the current folder) a case folder: writes its\n"
    "in_settings.dat with the default settings (those of the example case, which\n"
    "grow realistic storms from real soundings), each entry's comment telling its\n"
    "name, what it does, its unit and its default. With --from it also imports the\n"
    "sounding SOURCE into CASE_DIR/input.dat (and its winds into wind.dat), as\n"
    "'convcast import SOURCE' does, and writes CASE_DIR/case.json: the station, the\n"
    "time, the station's elevation and position where the source gives them, the\n"
    "source's name and its description. When the settings' thinning would leave\n"
    "the sounding with more than the 40 levels the profile takes, the smallest\n"
    "step that does not (in steps of 0.5 hPa) is written as setting 4,\n"
    "thinning_min_dp_hpa, and said on the console; a thinning given with --set is\n"
    "kept, with a warning naming the step that would run.\n"
    "\n"
    "  --from SOURCE     a sounding in any format 'convcast import' reads (a Wyoming\n"
    "                    page, SPC %RAW%, IGRA2, IEM JSON, ARM netCDF, WMO TEMP,\n"
    "                    BUFR TEMP, a CSV); '-' reads it from standard input\n"
    "  --index N         take the N-th sounding (from 1) of a SOURCE holding several\n"
    "                    (a Wyoming month page, IGRA2, IEM JSON, a TEMP bulletin, BUFR)\n"
    "  --date YYYYMMDDHH take the sounding of that nominal date and hour instead;\n"
    "                    without either the first is taken, and the console says so\n"
    "                    ('convcast import SOURCE --list' lists them)\n"
    "  --set NAME=VALUE  write VALUE for the setting NAME instead of its default;\n"
    "                    repeatable ('convcast settings' lists the names)\n"
    "  --force           overwrite files that are there already\n"
    "  -h, --help        this text\n"
    "\n"
    "Then: 'cd CASE_DIR && convcast' runs the case, 'convcast plot' draws it.\n"
    "\n"
    "Exit status: 0 written; 1 usage error, or a file is there already without\n"
    "--force (nothing written); 2 SOURCE cannot be read or is not a usable\n"
    "sounding (nothing written); 4 a file cannot be written; 5 internal error.\n"};

// What the command line asked for. No value in `from` means a folder without a sounding, and "-"
// means standard input. The assignments stay in the order given, and they also show later which
// settings the user chose personally.
struct Options {
    std::filesystem::path case_dir = ".";
    std::optional<std::string> from;
    ImportOptions import;
    std::vector<SettingAssignment> assignments;
    bool force = false;
};

}  // namespace

// Runs in three stages: check the command line and the targets, make every content in memory, then
// write. Failures of the first two stages return before the folder is created, so they leave the
// disk as it was.
int init_command(std::span<const std::string_view> args) {
    Options options;
    cli::ArgumentParser parser(init_text);
    add_sounding_choice_options(parser, options.import);
    parser.option({"--from"}, "the sounding file to import", [&](const cli::OptionValue& v) {
              options.from = std::string(v.text);
          })
        .option({"--set"}, "NAME=VALUE, e.g. --set cloud_radius_m=2500",
                [&](const cli::OptionValue& v) {
                    // The parser's callbacks report a wrong value by throwing UsageError, so the
                    // reader's invalid_argument is turned into one that also quotes the text
                    // given.
                    try {
                        options.assignments.push_back(parse_setting_assignment(v.text));
                    } catch (const std::invalid_argument& e) {
                        throw cli::UsageError("--set " + cli::quoted(v.text) + ": " + e.what());
                    }
                })
        .flag({"--force"}, [&] { options.force = true; })
        .arguments("CASE_DIR", 1, [&](const cli::Argument& a) { options.case_dir = std::filesystem::path(a.text); });
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    // Checks across several options wait until parsing is over, because the options may come in
    // any order.
    if (const std::string fault = sounding_choice_fault(options.import); !fault.empty())
        return parser.usage_error(fault);
    if (!options.from && (options.import.index > 0 || !options.import.date.empty()))
        return parser.usage_error("--index and --date choose the sounding of --from SOURCE, which is not given");

    // The error code versions of the file checks do not throw; a check that fails counts as "no".
    // A CASE_DIR that does not exist yet passes and is made later.
    std::error_code error;
    if (std::filesystem::exists(options.case_dir, error) && !std::filesystem::is_directory(options.case_dir, error))
        return parser.usage_error(cli::quoted(options.case_dir.string()) + " is a file, expected a case folder");
    const std::filesystem::path settings_path = options.case_dir / "in_settings.dat";
    const std::filesystem::path sounding_path = options.case_dir / "input.dat";
    const std::filesystem::path info_path = options.case_dir / case_info_file_name;
    // Without --from the sounding and case.json are not written, so they are no targets:
    // in_settings.dat can be added to a folder that already holds an input.dat.
    std::vector<std::filesystem::path> targets = {settings_path};
    if (options.from) targets.insert(targets.end(), {sounding_path, info_path});
    if (!options.force)
        for (const std::filesystem::path& target : targets)
            if (std::filesystem::exists(target, error))
                return parser.usage_error(target.string() + " is there already; --force overwrites it");
    const bool from_stdin = options.from && *options.from == "-";
    // This name goes in front of the messages; for standard input it also becomes the source in
    // case.json.
    const std::string from_name = from_stdin ? std::string("standard input") : options.from.value_or("");
    // Matters with --force, since without it an existing input.dat has ended the command above.
    // The comparison is of the files and not of the spelling, so "case/input.dat" and
    // "./case/input.dat" count as the same. Going on would overwrite the source with its own
    // import.
    if (options.from && !from_stdin && std::filesystem::exists(sounding_path, error) &&
        std::filesystem::equivalent(*options.from, sounding_path, error))
        return parser.usage_error(cli::quoted(*options.from) + " is the input.dat to be written; import it from "
                                  "elsewhere or run the case as it is");

    // Everything is read and made before the first file is written.
    Settings settings = default_settings();
    // The --set values go in first, so that the thinning fit and the forecast adjustments below
    // start from what the user asked for.
    apply_assignments(settings, options.assignments);
    std::string settings_bytes;
    // Making the bytes can fail on a value that the file cannot hold. As the values are the
    // defaults with those of --set on top, the message points to --set.
    try {
        settings_bytes = described_settings_file_bytes(settings);
    } catch (const std::exception& e) {
        return parser.usage_error(std::string("--set: ") + e.what());
    }
    ImportedSounding sounding;
    if (options.from) {
        try {
            sounding = from_stdin ? import_sounding(read_input("-"), options.import)
                                  : import_sounding_file(*options.from, options.import);
        } catch (const ImportError& e) {
            // The import's message is printed behind the source's name; other exceptions are
            // printed as they are.
            std::fprintf(stderr, "convcast: %s: %s\n", from_name.c_str(), e.what());
            return exit_code::bad_input;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "convcast: %s\n", e.what());
            return exit_code::bad_input;
        }
        for (const std::string& note : sounding.notes)
            std::fprintf(stderr, "convcast: %s: note: %s\n", from_name.c_str(), note.c_str());
        report_left_out(from_name, sounding, options.import.top_hpa);
        // Standard input has no file name to take a model from, so an empty one is passed. For a
        // file the folders are dropped: "runs/a.buf" is passed as "a.buf".
        name_model_from_file(sounding, from_stdin ? std::string() : std::filesystem::path(*options.from).filename().string());
    }

    // A dense ascent gets the thinning step that lets it run, unless --set
    // gives the thinning; then it is only said what would.
    std::string thinning_note;
    std::vector<SettingAssignment> thinning_changes;
    if (options.from) {
        // The source has been read successfully by now, so an exception in this block, such as the
        // level count check of the fit, ends as an internal error. Nothing has been written at
        // that point.
        try {
            // Has to come first: the fit, the level count in the note and the input.dat written
            // later all use the levels that remain. The returned count is not needed, as the
            // function reports the levels itself.
            leave_out_beside_standard_levels(from_name, sounding);
            const ThinningFit fit = fit_thinning(sounding, settings);
            // Worded before `settings` is changed below, because it describes the thinning that
            // was found not to fit.
            const std::string why = thinning_fit_text(fit, settings, sounding.levels.size());
            // One of the two thinning settings given with --set is enough, even with its default
            // value. The comparison is by address, so it relies on an assignment's field pointing
            // to the same table entry that setting_field returns.
            bool chosen_by_user = false;
            for (const SettingAssignment& a : options.assignments)
                chosen_by_user = chosen_by_user || a.field == &setting_field(&Settings::thinning_on) ||
                                 a.field == &setting_field(&Settings::thinning_min_dp_hpa);
            // A forecast sounding's lowest level is the model's own surface:
            // its adjustments stay off unless --set turns them on.
            bool adjustment_by_user = false;
            // Naming either adjustment with --set leaves both as the defaults and --set have made
            // them.
            for (const SettingAssignment& a : options.assignments)
                adjustment_by_user = adjustment_by_user || a.field == &setting_field(&Settings::t_adjust_on) ||
                                     a.field == &setting_field(&Settings::td_adjust_on);
            if (!adjustment_by_user) {
                const std::vector<SettingAssignment> off = forecast_adjustments_off(sounding, settings);
                apply_assignments(settings, off);
                thinning_changes.insert(thinning_changes.end(), off.begin(), off.end());
                // settings_bytes was made before this change and is what gets written, so it must
                // be made again whenever `settings` changes.
                if (!off.empty()) settings_bytes = described_settings_file_bytes(settings);
            }
            // Four outcomes follow. A step exists and the user chose no thinning: it is written,
            // with a note. A step exists but the user chose: the choice stands, with a warning. No
            // step exists and too many levels are kept: a warning alone. Otherwise the sounding
            // fits and thinning_note stays empty.
            if (fit.step_hpa && !chosen_by_user) {
                // The copy keeps the state before the step is applied; the note asks it whether
                // thinning was off, which `settings` can no longer tell after the assignments.
                const Settings given = settings;
                thinning_changes = thinning_assignments(fit, given);
                apply_assignments(settings, thinning_changes);
                settings_bytes = described_settings_file_bytes(settings);
                thinning_note = "note: " +
                                std::string(given.thinning_on == 0 ? "thinning on and its step " : "thinning step ") +
                                number_text(*fit.step_hpa) + " hPa: " + why + "; " + number_text(*fit.step_hpa) +
                                " hPa, the smallest step in steps of " + number_text(thinning_step_grid_hpa) +
                                " hPa that keeps at most " + std::to_string(max_profile_sounding_levels) +
                                ", keeps " + std::to_string(fit.kept_with_step);
            } else if (fit.step_hpa) {
                // The options named here are those that would replace the user's thinning, for
                // example "--set thinning_min_dp_hpa=31.5", with the number of levels they would
                // keep.
                thinning_note = "warning: " + why + ", so the case will not run; " +
                                thinning_set_options(fit, settings) + " instead keeps " +
                                std::to_string(fit.kept_with_step);
            } else if (fit.kept > max_profile_sounding_levels) {
                // Here even the widest step leaves too many levels, so there is no option to
                // suggest. The files are still written, and this warning alone does not change the
                // exit status.
                thinning_note = "warning: " + why + ", and no thinning step keeps fewer than " +
                                std::to_string(fit.kept_at_any_step) + ": the case will not run";
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "convcast: %s\n", e.what());
            return exit_code::internal_error;
        }
    }

    std::string winds;
    try {
        // Missing parent folders are made too, and a folder that is there already is no error. The
        // first exception in this block skips the remaining writes and gives the file error
        // status.
        std::filesystem::create_directories(options.case_dir);
        write_file_atomically(settings_path, settings_bytes);
        if (options.from) {
            // The text comes from the same levels that the fit read back, so the kept counts in
            // the notes hold for this file.
            write_file_atomically(sounding_path, format_input_dat(sounding));
            winds = write_wind_file(sounding_path, sounding);
            // The file name without its folders is recorded, so "data/oun.txt" becomes "oun.txt"
            // and case.json does not depend on where the source lay.
            const std::string source =
                from_stdin ? from_name : std::filesystem::path(*options.from).filename().string();
            // The plain case object is made first and the forecast keys are spliced into its text;
            // for a sounding that is no forecast that text is written unchanged.
            write_file_atomically(info_path, with_forecast_keys(case_info_json(imported_case_info(sounding, source)), sounding));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::file_error;
    }

    std::vector<SettingAssignment> changes = options.assignments;
    changes.insert(changes.end(), thinning_changes.begin(), thinning_changes.end());
    std::string changed;
    // The values are read from the final `settings` and not from the assignments, so a name given
    // twice with --set shows the value that was written. The first entry opens the parenthesis, as
    // in " (thinning_min_dp_hpa=31.5)", and it is closed below when there was one.
    for (const SettingAssignment& a : changes)
        changed += (changed.empty() ? " (" : ", ") + std::string(a.field->name) + "=" +
                   setting_value_text(*a.field, setting_value(settings, *a.field));
    if (!changed.empty()) changed += ")";
    std::fprintf(stderr, "convcast: %s written: the default settings%s\n", settings_path.string().c_str(),
                 changed.c_str());
    // Said after the line on the written file, because the note or warning concerns the settings
    // in it.
    if (!thinning_note.empty())
        std::fprintf(stderr, "convcast: %s: %s\n", settings_path.string().c_str(), thinning_note.c_str());
    if (options.from) {
        std::fprintf(stderr, "convcast: %s: %zu levels (%s) written to %s\n", from_name.c_str(),
                     sounding.levels.size(), source_summary(sounding).c_str(), sounding_path.string().c_str());
        // Empty when the file holds one sounding or the user chose one, so the line appears when
        // the first was taken by default.
        if (const std::string hint = sounding_choice_hint(from_name, sounding, options.import); !hint.empty())
            std::fprintf(stderr, "convcast: %s: %s\n", from_name.c_str(), hint.c_str());
        if (!winds.empty()) std::fprintf(stderr, "convcast: %s: %s\n", from_name.c_str(), winds.c_str());
        std::fprintf(stderr, "convcast: next: cd %s && convcast (or 'convcast --surface T,TD' with the afternoon's "
                             "temperature and dew point), then 'convcast plot'\n",
                     options.case_dir.string().c_str());
    } else {
        // Without --from the folder has no imported sounding from this call, so the next step
        // named is an import to the exact path that a run reads.
        std::fprintf(stderr, "convcast: next: put the sounding in %s ('convcast import SOURCE -o %s'), then run the "
                             "case\n",
                     sounding_path.string().c_str(), sounding_path.string().c_str());
    }
    return exit_code::completed;
}

}  // namespace convcast
