#pragma once
// What made a folder's output.dat, and what a failed run does with the
// outputs of an earlier one.
//
// `convcast run` writes output.digest beside output.dat when a run completes:
// the program's version, the value of every setting the run used (after
// --settings, --set, --surface and a sweep's value), and digests of the
// input.dat it read, of the wind.dat read for the indices and of the
// output.dat it wrote. `--skip-done` runs a case again unless all of these are
// the same as what the run would use now and output.dat is still the one
// recorded.
//
// A run that ends without writing a report renames the outputs of an earlier
// run (output.dat, case.svg, output.digest) to NAME.old, so that no earlier
// forecast is left looking current and none is destroyed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings.h"

namespace convcast {

inline constexpr const char* run_record_file_name = "output.digest";

// 16 lowercase hexadecimal digits of a 64-bit FNV-1a digest of `bytes`: a
// check that a file is the same, not a protection against forgery.
[[nodiscard]] std::string content_digest(std::string_view bytes);

// The digest written for a file that is not there.
inline constexpr const char* no_file_digest = "none";

struct RunRecord {
    std::string version;
    Settings settings;           // every value the run used
    std::string report_digest;   // output.dat as written
    std::string sounding_digest; // input.dat as read
    std::string winds_digest;    // wind.dat as read for the indices; no_file_digest without one
};

// output.digest: one "KEY VALUE" line each, after a line saying what the file is.
[[nodiscard]] std::string run_record_text(const RunRecord& record);

// Reads output.digest back; nothing when `text` is not such a file (every
// setting must be there).
[[nodiscard]] std::optional<RunRecord> read_run_record(std::string_view text);

// What differs between the run recorded and the run to be made, by kind, so
// that a batch can count the reruns by their cause.
enum class RecordChange {
    no_record,  // no output.digest, or one that does not read
    report,     // output.dat is missing or not the one recorded (written since by another run)
    version,    // another version of the program
    settings,   // a setting's value
    sounding,   // input.dat's bytes
    winds,      // wind.dat's bytes, or wind.dat added or removed
    inputs,     // the inputs do not read (the run will say why)
};

struct RecordDifference {
    RecordChange change;
    std::string text;  // an English phrase: "settings changed: cloud_radius_m from 3000 to 1000"
};

// The differences between `recorded` and `now`; empty when the run is done.
[[nodiscard]] std::vector<RecordDifference> record_differences(const RunRecord& recorded, const RunRecord& now);

// A phrase per kind of change for counts ("settings changed").
[[nodiscard]] const char* record_change_name(RecordChange change);

// The files a run leaves that make a forecast look current: they are renamed
// together when a run of their folder fails.
inline constexpr const char* earlier_output_names[] = {"output.dat", "case.svg", run_record_file_name};

// Renames those of `names` that exist in `folder` to NAME.old (NAME.old.2,
// NAME.old.3, ... when one of the group's .old names is taken, so that no
// earlier file is overwritten); all of them get the same ending. Returns the
// renames done as "output.dat to output.dat.old"; a file that cannot be
// renamed is named with the reason ("output.dat could not be renamed (...)
// and is left from an earlier run").
[[nodiscard]] std::vector<std::string> retire_earlier_outputs(const std::filesystem::path& folder,
                                                              const std::vector<std::string>& names);

// The note of a failed run on what it did with the earlier outputs, or
// nothing when there were none.
[[nodiscard]] std::optional<std::string> retired_outputs_note(const std::vector<std::string>& renames);

}  // namespace convcast
