#pragma once
// Small helpers over the ASCII letters, digits and blanks of text, the same
// whatever the locale of the process (std::isdigit and std::tolower follow
// it; a Python session, say, sets one).

#include <string>
#include <string_view>

namespace convcast {

// Blanks separate the items of a line: spaces, tabs and carriage returns (so
// that files saved on Windows or with tabs read like plain ones).
[[nodiscard]] constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

[[nodiscard]] constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One digit or more, and nothing else.
[[nodiscard]] constexpr bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!is_digit(c)) return false;
    return true;
}

// The lower-case letter of an ASCII capital; any other byte as it is.
[[nodiscard]] constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

[[nodiscard]] inline std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// The text without the blanks and line feeds at either end.
[[nodiscard]] constexpr std::string_view trim(std::string_view text) {
    while (!text.empty() && (is_blank(text.front()) || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

}  // namespace convcast
