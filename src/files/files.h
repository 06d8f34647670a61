#pragma once
// Whole files read, and files written so that a reader never sees half of
// one: the file primitives of the file layer and the importers.

#include <filesystem>
#include <string>
#include <string_view>

namespace convcast {

// How a path given for an output is written.
struct OutputTarget {
    enum class Way {
        replace,          // a regular file or a new one: a temporary file renamed over `file`
        direct,           // a FIFO or a character device: opened and written
        standard_output,  // "-", or a link to this program's standard output (/dev/stdout)
        standard_error,   // a link to this program's standard error (/dev/stderr)
    };
    Way way = Way::replace;
    std::filesystem::path named;  // the path as given, for messages
    std::filesystem::path file;   // replace: the file renamed over (a link's target); direct: the path opened
    std::string what;             // what `named` is, for messages: "", "a FIFO", "a link to x.csv", ...

    // A file in a folder (as opposed to a stream): files beside it make sense.
    [[nodiscard]] bool is_file() const { return way == Way::replace; }
};

// How `path` is written:
//  - a new path, or a regular file: replaced (see write_file_atomically);
//  - a symbolic link: through it, the file it ends at replaced beside it (the
//    link stays a link; a dangling link gets its file made, when the folder
//    of that file exists), or the link's target written as below;
//  - a link to this program's standard output or error (/dev/stdout,
//    /dev/stderr, /dev/fd/1): that stream;
//  - a FIFO or a character device (/dev/null, a terminal): opened and written.
// Throws std::runtime_error naming the path, what it is and what was expected
// where neither way is safe: a folder, a socket, a block device, a dangling
// link whose folder does not exist, a loop of links.
[[nodiscard]] OutputTarget output_target(const std::filesystem::path& path);

// Standard output as a target, for the name "-".
[[nodiscard]] OutputTarget standard_output_target();

// Writes `bytes` to the target. Throws std::runtime_error naming the path.
void write_output(const OutputTarget& target, std::string_view bytes);

// Writes `bytes` to `path` as output_target says. A regular file (or a new
// one, or one reached through a link) is written so that a reader sees
// either the old file or the whole new one: the data goes to a temporary
// file in the same folder, is flushed, and is renamed over the target.
// Throws std::runtime_error (naming the file) when the file cannot be written.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; throws std::runtime_error naming the file when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// Reads a whole input named on the command line: standard input for "-",
// else the file. Throws std::runtime_error naming it when it cannot be read.
[[nodiscard]] std::string read_input(const std::string& name);

}  // namespace convcast
