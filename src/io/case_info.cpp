/*
 * Reads and writes case.json with a small recursive-descent JSON reader. A Reader holds a view of
 * the text and one cursor that only moves forward, apart from steps back to aim an error message;
 * each parsing method leaves it just past what it took, and the next one starts there. One pass
 * decodes the known keys into a CaseInfo, the other cuts out every value as raw text. The merge of
 * two texts rests on the raw pass, so values it does not understand come through unchanged. All
 * syntax errors leave through fail as CaseInfoError.
 */
#include "io/case_info.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "common/decimal.h"
#include "common/json.h"
#include "common/number_reader.h"

namespace convcast {

namespace {

// A JSON reader for one object whose values of interest are strings and
// numbers; the values of other keys are read and dropped, whatever they are.
class Reader {
public:
    // The reader keeps a view, not a copy, so the text must outlive it. The cursor is not wound
    // back between calls, so one Reader serves one call of object() or members().
    explicit Reader(std::string_view text) : s_(text) {}

    // When a known key occurs twice, the later value replaces the earlier one, and a later null
    // clears it.
    CaseInfo object() {
        CaseInfo info;
        // The mark is not JSON white space, so blanks() would stop at it and the opening brace
        // would not be found.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;  // a byte-order mark
        expect('{', "a JSON object, '{'");
        // The empty object is taken apart here so that the loop can insist on a key at each turn;
        // a comma before the closing brace is therefore refused.
        if (peek() == '}') {
            ++i_;
        } else {
            for (;;) {
                if (peek() != '"') fail("a key in double quotes");
                const std::string key = string();
                expect(':', "':' after the key");
                if (key == "station") info.station = string_value(key);
                else if (key == "time") info.time = string_value(key);
                else if (key == "source") info.source = string_value(key);
                else if (key == "description") info.description = string_value(key);
                else if (key == "elevation_m") info.elevation_m = number_value(key, "metres");
                else if (key == "latitude_deg") info.latitude_deg = number_value(key, "degrees north");
                else if (key == "longitude_deg") info.longitude_deg = number_value(key, "degrees east");
                else skip_value();
                if (peek() == '}') {
                    ++i_;
                    break;
                }
                expect(',', "',' or '}' after a value");
            }
        }
        blanks();
        // Only blanks may follow the object; a second object or stray text is an error.
        if (i_ != s_.size()) fail("the end of the file after the object");
        return info;
    }

    // The members of the object, each value as the text holds it.
    std::vector<CaseInfoMember> members() {
        // Unlike object(), this checks no types and keeps repeated keys, each as a member of its
        // own.
        std::vector<CaseInfoMember> out;
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        expect('{', "a JSON object, '{'");
        if (peek() == '}') {
            ++i_;
        } else {
            for (;;) {
                if (peek() != '"') fail("a key in double quotes");
                std::string key = string();
                expect(':', "':' after the key");
                // Blanks are passed before the start is noted, and skip_value stops right behind
                // the value, so the slice has no blanks around it: from `"a" : 357 ,` it is `357`.
                // Blanks and line breaks inside a nested value stay.
                blanks();
                const std::size_t start = i_;
                skip_value();
                out.push_back({std::move(key), std::string(s_.substr(start, i_ - start))});
                if (peek() == '}') {
                    ++i_;
                    break;
                }
                expect(',', "',' or '}' after a value");
            }
        }
        blanks();
        if (i_ != s_.size()) fail("the end of the file after the object");
        return out;
    }

private:
    // The line number is one more than the line feeds before the cursor, and the quoted text
    // starts at the cursor. Callers that have read too far therefore set the cursor back to the
    // offending place first.
    [[noreturn]] void fail(const std::string& expected) const {
        int line = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k)
            if (s_[k] == '\n') ++line;
        const std::string found = i_ >= s_.size() ? std::string("the end of the file")
                                                  : quote_for_message(s_.substr(i_, 12));
        throw CaseInfoError("line " + std::to_string(line) + ": found " + found + ", expected " + expected);
    }

    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // At the end of the text this gives a zero character, which equals none of the characters
    // callers test for, so a text cut short ends in their error branches without a bounds check of
    // their own.
    char peek() {
        blanks();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    void expect(char c, const std::string& expected) {
        if (peek() != c) fail(expected);
        ++i_;
    }

    // A null counts as a key that is not set and gives an empty string. Letters directly behind
    // it, as in `nullx`, are caught by the caller, which then finds neither a comma nor a brace.
    std::string string_value(const std::string& key) {
        if (peek() == 'n' && s_.substr(i_, 4) == "null") {
            i_ += 4;
            return {};
        }
        if (peek() != '"') fail("a string as the value of \"" + key + "\"");
        return string();
    }

    std::optional<double> number_value(const std::string& key, const char* unit) {
        if (peek() == 'n' && s_.substr(i_, 4) == "null") {
            i_ += 4;
            return std::nullopt;
        }
        // This takes the longest run of characters a number can hold without looking at their
        // order; parse_real judges the whole token, so `1-2` is tested as one piece. A leading
        // plus is refused separately, since JSON does not have it.
        const std::size_t start = i_;
        while (i_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[i_]) != std::string_view::npos) ++i_;
        double value = 0;
        const std::string_view token = s_.substr(start, i_ - start);
        if (token.empty() || token.front() == '+' || !parse_real(token, value)) {
            // Back to the start of the token, so that the message quotes it from its first
            // character.
            i_ = start;
            fail(std::string("a number (") + unit + ") as the value of \"" + key + "\"");
        }
        return value;
    }

    // Writes one code point as one to four bytes, the lead byte telling the length and each
    // further byte holding six bits. For U+00B0 the second branch gives 0xC0 | 2 and 0x80 | 0x30,
    // the bytes C2 B0.
    static void append_utf8(std::string& out, unsigned code) {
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

    unsigned hex4() {
        unsigned code = 0;
        const std::string_view digits = s_.substr(i_, 4);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
        // The size test catches a text that ends too early, and the end test catches a character
        // that is no hex digit, at which from_chars would stop without an error.
        if (digits.size() != 4 || error != std::errc{} || end != digits.data() + 4) fail("four hex digits after \\u");
        i_ += 4;
        return code;
    }

    // The cursor must be on the opening quote, which is passed unchecked. Bytes outside escapes
    // are copied as they are, without a check that they form valid UTF-8.
    std::string string() {
        ++i_;  // the opening quote
        std::string out;
        for (;;) {
            if (i_ >= s_.size()) fail("the closing '\"' of the string");
            const char c = s_[i_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) {
                // Back onto the control character; if it is a line feed, it is then not counted
                // and the message names the line on which the string broke off.
                --i_;
                fail("no control character inside a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) fail("an escape after '\\'");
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
                unsigned code = hex4();
                if (code >= 0xD800 && code <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
                    i_ += 2;
                    const unsigned low = hex4();
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else
                        code = 0xFFFD;
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    // A surrogate without its partner is no character and has no UTF-8 form, so
                    // the replacement character stands in for it.
                    code = 0xFFFD;
                }
                append_utf8(out, code);
                break;
            }
            default: --i_; fail("one of \\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u after '\\'");
            }
        }
    }

    // Passes over one value while still checking its syntax, so broken JSON under an unknown key
    // is an error too. The depth limit bounds the recursion, so that a long row of opening
    // brackets cannot exhaust the stack; the outermost value has depth 0.
    void skip_value(int depth = 0) {
        if (depth > 64) fail("values nested less deeply");
        const char c = peek();
        if (c == '"') {
            (void)string();
        } else if (c == '{' || c == '[') {
            // Objects and arrays share the loop; they differ in the closing character and in the
            // key read before each value. Strings go through string(), so a bracket inside one
            // does not end the container.
            const char close = c == '{' ? '}' : ']';
            ++i_;
            if (peek() == close) {
                ++i_;
                return;
            }
            for (;;) {
                if (c == '{') {
                    if (peek() != '"') fail("a key in double quotes");
                    (void)string();
                    expect(':', "':' after the key");
                }
                skip_value(depth + 1);
                if (peek() == close) {
                    ++i_;
                    return;
                }
                expect(',', std::string("',' or '") + close + "'");
            }
        } else if (s_.substr(i_, 4) == "true" || s_.substr(i_, 4) == "null") {
            i_ += 4;
        } else if (s_.substr(i_, 5) == "false") {
            i_ += 5;
        } else {
            const std::size_t start = i_;
            while (i_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[i_]) != std::string_view::npos) ++i_;
            double value = 0;
            if (i_ == start || !parse_real(s_.substr(start, i_ - start), value)) {
                i_ = start;
                fail("a JSON value");
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// The shortest text that reads back as `value`: a JSON number.
std::string shortest_text(double value) {
    return format_shortest(value);
}

}  // namespace

CaseInfo read_case_info(std::string_view text) { return Reader(text).object(); }

std::vector<CaseInfoMember> case_info_members(std::string_view text) { return Reader(text).members(); }

std::string updated_case_info_json(std::string_view existing, std::string_view fresh,
                                   std::span<const std::string_view> replaced_keys) {
    std::vector<CaseInfoMember> members = case_info_members(fresh);
    // Looks only at the members of `fresh` and the replaced keys. The members to keep are gathered
    // in a list of their own and appended afterwards, so a key that occurs twice in `existing`
    // does not shut out its own second occurrence.
    const auto held = [&](const std::string& key) {
        for (const CaseInfoMember& m : members)
            if (m.key == key) return true;
        for (std::string_view replaced : replaced_keys)
            if (replaced == key) return true;
        return false;
    };
    std::vector<CaseInfoMember> kept;
    for (CaseInfoMember& m : case_info_members(existing))
        if (!held(m.key)) kept.push_back(std::move(m));
    members.insert(members.end(), kept.begin(), kept.end());
    if (members.empty()) return "{}\n";
    std::string text = "{\n";
    // Keys were decoded on reading and must be escaped again; values are still JSON text and go in
    // as they are, since quoting them would turn numbers and objects into strings.
    for (std::size_t i = 0; i < members.size(); ++i)
        text += "  " + json_string(members[i].key) + ": " + members[i].value + (i + 1 < members.size() ? ",\n" : "\n");
    return text + "}\n";
}

std::string case_info_json(const CaseInfo& info) {
    std::vector<std::string> members;
    if (!info.station.empty()) members.push_back("\"station\": " + json_string(info.station));
    if (!info.time.empty()) members.push_back("\"time\": " + json_string(info.time));
    // JSON has no form for infinity or NaN, so such a value is left out like one that is not set;
    // written out, it would make the file unreadable.
    if (info.elevation_m && std::isfinite(*info.elevation_m))
        members.push_back("\"elevation_m\": " + shortest_text(*info.elevation_m));
    if (info.latitude_deg && std::isfinite(*info.latitude_deg))
        members.push_back("\"latitude_deg\": " + shortest_text(*info.latitude_deg));
    if (info.longitude_deg && std::isfinite(*info.longitude_deg))
        members.push_back("\"longitude_deg\": " + shortest_text(*info.longitude_deg));
    if (!info.source.empty()) members.push_back("\"source\": " + json_string(info.source));
    if (!info.description.empty()) members.push_back("\"description\": " + json_string(info.description));
    if (members.empty()) return "{}\n";
    std::string text = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) text += "  " + members[i] + (i + 1 < members.size() ? ",\n" : "\n");
    return text + "}\n";
}

}  // namespace convcast
