#include "common/text_output.h"

#include <stdexcept>

namespace convcast {

std::string to_cp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if ((c & 0xE0) != 0xC0 || i + 1 >= utf8.size())
            throw std::invalid_argument("text has a character outside Windows-1251");
        const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        i += 2;
        if (code >= 0x410 && code <= 0x44F)
            out += static_cast<char>(0xC0 + (code - 0x410));
        else if (code == 0x401)
            out += static_cast<char>(0xA8);  // Ё
        else if (code == 0x451)
            out += static_cast<char>(0xB8);  // ё
        else if (code == 0xB0)
            out += static_cast<char>(0xB0);  // °
        else
            throw std::invalid_argument("text has a character outside Windows-1251");
    }
    return out;
}

std::string cp1251_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    auto put = [&out](unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) put(c);
        else if (c >= 0xC0) put(0x410 + (c - 0xC0));
        else if (c == 0xA8) put(0x401);
        else if (c == 0xB8) put(0x451);
        else if (c == 0xB0) put(0xB0);
        else put('?');
    }
    return out;
}

void TextLines::line(std::string_view utf8) {
    bytes_ += to_cp1251(utf8);
    bytes_ += "\r\n";
}

}  // namespace convcast
