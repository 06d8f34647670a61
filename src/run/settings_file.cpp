/*
 * Reads the run settings from text and checks that the model can work with them. read_settings
 * walks the table from setting_fields() in step with the file, three non-blank lines per entry,
 * and stores each value through the member pointer of its field. It judges only the form of a
 * number; check_model_settings judges the values, many of which matter only in combination with
 * others. Both stop at the first problem with a RunStop of reason input_error that names the
 * entry.
 */
#include "run/settings_file.h"

#include <cmath>
#include <vector>

#include "common/number_reader.h"
#include "common/run_stop.h"

namespace convcast {

namespace {

std::string entry_name(const SettingField& field) {
    return "entry " + std::to_string(field.position) + " (" + std::string(field.name) + ")";
}

// An optional sign and digits: an integer, though perhaps too large for 32 bits.
bool is_signed_digits(std::string_view item) {
    // The sign is dropped once, so "-" alone leaves nothing and is refused.
    if (!item.empty() && (item[0] == '+' || item[0] == '-')) item.remove_prefix(1);
    if (item.empty()) return false;
    for (char c : item)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// The order of the table decides which value belongs to which entry; the names in the file are not
// compared. Text after the last value is ignored.
Settings read_settings(std::string_view content, const std::string& file_name) {
    const std::vector<TextLine> lines = split_lines(content);
    // Shared by the lambdas below: next is the index of the first line not yet consumed, last_read
    // the number of the last one handed out. The pointers handed out point into lines, which must
    // therefore stay unchanged.
    std::size_t next = 0;
    int last_read = 0;  // number of the last line read, 0 before the first
    // The next line that holds more than blanks, or null at the end of the file.
    auto next_line = [&]() -> const TextLine* {
        while (next < lines.size() && is_blank_line(lines[next].text)) ++next;
        if (next >= lines.size()) return nullptr;
        last_read = lines[next].number;
        return &lines[next++];
    };
    // Where the file ended, for the messages of a file that ends early.
    auto after_last_line = [&]() {
        return last_read == 0 ? std::string(" (the file holds nothing but blanks)")
                              : ", after line " + std::to_string(last_read);
    };

    Settings settings;
    for (const SettingField& field : setting_fields()) {
        // Two comment lines, read whole and discarded, whatever they begin with.
        for (int comment = 1; comment <= 2; ++comment) {
            // Because comments are not inspected, a missing comment line shifts the reading: the
            // value is then taken for a comment, and the error shows up further on.
            if (!next_line())
                throw RunStop(StopReason::input_error,
                              file_name + ": the file ends before " + entry_name(field) + after_last_line() +
                                  ": expected comment line " + std::to_string(comment) + " of the entry, then its value");
        }
        const bool is_integer = std::holds_alternative<std::int32_t Settings::*>(field.member);
        const TextLine* value_line = next_line();
        if (!value_line)
            throw RunStop(StopReason::input_error,
                          file_name + ": the file ends before the value of " + entry_name(field) + after_last_line() +
                              ", its second comment line: expected the value, " +
                              (is_integer ? "an integer" : "a real number"));
        // The value is the first item, ended by a blank, a comma or the end of the line.
        std::string_view text = value_line->text;
        std::size_t start = 0;
        while (start < text.size() && is_blank(text[start])) ++start;
        std::size_t end = start;
        while (end < text.size() && !is_blank(text[end]) && text[end] != ',') ++end;
        // For the line "  12, levels" start is 2 and end is 4, which gives "12"; the rest of the
        // line is free for remarks. A line that begins with a comma gives an empty item.
        const std::string_view item = text.substr(start, end - start);
        const std::string where = file_name + ":" + std::to_string(value_line->number) + ": " + entry_name(field);

        if (const auto* member = std::get_if<std::int32_t Settings::*>(&field.member)) {
            std::int32_t value = 0;
            // is_signed_digits only picks the wording after a failure: 3000000000 gets the range
            // message, 12.5 the one about digits.
            if (!parse_integer(item, value))
                throw RunStop(StopReason::input_error,
                              where + ": found " + quote_for_message(text) +
                                  (is_signed_digits(item) ? ", expected an integer from -2147483648 to 2147483647"
                                                          : ", expected an integer (digits, no decimal point or exponent)"));
            settings.*(*member) = value;
        } else {
            // Dereferenced below without a test, which relies on a field holding either a 32-bit
            // integer or a double member.
            const auto* real_member = std::get_if<double Settings::*>(&field.member);
            double value = 0;
            if (!parse_real(item, value))
                throw RunStop(StopReason::input_error,
                              where + ": found " + quote_for_message(text) + ", expected a finite real number");
            settings.*(*real_member) = value;
        }
    }
    return settings;
}

// The refuse lambdas always throw, so each check may assume that the earlier ones passed; the
// level checks rely on nz in this way.
void check_model_settings(const Settings& s, const std::string& file_name) {
    // Looks the entry up by its member pointer, so that position and name in the message come from
    // the same table that read_settings follows.
    auto refuse_int = [&](std::int32_t Settings::*member, const std::string& expected) {
        const SettingField& field = setting_field(member);
        throw RunStop(StopReason::input_error, file_name + ": entry " + std::to_string(field.position) + " (" +
                                                   std::string(field.name) + ") is " + std::to_string(s.*member) +
                                                   "; " + expected);
    };
    // 17 significant digits identify a double uniquely, so the message does not round a refused
    // value into one that looks acceptable.
    auto refuse_real = [&](double Settings::*member, const std::string& expected) {
        const SettingField& field = setting_field(member);
        throw RunStop(StopReason::input_error, file_name + ": entry " + std::to_string(field.position) + " (" +
                                                   std::string(field.name) + ") is " + number_text(s.*member, 17) +
                                                   "; " + expected);
    };

    if (s.nz < 3) refuse_int(&Settings::nz, "expected at least 3 model levels");
    // Written as a negated comparison, which refuses NaN as well as zero and negative values.
    if (!(s.dz_m > 0)) refuse_real(&Settings::dz_m, "expected a positive level spacing");
    if (!(s.dt_s > 0)) refuse_real(&Settings::dt_s, "expected a positive time step");

    // An event is checked only when its time falls inside the run: step n has
    // time (n - 1) dt / 60, and the event fires at the first step with time >= its time.
    const double last_time_min = s.step_count >= 1 ? (s.step_count - 1) * s.dt_s / 60 : -1;
    // Needed beside the -1 above: an event time of -5 would otherwise count as inside a run
    // without steps. With 121 steps of 30 s the last time is 120 * 30 / 60 = 60 min, so an event
    // at 60 is checked and one at 61 is not.
    const bool run_has_steps = s.step_count >= 1;
    auto happens = [&](double time_min) { return run_has_steps && time_min <= last_time_min; };
    auto check_range = [&](std::int32_t Settings::*bottom, std::int32_t Settings::*top, const char* what) {
        if (s.*top < s.*bottom) return;  // an empty range changes nothing
        const std::string range = " (" + std::string(what) + " levels " + std::to_string(s.*bottom) + ".." +
                                  std::to_string(s.*top) + ")";
        // Once bottom <= top is known, testing the lower end against 1 and the upper end against
        // nz bounds both levels. With nz = 50, 0..5 and 48..51 are refused, while 5..4 has already
        // returned as empty.
        if (s.*bottom < 1) refuse_int(bottom, "expected a level in 1.." + std::to_string(s.nz) + range);
        if (s.*top > s.nz) refuse_int(top, "expected a level in 1.." + std::to_string(s.nz) + range);
    };
    if (happens(s.impulse_time_min)) {
        check_range(&Settings::impulse_bottom_level, &Settings::impulse_top_level, "updraft impulse");
        // check_range has already refused a bottom below 1 here, so this catches the range 1..1. A
        // top of 1 under a higher bottom is an empty range and passes.
        if (s.impulse_top_level == 1 && s.impulse_bottom_level <= 1)
            refuse_int(&Settings::impulse_top_level,
                       "expected a top level above 1: the impulse profile divides by (top level - 1)");
    }
    if (happens(s.moisture_time_min))
        check_range(&Settings::moisture_bottom_level, &Settings::moisture_top_level, "moisture impulse");
    // The first step has time 0, so an end time of 0 still has the forcing on and needs a valid
    // level; a negative end time leaves the level unchecked.
    if (run_has_steps && s.forcing_end_min >= 0 && (s.forcing_level < 1 || s.forcing_level > s.nz))
        refuse_int(&Settings::forcing_level, "expected a level in 1.." + std::to_string(s.nz) +
                                                 " while the level forcing is on (forcing_end_min not below 0)");
    // As with the ice phase below, any non-zero switch counts as on, and the dependent value is
    // left unchecked while the switch is 0.
    if (s.surface_cooling_on != 0 && s.surface_cooling_period_min == 0)
        refuse_real(&Settings::surface_cooling_period_min, "expected a non-zero cooling period while the cooling is on");
    if (!(s.cloud_radius_m > 0)) refuse_real(&Settings::cloud_radius_m, "expected a positive cloud radius");
    if (s.mixing_thickness_km < 0)
        refuse_real(&Settings::mixing_thickness_km, "expected 0 or more (the mixing rule divides by the cloud thickness)");
    if (s.ice_phase_on != 0 && !(s.hail_density_gcm3 > 0))
        refuse_real(&Settings::hail_density_gcm3, "expected a positive hail density while the ice phase is on");
}

}  // namespace convcast
