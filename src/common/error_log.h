#pragma once
// error.log: warnings and errors of the input and the completion line, in
// Windows-1251 with CRLF line ends.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace convcast {

class ErrorLog {
public:
    // A log kept in memory only (tests, stages run on their own).
    ErrorLog() = default;
    // A log written through to `path`: the file is emptied now and every
    // entry is flushed as it is written. Throws RunStop when it cannot be created.
    explicit ErrorLog(const std::filesystem::path& path);

    // An entry: the separator line of one space, then its text lines.
    void entry(std::string_view first, std::string_view second = {});
    // A line by itself (the completion text).
    void line(std::string_view utf8);

    // Everything written so far, as the file's bytes.
    [[nodiscard]] const std::string& bytes() const { return bytes_; }
    [[nodiscard]] bool has_entries() const { return entries_ > 0; }

private:
    void put(std::string_view utf8);
    std::string bytes_;
    int entries_ = 0;
    std::optional<std::ofstream> file_;
    std::filesystem::path path_;
};

}  // namespace convcast
