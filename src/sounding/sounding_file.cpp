/*
 * Turns the text of a sounding file into 1-based level tables, then checks whether a run can use
 * them. Reading does not throw on a bad item: it keeps the complete levels so far and records in
 * SoundingReadEnd why it stopped, and two functions turn that record into text for the user.
 * Validation is a separate step on the finished tables; it logs its findings and throws on the
 * errors that rule out a run.
 */
#include "sounding/sounding_file.h"

#include <vector>

#include "common/fixed_fields.h"
#include "common/number_reader.h"
#include "common/run_stop.h"

namespace convcast {

namespace {

// The first of the line's first three blank-separated items when each of them
// is a number with a decimal comma or a number without one, and one at least
// has a comma between digits ("962,00 31,60 23,00"); empty otherwise. Items
// separated by commas alone ("1000,25,20", "1000, 25, 20") are no such line.
std::string_view decimal_comma_item(std::string_view line) {
    // Stays empty until an item with a comma is accepted, so three plain numbers such as "962 31
    // 23" also give an empty result.
    std::string_view first_with_comma;
    std::size_t i = 0;
    for (int item = 0; item < 3; ++item) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        const std::string_view token = line.substr(start, i - start);
        // A line with fewer than three items ends here, even if an earlier item had a decimal
        // comma.
        if (token.empty()) return {};
        const std::size_t comma = token.find(',');
        double value = 0;
        if (comma == std::string_view::npos) {
            if (!parse_real(token, value)) return {};
            continue;
        }
        // The position tests come first so that both neighbours of the comma exist before they are
        // read. An item such as "1000," fails here, because its comma is a separator.
        const bool between_digits = comma > 0 && comma + 1 < token.size() && token[comma - 1] >= '0' &&
                                    token[comma - 1] <= '9' && token[comma + 1] >= '0' && token[comma + 1] <= '9';
        // The comma is replaced in a copy, since parse_real is to see a decimal point while the
        // caller gets the item as it was written.
        std::string pointed(token);
        pointed[comma] = '.';
        if (!between_digits || token.find_first_of(",.", comma + 1) != std::string_view::npos ||
            token.find('.') != std::string_view::npos || !parse_real(pointed, value))
            return {};
        if (first_with_comma.empty()) first_with_comma = token;
    }
    return first_with_comma;
}

}  // namespace

// Each pass of the outer loop gathers one level, and the inner loop takes further lines until
// three numbers are found. A level is stored only when complete, so numbers of an unfinished one
// are dropped.
Sounding read_sounding_levels(std::string_view content, SoundingReadEnd* end) {
    const std::vector<TextLine> lines = split_lines(content);
    std::vector<SoundingLevel> levels;
    SoundingReadEnd stop;
    std::size_t line = 0;
    bool reading = true;
    while (reading && line < lines.size()) {
        double values[3];
        int found = 0;
        // A level starts at the beginning of a line and may take the lines after it.
        while (found < 3 && line < lines.size()) {
            const TextLine& current = lines[line++];
            // Looks at each line before its items are parsed, so the line is remembered even if
            // parsing stops on it. Once a line is recorded, later ones are not examined.
            if (stop.decimal_comma_line == 0) {
                if (const std::string_view item = decimal_comma_item(current.text); !item.empty()) {
                    stop.decimal_comma_line = current.number;
                    stop.decimal_comma_item = std::string(item);
                }
            }
            for (std::string_view item : split_items(current.text)) {
                // The index stays within the array because the loop over items ends as soon as
                // found reaches 3.
                if (!parse_real(item, values[found])) {
                    stop.at_end_of_file = false;
                    stop.line = current.number;
                    stop.item = std::string(item);
                    reading = false;
                    break;
                }
                // For "962,00 31,60 23,00" the level becomes 962, 0 and 31, and the items from 60
                // on are dropped.
                if (++found == 3) break;  // the rest of the line is ignored
            }
            // The break above leaves only the loop over items; this test and the one after the
            // loop carry the stop outwards.
            if (!reading) break;
        }
        if (!reading) break;
        // Only running out of lines leads here. With found at 0 the file ended between levels; 1
        // or 2 means it ended inside one.
        if (found < 3) {
            stop.partial_level = found > 0;
            break;
        }
        levels.push_back({values[0], values[1], values[2]});
    }
    // The tables count levels from 1 and the vector from 0, hence the shift by one in the copy.
    Sounding sounding(static_cast<int>(levels.size()));
    for (int i = 1; i <= sounding.level_count; ++i) {
        const SoundingLevel& level = levels[static_cast<std::size_t>(i - 1)];
        sounding.pressure_hpa[i] = level.pressure_hpa;
        sounding.temperature_c[i] = level.temperature_c;
        sounding.dew_point_c[i] = level.dew_point_c;
    }
    if (end) *end = stop;
    return sounding;
}

std::string decimal_comma_message(const SoundingReadEnd& end, const std::string& file_name) {
    if (end.decimal_comma_line == 0) return {};
    const std::string& item = end.decimal_comma_item;
    const std::size_t comma = item.find(',');
    std::string pointed = item;
    // For "962,00" the message suggests "962.00" and names the two numbers "962" and "00".
    pointed[comma] = '.';
    return file_name + ":" + std::to_string(end.decimal_comma_line) + ": found " + quote_for_message(item) +
           ", a number with a decimal comma; a decimal point is expected (" + pointed +
           "): blanks and commas both separate the numbers of a sounding file, so " + quote_for_message(item) +
           " reads as the two numbers " + item.substr(0, comma) + " and " + item.substr(comma + 1);
}

std::vector<std::string> sounding_read_notes(const SoundingReadEnd& end, int level_count,
                                             const std::string& file_name) {
    // Holds at most one note: a bad item takes precedence over a level cut short by the end of the
    // file.
    std::vector<std::string> notes;
    const std::string levels = std::to_string(level_count);
    if (!end.at_end_of_file)
        notes.push_back(file_name + ":" + std::to_string(end.line) + ": found " + quote_for_message(end.item) +
                        " where a number was expected; the sounding ends with the " + levels + " levels before it");
    else if (end.partial_level)
        notes.push_back(file_name + ": the file ends inside a level (fewer than three numbers); the sounding ends "
                        "with the " + levels + " complete levels");
    return notes;
}

// The scans for order, sign and dew point all finish before the first throw, so the log lists
// every dew point error even when the run stops for another reason. The throws then follow a fixed
// order: pressure order, pressure sign, dew point, number of levels.
void validate_sounding(const Sounding& s, ErrorLog& log, std::vector<SoundingWarning>* warnings) {
    const int n = s.level_count;

    // Zero can mean "none" because levels count from 1. Equal pressures also break the order:
    // 1000, 950, 950 gives level 3.
    int out_of_order = 0;  // the first level whose pressure is not below the one under it
    for (int i = 1; i <= n - 1; ++i)
        if (s.pressure_hpa[i + 1] >= s.pressure_hpa[i] && out_of_order == 0) out_of_order = i + 1;

    int non_positive = 0;  // the first level with a pressure of 0 or below
    for (int i = 1; i <= n; ++i)
        if (s.pressure_hpa[i] <= 0 && non_positive == 0) non_positive = i;

    int dew_point_errors = 0;
    std::string first_dew_point_error;
    for (int i = 1; i <= n; ++i) {
        if (s.dew_point_c[i] > s.temperature_c[i]) {
            // Each error is counted and logged, but only the first is worded for the exception.
            if (++dew_point_errors == 1)
                first_dew_point_error = "level " + std::to_string(i) + " has the dew point " +
                                        number_text(s.dew_point_c[i]) + " C above the temperature " +
                                        number_text(s.temperature_c[i]) + " C";
            log.entry("ОШИБКА. Точка росы не может быть выше, чем температура.",
                      "Строка: " + integer_field(i, 3) + " Значение температуры: " +
                          real_field(s.temperature_c[i], 6, 1) + " Значение точки росы: " +
                          real_field(s.dew_point_c[i], 6, 1));
        }
    }

    if (out_of_order) {
        log.entry("ОШИБКА. Нарушен порядок следования точек.", "Давление должно монотонно убывать.");
        // This is at least 2, so the level below it, i - 1, exists.
        const int i = out_of_order;
        throw RunStop(StopReason::input_error,
                      "the pressure does not decrease strictly from one level to the next: level " +
                          std::to_string(i) + " has " + number_text(s.pressure_hpa[i]) + " hPa, level " +
                          std::to_string(i - 1) + " below it " + number_text(s.pressure_hpa[i - 1]) +
                          " hPa; expected the levels lowest first, each at a lower pressure");
    }
    if (non_positive) {
        log.entry("ОШИБКА. Давление должно быть сугубо положительной величиной.");
        throw RunStop(StopReason::input_error, "a pressure is zero or negative: level " + std::to_string(non_positive) +
                                                   " has " + number_text(s.pressure_hpa[non_positive]) +
                                                   " hPa; expected a positive pressure");
    }
    // Nothing is logged here, as the scan above has already written an entry for each level
    // concerned.
    if (dew_point_errors > 0)
        throw RunStop(StopReason::input_error,
                      std::to_string(dew_point_errors) + (dew_point_errors == 1 ? " level has" : " levels have") +
                          " a dew point above the temperature (" + first_dew_point_error +
                          (dew_point_errors > 1 ? ", and more" : "") + "); expected a dew point at or below it");
    // The profile needs at least one layer, that is two levels.
    if (n < 2) {
        // With no level or just one, the order scan has no pair to compare, so such a sounding can
        // get this far.
        log.entry("ОШИБКА. Зондирование должно содержать не менее двух уровней.",
                  "Прочитано уровней: " + integer_field(n, 3));
        throw RunStop(StopReason::input_error, "the sounding has " + std::to_string(n) +
                                                   (n == 1 ? " level" : " levels") + ", at least 2 are needed");
    }

    // Warnings are written only for a sounding that passed every check above. The bounds
    // themselves are accepted: 50 and -100 give no warning, 50.1 does. One level can give two
    // warnings, temperature first.
    for (int i = 1; i <= n; ++i) {
        const double t = s.temperature_c[i];
        if (t > 50 || t < -100) {
            log.entry("ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры.",
                      "Строка: " + integer_field(i, 3) + " Значение: " + real_field(t, 6, 1));
            if (warnings) warnings->push_back({SoundingWarningKind::strange_temperature, i, t});
        }
        const double td = s.dew_point_c[i];
        if (td > 50 || td < -100) {
            log.entry("ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры точки росы.",
                      "Строка: " + integer_field(i, 3) + " Значение: " + real_field(td, 6, 1));
            if (warnings) warnings->push_back({SoundingWarningKind::strange_dew_point, i, td});
        }
    }
}

}  // namespace convcast
