/*
 * Recursive-descent parser that turns a JSON text into a tree of JsonValue nodes, each stamped
 * with the line it starts on. Control runs from parse_json through Parser::document to value,
 * which looks at the first character and hands on to object, array, string or number; the first
 * two call value again, one level deeper. All of them share one cursor and one line counter, and
 * each leaves the cursor just past what it read. Numbers stay as their source text, so no digit is
 * lost to rounding. The first fault ends the parse by throwing ImportError with the current line.
 */
#include "formats/json_reader.h"

#include <cstdint>

#include "common/number_reader.h"
#include "formats/import.h"

namespace convcast::import_detail {

namespace {

// Nesting deeper than this is refused, so that hostile input cannot exhaust the stack.
constexpr int max_depth = 64;

// Holds a view, not a copy, so the text must outlive the parser. One instance reads one document,
// since the cursor never goes back to the start.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    JsonValue document() {
        skip_space();
        JsonValue v = value(0);
        skip_space();
        // A second value or stray text after the root is refused: "{} x" fails at the x.
        if (i_ < s_.size()) fail("found " + found() + " after the end of the document, expected nothing more");
        return v;
    }

private:
    std::string_view s_;
    // Never passes s_.size(); take() relies on this, because substr throws when its start lies
    // beyond the end.
    std::size_t i_ = 0;
    // Counted from 1 and raised only in skip_space. That suffices because a raw line feed within a
    // string is refused.
    int line_ = 1;

    [[noreturn]] void fail(const std::string& message) const { throw ImportError(line_, "JSON: " + message); }

    // Quotes at most 12 bytes from the cursor, which is why callers move i_ back to the offending
    // text before they fail.
    std::string found() const {
        if (i_ >= s_.size()) return "the end of the file (truncated?)";
        return quote_for_message(s_.substr(i_, 12));
    }

    void skip_space() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '\n') ++line_;
            else if (c != ' ' && c != '\t' && c != '\r') break;
            ++i_;
        }
    }

    // Consumes the whole word or nothing. It does not check what follows: for "nullx" the x is
    // left over and the caller then refuses it.
    bool take(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    // Expects the cursor on the first character of the value, with spaces already skipped. The
    // root has depth 0, so a value inside 65 enclosing arrays or objects has depth 65 and is
    // refused.
    JsonValue value(int depth) {
        if (depth > max_depth) fail("nested deeper than " + std::to_string(max_depth) + " levels");
        JsonValue v;
        v.line = line_;
        if (i_ >= s_.size()) fail("found the end of the file, expected a value (truncated?)");
        const char c = s_[i_];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') {
            v.kind = JsonValue::Kind::string;
            v.text = string();
            return v;
        }
        // The untouched default JsonValue, apart from its line, stands for null.
        if (take("null")) return v;
        for (const char* word : {"true", "false"})
            if (take(word)) {
                v.kind = JsonValue::Kind::boolean;
                v.text = word;
                return v;
            }
        v.kind = JsonValue::Kind::number;
        // These words are not standard JSON but are accepted as numbers. All three get the text
        // "NaN" and finite = false, so the sign of an infinity is not kept. The test must precede
        // number(), which would fail on the letter after the minus of "-Infinity".
        if (take("NaN") || take("Infinity") || take("-Infinity")) {
            v.text = "NaN";
            v.finite = false;
            return v;
        }
        v.text = number();
        return v;
    }

    // Checks the JSON number grammar and returns the characters as written, without converting
    // them. It is also where value() ends up for any unknown character, hence the general
    // "expected a value" message.
    std::string number() {
        const std::size_t start = i_;
        const auto digits = [this] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ - from;
        };
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        const std::size_t int_start = i_;
        if (digits() == 0) {
            i_ = start;
            fail("found " + found() + ", expected a value");
        }
        // Measured after the sign: "-07" has two integer digits starting with 0 and is refused,
        // while "0" and "-0.5" pass. The cursor returns to the start so that the message shows the
        // whole number.
        if (s_[int_start] == '0' && i_ - int_start > 1) {
            i_ = start;
            fail("found " + found() + ", expected a number without leading zeros");
        }
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (digits() == 0) fail("found " + found() + ", expected digits after the decimal point");
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (digits() == 0) fail("found " + found() + ", expected the digits of an exponent");
        }
        return std::string(s_.substr(start, i_ - start));
    }

    // The lead byte tells the length and each further byte carries six bits: 0xE9 becomes C3 A9.
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Reads exactly four digits, most significant first, and leaves the cursor after them; "00e9"
    // gives 0xE9.
    std::uint32_t hex4() {
        std::uint32_t code = 0;
        for (int k = 0; k < 4; ++k, ++i_) {
            if (i_ >= s_.size()) fail("found the end of the file inside a \\u escape (truncated?)");
            const char h = s_[i_];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<std::uint32_t>(h - 'A' + 10);
            else fail("found " + found() + ", expected four hexadecimal digits after \\u");
        }
        return code;
    }

    std::string string() {
        ++i_;  // the opening quote
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("found the end of the file inside a string (truncated?)");
            const char c = s_[i_++];
            if (c == '"') return out;
            // The cast matters where char is signed: without it the bytes of non-ASCII UTF-8 text
            // would be negative and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                --i_;
                fail("found a control character inside a string, expected '\"' to close it");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) fail("found the end of the file inside a string (truncated?)");
            const char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t code = hex4();
                if (code >= 0xD800 && code < 0xDC00 && take("\\u")) {
                    const std::uint32_t low = hex4();
                    if (low >= 0xDC00 && low < 0xE000) code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, code);
                break;
            }
            default: --i_; fail("found " + found() + " after a backslash, expected an escape of JSON");
            }
        }
    }

    JsonValue array(int depth) {
        JsonValue v;
        v.kind = JsonValue::Kind::array;
        v.line = line_;
        ++i_;
        skip_space();
        // The empty array is settled before the loop, because the loop demands a value after the
        // bracket and after each comma; "[1,]" therefore fails.
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            return v;
        }
        while (true) {
            skip_space();
            v.items.push_back(value(depth + 1));
            skip_space();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == ']') {
                ++i_;
                return v;
            }
            fail("found " + found() + ", expected ',' or ']' in an array");
        }
    }

    JsonValue object(int depth) {
        JsonValue v;
        v.kind = JsonValue::Kind::object;
        v.line = line_;
        ++i_;
        skip_space();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return v;
        }
        while (true) {
            skip_space();
            if (i_ >= s_.size() || s_[i_] != '"') fail("found " + found() + ", expected a member name in quotes");
            std::string name = string();
            skip_space();
            if (i_ >= s_.size() || s_[i_] != ':') fail("found " + found() + ", expected ':' after a member name");
            ++i_;
            skip_space();
            JsonValue member_value = value(depth + 1);
            // Members keep their source order, and a repeated name is stored again rather than
            // replaced.
            v.members.push_back({std::move(name), std::move(member_value)});
            skip_space();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '}') {
                ++i_;
                return v;
            }
            fail("found " + found() + ", expected ',' or '}' in an object");
        }
    }
};

}  // namespace

// Linear search, in which the first of several equal names wins. Returns nullptr when the name is
// absent; otherwise the pointer refers into this value and is valid only as long as its members
// are unchanged.
const JsonValue* JsonValue::member(std::string_view name) const {
    for (const JsonMember& m : members)
        if (m.name == name) return &m.value;
    return nullptr;
}

std::string_view kind_name(JsonValue::Kind kind) {
    switch (kind) {
    case JsonValue::Kind::null: return "null";
    case JsonValue::Kind::boolean: return "a boolean";
    case JsonValue::Kind::number: return "a number";
    case JsonValue::Kind::string: return "a string";
    case JsonValue::Kind::array: return "an array";
    case JsonValue::Kind::object: return "an object";
    }
    // Reached only for a kind outside the enumerators above.
    return "a value";
}

// Throws ImportError on malformed text, including an empty one, which has no root value.
JsonValue parse_json(std::string_view text) { return Parser(text).document(); }

}  // namespace convcast::import_detail
