/*
 * Tests that turn sounding text into numbered levels, and others that check such levels for errors
 * before use. The reading tests look at the levels returned and at the SoundingReadEnd filled
 * beside them, which says where and why reading stopped. The validation tests build soundings in
 * memory with levels(), pass them to validate_sounding, and compare the log with bytes built by
 * entries(). A refused sounding shows up as a thrown RunStop, while a warning only leaves text in
 * the log.
 */
#include <gtest/gtest.h>

#include "common/error_log.h"
#include "common/run_stop.h"
#include "common/text_output.h"
#include "sounding/sounding_file.h"

namespace convcast {
namespace {

TEST(SoundingFile, LevelsStartOnNewLinesAndMayRunOn) {
    SoundingReadEnd end;
    // Two levels on one line give one (the second triple is ignored); a level
    // split over two lines is one level; blank lines and commas are passed over.
    const Sounding s = read_sounding_levels("1000 20 10 950 18 9\r\n\r\n900,\t14\n 10 rest\n850.5 1.2e1 -3d0\n", &end);
    // Index 1 holds the first level, so the checks below use 2 for the level split over two lines
    // and 3 for the last.
    ASSERT_EQ(s.level_count, 3);
    EXPECT_EQ(s.pressure_hpa[2], 900);
    EXPECT_EQ(s.dew_point_c[2], 10);
    EXPECT_EQ(s.pressure_hpa[3], 850.5);
    // Both exponent letters are accepted: 1.2e1 gives 12, and the Fortran form -3d0 gives -3.
    EXPECT_EQ(s.temperature_c[3], 12);
    EXPECT_EQ(s.dew_point_c[3], -3);
    EXPECT_TRUE(end.at_end_of_file);
    EXPECT_FALSE(end.partial_level);
}

// An unreadable item ends the reading without an exception, and the whole levels before it are
// kept. The same end object serves several calls, so each read must overwrite what the last one
// left there.
TEST(SoundingFile, ReadingEndsAtTheFirstUnreadableLevel) {
    SoundingReadEnd end;
    EXPECT_EQ(read_sounding_levels("PRES TEMP DWPT\n1000 20 10\n", &end).level_count, 0);
    EXPECT_FALSE(end.at_end_of_file);
    EXPECT_EQ(end.line, 1);
    EXPECT_EQ(end.item, "PRES");

    // The x spoils the second level after its pressure was read, so 900 is not counted, and the
    // good line with 800 is never reached.
    EXPECT_EQ(read_sounding_levels("1000 20 10\n900 x 5\n800 5 0\n", &end).level_count, 1);
    EXPECT_EQ(end.line, 2);

    // The text runs out after two of three numbers. Both flags are set, which tells a cut-off last
    // level from a clean end of file.
    EXPECT_EQ(read_sounding_levels("1000 20 10\n900 14\n", &end).level_count, 1);
    EXPECT_TRUE(end.at_end_of_file);
    EXPECT_TRUE(end.partial_level);

    // The end argument may be left out, and empty text gives zero levels rather than a failure.
    EXPECT_EQ(read_sounding_levels("").level_count, 0);
}

Sounding levels(std::initializer_list<SoundingLevel> list) {
    Sounding s(static_cast<int>(list.size()));
    int i = 0;
    for (const SoundingLevel& l : list) {
        // The index goes up before the first write because levels are stored from 1.
        ++i;
        s.pressure_hpa[i] = l.pressure_hpa;
        s.temperature_c[i] = l.temperature_c;
        s.dew_point_c[i] = l.dew_point_c;
    }
    return s;
}

// Joins the lines with CRLF after each, then converts the whole text to CP1251, the encoding in
// which the log's bytes are compared.
std::string entries(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return to_cp1251(text);
}

struct ValidationCase {
    const char* name;
    Sounding sounding;
    bool usable;
    std::string log;
};

// A line is reported when it has at least three blank-separated items and one is a number with a
// single comma inside. So "1000 25,5 20" is caught, while "1000,25 20" has only two items and
// "1000,5,0 20 10" has two commas in one item.
TEST(SoundingFile, ALineOfNumbersWithDecimalCommasIsFound) {
    const struct {
        const char* text;
        int line;          // of the decimal comma; 0 none
        const char* item;  // its first number with a comma
    } cases[] = {
        {"962,00 31,60 23,00\n959,00 29,80 20,80\n", 1, "962,00"},
        {"1000 20 10\r\n962,00\t31,60\t23,00\r\n", 2, "962,00"},
        {"1000 25,5 20\n900 14 10\n", 1, "25,5"},
        {"1000 -5,30 -10 rest of the line\n", 1, "-5,30"},
        // Commas between the numbers, as the format allows.
        {"1000,25,20\n900,14,10\n", 0, ""},
        {"1000, 25, 20\n900 ,14 ,10\n", 0, ""},
        {"1000.0,25.0,20.0\n", 0, ""},
        {"1000,25 20\n900 14 10\n", 0, ""},       // two items: no whole level written with commas
        {"1000 20 10\nend\n962,00 31,60 23,00\n", 0, ""},  // after the end of the reading
        {"1000,5,0 20 10\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SoundingReadEnd end;
        (void)read_sounding_levels(c.text, &end);
        EXPECT_EQ(end.decimal_comma_line, c.line);
        EXPECT_EQ(end.decimal_comma_item, c.item);
        EXPECT_EQ(decimal_comma_message(end).empty(), c.line == 0);
    }
    SoundingReadEnd end;
    const Sounding read = read_sounding_levels("962,00 31,60 23,00\n", &end);
    ASSERT_EQ(read.level_count, 1);  // read as the format reads it: 962, 0 and 31
    EXPECT_EQ(read.temperature_c[1], 0);
    EXPECT_EQ(decimal_comma_message(end, "case/input.dat"),
              "case/input.dat:1: found \"962,00\", a number with a decimal comma; a decimal point is expected "
              "(962.00): blanks and commas both separate the numbers of a sounding file, so \"962,00\" reads as the "
              "two numbers 962 and 00");
}

// The table also fixes the order of checks. Dew-point errors are logged for level after level
// without stopping, then a wrong pressure order ends the check before non-positive pressure is
// looked at. A warning needs a value beyond 50 or -100, not equal to it. Values print with one
// decimal in six columns, so 12345.6, which needs seven, becomes asterisks.
TEST(SoundingFile, ValidationEntriesByteForByte) {
    const ValidationCase cases[] = {
        {"equal pressures", levels({{1000, 20, 10}, {1000, 19, 9}, {850, 10, 5}}), false,
         entries({" ", "ОШИБКА. Нарушен порядок следования точек.", "Давление должно монотонно убывать."})},
        {"dew point equal to temperature is fine", levels({{1000, 20, 20}, {900, 15, 15}}), true, ""},
        {"dew point 0.1 above", levels({{1000, 20, 20.1}, {900, 15, 10}}), false,
         entries({" ", "ОШИБКА. Точка росы не может быть выше, чем температура.",
                  "Строка:   1 Значение температуры:   20.0 Значение точки росы:   20.1"})},
        {"two dew-point errors, then the ordering", levels({{1000, 20, 21}, {900, 15, 10}, {950, 10, 12}}), false,
         entries({" ", "ОШИБКА. Точка росы не может быть выше, чем температура.",
                  "Строка:   1 Значение температуры:   20.0 Значение точки росы:   21.0", " ",
                  "ОШИБКА. Точка росы не может быть выше, чем температура.",
                  "Строка:   3 Значение температуры:   10.0 Значение точки росы:   12.0", " ",
                  "ОШИБКА. Нарушен порядок следования точек.", "Давление должно монотонно убывать."})},
        {"single level of pressure 0", levels({{0, 20, 10}}), false,
         entries({" ", "ОШИБКА. Давление должно быть сугубо положительной величиной."})},
        {"negative pressure, in order", levels({{10, 20, 10}, {-5, 10, 0}}), false,
         entries({" ", "ОШИБКА. Давление должно быть сугубо положительной величиной."})},
        {"out of order wins over non-positive", levels({{0, 20, 10}, {10, 10, 0}}), false,
         entries({" ", "ОШИБКА. Нарушен порядок следования точек.", "Давление должно монотонно убывать."})},
        {"empty sounding", levels({}), false,
         entries({" ", "ОШИБКА. Зондирование должно содержать не менее двух уровней.", "Прочитано уровней:   0"})},
        {"limits 50 and -100 give no warning", levels({{1000, 50, -100}, {900, -100, -100}}), true, ""},
        {"temperature 50.1", levels({{1000, 50.1, 10}, {900, 14, 10}}), true,
         entries({" ", "ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры.", "Строка:   1 Значение:   50.1"})},
        {"temperature 60 and dew point 55", levels({{1000, 20, 10}, {900, 60, 55}}), true,
         entries({" ", "ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры.", "Строка:   2 Значение:   60.0", " ",
                  "ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры точки росы.", "Строка:   2 Значение:   55.0"})},
        {"values too wide for their fields", levels({{1000, 12345.6, -1000.04}, {900, 14, 10}}), true,
         entries({" ", "ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры.", "Строка:   1 Значение: ******", " ",
                  "ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры точки росы.", "Строка:   1 Значение: ******"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case keeps one case's entries out of the next comparison.
        ErrorLog log;
        bool usable = true;
        try {
            validate_sounding(c.sounding, log);
        } catch (const RunStop& stop) {
            usable = false;
            EXPECT_EQ(stop.reason(), StopReason::input_error);
        }
        EXPECT_EQ(usable, c.usable);
        // Compared after the try block, so the entries are checked whether validation returned or
        // threw.
        EXPECT_EQ(log.bytes(), c.log);
    }
}

TEST(SoundingFile, DewPointDetailLineIs68Characters) {
    ErrorLog log;
    EXPECT_THROW(validate_sounding(levels({{1000, 20, 20.1}, {900, 15, 10}}), log), RunStop);
    const std::string bytes = log.bytes();
    // The log ends with CRLF at size - 2. Searching back from size - 3 skips that one and finds
    // the CRLF before the last line, and adding 2 steps past it. The entry has lines above the
    // detail line, so a match exists.
    const std::size_t start = bytes.rfind("\r\n", bytes.size() - 3) + 2;
    // Taking off the final CRLF leaves the line alone. CP1251 uses one byte per character, so the
    // byte count is the character count.
    EXPECT_EQ(bytes.size() - 2 - start, 68u);
}

}  // namespace
}  // namespace convcast
