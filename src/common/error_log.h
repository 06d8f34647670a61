#pragma once
// The entries of error.log: warnings and errors of the input, in Windows-1251
// with CRLF line ends, kept in memory. The file layer writes them out.

#include <string>
#include <string_view>

namespace convcast {

class ErrorLog {
public:
    // An entry: the separator line of one space, then its text lines.
    void entry(std::string_view first, std::string_view second = {});
    // A line by itself (the completion text).
    void line(std::string_view utf8);

    // Everything written so far, as the file's bytes.
    [[nodiscard]] const std::string& bytes() const { return bytes_; }
    [[nodiscard]] bool has_entries() const { return entries_ > 0; }
    [[nodiscard]] int entry_count() const { return entries_; }

private:
    void put(std::string_view utf8);
    std::string bytes_;
    int entries_ = 0;
};

}  // namespace convcast
