#pragma once
// The system's texts: UTF-8 in the source, Windows-1251 with CRLF line ends in files.

#include <cstddef>
#include <string>
#include <string_view>

namespace convcast {

// Converts UTF-8 text into Windows-1251 bytes: ASCII, the Cyrillic letters
// and every other character the code page has (№, « », —, €, ...).
// Throws std::invalid_argument on a character that the code page lacks,
// naming it as U+XXXX, and on malformed UTF-8 (a stray continuation byte, a
// cut sequence, an overlong form, a surrogate, a code point above U+10FFFF);
// the message gives the byte position of the character, counted from 0.
[[nodiscard]] std::string to_cp1251(std::string_view utf8);

// Converts Windows-1251 bytes back into UTF-8 (for messages and tests), the
// inverse of to_cp1251 for every byte the code page defines. 0x98, which it
// leaves undefined, becomes U+FFFD, the replacement character.
[[nodiscard]] std::string cp1251_to_utf8(std::string_view bytes);

// The length of the valid UTF-8 sequence at the start of `text`: 1 to 4, or
// 0 when it is not one (or `text` is empty).
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text);

// The code points of UTF-8 text: its bytes but the continuation bytes (the
// width of the text on a terminal or in a box of monospaced text).
[[nodiscard]] std::size_t utf8_code_points(std::string_view text);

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
