#pragma once
// Many cases at once: the case list, its shards, a pool of threads running
// `run_case` on each folder, and the summary of the results as a readable
// table, CSV and JSON.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/case_run.h"

namespace convcast::batch {

// Shard `index` of `count`, `index` counted from 1: the shard takes the cases
// at positions index-1, index-1+count, index-1+2*count, ... of the case list.
struct Shard {
    int index = 1;
    int count = 1;
};

// Reads "I/N" with 1 <= I <= N. Returns nothing and sets `error` (an English
// sentence) for anything else.
[[nodiscard]] std::optional<Shard> parse_shard(std::string_view text, std::string& error);

// The positions (0-based) of the cases of `shard` in a list of `case_count` cases.
[[nodiscard]] std::vector<std::size_t> shard_positions(std::size_t case_count, Shard shard);

// Reads a file of case folders: one folder a line; blanks around a name are
// dropped, and so are empty lines and lines whose first non-blank character
// is '#'. CRLF line ends are accepted.
[[nodiscard]] std::vector<std::string> parse_case_list(std::string_view text);

// A folder given more than once: it runs once, under its first spelling.
struct Duplicate {
    std::string folder;      // the spelling that is dropped
    std::string first_given; // the spelling that runs
};

struct UniqueCases {
    std::vector<std::string> folders;  // in the order given, each folder once
    std::vector<Duplicate> duplicates;
};

// Drops folders that name a folder already in the list ("a", "./a/", or a
// link to it), comparing the paths with links and "." and ".." resolved.
[[nodiscard]] UniqueCases drop_duplicates(const std::vector<std::string>& folders);

// One case: the folder as given and what its run gave.
struct CaseResult {
    std::string folder;
    RunResult result;
};

// Runs `run_case` in every folder with `workers` threads (at least 1, at most
// one per folder). A folder that does not exist gives an input error without
// a run. `on_done` is called once per case as it ends, with its position in
// `folders`, from the worker threads but never from two at once.
[[nodiscard]] std::vector<CaseResult> run_cases(
    const std::vector<std::string>& folders, unsigned workers,
    const std::function<void(std::size_t position, const CaseResult&)>& on_done = {});

// The exit status of a batch: 0 when every case completed, else the largest
// exit status among the cases.
[[nodiscard]] int batch_exit_status(const std::vector<CaseResult>& results);

// Whether the case produced a report (completed, or unstable with a report
// that is not to be trusted); only then are the forecast values shown.
[[nodiscard]] bool has_report(const RunResult& result);

// A value as the report prints it: rounded to 1 decimal ("12.3"), "NaN" or
// "Inf"/"-Inf" when it is not finite.
[[nodiscard]] std::string value_text(double value);

// The readable table, one row per case in the order of `results`, columns
// aligned; the message is the last column.
[[nodiscard]] std::string summary_table(const std::vector<CaseResult>& results);

// Comma-separated values with a header line, fields quoted where needed
// (RFC 4180, LF line ends). See batch.cpp for the columns.
[[nodiscard]] std::string summary_csv(const std::vector<CaseResult>& results);

// {"cases": [ {...}, ... ]} with the same fields as the CSV.
[[nodiscard]] std::string summary_json(const std::vector<CaseResult>& results);

// Field quoting and string escaping (exposed for the tests).
[[nodiscard]] std::string csv_field(std::string_view text);
[[nodiscard]] std::string json_string(std::string_view text);

}  // namespace convcast::batch
