/*
 * Reads and writes the settings text, both ways driven by setting_fields(): each field gives an
 * entry's position, its name for messages and the member of Settings that holds it, whose type
 * selects integer or real handling. Reading takes the lines that are not blank in threes, two
 * comments and a value, and tells entries apart by their order alone. Writing goes through the
 * same table and takes its comment lines from entry_comments. The two read_settings overloads
 * share one reader and differ only in whether remarks are collected.
 */
#include "forecast/settings_text.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/decimal.h"
#include "common/number_reader.h"
#include "common/run_stop.h"
#include "common/text_output.h"

namespace convcast {

namespace {

std::string entry_name(const SettingField& field) {
    return "entry " + std::to_string(field.position) + " (" + std::string(field.name) + ")";
}

// An optional sign and digits: an integer, though perhaps too large for 32 bits.
bool is_signed_digits(std::string_view item) {
    if (!item.empty() && (item[0] == '+' || item[0] == '-')) item.remove_prefix(1);
    // A lone sign leaves nothing here and is refused; "-12" leaves "12" and goes on to the digit
    // check.
    if (item.empty()) return false;
    for (char c : item)
        if (c < '0' || c > '9') return false;
    return true;
}

// UTF-8 text quoted, at most 40 characters, control characters as \xNN.
std::string quote_utf8(std::string_view text) {
    std::string out = "\"";
    std::size_t shown = 0;
    while (!text.empty()) {
        // Counts whole characters, so a two-byte Cyrillic letter counts once. The test runs only
        // while text is left, so a text of exactly 40 characters gets no dots and one of 41 does.
        if (shown == 40) {
            out += "...";
            break;
        }
        // The text must be valid UTF-8, which quote_settings_line sees to: a length of 0 would not
        // move the text forward.
        const std::size_t length = utf8_sequence_length(text);
        const auto u = static_cast<unsigned char>(text[0]);
        if (length == 1 && (u < 0x20 || u == 0x7F)) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            // High half of the byte first, then the low half: 0x1B becomes "1" and "b".
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
        ++shown;
    }
    return out + "\"";
}

// Declared ahead because the public overloads call it before its definition. A null `notes` means
// that no remarks are collected.
Settings read_settings_and_notes(std::string_view content, const std::string& file_name,
                                 std::vector<std::string>* notes);

}  // namespace

// Picks the reading of the line by trial: plain ASCII, then UTF-8, then Windows-1251. UTF-8 must
// be tried before Windows-1251, because nearly any bytes can be taken as Windows-1251 text. For
// example, C3 F0 E0 E4 fails as UTF-8, since F0 cannot continue C3, and is then shown as "Град".
std::string quote_settings_line(std::string_view line) {
    bool ascii = true, utf8 = true;
    for (std::size_t i = 0; i < line.size();) {
        // Testing the first byte of each sequence is enough, as a longer UTF-8 sequence starts
        // with a byte above 0x7F. The test must stay before the break below, so that a byte which
        // ends the loop has already cleared `ascii`.
        if (static_cast<unsigned char>(line[i]) >= 0x80) ascii = false;
        const std::size_t length = utf8_sequence_length(line.substr(i));
        if (length == 0) {
            utf8 = false;
            break;
        }
        i += length;
    }
    if (ascii) return quote_for_message(line);
    if (utf8) return quote_utf8(line);
    if (line.find('\x98') != std::string_view::npos) return quote_for_message(line);  // not Windows-1251 text
    return quote_utf8(cp1251_to_utf8(line));
}

Settings read_settings(std::string_view content, const std::string& file_name) {
    return read_settings_and_notes(content, file_name, nullptr);
}

// Remarks are appended to what the list already holds. When a later entry throws, those collected
// up to then stay in the caller's list.
Settings read_settings(std::string_view content, const std::string& file_name, std::vector<std::string>& notes) {
    return read_settings_and_notes(content, file_name, &notes);
}

namespace {

// Settings are returned only when each entry of the table was read; the first entry that fails
// throws and ends the reading. Whatever follows the last value is not looked at.
Settings read_settings_and_notes(std::string_view content, const std::string& file_name,
                                 std::vector<std::string>* notes) {
    const std::vector<TextLine> lines = split_lines(content);
    std::size_t next = 0;
    int last_read = 0;  // number of the last line read, 0 before the first
    // The next line that holds more than blanks, or null at the end of the file.
    auto next_line = [&]() -> const TextLine* {
        while (next < lines.size() && is_blank_line(lines[next].text)) ++next;
        if (next >= lines.size()) return nullptr;
        last_read = lines[next].number;
        // Stepping past the line here means it is handed out once. The pointer stays valid because
        // `lines` does not change after the split.
        return &lines[next++];
    };
    // Where the file ended, for the messages of a file that ends early.
    auto after_last_line = [&]() {
        // Blank lines do not touch last_read, so the message names the last line that held text,
        // not the end of the blank tail.
        return last_read == 0 ? std::string(" (the file holds nothing but blanks)")
                              : ", after line " + std::to_string(last_read);
    };

    Settings settings;
    for (const SettingField& field : setting_fields()) {
        // Two comment lines, read whole and discarded, whatever they begin with.
        for (int comment = 1; comment <= 2; ++comment) {
            // A blank line does not count as a comment. If an entry's second comment is left
            // empty, its value is consumed as that comment and the next entry's first comment is
            // then taken for the value.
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
        // For "  30,9" start is 2 and end stops at 4, which gives the item "30". The rest of the
        // line does not reach the parser, so a remark may follow the value after a blank.
        std::size_t end = start;
        while (end < text.size() && !is_blank(text[end]) && text[end] != ',') ++end;
        const std::string_view item = text.substr(start, end - start);
        const std::string where = file_name + ":" + std::to_string(value_line->number) + ": " + entry_name(field);
        // "30,9": a comma ends the value; a digit after it was most likely meant as its fraction.
        if (notes && end + 1 < text.size() && text[end] == ',' && text[end + 1] >= '0' && text[end + 1] <= '9') {
            // For "30,9 C" end is 2 and fraction_end stops at 4: the note quotes "30,9", and the
            // fraction "9" goes into the suggested "30.9". An integer setting gets no such
            // suggestion, since it takes no decimal point.
            std::size_t fraction_end = end + 1;
            while (fraction_end < text.size() && text[fraction_end] >= '0' && text[fraction_end] <= '9')
                ++fraction_end;
            const std::string fraction(text.substr(end + 1, fraction_end - end - 1));
            notes->push_back(where + ": " + quote_for_message(text.substr(start, fraction_end - start)) +
                             " is read as " + std::string(item) + ": a comma ends the value" +
                             (std::holds_alternative<std::int32_t Settings::*>(field.member)
                                  ? std::string(" (an integer setting takes digits only)")
                                  : " (a decimal fraction takes a point: " + std::string(item) + "." + fraction + ")"));
        }

        // get_if gives null when the field is a real, and the else branch then takes the double
        // member without a test. A further type in the field table would need its own branch here
        // and in settings_file_bytes.
        if (const auto* member = std::get_if<std::int32_t Settings::*>(&field.member)) {
            std::int32_t value = 0;
            // The message depends on why the item failed: "3000000000" is all digits and gets the
            // 32-bit range, while "12.5" is told that an integer has no decimal point.
            if (!parse_integer(item, value))
                throw RunStop(StopReason::input_error,
                              where + ": found " + quote_settings_line(text) +
                                  (is_signed_digits(item) ? ", expected an integer from -2147483648 to 2147483647"
                                                          : ", expected an integer (digits, no decimal point or exponent)"));
            // The inner star takes the pointer to member out of the variant; the outer operator
            // applies it to this Settings object.
            settings.*(*member) = value;
        } else {
            const auto* real_member = std::get_if<double Settings::*>(&field.member);
            double value = 0;
            // The message quotes the whole line rather than the item, so a comment standing where
            // the value was expected can be recognized as one.
            if (!parse_real(item, value))
                throw RunStop(StopReason::input_error,
                              where + ": found " + quote_settings_line(text) + ", expected a finite real number");
            settings.*(*real_member) = value;
        }
    }
    return settings;
}

// The two comment lines of each entry, as the example case's file has them.
struct EntryComments {
    const char* first;
    const char* second;
};

// Rows are found by position - 1, so their order must follow the entry positions. A row too many
// does not compile, but a missing one leaves null pointers at the end, so a new setting needs its
// row here. Neither text of a row may be blank, because the reader skips blank lines and would
// lose its count of three. The texts are fixed: they describe the example case and do not follow
// the values written.
constexpr std::array<EntryComments, setting_count> entry_comments{{
    {"1. Зарезервировано.",
     "Не используется программой."},
    {"2. Зарезервировано.",
     "Не используется программой."},
    {"3. Прореживание зондирования: 0 - выключено, иначе включено.",
     "Реальные зондирования содержат десятки и сотни уровней, профиль допускает не более 40."},
    {"4. Минимальный шаг прореживания по давлению, гПа.",
     "Нестандартный уровень ближе этого к соседнему отбрасывается."},
    {"5. Коррекция температуры у земли: 0 - выключена, иначе включена.",
     "При включении температура нижнего уровня заменяется заданной."},
    {"6. Температура у земли для коррекции, град. C.",
     "Используется только при включенной коррекции температуры."},
    {"7. Давление, на котором поправка температуры спадает до нуля, гПа.",
     "Выше этого уровня температура не меняется."},
    {"8. Коррекция точки росы у земли: 0 - выключена, иначе включена.",
     "При включении точка росы нижнего уровня заменяется заданной."},
    {"9. Точка росы у земли для коррекции, град. C.",
     "Используется только при включенной коррекции точки росы."},
    {"10. Давление, на котором поправка точки росы спадает до нуля, гПа.",
     "Выше этого уровня точка росы не меняется."},
    {"11. Ледяная фаза микрофизики: 0 - выключена, иначе включена.",
     "Град образуется только при включенной ледяной фазе."},
    {"12. Шаг модели по высоте, м.",
     "Уровни через 200 м."},
    {"13. Число уровней модели.",
     "81 уровень: столб модели до 16 км, выше тропопаузы мощных облаков."},
    {"14. Шаг модели по времени, с.",
     "Устойчиво для восходящих потоков до 40 м/с при шаге 200 м."},
    {"15. Число шагов по времени.",
     "1800 шагов по 2 с: 60 минут модельного времени."},
    {"16. Перегрев нижнего уровня в начале расчета, К.",
     "Теплый пузырь у земли, который запускает струю."},
    {"17. Время снятия начального перегрева, мин.",
     "Перегрев сохраняется весь час расчета."},
    {"18. Выхолаживание нижнего уровня: 0 - выключено, иначе включено.",
     "Выхолаживание не используется."},
    {"19. Последний момент выхолаживания, мин.",
     "Используется только при включенном выхолаживании."},
    {"20. Период, за который накапливается выхолаживание, мин.",
     "Используется только при включенном выхолаживании."},
    {"21. Выхолаживание за период, К.",
     "Нет выхолаживания."},
    {"22. Нижний уровень импульса вертикальной скорости.",
     "Импульс начинается от земли."},
    {"23. Верхний уровень импульса вертикальной скорости.",
     "Импульс охватывает слой от 0 до 4 км."},
    {"24. Время импульса вертикальной скорости, мин.",
     "Импульс дается на первом шаге."},
    {"25. Амплитуда импульса вертикальной скорости, м/с.",
     "Максимум синусоидального импульса на высоте 2 км."},
    {"26. Уровень постоянного ускорения.",
     "Используется только при ненулевом ускорении."},
    {"27. Постоянное ускорение на уровне, м/с2.",
     "Ускорения нет."},
    {"28. Последний момент постоянного ускорения, мин.",
     "Ускорения нет."},
    {"29. Вертикальная скорость на нижнем уровне, м/с.",
     "Постоянный приток у земли, который питает струю."},
    {"30. Нижний уровень импульса влажности.",
     "Импульса влажности нет."},
    {"31. Верхний уровень импульса влажности.",
     "Импульса влажности нет."},
    {"32. Время импульса влажности, мин.",
     "Никогда: за время расчета не наступает."},
    {"33. Радиус облака, м.",
     "Ядро грозы шириной 6 км."},
    {"34. Коэффициент бокового перемешивания.",
     "Вовлечение 2 x 0.1 / 3000 м."},
    {"35. Мощность облака, выше которой перемешивание ослабевает, км.",
     "Перемешивание слабеет, когда облако глубже своей ширины."},
    {"36. Зарезервировано.",
     "Не используется программой."},
    {"37. Плотность града, г/см3.",
     "Крупа и град."},
    {"38. Коэффициент захвата облачных капель градом.",
     "Используется при обзернении."},
    {"39. Доля потерь при обзернении.",
     "Потерь нет."},
    {"40. Множитель скорости таяния града.",
     "Без изменения."},
    {"41. Множитель скорости испарения дождя.",
     "Без изменения."},
    {"42. Множитель скорости испарения града.",
     "Без изменения."},
    {"43. Пересчет влажности по относительной влажности: 0 - нет, иначе да.",
     "Удельная влажность берется из профиля среды."},
    {"44. Номер шага переброски облачной воды в дождь.",
     "Никогда: переброски нет."},
    {"45. Нижняя граница слоя переброски, м.",
     "Переброски нет."},
    {"46. Верхняя граница слоя переброски, м.",
     "Переброски нет."},
    {"47. Доля облачной воды, переводимой в дождь.",
     "Переброски нет."},
    {"48. Зарезервировано.",
     "Не используется программой."},
    {"49. Нижняя граница слоя ускорения, м.",
     "Ускорения в слое нет."},
    {"50. Верхняя граница слоя ускорения, м.",
     "Ускорения в слое нет."},
    {"51. Начало ускорения в слое, мин.",
     "Ускорения в слое нет."},
    {"52. Конец ускорения в слое, мин.",
     "Никогда: ускорения в слое нет."},
    {"53. Ускорение в слое, м/с2.",
     "Ускорения в слое нет."},
}};

}  // namespace

std::string setting_real_text(double value) {
    // The search below also looks for the letters of "nan" and "inf", so that such a text gets no
    // decimal part.
    std::string text = format_shortest(value);
    // "25" reads back as 25 too, but a real is written with its decimal
    // point so that the file shows which entries are reals.
    if (text.find_first_of(".ni") == std::string::npos) {
        const std::size_t exponent = text.find('e');
        // The ".0" goes before an exponent, not after it: "25" becomes "25.0", "1e+20" becomes
        // "1.0e+20", and "0.1" already has its point and is left alone.
        text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
    }
    return text;
}

// The whole content is built in memory, so when a value is refused the caller gets the exception
// and no partial text.
std::string settings_file_bytes(const Settings& settings) {
    std::string bytes;
    for (const SettingField& field : setting_fields()) {
        // Positions count from 1 and the array from 0: entry 12 uses row 11.
        const EntryComments& comments = entry_comments[static_cast<std::size_t>(field.position - 1)];
        // The table holds UTF-8, so both comment lines are converted here. The values need no
        // conversion, as digits, signs, points and exponents are plain ASCII.
        bytes += to_cp1251(comments.first);
        bytes += "\r\n";
        bytes += to_cp1251(comments.second);
        bytes += "\r\n";
        if (const auto* member = std::get_if<std::int32_t Settings::*>(&field.member)) {
            bytes += std::to_string(settings.*(*member));
        } else {
            const double value = settings.*std::get<double Settings::*>(field.member);
            // Checked before writing because the reader accepts finite reals only; a NaN written
            // here would make a file that read_settings rejects.
            if (!std::isfinite(value))
                throw std::invalid_argument(entry_name(field) + " is " + number_text(value) +
                                            ": in_settings.dat holds finite numbers only");
            bytes += setting_real_text(value);
        }
        // Ends the value line, the last entry's included, so each entry adds exactly three lines.
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace convcast
