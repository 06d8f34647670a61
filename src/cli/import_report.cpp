/*
 * Turns an imported sounding and the choice options into the texts, the case.json content and the
 * setting changes that the importing commands use. The functions share no state: they work on
 * their arguments, and the caller prints, writes or applies what they return. Two of them depend
 * on order, as name_model_from_file has to fill in a missing model before with_forecast_keys
 * writes it. The forecast keys are spliced into the finished JSON text and are not part of
 * CaseInfo. Where the source lacks a time or a choice needs no remark, the result is an empty
 * string.
 */
#include "cli/import_report.h"

#include <limits>

#include "common/json.h"
#include "common/text.h"
#include "formats/source_value.h"

namespace convcast {

void add_sounding_choice_options(cli::ArgumentParser& parser, ImportOptions& options) {
    // The range starts at 1, which keeps 0 free to mean that no index was given; the checks on
    // options.index > 0 rely on that.
    parser
        .whole_number({"--index"}, "the number of the sounding in the file", 1, std::numeric_limits<int>::max(),
                      options.index)
        .option({"--date"}, "the date and hour as YYYYMMDDHH, e.g. 2010060112", [&options](const cli::OptionValue& v) {
            // The form alone is checked here: exactly ten characters, all of them digits.
            if (v.text.size() != 10 || !all_digits(v.text)) v.refuse();
            options.date = std::string(v.text);
        });
}

std::string sounding_choice_fault(const ImportOptions& options) {
    if (options.index > 0 && !options.date.empty()) return "choose the sounding with --index or with --date, not both";
    return {};
}

std::string time_text(const ImportedSounding& s) {
    const std::string& d = s.date;
    if (d.size() == 10) return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + d.substr(8, 2) + "Z";
    // Without a full date the day and hour still help a reader: "0500" gives "day 05 00Z".
    // iso_time has no such fallback, as a day without its month makes no ISO time.
    if (s.day_hour.size() == 4) return "day " + s.day_hour.substr(0, 2) + " " + s.day_hour.substr(2, 2) + "Z";
    return {};
}

std::string iso_time(const ImportedSounding& s) {
    const std::string& d = s.date;
    if (d.size() != 10) return {};
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "T" + d.substr(8, 2) + ":00Z";
}

CaseInfo imported_case_info(const ImportedSounding& s, const std::string& source) {
    CaseInfo info;
    info.station = s.station;
    info.time = iso_time(s);
    info.elevation_m = s.elevation_m;
    info.latitude_deg = s.latitude_deg;
    info.longitude_deg = s.longitude_deg;
    info.source = source;
    info.description = s.description;
    return info;
}

std::string with_forecast_keys(std::string text, const ImportedSounding& s) {
    if (!s.forecast) return text;
    const ForecastHour& f = *s.forecast;
    std::string keys;
    // Every key starts with a comma and a line break, so that the collected text can follow the
    // last key of an existing object.
    const auto add = [&keys](std::string_view key, const std::string& value) {
        keys += ",\n  " + json_string(key) + ": " + value;
    };
    if (!f.model.empty()) add("model", json_string(f.model));
    if (f.run_time.size() == 10) {
        const std::string& r = f.run_time;
        add("run_time", json_string(r.substr(0, 4) + "-" + r.substr(4, 2) + "-" + r.substr(6, 2) + "T" +
                                           r.substr(8, 2) + ":00Z"));
    }
    if (f.hour) add("forecast_hour", std::to_string(*f.hour));
    if (!f.station_number.empty()) add("station_number", json_string(f.station_number));
    if (!f.parameters.empty()) {
        std::string object;
        // A parameter without a value is written as null and not skipped, so the object still
        // shows that the file listed it.
        for (const StationParameter& p : f.parameters)
            object += (object.empty() ? "" : ", ") + json_string(p.name) + ": " +
                      (p.value ? import_detail::value_from_double(*p.value).text : std::string("null"));
        add("station_parameters", "{" + object + "}");
    }
    if (keys.empty()) return text;
    std::string out;
    // An empty object has no key before the new ones, so the copy starts at index 1 of `keys`,
    // past the leading comma.
    if (text == "{}\n") {
        out = "{";
        out.append(keys, 1);
    } else {
        // `text` must end in exactly "\n}\n": these three characters are cut off unchecked and put
        // back after the new keys.
        out.assign(text, 0, text.size() - 3);  // without "\n}\n"
        out += keys;
    }
    out += "\n}\n";
    return out;
}

void name_model_from_file(ImportedSounding& s, const std::string& file_name) {
    // A model named in the file itself wins over the file name.
    if (s.forecast && s.forecast->model.empty()) s.forecast->model = bufkit_model_from_file_name(file_name);
}

std::vector<SettingAssignment> forecast_adjustments_off(const ImportedSounding& s, const Settings& settings) {
    std::vector<SettingAssignment> off;
    if (!s.forecast) return off;
    // An adjustment that is off already gives no assignment, so a caller can tell from an empty
    // result that the settings stay as they are.
    if (settings.t_adjust_on != 0) off.push_back({&setting_field(&Settings::t_adjust_on), 0, "0"});
    if (settings.td_adjust_on != 0) off.push_back({&setting_field(&Settings::td_adjust_on), 0, "0"});
    return off;
}

std::string source_summary(const ImportedSounding& s) {
    std::string text(format_name(s.format));
    if (s.sounding_count > 1)
        text += ", sounding " + std::to_string(s.sounding_number) + " of " + std::to_string(s.sounding_count);
    if (!s.description.empty()) text += ", " + s.description;
    return text;
}

std::string sounding_choice_hint(const std::string& file, const ImportedSounding& s, const ImportOptions& options) {
    // An index or date means that the user has chosen, even when the choice was the first
    // sounding.
    if (s.sounding_count <= 1 || options.index > 0 || !options.date.empty()) return {};
    return "the first of its " + std::to_string(s.sounding_count) +
           " soundings is taken; --index N or --date YYYYMMDDHH takes another ('convcast import " + file +
           " --list' lists them)";
}

}  // namespace convcast
