#include "common/text_output.h"

#include <cstdint>
#include <stdexcept>

namespace convcast {

namespace {

// The code points of the bytes 0x80..0xBF; 0 for 0x98, which Windows-1251
// leaves undefined. 0xC0..0xFF are А..я, U+0410..U+044F, in order.
constexpr char16_t upper_half[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80 Ђ Ѓ ‚ ѓ „ … † ‡
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88 € ‰ Љ ‹ Њ Ќ Ћ Џ
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90 ђ ‘ ’ “ ” • – —
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98 (undefined) ™ љ › њ ќ ћ џ
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0 no-break space Ў ў Ј ¤ Ґ ¦ §
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8 Ё © Є « ¬ soft hyphen ® Ї
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0 ° ± І і ґ µ ¶ ·
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8 ё № є » ј Ѕ ѕ ї
};

constexpr char32_t replacement_character = 0xFFFD;

std::string hex(std::uint32_t value, int min_digits) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    while (static_cast<int>(out.size()) < min_digits) out.insert(out.begin(), '0');
    return out;
}

[[noreturn]] void malformed(std::string_view utf8, std::size_t at) {
    throw std::invalid_argument("text is not valid UTF-8 at byte " + std::to_string(at) + " (0x" +
                                hex(static_cast<unsigned char>(utf8[at]), 2) + ")");
}

// The character that starts at utf8[at], and its length in bytes. Refuses
// stray continuation bytes, cut sequences, overlong forms, surrogates and
// code points above U+10FFFF.
char32_t decode(std::string_view utf8, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    char32_t code = 0;
    char32_t smallest = 0;  // below it the form is overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        smallest = 0x10000;
    } else {
        malformed(utf8, at);  // a continuation byte, C0, C1 or F5..FF
    }
    if (utf8.size() - at < length) malformed(utf8, at);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(utf8[at + k]);
        if ((next & 0xC0) != 0x80) malformed(utf8, at);
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) malformed(utf8, at);
    return code;
}

// The Windows-1251 byte of a code point, or -1 when the code page lacks it.
int cp1251_byte(char32_t code) {
    if (code < 0x80) return static_cast<int>(code);
    if (code >= 0x410 && code <= 0x44F) return static_cast<int>(0xC0 + (code - 0x410));
    if (code > 0xFFFF) return -1;
    for (int i = 0; i < 64; ++i)
        if (upper_half[i] == code) return 0x80 + i;  // code is not 0: 0x98 never matches
    return -1;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {  // the code page and U+FFFD lie below U+10000
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string to_cp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t code = decode(utf8, i, length);
        const int byte = cp1251_byte(code);
        if (byte < 0)
            throw std::invalid_argument("text has U+" + hex(static_cast<std::uint32_t>(code), 4) + " at byte " +
                                        std::to_string(i) + ", a character outside Windows-1251");
        out += static_cast<char>(byte);
        i += length;
    }
    return out;
}

std::string cp1251_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else if (c >= 0xC0) {
            append_utf8(out, 0x410 + (c - 0xC0));
        } else {
            const char32_t code = upper_half[c - 0x80];
            append_utf8(out, code != 0 ? code : replacement_character);
        }
    }
    return out;
}

std::size_t utf8_sequence_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned int code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return 0;
    return length;
}

std::size_t utf8_code_points(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void TextLines::line(std::string_view utf8) {
    bytes_ += to_cp1251(utf8);
    bytes_ += "\r\n";
}

}  // namespace convcast
