#pragma once
// What the fuzz targets share: a loud failure for a broken property, and the
// example settings compiled in.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace convcast::fuzzing {

// A property of the code under test does not hold: report it and abort, so
// that libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "\n=== fuzz property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, "    %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

inline void require(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds) fail(what, detail);
}

[[nodiscard]] inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

[[nodiscard]] inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

#include "example_settings.inc"

// examples/oun_19970617_00z/in_settings.dat, byte for byte.
[[nodiscard]] inline std::string_view example_settings_text() {
    return {reinterpret_cast<const char*>(example_settings_bytes), sizeof example_settings_bytes};
}

}  // namespace convcast::fuzzing
