#pragma once
// The system's texts: UTF-8 in the source, Windows-1251 with CRLF line ends in files.

#include <string>
#include <string_view>

namespace convcast {

// Converts UTF-8 text (ASCII and Cyrillic) into Windows-1251 bytes.
// Throws std::invalid_argument on a character that the code page lacks.
[[nodiscard]] std::string to_cp1251(std::string_view utf8);

// Converts Windows-1251 bytes back into UTF-8 (for messages and tests).
[[nodiscard]] std::string cp1251_to_utf8(std::string_view bytes);

// Lines of text to be written as one Windows-1251 file with CRLF line ends.
class TextLines {
public:
    void line(std::string_view utf8);       // one line, converted, CRLF appended
    void empty_line() { bytes_ += "\r\n"; }
    [[nodiscard]] const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace convcast
