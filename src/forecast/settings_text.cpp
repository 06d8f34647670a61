#include "forecast/settings_text.h"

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
    if (!item.empty() && (item[0] == '+' || item[0] == '-')) item.remove_prefix(1);
    if (item.empty()) return false;
    for (char c : item)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

Settings read_settings(std::string_view content, const std::string& file_name) {
    const std::vector<TextLine> lines = split_lines(content);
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
        const std::string_view item = text.substr(start, end - start);
        const std::string where = file_name + ":" + std::to_string(value_line->number) + ": " + entry_name(field);

        if (const auto* member = std::get_if<std::int32_t Settings::*>(&field.member)) {
            std::int32_t value = 0;
            if (!parse_integer(item, value))
                throw RunStop(StopReason::input_error,
                              where + ": found " + quote_for_message(text) +
                                  (is_signed_digits(item) ? ", expected an integer from -2147483648 to 2147483647"
                                                          : ", expected an integer (digits, no decimal point or exponent)"));
            settings.*(*member) = value;
        } else {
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

}  // namespace convcast
