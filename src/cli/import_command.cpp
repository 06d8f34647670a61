// convcast import FILE: an observed sounding from an archive or a data feed
// turned into input.dat.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/import_report.h"
#include "common/exit_codes.h"
#include "common/number_reader.h"
#include "common/text_output.h"
#include "environment/environment_profile.h"
#include "forecast/settings_text.h"
#include "files/files.h"
#include "formats/import.h"
#include "io/case_info.h"
#include "io/settings_files.h"

namespace convcast {

namespace {

// This text is written by hand and not derived from the options registered in import_command, so
// an option, default, file name or exit status changed there has to be changed here too.
constexpr cli::CommandText import_text{
    "import",
    "usage: convcast import FILE [-o OUT] [--top HPA] [--index N | --date YYYYMMDDHH]\n"
    "       convcast import FILE --list [--top HPA]\n"
    "       convcast import FILE --all --into DIR [--settings FILE] [--force] [--top HPA]\n",
    "Reads an observed sounding and writes it as input.dat: one level a line,\n"
    "'pressure temperature dewpoint' (hPa, C, C), lowest level first. Where the\n"
    "source gives winds (SPC %RAW%, Wyoming, IGRA2, IEM JSON, ARM netCDF, TEMP\n"
    "and BUFR TEMP, CSV with wind columns), they go to wind.dat beside OUT: one\n"
    "wind a line, 'pressure height direction speed' (hPa, m as in the source,\n"
    "degrees from, m/s; '-' where the source gives no pressure or height), also\n"
    "from levels without temperature; a wind.dat there is removed when the\n"
    "source has no winds.\n"
    "\n"
    "The format is recognised from the content: SPC %RAW% (SHARPpy), University of\n"
    "Wyoming TEXT:LIST (page or text) and CSV, IGRA2 data files, Iowa Environmental\n"
    "Mesonet RAOB JSON, ARM sonde netCDF, and any CSV whose header names the\n"
    "pressure, temperature and dew-point columns (pressure/pres/p/hPa,\n"
    "temperature/temp/t, dewpoint/dew_point/dwpt/td; units hPa, Pa, kPa, C, K).\n"
    "BUFKIT forecast soundings of the models (GFS, NAM, RAP, HRRR) hold one\n"
    "sounding per forecast hour: --list adds the hour and the model's own CAPE,\n"
    "--date takes a valid time, --all names the folders STATION_RUNTIME_fHHH\n"
    "(KDSM_2021031112_f006) and leaves their low-level adjustments off; each\n"
    "folder's case.json adds the model, run time, forecast hour and the model's\n"
    "station parameters. 'convcast series DIR' then runs the hours of the run.\n"
    "\n"
    "  -o OUT, --output OUT  the file to write (default: input.dat in the current\n"
    "                   folder); it is written only when the whole source was read.\n"
    "                   '-' writes the sounding on stdout (and nothing else there;\n"
    "                   no wind.dat, no case.json); a link is written through, a\n"
    "                   FIFO or a device directly\n"
    "  --top HPA        keep the levels with pressure >= HPA (default 100)\n"
    "  --index N        take the N-th sounding (from 1) of a file holding several\n"
    "                   (IGRA2, IEM JSON, a Wyoming page listing several)\n"
    "  --date YYYYMMDDHH  take the sounding of that nominal date and hour instead\n"
    "                   (IGRA2 header, IEM \"valid\", Wyoming page title)\n"
    "                   Without either, the first sounding is taken.\n"
    "  --list           print every sounding of FILE on stdout, one line each: its\n"
    "                   number, station, date and hour, and its levels with this --top\n"
    "                   (or why it cannot be used); nothing is written\n"
    "  --all            import every sounding of FILE, each into a case folder of\n"
    "  --into DIR         DIR named STATION_YYYYMMDDHH (a TEMP report: STATION_DDHH;\n"
    "                   the number of the sounding where the station or time is\n"
    "                   unknown; _2, _3 ... where names meet), holding input.dat,\n"
    "                   in_settings.dat, case.json and wind.dat when there are\n"
    "                   winds; the file is read once\n"
    "  --settings FILE  with --all: copy FILE as each folder's in_settings.dat ('-':\n"
    "                   read from stdin)\n"
    "                   (default: the described default settings 'convcast init' writes);\n"
    "                   a folder whose sounding its thinning step (setting 4) leaves\n"
    "                   with more than the 40 levels the profile takes gets the\n"
    "                   smallest step that does not, and a note saying so\n"
    "  --force          with --all: overwrite the files of folders that are there\n"
    "  -h, --help       this text\n"
    "\n"
    "FILE '-' reads the sounding from standard input.\n"
    "\n"
    "A high-resolution ascent is written whole, unless its levels within 0.5 hPa of\n"
    "the standard levels alone, which the thinning keeps at any step, are more than\n"
    "40: then only the nearest of them to each standard level is written. When the\n"
    "in_settings.dat beside OUT (or the default settings where there is none)\n"
    "would thin the sounding to more than 40 levels, a note names the step that\n"
    "fits and the 'convcast --set' that runs the case with it; the file is not\n"
    "changed.\n"
    "\n"
    "Levels are left out, each reported on stderr with its line in the source\n"
    "(netCDF: its record, from 0) and the reason, when a value is missing, when the\n"
    "dew point is above the temperature, or when the pressure is not below that of\n"
    "the last level kept; a run of neighbouring levels left out for the same cause\n"
    "is reported as one line. A wind with a direction outside 0-360 or a speed\n"
    "above 150 m/s is left out and reported the same way; missing winds are not.\n"
    "What else the file holds and cannot be read (NIL or PILOT reports, BUFR\n"
    "messages of other templates) is reported as a note.\n"
    "\n"
    "With --all, each folder's case.json names the station, the time, the\n"
    "elevation where the file gives it, the source file and its description, and\n"
    "under \"left_out\" the count of the levels left out and of each reason; a\n"
    "sounding that cannot be used is reported with its number and reason and\n"
    "skipped. An OUT named input.dat (the default too) makes its folder a case\n"
    "folder: the case.json beside it is written the same way, or updated: those\n"
    "keys are replaced, and any others kept; one that cannot be read stops the\n"
    "import. Other names, '-', FIFOs and devices get no case.json.\n"
    "\n"
    "Exit status: 0 written (--all: at least one folder; --list: listed); 1 usage\n"
    "error, or with --all a file is there already without --force (nothing read or\n"
    "written); 2 the source cannot be read or is not a usable sounding (--all: none\n"
    "of its soundings is; nothing written); 4 OUT cannot be written (a folder, a\n"
    "socket), or the case.json beside it cannot be read or written; 5 internal\n"
    "error.\n"};

// What the command line asked for, filled by the callbacks in import_command. The combinations
// that make no sense are refused there before any reading starts, so list_soundings and
// split_soundings take a consistent set: split_soundings dereferences into without a test because
// --all without --into never gets that far.
struct Options {
    std::string file;
    std::string out = "input.dat";
    // Tells an explicit '-o input.dat' from the default of the same name; --list and --all refuse
    // the first and have to accept the second.
    bool out_given = false;
    ImportOptions import;
    bool list = false;
    bool all = false;
    std::optional<std::string> into;
    std::optional<std::string> settings;
    bool force = false;
};

// Only the bare '-' counts, so a file that is really called '-' can still be imported as './-'.
bool is_stdin(const std::string& file) { return file == "-"; }

// "-o -": the sounding goes to standard output.
bool to_stdout(const std::string& out) { return out == "-"; }

// The name messages give the file.
std::string shown(const std::string& file) { return is_stdin(file) ? std::string("standard input") : file; }

// The argument may be the plain FILE or a label already made up by the caller, such as 'raob.txt:
// sounding 3'. shown() changes only a bare '-', so such a label passes through as it is.
void report_notes(const std::string& file, const std::vector<std::string>& notes) {
    for (const std::string& note : notes)
        std::fprintf(stderr, "convcast: %s: note: %s\n", shown(file).c_str(), note.c_str());
}

// Turns free text into part of a folder name. ASCII letters, digits, '_' and '-' are kept; a run
// of other characters becomes a single '_', and none is put at the start. 'OAK / Oakland' gives
// 'OAK_Oakland': the first blank adds '_', then '/' and the second blank add nothing because out
// already ends in it. Text without a usable character gives an empty string, which folder_name
// handles.
std::string sanitized(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The ranges are spelled out instead of calling isalnum, so the result does not depend on
        // the locale, and the bytes of a UTF-8 letter count as other characters.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-';
        if (plain) out += c;
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    // A name that starts with '-' would be taken for an option when it is given to a command.
    if (!out.empty() && out.front() == '-') out.front() = '_';
    return out;
}

// STATION_YYYYMMDDHH, STATION_DDHH, STATION_N or sounding_N; a forecast
// hour STATION_RUNTIME_fHHH (KDSM_2021031112_f006).
std::string folder_name(const ImportedSounding& s) {
    // May come out empty, either because the source names no station or because nothing of the
    // name survives; both cases end in 'sounding_N' below.
    std::string station = sanitized(s.station);
    // Needs the hour, a run time of full YYYYMMDDHH length and a station. If one is missing, the
    // forecast is named by its date like any other sounding. Hours are padded to three digits so
    // that folders sort in time order: 6 gives f006, 48 gives f048 and 120 stays f120.
    if (s.forecast && s.forecast->hour && s.forecast->run_time.size() == 10 && !station.empty()) {
        std::string hour = std::to_string(*s.forecast->hour);
        if (hour.size() < 3) hour.insert(0, 3 - hour.size(), '0');
        return station + "_" + s.forecast->run_time + "_f" + hour;
    }
    // A date counts only with all ten digits of YYYYMMDDHH; otherwise the day and hour are used,
    // which is all that a TEMP report gives.
    std::string when = s.date.size() == 10 ? s.date : s.day_hour;
    // The number of the sounding stands in as soon as either part is unknown. A known station
    // without a time gives STATION_3; a missing station gives sounding_3 even when the date is
    // known.
    if (station.empty() || when.empty()) {
        if (station.empty()) station = "sounding";
        when = std::to_string(s.sounding_number);
    }
    return station + "_" + when;
}

// These strings end up as keys in case.json, so renaming one changes the file for whatever reads
// it. The switch has no default, which lets a compiler warn when an enumerator is added without a
// key; 'other' is reached only by a value that has no case.
std::string_view reason_key(LeftOutReason reason) {
    switch (reason) {
    case LeftOutReason::missing_value: return "missing_value";
    case LeftOutReason::above_top: return "above_top";
    case LeftOutReason::dew_point_above_temperature: return "dew_point_above_temperature";
    case LeftOutReason::pressure_not_decreasing: return "pressure_not_decreasing";
    case LeftOutReason::wind_out_of_range: return "wind_out_of_range";
    }
    return "other";
}

// case.json with the key "left_out" added after the others:
//   "left_out": {"count": 12, "top_hpa": 100, "reasons": {"missing_value": 3, "above_top": 9}}
std::string case_json(const ImportedSounding& s, const std::string& source, double top_hpa) {
    // The other keys come first as finished text, and left_out is then spliced in before the
    // closing brace. This relies on the text ending in exactly a newline, '}' and a newline.
    std::string text = with_forecast_keys(case_info_json(imported_case_info(s, source)), s);
    // Only reasons that apply to levels are counted. Winds left out are held apart in
    // left_out_winds and do not enter these counts.
    constexpr LeftOutReason reasons[] = {LeftOutReason::missing_value, LeftOutReason::above_top,
                                         LeftOutReason::dew_point_above_temperature,
                                         LeftOutReason::pressure_not_decreasing};
    std::string counts;
    for (LeftOutReason reason : reasons) {
        std::size_t n = 0;
        // The comparison adds 1 for each match. Reasons that do not occur are omitted, so a
        // sounding with nothing left out gets a count of 0 and an empty reasons object.
        for (const LeftOutLevel& l : s.left_out) n += l.reason == reason;
        if (n > 0) counts += (counts.empty() ? "" : ", ") + ("\"" + std::string(reason_key(reason)) + "\": ") + std::to_string(n);
    }
    const std::string left_out = "\"left_out\": {\"count\": " + std::to_string(s.left_out.size()) +
                                 ", \"top_hpa\": " + number_text(top_hpa) + ", \"reasons\": {" + counts + "}}";
    // An object without keys has no entry to put a comma after, so it is written anew. Otherwise
    // the last three characters are cut off, and the comma, left_out and the closing brace are
    // appended.
    if (text == "{}\n") return "{\n  " + left_out + "\n}\n";
    text.erase(text.size() - 3);  // "\n}\n"
    return text + ",\n  " + left_out + "\n}\n";
}

// The keys of case.json that import writes; a case.json updated by a later
// import loses those the new sounding does not give.
constexpr std::string_view imported_keys[] = {"station",       "time",          "elevation_m",    "source",
                                              "description",   "left_out",      "model",          "run_time",
                                              "forecast_hour", "station_number", "station_parameters"};

// The finished content of a case.json that is still to be written. Building it apart from writing
// it lets import_command find out that an existing file is unreadable while input.dat is still
// untouched.
struct CaseInfoUpdate {
    std::filesystem::path path;
    std::string text;
    // Decides only whether the closing message says 'updated' or 'written'; text already holds the
    // merged content.
    bool existed = false;
};

// The case.json beside an input.dat written into a case folder: the run of
// that folder, its batch summary and its plot name the sounding by it. Other
// outputs (another name, standard output, a FIFO) have none. A case.json that
// is there keeps the keys import does not write; one that cannot be read
// stops the import (std::runtime_error) rather than be lost.
std::optional<CaseInfoUpdate> case_info_update(const OutputTarget& target, const ImportedSounding& sounding,
                                               const std::string& source, double top_hpa) {
    // The path as the user named it is tested, so what counts for a link is its own name and
    // folder, and case.json goes beside the link.
    const std::filesystem::path out = target.named;
    if (!target.is_file() || out.filename() != "input.dat") return std::nullopt;
    CaseInfoUpdate update;
    update.path = out.parent_path() / case_info_file_name;
    update.text = case_json(sounding, source, top_hpa);
    std::error_code error;
    update.existed = std::filesystem::exists(update.path, error);
    if (!update.existed) return update;
    // Outside the try block on purpose or not, the effect is that a failure to read goes to the
    // caller with its own message, while a failure to parse is caught below and gets the path and
    // the advice added.
    const std::string existing = read_file(update.path);
    try {
        // The keys in imported_keys are taken from the new text, or dropped when it lacks them. An
        // elevation left from an earlier sounding therefore does not survive beside a new station
        // that gives none, while keys the user added stay.
        update.text = updated_case_info_json(existing, update.text, imported_keys);
    } catch (const CaseInfoError& e) {
        throw std::runtime_error(update.path.string() + ": " + e.what() +
                                 "; it names the sounding of this case folder and is left as it is, and nothing is "
                                 "written: mend it or remove it");
    }
    return update;
}

// A sounding as it will be written.
struct CaseFolder {
    // The --into folder joined with a name that is unique within this run.
    std::filesystem::path path;
    std::string input_dat;
    std::string wind_dat;  // empty: no winds
    std::string case_json;
    std::string summary;  // "85 levels (IGRA2, USM00070026 2010-06-01 12Z)"
    std::string settings_bytes;  // empty: the settings every folder gets
    std::string settings_note;   // the thinning step chosen for this folder
};

// Reads every sounding of the file (or standard input) once, visiting each;
// a file that cannot be read is reported, and nothing is returned.
std::optional<FileContents> read_each_sounding(const Options& options, const std::string& content,
                                               const SoundingVisitor& visit) {
    // Both callers only collect in their visitor and act once a value comes back. A source that
    // breaks off midway therefore lists nothing and writes no folder, even if some soundings were
    // visited before the failure. The content argument is used only for standard input; a named
    // file is read by the import function itself.
    try {
        return is_stdin(options.file) ? import_each_sounding(content, options.import, visit)
                                      : import_each_sounding_file(options.file, options.import, visit);
    } catch (const ImportError& e) {
        // The message of an ImportError is printed with the name of the file in front; other
        // exceptions are printed as they come.
        std::fprintf(stderr, "convcast: %s: %s\n", shown(options.file).c_str(), e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
    }
    return std::nullopt;
}

// Runs --list. The rows are gathered first and printed afterwards, because the column widths
// depend on all of them. The table goes to stdout and everything else to stderr, so the table can
// be piped. Soundings that cannot be used are listed with their fault, and the status is still
// 'completed'.
int list_soundings(const Options& options, const std::string& content) {
    struct Row {
        std::string number, station, time, levels, fault;
        std::string hour, model_cape;  // of a forecast sounding
    };
    std::vector<Row> rows;
    // Set by the first forecast sounding and then valid for the whole table: the two extra columns
    // appear on every row, with '-' for soundings that have no forecast.
    bool forecast = false;
    const SoundingVisitor visit = [&rows, &forecast](SoundingOfFile&& s) {
        const ImportedSounding& i = s.sounding;
        // Empty values become '-' so that each column holds something and the rows can still be
        // split at blanks. The count of levels is withheld for a faulty sounding, whose reason is
        // printed at the end of the row instead.
        rows.push_back({std::to_string(i.sounding_number), i.station.empty() ? "-" : i.station,
                        time_text(i).empty() ? "-" : time_text(i),
                        s.fault.empty() ? std::to_string(i.levels.size()) : "-", s.fault, "-", "-"});
        if (!i.forecast) return;
        forecast = true;
        if (i.forecast->hour) rows.back().hour = std::to_string(*i.forecast->hour);
        // A CAPE parameter without a value leaves the '-' in place, so a missing value is not
        // mistaken for a CAPE of 0.
        for (const StationParameter& p : i.forecast->parameters)
            if (p.name == "CAPE" && p.value) rows.back().model_cape = fixed_text(*p.value, 0);
    };
    const std::optional<FileContents> contents = read_each_sounding(options, content, visit);
    if (!contents) return exit_code::bad_input;
    report_notes(options.file, contents->notes);
    // A forecast's rows also give its hour and the model's own CAPE (J/kg).
    std::size_t widths[6] = {1, 7, 4, 6, 4, 10};
    for (const Row& r : rows) {
        widths[0] = std::max(widths[0], r.number.size());
        widths[1] = std::max(widths[1], r.station.size());
        widths[2] = std::max(widths[2], r.time.size());
        widths[3] = std::max(widths[3], r.levels.size());
        widths[4] = std::max(widths[4], r.hour.size());
        widths[5] = std::max(widths[5], r.model_cape.size());
    }
    // Numbers are aligned right, station and time left. With twelve soundings the first column is
    // 2 wide, so number 7 is printed as ' 7'. The fault comes last because its length is free and
    // it would push later columns out of line.
    const auto line = [&widths, forecast](const Row& r) {
        std::string out = std::string(widths[0] - r.number.size(), ' ') + r.number + "  " + r.station +
                          std::string(widths[1] - r.station.size(), ' ') + "  " + r.time +
                          std::string(widths[2] - r.time.size(), ' ') + "  " +
                          std::string(widths[3] - r.levels.size(), ' ') + r.levels;
        if (forecast)
            out += "  " + std::string(widths[4] - r.hour.size(), ' ') + r.hour + "  " +
                   std::string(widths[5] - r.model_cape.size(), ' ') + r.model_cape;
        if (!r.fault.empty()) out += "  not usable: " + r.fault;
        out += '\n';
        std::fputs(out.c_str(), stdout);
    };
    // The heading goes through the same lambda as the rows, so both share the widths; its empty
    // fault keeps the 'not usable' part away.
    line({"#", "station", forecast ? "valid time" : "time", "levels", "", "hour", "model CAPE"});
    for (const Row& r : rows) line(r);
    std::fprintf(stderr, "convcast: %s: %s, %zu %s\n", shown(options.file).c_str(),
                 std::string(format_name(contents->format)).c_str(), rows.size(),
                 rows.size() == 1 ? "sounding" : "soundings");
    return exit_code::completed;
}

// Runs --all in three stages: read and convert every sounding into text held in memory, check that
// no target file exists, then write the folders. Nothing is created before the first two stages
// have succeeded. The parser is passed in so that the checks on folders and files can end as usage
// errors.
int split_soundings(const Options& options, const std::string& content, cli::ArgumentParser& parser) {
    const std::filesystem::path into(*options.into);
    std::error_code error;
    // A path that does not exist yet is fine, since the folders are created when they are written;
    // only something there that is not a folder is refused.
    if (std::filesystem::exists(into, error) && !std::filesystem::is_directory(into, error))
        return parser.usage_error(cli::quoted(into.string()) + " is a file, expected the folder to write the cases in");
    std::string settings_bytes;
    try {
        // Read once as bytes and kept, because standard input can be read only once and each
        // folder gets the same bytes unless its own values differ.
        settings_bytes = options.settings ? read_input(*options.settings) : described_settings_file_bytes(default_settings());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::bad_input;
    }
    const std::string source =
        is_stdin(options.file) ? std::string("standard input") : std::filesystem::path(options.file).filename().string();
    // Without a value the visitor neither fits a thinning step nor turns off the low-level
    // adjustments, since there are no settings to compare or edit.
    std::optional<Settings> settings;  // nothing: a --settings file that is no settings file is copied unchecked
    try {
        settings = read_settings(settings_bytes, options.settings ? *options.settings : "in_settings.dat");
    } catch (const std::exception&) {
    }

    std::vector<CaseFolder> folders;
    std::set<std::string> names;
    std::size_t skipped = 0;
    // Called for each sounding of the file. It turns the sounding into finished file texts at
    // once, so the levels themselves need not be kept until the writing. Single levels left out
    // are not reported here as in a plain import; only their number goes into the summary, and the
    // reasons into case.json.
    const SoundingVisitor visit = [&](SoundingOfFile&& s) {
        ImportedSounding& i = s.sounding;
        std::string what = "sounding " + std::to_string(i.sounding_number);
        if (!i.description.empty()) what += " (" + i.description + ")";
        if (!s.fault.empty()) {
            std::fprintf(stderr, "convcast: %s: %s: skipped: %s\n", shown(options.file).c_str(), what.c_str(),
                         s.fault.c_str());
            ++skipped;
            return;
        }
        report_notes(shown(options.file) + ": " + what, i.notes);
        name_model_from_file(i, source);
        // Has to come before the summary, the thinning fit and the formatting below, since it can
        // take levels out of the sounding and all of these have to describe the same set.
        leave_out_beside_standard_levels(shown(options.file) + ": " + what, i);
        const std::string base = folder_name(i);
        std::string name = base;
        // Looks for the first free suffix, starting at 2. Three soundings that are all named
        // KDSM_2021031112 become KDSM_2021031112, KDSM_2021031112_2 and KDSM_2021031112_3. Only
        // names given in this run are compared; folders already on disk are dealt with by the
        // --force check.
        for (int n = 2; names.count(name) > 0; ++n) name = base + "_" + std::to_string(n);
        names.insert(name);
        std::string summary = what + ": " + std::to_string(i.levels.size()) + " levels";
        if (!i.left_out.empty()) summary += " (" + std::to_string(i.left_out.size()) + " left out)";
        if (!i.winds.empty()) summary += ", " + std::to_string(i.winds.size()) + " winds";
        // As init --from: the step that lets a dense ascent run goes into the folder's settings.
        std::string folder_settings, note;
        // Collects the changes this sounding needs in its settings. Thinning and adjustments go
        // into one list and are applied to the shared text together, so a forecast sounding that
        // is also dense gets both, with one joined note.
        if (settings) {
            const ThinningFit fit = fit_thinning(i, *settings);
            std::vector<SettingAssignment> changes;
            // No step means there is nothing to change for the thinning, and the settings keep the
            // step they have.
            if (fit.step_hpa) {
                changes = thinning_assignments(fit, *settings);
                note = "note: thinning step " + number_text(*fit.step_hpa) + " hPa: " +
                       thinning_fit_text(fit, *settings, i.levels.size()) + "; " +
                       number_text(*fit.step_hpa) + " hPa keeps " + std::to_string(fit.kept_with_step);
            }
            // A forecast sounding's lowest level is the model's own surface.
            const std::vector<SettingAssignment> off = forecast_adjustments_off(i, *settings);
            if (!off.empty()) {
                changes.insert(changes.end(), off.begin(), off.end());
                note += std::string(note.empty() ? "note: " : "; ") +
                        "the low-level adjustments are turned off: a forecast sounding carries the model's own "
                        "surface values";
            }
            // Left empty when nothing changes, which is the sign for the write loop to use the
            // shared bytes.
            if (!changes.empty()) folder_settings = settings_text_with_values(settings_bytes, changes);
        }
        folders.push_back({into / name, format_input_dat(i), format_wind_dat(i),
                           case_json(i, source, options.import.top_hpa), summary, folder_settings, note});
    };
    const std::optional<FileContents> contents = read_each_sounding(options, content, visit);
    if (!contents) return exit_code::bad_input;
    report_notes(options.file, contents->notes);
    // Reached when the file could be read but every sounding in it was skipped or there was none;
    // the reasons were already printed one by one.
    if (folders.empty()) {
        std::fprintf(stderr, "convcast: %s: none of its %d soundings can be used; nothing written\n",
                     shown(options.file).c_str(), contents->sounding_count);
        return exit_code::bad_input;
    }
    // All folders are checked before the first is written, so a clash in the last one does not
    // leave a half-finished import behind. The message names three files at most: with five it
    // reads 'a, b, c and 2 more are there already'.
    if (!options.force) {
        std::vector<std::string> there;
        for (const CaseFolder& f : folders)
            for (const char* file : {"input.dat", "in_settings.dat", case_info_file_name, wind_file_name})
                if (std::filesystem::exists(f.path / file, error)) there.push_back((f.path / file).string());
        if (!there.empty()) {
            std::string list;
            for (std::size_t k = 0; k < there.size() && k < 3; ++k) list += (k ? ", " : "") + there[k];
            if (there.size() > 3) list += " and " + std::to_string(there.size() - 3) + " more";
            return parser.usage_error(list + (there.size() == 1 ? " is" : " are") +
                                      " there already; --force overwrites them");
        }
    }
    // Stops at the first failure. Folders finished before it stay and have been reported one by
    // one, so the messages show how far the import came.
    for (const CaseFolder& f : folders) {
        try {
            std::filesystem::create_directories(f.path);
            write_file_atomically(f.path / "input.dat", f.input_dat);
            write_file_atomically(f.path / "in_settings.dat", f.settings_bytes.empty() ? settings_bytes : f.settings_bytes);
            write_file_atomically(f.path / case_info_file_name, f.case_json);
            // An empty text stands for a sounding without winds, for which no file is made.
            if (!f.wind_dat.empty()) write_file_atomically(f.path / wind_file_name, f.wind_dat);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "convcast: %s\n", e.what());
            return exit_code::file_error;
        }
        std::fprintf(stderr, "convcast: %s: %s written to %s\n", shown(options.file).c_str(), f.summary.c_str(),
                     f.path.string().c_str());
        if (!f.settings_note.empty())
            std::fprintf(stderr, "convcast: %s: %s\n", (f.path / "in_settings.dat").string().c_str(),
                         f.settings_note.c_str());
    }
    std::fprintf(stderr, "convcast: %s: %zu of %d soundings (%s) written into %s%s\n", shown(options.file).c_str(),
                 folders.size(), contents->sounding_count, std::string(format_name(contents->format)).c_str(),
                 into.string().c_str(), skipped > 0 ? (", " + std::to_string(skipped) + " skipped").c_str() : "");
    return exit_code::completed;
}

// What the settings of the case that OUT belongs to (its folder's
// in_settings.dat, or the defaults 'convcast init' writes where there is
// none) make of the sounding, when they would not run it: the step that
// would, as options of the plain run. The settings file is not changed.
std::string thinning_advice(const ImportedSounding& sounding, const std::string& out) {
    // Returns the text of a note, or an empty string when the sounding fits. It changes neither
    // the sounding nor any file, and the import goes on whatever it says.
    std::filesystem::path folder = std::filesystem::path(out).parent_path();
    const std::filesystem::path settings_path = folder.empty() ? std::filesystem::path("in_settings.dat")
                                                               : folder / "in_settings.dat";
    // Done after settings_path is built, so messages say 'in_settings.dat' and not
    // './in_settings.dat', while the 'convcast init' command proposed below still gets a folder to
    // work on.
    if (folder.empty()) folder = ".";
    std::error_code error;
    const bool have_settings = std::filesystem::is_regular_file(settings_path, error);
    Settings settings = default_settings();
    if (have_settings) {
        try {
            settings = read_settings(read_file(settings_path), settings_path.string());
        } catch (const std::exception& e) {
            // Settings that cannot be read do not stop the import; the note then says that the
            // check was not made.
            return "the levels are not checked against " + settings_path.string() + ", which cannot be read: " +
                   e.what();
        }
    }
    const ThinningFit fit = fit_thinning(sounding, settings);
    // What counts is the number of levels left after thinning with the present step, not the
    // number in the sounding. An ascent of several thousand levels needs no note if its settings
    // thin it to 40 or fewer.
    if (fit.kept <= max_profile_sounding_levels) return {};
    const std::string with = have_settings ? "with " + settings_path.string() + ", "
                                           : "with the default settings ('convcast init' writes them), ";
    const std::string why = with + thinning_fit_text(fit, settings, sounding.levels.size());
    // No step helps, so the note gives the lowest count that can be reached instead of a command.
    if (!fit.step_hpa)
        return why + ", and no thinning step keeps fewer than " + std::to_string(fit.kept_at_any_step) +
               ": the case will not run";
    const std::string options = thinning_set_options(fit, settings);
    const std::string step = number_text(*fit.step_hpa) + " hPa";
    const std::string keeps = "a step of " + step + " keeps " + std::to_string(fit.kept_with_step) + ": ";
    // With a settings file the advice is to override the values for one run or to edit them by
    // position. Without one it is to have 'convcast init' write a file that already holds them.
    if (have_settings)
    {
        std::string values;
        for (const SettingAssignment& a : thinning_assignments(fit, settings))
            values += (values.empty() ? "" : " and ") + a.text + " as setting " + std::to_string(a.field->position);
        return why + "; " + keeps + "run the case with 'convcast " + options + "', or write " + values + " of " +
               settings_path.string() + " (it is left as it is)";
    }
    return why + "; " + keeps + "'convcast init " + folder.string() + " " + options +
           "' writes the settings with it ('convcast init " + folder.string() +
           " --from FILE' chooses it by itself)";
}

}  // namespace

// Neighbouring levels with the same cause are joined into one line. Levels at positions 4, 5 and 6
// that all lack the same value give one line with '3 levels left out'; a further one at position 8
// starts a new line, because position 7 was kept.
void report_left_out(const std::string& file, const ImportedSounding& sounding, double top_hpa) {
    const std::string top = number_text(top_hpa);
    // The text by which levels are grouped. For levels above the top it is built from the limit,
    // not from the detail, so a long run up there can be joined even where the details differ from
    // level to level.
    const auto cause = [&top](const LeftOutLevel& level) {
        return level.reason == LeftOutReason::above_top ? "above the top, " + top + " hPa" : level.detail;
    };
    const std::vector<LeftOutLevel>& left_out = sounding.left_out;
    for (std::size_t first = 0; first < left_out.size();) {
        // first and last are both inside the run. Each level is compared with its predecessor for
        // position but with the first of the run for reason and cause. Continuing at last + 1
        // moves on by at least one level, so the loop ends.
        std::size_t last = first;
        while (last + 1 < left_out.size() && left_out[last + 1].position == left_out[last].position + 1 &&
               left_out[last + 1].reason == left_out[first].reason && cause(left_out[last + 1]) == cause(left_out[first]))
            ++last;
        if (last == first)
            std::fprintf(stderr, "convcast: %s: %s: level left out: %s\n", file.c_str(), left_out[first].where.c_str(),
                         left_out[first].detail.c_str());
        else
            std::fprintf(stderr, "convcast: %s: %s to %s: %zu levels left out: %s\n", file.c_str(),
                         left_out[first].where.c_str(), left_out[last].where.c_str(), last - first + 1,
                         cause(left_out[first]).c_str());
        first = last + 1;
    }
    // Winds are printed one line each, without joining.
    for (const LeftOutLevel& wind : sounding.left_out_winds)
        std::fprintf(stderr, "convcast: %s: %s: wind left out: %s\n", file.c_str(), wind.where.c_str(),
                     wind.detail.c_str());
}

// Brings wind.dat into line with the input.dat just written and returns the sentence to print, or
// an empty string if there was nothing to do. A wind.dat from an earlier import has to go when the
// new sounding has no winds, or the folder would pair one ascent with the winds of another. Throws
// std::runtime_error when the old file cannot be removed.
std::string write_wind_file(const std::filesystem::path& input_dat, const ImportedSounding& sounding) {
    const std::filesystem::path path = input_dat.parent_path() / wind_file_name;
    if (sounding.winds.empty()) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) return {};
        if (!std::filesystem::remove(path, error) || error)
            throw std::runtime_error(path.string() + " cannot be removed: " + error.message());
        return "the sounding has no winds: " + path.string() + " removed";
    }
    write_file_atomically(path, format_wind_dat(sounding));
    return std::to_string(sounding.winds.size()) + (sounding.winds.size() == 1 ? " wind" : " winds") +
           " written to " + path.string();
}

// Checks the arguments, then branches to --list, --all or the import of one sounding. The single
// import first prepares everything that can fail on the input side and only then writes. Messages
// go to stderr throughout, because with '-o -' stdout carries the sounding.
int import_command(std::span<const std::string_view> args) {
    Options options;
    // Kept apart from options.file because an empty argument is still an argument that was given.
    bool have_file = false;
    cli::ArgumentParser parser(import_text);
    add_sounding_choice_options(parser, options.import);
    parser
        .option({"-o", "--output"}, "the name of the file to write",
                [&](const cli::OptionValue& v) {
                    options.out = std::string(v.text);
                    options.out_given = true;
                })
        .option({"--top"}, "a pressure in hPa above 0, e.g. --top 100",
                [&](const cli::OptionValue& v) {
                    double top = 0;
                    // Written as !(top > 0) and not as top <= 0 so that a NaN is refused too, as
                    // every comparison with it is false.
                    if (!parse_real(v.text, top) || !(top > 0)) v.refuse();
                    options.import.top_hpa = top;
                })
        .flag({"--list"}, [&] { options.list = true; })
        .flag({"--all"}, [&] { options.all = true; })
        .option({"--into"}, "the folder to write the case folders in",
                [&](const cli::OptionValue& v) { options.into = std::string(v.text); })
        .option({"--settings"}, "the settings file to copy into each case folder",
                [&](const cli::OptionValue& v) { options.settings = std::string(v.text); })
        .flag({"--force"}, [&] { options.force = true; })
        .arguments("FILE", 1, [&](const cli::Argument& a) {
            options.file = std::string(a.text);
            have_file = true;
        });
    // A status from the parser ends the command here, before any further check.
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    if (!have_file) return parser.usage_error("the FILE to import is missing");
    if (const std::string fault = sounding_choice_fault(options.import); !fault.empty())
        return parser.usage_error(fault);

    // An index of 0 and an empty date mean that neither option was given, as soundings are
    // numbered from 1.
    const bool chosen = options.import.index > 0 || !options.import.date.empty();
    if (options.list && options.all) return parser.usage_error("--list and --all do not go together");
    if ((options.list || options.all) && (chosen || options.out_given))
        return parser.usage_error(std::string(options.list ? "--list" : "--all") +
                                  " takes every sounding of the file: --index, --date and -o do not go with it");
    if (options.all && !options.into) return parser.usage_error("--all needs --into DIR, the folder to write the cases in");
    if (!options.all && (options.into || options.settings || options.force))
        return parser.usage_error("--into, --settings and --force go with --all");
    // Standard input can be read only once, so it cannot supply both the sounding and the
    // settings.
    if (is_stdin(options.file) && options.settings && is_stdin(*options.settings))
        return parser.usage_error("FILE and --settings are both '-': standard input holds one of them");

    // Compares the files themselves and not the spelling of their paths, so './a.txt' and a link
    // to a.txt are recognised as the same. exists comes first because equivalent needs both files.
    // If FILE is missing, the error code keeps this from throwing and the import below reports it.
    std::error_code error;
    if (!options.list && !options.all && !is_stdin(options.file) && !to_stdout(options.out) &&
        std::filesystem::exists(options.out, error) &&
        std::filesystem::equivalent(options.file, options.out, error))
        return parser.usage_error("'" + options.out + "' is the file being imported; choose another output with -o");

    // Read here once for all three ways of running. It stays empty for a named file, which the
    // import functions open themselves.
    std::string content;
    if (is_stdin(options.file)) {
        try {
            content = read_input(options.file);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "convcast: %s\n", e.what());
            return exit_code::bad_input;
        }
    }
    if (options.list) return list_soundings(options, content);
    if (options.all) return split_soundings(options, content, parser);

    ImportedSounding sounding;
    try {
        sounding = is_stdin(options.file) ? import_sounding(content, options.import)
                                          : import_sounding_file(options.file, options.import);
    } catch (const ImportError& e) {
        std::fprintf(stderr, "convcast: %s: %s\n", shown(options.file).c_str(), e.what());
        return exit_code::bad_input;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::bad_input;
    }
    report_notes(options.file, sounding.notes);
    report_left_out(shown(options.file), sounding, options.import.top_hpa);
    const std::string source_name =
        is_stdin(options.file) ? std::string("standard input") : std::filesystem::path(options.file).filename().string();
    // Comes before case.json is built from the sounding further down, as in split_soundings.
    name_model_from_file(sounding, source_name);
    std::string thinning_note;
    try {
        // Has to precede the advice, which counts the levels that will really be written. Nothing
        // has been written yet if this step fails.
        leave_out_beside_standard_levels(shown(options.file), sounding);
        thinning_note = thinning_advice(sounding, options.out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::internal_error;
    }
    // Both hold sentences for the end of the run, so that they appear after the line that reports
    // the levels, though the files are written before it.
    std::string winds;
    std::string case_info;
    try {
        const OutputTarget target = to_stdout(options.out) ? standard_output_target() : output_target(options.out);
        // case.json is read before anything is written, so that one that
        // cannot be read stops the import with nothing changed.
        const std::optional<CaseInfoUpdate> info =
            case_info_update(target, sounding, source_name, options.import.top_hpa);
        write_output(target, format_input_dat(sounding));
        // Only a regular output has a folder to put wind.dat in. For standard output, a FIFO or a
        // device the winds are dropped, and the user is told how many.
        if (target.is_file()) {
            winds = write_wind_file(options.out, sounding);
        } else if (!sounding.winds.empty()) {
            winds = "its " + std::to_string(sounding.winds.size()) + (sounding.winds.size() == 1 ? " wind is" : " winds are") +
                    " not written: wind.dat goes beside an output file, and the output is " + target.what;
        }
        // Written last, from text prepared before input.dat was touched. It is absent when the
        // output is not named input.dat or is not a file.
        if (info) {
            write_file_atomically(info->path, info->text);
            case_info = info->path.string() + (info->existed ? " updated" : " written");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::file_error;
    }
    std::fprintf(stderr, "convcast: %s: %zu levels (%s) written to %s\n", shown(options.file).c_str(),
                 sounding.levels.size(), source_summary(sounding).c_str(),
                 to_stdout(options.out) ? "standard output" : options.out.c_str());
    // An empty hint means there is nothing to tell about the choice of the sounding.
    if (const std::string hint = sounding_choice_hint(options.file, sounding, options.import); !hint.empty())
        std::fprintf(stderr, "convcast: %s: %s\n", shown(options.file).c_str(), hint.c_str());
    if (!winds.empty()) std::fprintf(stderr, "convcast: %s: %s\n", shown(options.file).c_str(), winds.c_str());
    if (!case_info.empty()) std::fprintf(stderr, "convcast: %s: %s\n", shown(options.file).c_str(), case_info.c_str());
    if (!thinning_note.empty())
        std::fprintf(stderr, "convcast: %s: note: %s\n", shown(options.file).c_str(), thinning_note.c_str());
    return exit_code::completed;
}

}  // namespace convcast
