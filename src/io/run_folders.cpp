/*
 * Fills the folder of one sweep run, judges whether a folder's recorded run still matches its
 * inputs, and reads an earlier run's results back from its files. The settings and the sounding
 * are read through the helpers of the plain run, and the choice's values are applied in memory
 * once the sounding is known, since some depend on its lowest pressure. read_planned_inputs holds
 * that order for the comparison and the recall; the preparation repeats it because it also needs
 * the settings file's own text. Nothing is kept between calls, so each answer reflects what the
 * folder holds at that moment.
 */
#include "io/run_folders.h"

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "common/number_reader.h"
#include "common/run_stop.h"
#include "common/text_output.h"
#include "files/files.h"
#include "forecast/settings_text.h"
#include "common/error_log.h"
#include "sounding/conditioning.h"
#include "sounding/sounding_file.h"

namespace convcast {

namespace {

// The number before the unit at the end of a report line ("...: 14.2 км").
double value_before_unit(std::string_view line) {
    // The last colon starts the value and the last blank ends it: "...: 14.2 км" leaves " 14.2
    // км", then " 14.2", then "14.2". The unit must be there, because without one the last blank
    // would be the one in front of the number.
    const std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) return std::numeric_limits<double>::quiet_NaN();
    std::string_view rest = line.substr(colon + 1);
    const std::size_t unit = rest.rfind(' ');
    if (unit != std::string_view::npos) rest = rest.substr(0, unit);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    double value = 0;
    // A field that does not parse gives NaN instead of a failure, so a report with one unprintable
    // value still reads.
    return parse_real(rest, value) ? value : std::numeric_limits<double>::quiet_NaN();
}

// "  5.6  -   14.0 км": the bottom and the top of a layer.
bool read_layer(std::string_view line, double& bottom, double& top) {
    // The separator is the dash with two blanks on both sides, so a minus sign in front of a
    // number is not mistaken for it. In the line above it is found at index 5, the bottom is "
    // 5.6", and the top starts five characters later as " 14.0 км".
    const std::size_t dash = line.find("  -  ");
    if (dash == std::string_view::npos) return false;
    const auto number = [](std::string_view text) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        // The bottom carries no unit, so no blank is found and the whole rest is taken; the top is
        // cut before its unit.
        const std::size_t end = text.find(' ');
        double value = 0;
        return parse_real(text.substr(0, end), value) ? value : std::numeric_limits<double>::quiet_NaN();
    };
    bottom = number(line.substr(0, dash));
    top = number(line.substr(dash + 5));
    // Only a missing separator makes the line no layer; a bound that does not parse is passed on
    // as NaN.
    return true;
}

// Compares whole contents, not times or sizes. A missing file goes straight to the write, which is
// also where a path that cannot be used is reported.
void write_if_changed(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        try {
            if (read_file(path) == bytes) return;
        } catch (const std::exception&) {
            // unreadable: written anew below
        }
    }
    write_run_file(path, bytes);
}

// Refuses settings whose low-level adjustment leaves a dew point above the
// temperature on the levels the run keeps. A sounding the run itself refuses
// is left to the run, which says why.
void check_adjusted_dew_point(const Sounding& read, const Settings& settings) {
    // With both adjustments off the sounding is not even validated here.
    if (settings.t_adjust_on == 0 && settings.td_adjust_on == 0) return;
    try {
        // The entries of this trial validation go to a log of its own and are dropped with it.
        ErrorLog log;
        validate_sounding(read, log);
    } catch (const RunStop&) {
        return;
    }
    // Thinning comes before adjusting, so a level that the settings drop cannot cause a refusal.
    // The caller's sounding stays as read.
    Sounding sounding = read;
    const SoundingTables adjusted = adjust_low_levels(thin_sounding(sounding, settings), settings);
    const int k = first_dew_point_above_temperature(adjusted);
    // Levels count from 1, the ground, so 0 means that none was found. Level 1 reads "at the
    // ground (1000.0 hPa)", a higher one "at 850.0 hPa".
    if (k == 0) return;
    const auto degrees = [](double v) { return fixed_text(v, 1) + " °C"; };
    throw RunStop(StopReason::input_error,
                  "not run: the dew point ends above the temperature " +
                      std::string(k == 1 ? "at the ground (" : "at ") + fixed_text(adjusted.pressure_hpa[k], 1) +
                      " hPa" + (k == 1 ? ")" : "") + ": " + degrees(adjusted.dew_point_c[k]) + " above " +
                      degrees(adjusted.temperature_c[k]));
}

}  // namespace

// Walks the lines in the report's fixed order and gives nothing at the first that does not fit,
// never a half-filled summary. Blank lines are dropped first, so spacing does not matter, but the
// wording must match exactly. The bytes are turned into UTF-8 before they are compared with the
// texts here.
std::optional<ForecastSummary> read_report(std::string_view bytes) {
    std::vector<std::string> lines;
    const std::string text = cp1251_to_utf8(bytes);
    for (const TextLine& line : split_lines(text))
        if (!is_blank_line(line.text)) lines.emplace_back(line.text);
    // Covers the direct reads of lines[0] to lines[3] below; later ones are tested where they are
    // used.
    if (lines.size() < 6) return std::nullopt;
    const auto starts = [](const std::string& line, std::string_view start) { return line.rfind(start, 0) == 0; };
    if (!starts(lines[0], "Максимальное значение высоты верхней границы облака:") ||
        !starts(lines[1], "Максимальное значение вертикальной мощности облака:") ||
        !starts(lines[2], "Максимальное значение вертикальной скорости:"))
        return std::nullopt;
    ForecastSummary s;
    s.max_top_height_km = value_before_unit(lines[0]);
    s.max_thickness_km = value_before_unit(lines[1]);
    s.max_updraft_ms = value_before_unit(lines[2]);
    // The cursor moves by two for a heading with its layer and by one for the line that says there
    // is no such hail. It goes 3, 5, 7 with both layers and 3, 4, 5 with neither. Without hail the
    // bounds keep the defaults of ForecastSummary.
    std::size_t i = 3;
    if (lines[i] == "Слой опасного града:" && i + 1 < lines.size()) {
        if (!read_layer(lines[i + 1], s.dangerous_hail_bottom_km, s.dangerous_hail_top_km)) return std::nullopt;
        i += 2;
    } else if (lines[i] == "Град опасного размера в облаке отсутствует") {
        ++i;
    } else {
        return std::nullopt;
    }
    if (i < lines.size() && lines[i] == "Слой особо опасного града:" && i + 1 < lines.size()) {
        if (!read_layer(lines[i + 1], s.severe_hail_bottom_km, s.severe_hail_top_km)) return std::nullopt;
        i += 2;
    } else if (i < lines.size() && lines[i] == "Град особо опасного размера в облаке отсутствует") {
        ++i;
    } else {
        return std::nullopt;
    }
    // The heading and its verdict must both be there; lines after them are not looked at.
    if (i + 1 >= lines.size() || lines[i] != "Прогноз грозы:") return std::nullopt;
    if (lines[i + 1] == "Гроза прогнозируется.") s.thunderstorm_forecast = 1;
    else if (lines[i + 1] == "Гроза не прогнозируется.") s.thunderstorm_forecast = 0;
    else return std::nullopt;
    return s;
}

// The settings are parsed before input.dat is opened, so a fault in them is told first.
PlannedInputs read_planned_inputs(const std::filesystem::path& folder, const SettingsChoice& choice) {
    const RunInputs inputs = run_inputs(folder, choice);
    PlannedInputs planned;
    planned.settings = read_settings(read_run_input(inputs.settings, settings_expected), settings_file_name(choice));
    // The text is kept beside the parsed levels because the digest is taken from it.
    planned.sounding_text = read_run_input(inputs.sounding, sounding_expected);
    planned.sounding = read_sounding_levels(planned.sounding_text);
    // Has to follow the sounding, whose lowest pressure values_for needs.
    apply_assignments(planned.settings, choice.values_for(lowest_level_pressure(planned.sounding)));
    return planned;
}

std::optional<std::string> winds_digest(const std::optional<std::filesystem::path>& wind_file) {
    std::error_code error;
    // No file gets a fixed mark instead of nothing, so that record_differences can tell a wind
    // file added or removed from one changed.
    if (!wind_file || !std::filesystem::exists(*wind_file, error)) return std::string(no_file_digest);
    try {
        return content_digest(read_file(*wind_file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Builds in memory the record that a run would leave now and compares it with the stored one,
// without running anything. Each early return carries one difference, so a folder that cannot be
// judged is not taken as done.
std::vector<RecordDifference> changes_since_recorded_run(const std::filesystem::path& folder,
                                                         const SettingsChoice& choice, const std::string& version,
                                                         const std::optional<std::filesystem::path>& wind_file) {
    std::optional<RunRecord> recorded;
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / run_record_file_name, error)) {
        try {
            recorded = read_run_record(read_file(folder / run_record_file_name));
        } catch (const std::exception&) {
            // unreadable: no record
        }
    }
    // A missing, an unreadable and a malformed record all end here.
    if (!recorded) return {{RecordChange::no_record, std::string("no record of a completed run (") +
                                                         run_record_file_name + ")"}};
    RunRecord now;
    now.version = version;
    try {
        PlannedInputs planned = read_planned_inputs(folder, choice);
        now.settings = planned.settings;
        now.sounding_digest = content_digest(planned.sounding_text);
    } catch (const std::exception& e) {
        // Told as a difference rather than thrown, so the caller gets a reason for this folder
        // too.
        return {{RecordChange::inputs, std::string("the inputs do not read: ") + e.what()}};
    }
    const std::optional<std::string> winds = winds_digest(wind_file);
    // wind_file holds a path here, since winds_digest gives nothing only for a file that exists.
    if (!winds) return {{RecordChange::inputs, "the inputs do not read: " + wind_file->string() + " cannot be read"}};
    now.winds_digest = *winds;
    // Stands for a missing report until a read succeeds.
    now.report_digest = no_file_digest;
    if (std::filesystem::is_regular_file(folder / "output.dat", error)) {
        try {
            now.report_digest = content_digest(read_file(folder / "output.dat"));
        } catch (const std::exception&) {
            // unreadable: as missing
        }
    }
    return record_differences(*recorded, now);
}

void write_run_record(const std::filesystem::path& folder, const RunRecord& record) {
    write_run_file(folder / run_record_file_name, run_record_text(record));
}

// All reading and checking comes before the folder is made, so a refused choice leaves no new
// folder behind.
void prepare_run_folder(const std::filesystem::path& case_folder, const std::filesystem::path& run_folder,
                        const SettingsChoice& choice) {
    const RunInputs inputs = run_inputs(case_folder, choice);
    const std::string settings_name = settings_file_name(choice);
    const std::string settings_text = read_run_input(inputs.settings, settings_expected);
    Settings settings = read_settings(settings_text, settings_name);  // its faults first, as in the plain run
    const std::string sounding_text = read_run_input(inputs.sounding, sounding_expected);
    const Sounding sounding = read_sounding_levels(sounding_text);

    // One list serves both the settings checked in memory and the text written to the folder,
    // which keeps the two in step.
    const std::vector<SettingAssignment> values = choice.values_for(lowest_level_pressure(sounding));
    apply_assignments(settings, values);
    check_adjusted_dew_point(sounding, settings);
    const std::string settings_bytes = settings_text_with_values(settings_text, values, settings_name);

    std::error_code error;
    std::filesystem::create_directories(run_folder, error);
    // A folder that already exists is no error for create_directories.
    if (error) throw RunStop(StopReason::file_error, run_folder.string() + ": cannot be made: " + error.message());
    // The text goes over as read, not rebuilt from the parsed levels, so its digest stays that of
    // the case's file.
    write_if_changed(run_folder / "input.dat", sounding_text);
    write_if_changed(run_folder / "in_settings.dat", settings_bytes);
    const std::filesystem::path info = case_folder / case_info_file_name;
    // case.json is optional: without one the folder is complete as it stands.
    if (std::filesystem::is_regular_file(info, error)) {
        try {
            write_if_changed(run_folder / case_info_file_name, read_file(info));
        } catch (const std::exception& e) {
            throw RunStop(StopReason::file_error, e.what());
        }
    }
}

// Failures end in the outcome and the message instead of an exception, and what was found before
// them stays in the result. The warnings, the freezing level and the report's digest are not
// recovered and keep their defaults.
RunResult recall_run(const std::filesystem::path& folder, const SettingsChoice& choice) {
    RunResult result;
    try {
        result.case_info = load_case_info(folder, result.notes);
        PlannedInputs planned = read_planned_inputs(folder, choice);
        result.changed_settings = choice.values_for(lowest_level_pressure(planned.sounding));
        result.sounding_digest = content_digest(planned.sounding_text);
        result.settings = planned.settings;
        // Moved last, after the pressure and the digest have been taken from the planned inputs.
        result.sounding = std::move(planned.sounding);
        const std::optional<ForecastSummary> summary = read_report(read_file(folder / "output.dat"));
        if (!summary) throw RunStop(StopReason::input_error, (folder / "output.dat").string() + ": is no report");
        result.summary = *summary;
    } catch (const RunStop& stop) {
        // A RunStop other than an input error becomes a file error; any other exception below
        // counts as an input error.
        result.outcome = stop.reason() == StopReason::input_error ? RunOutcome::input_error : RunOutcome::file_error;
        result.message = stop.what();
    } catch (const std::exception& e) {
        result.outcome = RunOutcome::input_error;
        result.message = e.what();
    }
    return result;
}

}  // namespace convcast
