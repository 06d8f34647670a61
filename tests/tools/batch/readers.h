/*
 * Turns CSV and JSON text into plain values for the tests, and throws instead of repairing
 * malformed input. The CSV reader is one loop that builds fields into records. The JSON reader is
 * a recursive descent over a single position in the text, and it fills a tree of Json values that
 * own their strings, so the tree may outlive the text.
 */
#pragma once
// Strict readers of the machine formats of the batch summary, so that the
// tests check that the files parse, not only what they contain.

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace convcast::testing {

// RFC 4180 records; throws on a quote inside an unquoted field or an open quote.
inline std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    // Each pass reads one field and the separator after it. Only a line feed closes a record, so
    // "a,\n" gives "a" and an empty field, while a carriage return in an unquoted field is kept as
    // data.
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) throw std::runtime_error("csv: open quote");
                if (text[i] == '"') {
                    // A doubled quote stands for one quote and the field goes on; a single one
                    // closes it.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            if (i < text.size() && text[i] != ',' && text[i] != '\n')
                throw std::runtime_error("csv: text after a closing quote");
        }
        // After a quoted field this loop does nothing, since the check above left only a separator
        // or the end of the text.
        while (i < text.size() && text[i] != ',' && text[i] != '\n') {
            if (text[i] == '"') throw std::runtime_error("csv: quote inside an unquoted field");
            field += text[i++];
        }
        record.push_back(std::move(field));
        // A moved-from string has an unspecified value, so it must be cleared before the next
        // field.
        field.clear();
        if (i < text.size() && text[i] == '\n') {
            records.push_back(std::move(record));
            record.clear();
        }
        ++i;
    }
    // Fields still waiting here were never closed by a line feed. Empty text passes and gives no
    // records.
    if (!record.empty()) throw std::runtime_error("csv: last line without a line end");
    return records;
}

// A JSON value (objects keep their keys in order).
struct Json {
    // Tells which member below holds the value; the others keep their defaults.
    enum class Type { null, boolean, number, string, array, object } type = Type::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;        // array elements, or object values
    std::vector<std::string> keys;  // object keys, beside `items`

    // Finds the value by the index shared with keys; the first of equal keys wins. A value that is
    // no object has no keys, so the lookup throws. The reference lives as long as this Json.
    [[nodiscard]] const Json& operator[](std::string_view key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return items[i];
        throw std::runtime_error("json: no key " + std::string(key));
    }
};

class JsonReader {
public:
    static Json parse(std::string_view text) {
        JsonReader reader(text);
        Json value = reader.value();
        // Allows blanks and a line end after the value, but nothing else.
        reader.blanks();
        if (reader.i_ != text.size()) throw std::runtime_error("json: text after the value");
        return value;
    }

private:
    explicit JsonReader(std::string_view text) : s_(text) {}

    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // Skips blanks and returns the next character without consuming it. It throws at the end of
    // the text, so a caller may read that position afterwards.
    char peek() {
        blanks();
        if (i_ >= s_.size()) throw std::runtime_error("json: unexpected end");
        return s_[i_];
    }
    void expect(char c) {
        if (peek() != c) throw std::runtime_error(std::string("json: expected ") + c);
        ++i_;
    }
    // Moves on only when the word matches, so failed tries can follow one another. What comes
    // after is left to the caller: in "nullx" the x fails at the next check.
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    Json value() {
        Json v;
        const char c = peek();
        if (c == '{') {
            v.type = Json::Type::object;
            ++i_;
            // The comma operator steps over the closing bracket, then returns the value.
            if (peek() == '}') return ++i_, v;
            for (;;) {
                // A name must follow each comma, so {"a":1,} throws here at the brace. Key and
                // value are added in turn to keep the two lists in step.
                v.keys.push_back(string());
                expect(':');
                v.items.push_back(value());
                if (peek() == '}') return ++i_, v;
                expect(',');
            }
        }
        if (c == '[') {
            v.type = Json::Type::array;
            ++i_;
            if (peek() == ']') return ++i_, v;
            for (;;) {
                v.items.push_back(value());
                if (peek() == ']') return ++i_, v;
                expect(',');
            }
        }
        if (c == '"') {
            v.type = Json::Type::string;
            v.text = string();
            return v;
        }
        if (literal("null")) return v;
        if (literal("true") || literal("false")) {
            v.type = Json::Type::boolean;
            // The position is now past the word, so the two characters before it are "ue" for true
            // and "se" for false.
            v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
            return v;
        }
        // Takes the run of number characters and lets strtod judge it: "1.2.3" stops at the second
        // dot and is refused. A bare NaN gives an empty run and is refused too.
        const std::size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        while (i_ < s_.size() && std::string_view("0123456789.eE+-").find(s_[i_]) != std::string_view::npos) ++i_;
        // strtod needs a terminating NUL, which a string_view does not promise.
        const std::string number(s_.substr(start, i_ - start));
        char* end = nullptr;
        v.type = Json::Type::number;
        v.number = std::strtod(number.c_str(), &end);
        if (number.empty() || end != number.c_str() + number.size()) throw std::runtime_error("json: bad value");
        return v;
    }

    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            if (i_ >= s_.size()) throw std::runtime_error("json: open string");
            const char c = s_[i_++];
            if (c == '"') return out;
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // and pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("json: raw control character");
            if (c != '\\') {
                out += c;
                continue;
            }
            // at() throws when the text ends right after the backslash.
            const char e = s_.at(i_++);
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                const unsigned code = static_cast<unsigned>(std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16));
                i_ += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default: throw std::runtime_error("json: bad escape");
            }
        }
    }

    std::string_view s_;
    // The next unread byte; it only moves forward.
    std::size_t i_ = 0;
};

}  // namespace convcast::testing
