/*
 * Turns --set, --settings and --surface into a SettingsChoice and later reports what that choice
 * changed in a run. The option handlers only check and record; nothing is applied to a case here.
 * A malformed value becomes a UsageError that names the option.
 */
#include "cli/settings_options.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace convcast::cli {

void add_settings_options(ArgumentParser& parser, SettingsChoice& choice) {
    parser
        .option({"--set"}, "NAME=VALUE, e.g. --set cloud_radius_m=2500",
                [&choice](const OptionValue& v) {
                    // The parser of assignments reports by invalid_argument; it is rethrown as a
                    // usage error with the text as typed.
                    try {
                        choice.assignments.push_back(parse_setting_assignment(v.text));
                    } catch (const std::invalid_argument& e) {
                        throw UsageError("--set " + quoted(v.text) + ": " + e.what());
                    }
                })
        .option({"--settings"}, "a settings file", [&choice](const OptionValue& v) {
            if (v.text == "-")
                throw UsageError("--settings '-': the settings are not read from standard input, since every run "
                                 "reads its settings file by name (and a sweep copies it); give the file's name");
            std::error_code error;
            const std::filesystem::path path(v.text);
            // Checked while parsing, so a mistyped name is refused before any case is run.
            if (!std::filesystem::exists(path, error))
                throw UsageError("--settings " + quoted(v.text) + ": no such file");
            if (std::filesystem::is_directory(path, error))
                throw UsageError("--settings " + quoted(v.text) + ": is a folder, expected a settings file");
            choice.file = std::string(v.text);
        })
        .option({"--surface"}, "T,TD, the temperature and dew point at the ground in C, e.g. --surface 33,12",
                [&choice](const OptionValue& v) {
                    try {
                        choice.surface = parse_surface_values(v.text);
                    } catch (const std::invalid_argument& e) {
                        throw UsageError("--surface " + std::string(e.what()));
                    }
                });
}

void print_changed_settings(const RunResult& result, const SettingsChoice& choice) {
    // Silent unless the choice changes values, the run got as far as reading its settings, and at
    // least one setting is listed as changed.
    if (!choice.changes_values() || !result.settings || result.changed_settings.empty()) return;
    std::string values;
    for (const SettingAssignment& a : result.changed_settings) {
        if (!values.empty()) values += ", ";
        values += std::string(a.field->name) + "=" + setting_value_text(*a.field, a.value);
    }
    // Names the file the values were read from: the one given by --settings, otherwise the case
    // folder's own.
    const std::string file = choice.file ? *choice.file : std::string("in_settings.dat");
    std::fprintf(stderr, "convcast: settings for this run: %s (%s is not rewritten)\n", values.c_str(), file.c_str());
}

}  // namespace convcast::cli
