#include "tools/batch/batch.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <limits>
#include <map>
#include <system_error>
#include <thread>

#include "common/number_reader.h"

namespace convcast::batch {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// A whole string of decimal digits (no sign, no blanks) as a number.
bool whole_number(std::string_view text, long long& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

// The path used to recognize one folder under several spellings.
std::filesystem::path identity_of(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        path = std::filesystem::absolute(folder, error);
        path = error ? std::filesystem::path(folder).lexically_normal() : path.lexically_normal();
    }
    // "x/" and "x" are one folder, also where x does not exist and so is not resolved.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

CaseResult run_one(const std::string& folder) {
    CaseResult out;
    out.folder = folder;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (!std::filesystem::is_directory(status)) {
        out.result.outcome = RunOutcome::input_error;
        out.result.message = folder + (std::filesystem::exists(status) ? ": is not a folder, expected a case folder"
                                                                       : ": no such folder, expected a case folder");
        return out;
    }
    try {
        out.result = run_case(folder);
    } catch (const std::exception& e) {  // run_case reports its own failures; this is a last guard
        out.result = RunResult{};
        out.result.outcome = RunOutcome::internal_error;
        out.result.message = std::string("internal error: ") + e.what();
    }
    return out;
}

// A layer is reported when its top is above 0, as in output.dat.
bool layer_present(double top_km) { return top_km > 0; }

// The values of one row as text; empty where the case has no report.
struct RowValues {
    bool report = false;
    std::string top, thickness, updraft;
    bool dangerous = false, severe = false;
    std::string dangerous_bottom, dangerous_top, severe_bottom, severe_top;
    bool thunderstorm = false;
};

RowValues row_values(const RunResult& result) {
    RowValues row;
    row.report = has_report(result);
    if (!row.report) return row;
    const ForecastSummary& s = result.summary;
    row.top = value_text(s.max_top_height_km);
    row.thickness = value_text(s.max_thickness_km);
    row.updraft = value_text(s.max_updraft_ms);
    row.dangerous = layer_present(s.dangerous_hail_top_km);
    if (row.dangerous) {
        row.dangerous_bottom = value_text(s.dangerous_hail_bottom_km);
        row.dangerous_top = value_text(s.dangerous_hail_top_km);
    }
    row.severe = layer_present(s.severe_hail_top_km);
    if (row.severe) {
        row.severe_bottom = value_text(s.severe_hail_bottom_km);
        row.severe_top = value_text(s.severe_hail_top_km);
    }
    row.thunderstorm = s.thunderstorm_forecast == 1;
    return row;
}

std::string joined_notes(const std::vector<std::string>& notes) {
    std::string text;
    for (const std::string& note : notes) {
        if (!text.empty()) text += "; ";
        text += note;
    }
    return text;
}

// Text for one cell of the table: line ends and tabs become blanks.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

// Width of UTF-8 text on a terminal, counted in code points.
std::size_t display_width(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The length of the valid UTF-8 sequence at the start of `text`, 0 if it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned int code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::optional<Shard> parse_shard(std::string_view text, std::string& error) {
    const std::string quoted = "--shard '" + std::string(text) + "': ";
    const std::size_t slash = text.find('/');
    long long index = 0;
    long long count = 0;
    if (slash == std::string_view::npos || !whole_number(text.substr(0, slash), index) ||
        !whole_number(text.substr(slash + 1), count)) {
        error = quoted + "expected I/N, two whole numbers with 1 <= I <= N (e.g. 1/4)";
        return std::nullopt;
    }
    if (count < 1 || count > std::numeric_limits<int>::max()) {
        error = quoted + "the number of shards N must be from 1 to " +
                std::to_string(std::numeric_limits<int>::max());
        return std::nullopt;
    }
    if (index < 1 || index > count) {
        const std::string n = std::to_string(count);
        error = quoted + "the shard number I must be from 1 to " + n + " (shards are counted from 1: 1/" + n +
                " to " + n + "/" + n + ")";
        return std::nullopt;
    }
    return Shard{static_cast<int>(index), static_cast<int>(count)};
}

std::vector<std::size_t> shard_positions(std::size_t case_count, Shard shard) {
    std::vector<std::size_t> positions;
    for (std::size_t p = static_cast<std::size_t>(shard.index - 1); p < case_count;
         p += static_cast<std::size_t>(shard.count))
        positions.push_back(p);
    return positions;
}

std::vector<std::string> parse_case_list(std::string_view text) {
    std::vector<std::string> folders;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        folders.emplace_back(line);
    }
    return folders;
}

UniqueCases drop_duplicates(const std::vector<std::string>& folders) {
    UniqueCases unique;
    std::map<std::filesystem::path, std::size_t> seen;  // identity -> position in unique.folders
    for (const std::string& folder : folders) {
        const auto [it, inserted] = seen.try_emplace(identity_of(folder), unique.folders.size());
        if (!inserted) {
            unique.duplicates.push_back({folder, unique.folders[it->second]});
            continue;
        }
        unique.folders.push_back(folder);
    }
    return unique;
}

std::vector<CaseResult> run_cases(const std::vector<std::string>& folders, unsigned workers,
                                  const std::function<void(std::size_t, const CaseResult&)>& on_done) {
    std::vector<CaseResult> results(folders.size());
    std::atomic<std::size_t> next{0};
    std::mutex done_mutex;
    const auto work = [&] {
        for (std::size_t i = next++; i < folders.size(); i = next++) {
            results[i] = run_one(folders[i]);
            if (on_done) {
                const std::lock_guard<std::mutex> lock(done_mutex);
                on_done(i, results[i]);
            }
        }
    };
    const std::size_t thread_count =
        std::min<std::size_t>(std::max(workers, 1u), std::max<std::size_t>(folders.size(), 1));
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < thread_count; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for: the ones running take the rest
        }
    }
    work();  // this thread is a worker too
    for (std::thread& thread : threads) thread.join();
    return results;
}

int batch_exit_status(const std::vector<CaseResult>& results) {
    int status = 0;
    for (const CaseResult& c : results) status = std::max(status, exit_status(c.result.outcome));
    return status;
}

bool has_report(const RunResult& result) {
    return result.outcome == RunOutcome::completed || result.outcome == RunOutcome::unstable;
}

std::string value_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    return fixed_text(value, 1);
}

std::string summary_table(const std::vector<CaseResult>& results) {
    // Columns: case, 6 values, exit status, message; the last is not padded.
    constexpr std::size_t columns = 9;
    const std::vector<std::string> header = {"case",         "cloud top km", "thickness km",
                                             "updraft m/s",  "dangerous hail km", "esp. dangerous hail km",
                                             "thunderstorm", "exit",         "message"};
    constexpr bool right_aligned[columns] = {false, true, true, true, true, true, false, true, false};

    std::vector<std::vector<std::string>> rows;
    rows.reserve(results.size());
    for (const CaseResult& c : results) {
        const RowValues v = row_values(c.result);
        const auto layer = [&](bool present, const std::string& bottom, const std::string& top) {
            return !v.report ? std::string() : present ? bottom + "-" + top : std::string("-");
        };
        rows.push_back({one_line(c.folder), v.top, v.thickness, v.updraft,
                        layer(v.dangerous, v.dangerous_bottom, v.dangerous_top),
                        layer(v.severe, v.severe_bottom, v.severe_top),
                        v.report ? (v.thunderstorm ? "yes" : "no") : "", std::to_string(exit_status(c.result.outcome)),
                        one_line(c.result.message)});
    }

    std::vector<std::size_t> width(columns);
    for (std::size_t k = 0; k < columns; ++k) {
        width[k] = display_width(header[k]);
        for (const auto& row : rows) width[k] = std::max(width[k], display_width(row[k]));
    }
    std::string text;
    const auto add_row = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t k = 0; k < columns; ++k) {
            if (k > 0) line += "  ";
            const std::string padding(width[k] - display_width(row[k]), ' ');
            if (k + 1 == columns) {
                line += row[k];
            } else {
                line += right_aligned[k] ? padding + row[k] : row[k] + padding;
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    };
    add_row(header);
    for (const auto& row : rows) add_row(row);
    return text;
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos && trim(text) == text) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) {  // not UTF-8: the replacement character keeps the document valid
            out += "\\ufffd";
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

// CSV columns, in order:
//   case                 the folder as given
//   cloud_top_km, thickness_km, updraft_ms
//                        the report's values, 1 decimal (NaN when not a number)
//   dangerous_hail_bottom_km, dangerous_hail_top_km,
//   especially_dangerous_hail_bottom_km, especially_dangerous_hail_top_km
//                        the hail layers, empty when the report has no such layer
//   thunderstorm         yes or no
//   exit_status          0 completed, 2 input error, 3 unstable, 4 file error
//   outcome              the same in words
//   message              why the case did not complete cleanly, else empty
//   notes                remarks on the input that did not stop the run, joined by "; "
// The value columns are empty for a case without a report.
std::string summary_csv(const std::vector<CaseResult>& results) {
    std::string text =
        "case,cloud_top_km,thickness_km,updraft_ms,dangerous_hail_bottom_km,dangerous_hail_top_km,"
        "especially_dangerous_hail_bottom_km,especially_dangerous_hail_top_km,thunderstorm,exit_status,outcome,"
        "message,notes\n";
    for (const CaseResult& c : results) {
        const RowValues v = row_values(c.result);
        const std::vector<std::string> fields = {
            c.folder,           v.top,           v.thickness,     v.updraft,
            v.dangerous_bottom, v.dangerous_top, v.severe_bottom, v.severe_top,
            v.report ? (v.thunderstorm ? "yes" : "no") : "",
            std::to_string(exit_status(c.result.outcome)), outcome_name(c.result.outcome), c.result.message,
            joined_notes(c.result.notes)};
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k > 0) text += ',';
            text += csv_field(fields[k]);
        }
        text += '\n';
    }
    return text;
}

// The same fields as the CSV, as JSON: numbers (null when absent or not
// finite), "thunderstorm" true/false (null without a report), "notes" an array.
std::string summary_json(const std::vector<CaseResult>& results) {
    const auto number = [](const std::string& value) {
        return value.empty() || value == "NaN" || value == "Inf" || value == "-Inf" ? std::string("null") : value;
    };
    std::string text = "{\n  \"cases\": [";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CaseResult& c = results[i];
        const RowValues v = row_values(c.result);
        std::string notes = "[";
        for (std::size_t n = 0; n < c.result.notes.size(); ++n)
            notes += (n > 0 ? ", " : "") + json_string(c.result.notes[n]);
        notes += "]";
        text += i > 0 ? ",\n" : "\n";
        text += "    {\"case\": " + json_string(c.folder) + ", \"cloud_top_km\": " + number(v.top) +
                ", \"thickness_km\": " + number(v.thickness) + ", \"updraft_ms\": " + number(v.updraft) +
                ", \"dangerous_hail_bottom_km\": " + number(v.dangerous_bottom) +
                ", \"dangerous_hail_top_km\": " + number(v.dangerous_top) +
                ", \"especially_dangerous_hail_bottom_km\": " + number(v.severe_bottom) +
                ", \"especially_dangerous_hail_top_km\": " + number(v.severe_top) +
                ", \"thunderstorm\": " + (v.report ? (v.thunderstorm ? "true" : "false") : "null") +
                ", \"exit_status\": " + std::to_string(exit_status(c.result.outcome)) +
                ", \"outcome\": " + json_string(outcome_name(c.result.outcome)) +
                ", \"message\": " + json_string(c.result.message) + ", \"notes\": " + notes + "}";
    }
    text += results.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

}  // namespace convcast::batch
