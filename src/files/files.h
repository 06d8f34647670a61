#pragma once
// Whole files read, and files written so that a reader never sees half of
// one: the file primitives of the file layer and the importers.

#include <filesystem>
#include <string>
#include <string_view>

namespace convcast {

// Writes `bytes` to `path` so that a reader sees either the old file or the
// whole new one: the data goes to a temporary file in the same folder, is
// flushed, and is renamed over the target. Throws std::runtime_error (naming
// the file) when the file cannot be written.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; throws std::runtime_error naming the file when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

}  // namespace convcast
