#pragma once
// A small strict JSON reader with line numbers, enough for data feeds. Beside
// standard JSON it takes the NaN, Infinity and -Infinity that Python's json
// module writes.

#include <string>
#include <string_view>
#include <vector>

namespace convcast::import_detail {

struct JsonMember;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    int line = 0;                 // where the value starts
    std::string text;             // number: its source text ("NaN" for the non-finite ones); string: its content
    bool finite = true;           // number: false for NaN, Infinity, -Infinity
    std::vector<JsonValue> items; // array
    std::vector<JsonMember> members;  // object, in source order

    // The member of that name (the first one), or nullptr.
    [[nodiscard]] const JsonValue* member(std::string_view name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

[[nodiscard]] std::string_view kind_name(JsonValue::Kind kind);

// Parses a whole document; throws ImportError (with the line) on bad JSON.
[[nodiscard]] JsonValue parse_json(std::string_view text);

}  // namespace convcast::import_detail
