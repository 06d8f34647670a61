// convcast settings [FILE]: the values of a settings file by name, with their
// units, those that differ from the defaults marked.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/exit_codes.h"
#include "common/run_stop.h"
#include "common/text_output.h"
#include "forecast/settings_text.h"
#include "io/case_run.h"
#include "io/settings_files.h"

namespace convcast {

namespace {

// The 53 is typed out here and in the read_run_input call below, whereas the listing's heading
// uses setting_count; a change in the number of settings has to reach all of them.
constexpr cli::CommandText settings_text{
    "settings",
    "usage: convcast settings [FILE]\n",
    "Lists the 53 values of the settings file FILE (default: in_settings.dat; a case\n"
    "folder stands for its in_settings.dat) by position and name, with their units and\n"
    "what they do. A value that differs from its default (the example case's) is\n"
    "marked with '*' and its default shown. These names are those of --set NAME=VALUE.\n"
    "\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit status: 0 listed; 1 usage error; 2 FILE is missing or cannot be read as\n"
    "settings.\n"};

// Pads by code points, not bytes, so that a unit with a non-ASCII sign still lines up: "°C" is 3
// bytes but 2 code points, and a width of 5 adds 3 spaces. Text already at or beyond the width is
// returned uncut.
std::string padded(const std::string& text, std::size_t width) {
    const std::size_t shown = utf8_code_points(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

}  // namespace

// Goes over the fields twice, because the column widths and the number of differing values, which
// stands in the heading, are known only after all fields have been seen.
std::string settings_listing(const Settings& settings, const std::string& file_name) {
    std::size_t name_width = 0, value_width = 0, unit_width = 0;
    std::vector<std::string> values;
    int differ = 0;
    for (const SettingField& field : setting_fields()) {
        values.push_back(setting_value_text(field, setting_value(settings, field)));
        name_width = std::max(name_width, field.name.size());
        value_width = std::max(value_width, values.back().size());
        unit_width = std::max(unit_width, utf8_code_points(field.unit));
        // Compares the values themselves and not their printed text, by the same test that sets
        // the mark in the second pass, so the count equals the number of starred lines.
        if (setting_value(settings, field) != field.default_value) ++differ;
    }
    std::string text = file_name + ": " + std::to_string(differ) + " of the " + std::to_string(setting_count) +
                       " settings differ from the defaults (marked *)\n";
    for (const SettingField& field : setting_fields()) {
        // Positions count from 1 while values was filled in table order, so this holds only as
        // long as the table lists its fields by position: position 1 reads values[0].
        const std::size_t i = static_cast<std::size_t>(field.position - 1);
        const bool differs = setting_value(settings, field) != field.default_value;
        char position[8];
        std::snprintf(position, sizeof position, "%2d", field.position);
        // Names and units are padded on the right, values on the left: with a value width of 6,
        // "41" gets 4 spaces before it. The subtraction cannot wrap, as value_width is the largest
        // of these sizes.
        std::string line = std::string(differs ? "* " : "  ") + position + "  " +
                           padded(std::string(field.name), name_width) + "  " +
                           std::string(value_width - values[i].size(), ' ') + values[i] + "  " +
                           padded(std::string(field.unit), unit_width) + "  " + std::string(field.description);
        if (differs) line += " (default " + setting_value_text(field, field.default_value) + ")";
        text += line + "\n";
    }
    return text;
}

int settings_command(std::span<const std::string_view> args) {
    std::filesystem::path file = "in_settings.dat";
    cli::ArgumentParser parser(settings_text);
    parser.arguments("FILE", 1, [&](const cli::Argument& a) { file = std::filesystem::path(a.text); });
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    std::error_code error;
    // A path that does not exist is not a directory and stays as given, so the read below reports
    // it under the name the user typed.
    if (std::filesystem::is_directory(file, error)) file /= "in_settings.dat";

    std::vector<std::string> notes;
    Settings settings;
    try {
        settings = read_settings(read_run_input(file, "the 53 run settings"), file.string(), notes);
    } catch (const RunStop& stop) {
        std::fprintf(stderr, "convcast: %s\n", stop.what());
        return exit_code::bad_input;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::bad_input;
    }
    // Notes go to stderr, which leaves stdout with the listing alone.
    for (const std::string& note : notes) std::fprintf(stderr, "convcast: note: %s\n", note.c_str());
    const std::string listing = settings_listing(settings, file.string());
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return exit_code::completed;
}

}  // namespace convcast
