/*
 * Builds the literal in one pass: each turn measures the sequence at the front of the view,
 * appends it raw or escaped, then drops it.
 */
#include "common/json.h"

#include <cstdio>

#include "common/text_output.h"

namespace convcast {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) {
            out += "\\ufffd";
            // Dropping one byte, not zero, keeps the loop advancing and lets a valid sequence
            // right after the bad byte still be read.
            text.remove_prefix(1);
            continue;
        }
        const char c = text.front();
        if (length > 1) {
            out.append(text.substr(0, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += buffer;
        } else {
            out += c;
        }
        text.remove_prefix(length);
    }
    return out + "\"";
}

}  // namespace convcast
