#pragma once
// Runs the built program in a folder and reads what it wrote: the helpers of
// the tests that run convcast as a user does.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "test_support.h"

namespace convcast::testing {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string shell_quoted(const std::string& text) {
    std::string q = "'";
    for (const char ch : text) {
        if (ch == '\'') q += "'\\''";
        else q += ch;
    }
    return q + "'";
}

// Runs the shell command `commands` with its console output in files in
// `capture`: stdout.txt and stderr.txt. What `commands` redirects itself goes
// where it says.
inline ProgramRun run_captured(const std::string& commands, const std::filesystem::path& capture) {
    const std::filesystem::path out = capture / "stdout.txt";
    const std::filesystem::path err = capture / "stderr.txt";
    std::string command = "{ ";
    command += commands;
    command += "; } >";
    command += shell_quoted(out.string());
    command += " 2>";
    command += shell_quoted(err.string());
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

// Runs `convcast ARGS` with `folder` as the working directory; the console
// output goes to files in `capture`, outside the case folder.
inline ProgramRun run_program(const std::filesystem::path& folder, const std::vector<std::string>& args,
                              const std::filesystem::path& capture) {
    std::string command = "cd ";
    command += shell_quoted(folder.string());
    command += " && ";
    command += shell_quoted(convcast_binary().string());
    for (const std::string& arg : args) {
        command += ' ';
        command += shell_quoted(arg);
    }
    return run_captured(command, capture);
}

// Runs `convcast LINE` with `folder` as the working directory, LINE as the
// shell reads it: quoted words and redirections ("--help > help.txt",
// "- < source.txt") as a user would type them. Standard input is empty unless
// LINE redirects it; the console output that LINE leaves goes to stdout.txt
// and stderr.txt in `capture`.
inline ProgramRun run_program_line(const std::filesystem::path& folder, const std::string& line,
                                   const std::filesystem::path& capture) {
    std::string command = "cd ";
    command += shell_quoted(folder.string());
    command += " && { ";
    command += shell_quoted(convcast_binary().string());
    command += ' ';
    command += line;
    command += "; } < /dev/null";
    return run_captured(command, capture);
}

// A CSV table: the header's names and the rows' fields, as text.
struct CsvTable {
    std::map<std::string, std::size_t> column;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    [[nodiscard]] const std::string& at(std::size_t row, const std::string& name) const {
        return rows.at(row).at(column.at(name));
    }
    [[nodiscard]] double number(std::size_t row, const std::string& name) const {
        return std::stod(at(row, name));
    }
};

inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

inline CsvTable read_csv(const std::string& text) {
    CsvTable table;
    std::vector<std::string> lines = split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) return table;
    table.header = split(lines.front(), ',');
    for (std::size_t i = 0; i < table.header.size(); ++i) table.column[table.header[i]] = i;
    for (std::size_t i = 1; i < lines.size(); ++i) table.rows.push_back(split(lines[i], ','));
    return table;
}

}  // namespace convcast::testing
