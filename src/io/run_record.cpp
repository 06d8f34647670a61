/*
 * Keeps the record that ties an output.dat to what made it: writes it as text, reads it back, and
 * lists what differs between two records. Files enter the record as digests and settings as
 * numbers that read back exactly, so plain equality decides whether something changed. The writer
 * and the reader must be changed together, because the reader refuses a line it does not know and
 * a record that lacks an entry. Apart from that, the outputs of an earlier run are renamed as a
 * group, and a note for the user is made from the renames.
 */
#include "io/run_record.h"

#include <system_error>

#include "common/decimal.h"
#include "common/number_reader.h"

namespace convcast {

namespace {

// The reader compares the first line with this text exactly, so a change of wording turns existing
// records into no record at all.
constexpr std::string_view record_heading =
    "convcast run record: what made output.dat in this folder (compared by 'convcast run --skip-done')";

// A value with every digit it needs to read back as itself.
std::string exact_text(double value) { return format_shortest(value); }

// "KEY VALUE" with a single blank; false for anything else.
bool split_line(std::string_view line, std::string_view& key, std::string_view& value) {
    // Only the first blank splits, so the value may hold more: "setting NAME 5.5" gives "setting"
    // and "NAME 5.5", which the reader splits once more. An empty key or value is refused.
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0 || blank + 1 >= line.size()) return false;
    key = line.substr(0, blank);
    value = line.substr(blank + 1);
    return true;
}

}  // namespace

// The 64-bit FNV-1a hash: each byte is mixed in by xor, then multiplied, with the product wrapping
// at 64 bits. Empty input gives the starting value, "cbf29ce484222325". Stored records hold these
// digests, so another formula would make unchanged files look changed.
std::string content_digest(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // Without the cast a byte above 127 would be sign-extended where char is signed, and the
        // digest would depend on the platform.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the right, lowest four bits first, so leading zeros stay and the text has 16
    // digits for any input.
    for (int i = 15; i >= 0; --i, h >>= 4) text[static_cast<std::size_t>(i)] = hex[h & 0xF];
    return text;
}

std::string run_record_text(const RunRecord& record) {
    std::string text(record_heading);
    // An empty version is written as a word, since split_line refuses a line without a value; the
    // reader turns it back into an empty one.
    text += "\nversion " + (record.version.empty() ? std::string("unknown") : record.version) + "\n";
    text += "output.dat " + record.report_digest + "\n";
    text += "input.dat " + record.sounding_digest + "\n";
    text += "wind.dat " + record.winds_digest + "\n";
    for (const SettingField& field : setting_fields())
        text += "setting " + std::string(field.name) + " " + exact_text(setting_value(record.settings, field)) + "\n";
    return text;
}

// Gives a record only when the heading comes first and each entry is present. The other lines may
// come in any order, and of a repeated one the last counts. An empty line after the heading is
// refused like any line without a key and value.
std::optional<RunRecord> read_run_record(std::string_view text) {
    RunRecord record;
    // One mark per setting, at its position less one, as positions count from 1.
    std::vector<bool> have(setting_count, false);
    bool heading = false, version = false, report = false, sounding = false, winds = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a line end is taken too: the rest is then emptied, which ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!heading) {
            if (line != record_heading) return std::nullopt;
            heading = true;
            continue;
        }
        std::string_view key, value;
        if (!split_line(line, key, value)) return std::nullopt;
        if (key == "version") {
            record.version = value == "unknown" ? std::string() : std::string(value);
            version = true;
        } else if (key == "output.dat") {
            record.report_digest = value;
            report = true;
        } else if (key == "input.dat") {
            record.sounding_digest = value;
            sounding = true;
        } else if (key == "wind.dat") {
            record.winds_digest = value;
            winds = true;
        } else if (key == "setting") {
            std::string_view name, number;
            double v = 0;
            if (!split_line(value, name, number) || !parse_real(number, v)) return std::nullopt;
            const SettingField* field = find_setting(name);
            // A record naming a setting this program does not have is refused whole, and the
            // folder then counts as having no record.
            if (field == nullptr) return std::nullopt;
            assign_setting(record.settings, *field, v);
            have[static_cast<std::size_t>(field->position - 1)] = true;
        } else {
            return std::nullopt;
        }
    }
    // A setting left out would otherwise pass as its default value and be compared as if recorded.
    for (const bool h : have)
        if (!h) return std::nullopt;
    if (!heading || !version || !report || !sounding || !winds) return std::nullopt;
    return record;
}

// The differences come in a fixed order: report, version, settings, input.dat, winds. An empty
// list means that nothing differs.
std::vector<RecordDifference> record_differences(const RunRecord& recorded, const RunRecord& now) {
    std::vector<RecordDifference> differences;
    if (recorded.report_digest != now.report_digest)
        differences.push_back({RecordChange::report, now.report_digest == no_file_digest
                                                         ? "output.dat is missing"
                                                         : "output.dat is not the one recorded (written since "
                                                           "by another run)"});
    if (recorded.version != now.version)
        differences.push_back({RecordChange::version, "the program's version changed from " +
                                                          (recorded.version.empty() ? "unknown" : recorded.version) +
                                                          " to " + (now.version.empty() ? "unknown" : now.version)});
    std::string settings;
    for (const SettingField& field : setting_fields()) {
        const double was = setting_value(recorded.settings, field);
        const double is = setting_value(now.settings, field);
        // Exact comparison works because exact_text writes enough digits for the recorded value to
        // read back as itself.
        if (was == is) continue;
        // All changed settings share one entry, as in "A from 1 to 2, B from 3 to 4".
        settings += (settings.empty() ? "" : ", ") + std::string(field.name) + " from " + exact_text(was) + " to " +
                    exact_text(is);
    }
    if (!settings.empty()) differences.push_back({RecordChange::settings, "settings changed: " + settings});
    if (recorded.sounding_digest != now.sounding_digest)
        differences.push_back({RecordChange::sounding, "input.dat changed"});
    // The mark for no file tells the cases apart: recorded without a file means added, now without
    // one means removed, and two real digests mean changed.
    if (recorded.winds_digest != now.winds_digest)
        differences.push_back({RecordChange::winds, recorded.winds_digest == no_file_digest ? "wind.dat added"
                                                    : now.winds_digest == no_file_digest    ? "wind.dat removed"
                                                                                            : "wind.dat changed"});
    return differences;
}

const char* record_change_name(RecordChange change) {
    switch (change) {
    case RecordChange::no_record: return "no record of a completed run";
    case RecordChange::report: return "output.dat not the one recorded";
    case RecordChange::version: return "program version changed";
    case RecordChange::settings: return "settings changed";
    case RecordChange::sounding: return "input.dat changed";
    case RecordChange::winds: return "wind.dat changed";
    case RecordChange::inputs: return "inputs do not read";
    }
    // Reached only by a value without a case above, so a new kind of change needs its own line
    // there.
    return "changed";
}

// The files present are renamed with one common ending, so that outputs of the same run stay
// recognisable together. With output.dat.old already there, fort.99 and output.dat both get
// ".old.2". Names without a file are passed over.
std::vector<std::string> retire_earlier_outputs(const std::filesystem::path& folder,
                                                const std::vector<std::string>& names) {
    std::error_code error;
    std::vector<std::string> present;
    for (const std::string& name : names)
        if (std::filesystem::is_regular_file(folder / name, error)) present.push_back(name);
    if (present.empty()) return {};
    // The first ending that none of the group's files has taken.
    std::string ending;
    // Tries ".old", ".old.2", ".old.3" and so on. The ending must be free for the whole group,
    // because a rename can replace an existing file and an older output would be lost.
    for (int n = 1;; ++n) {
        ending = n == 1 ? std::string(".old") : ".old." + std::to_string(n);
        bool free = true;
        for (const std::string& name : present)
            if (std::filesystem::exists(folder / (name + ending), error) || error) free = false;
        if (free) break;
    }
    std::vector<std::string> renames;
    for (const std::string& name : present) {
        // A failed rename becomes a text in the list instead of an exception, and the files after
        // it are still tried.
        std::filesystem::rename(folder / name, folder / (name + ending), error);
        renames.push_back(error ? name + " could not be renamed (" + error.message() + ") and is left from an earlier run"
                                : name + " to " + name + ending);
    }
    return renames;
}

std::optional<std::string> retired_outputs_note(const std::vector<std::string>& renames) {
    if (renames.empty()) return std::nullopt;
    std::string list;
    // Joins as "a", "a and b" or "a, b and c"; the first entry is tested before the last, so a
    // single one gets no "and".
    for (std::size_t i = 0; i < renames.size(); ++i)
        list += (i == 0 ? "" : i + 1 == renames.size() ? " and " : ", ") + renames[i];
    return "this run made no forecast; the outputs of an earlier run are renamed so that none looks current: " +
           list;
}

}  // namespace convcast
