// convcast import FILE: an observed sounding from an archive or a data feed
// turned into input.dat.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/import_report.h"
#include "cli/exit_codes.h"
#include "common/number_reader.h"
#include "common/text_output.h"
#include "files/files.h"
#include "formats/import.h"

namespace convcast {

namespace {

constexpr cli::CommandText import_text{
    "import",
    "usage: convcast import FILE [-o OUT] [--top HPA] [--index N | --date YYYYMMDDHH]\n",
    "Reads an observed sounding and writes it as input.dat: one level a line,\n"
    "'pressure temperature dewpoint' (hPa, C, C), lowest level first.\n"
    "\n"
    "The format is recognised from the content: SPC %RAW% (SHARPpy), University of\n"
    "Wyoming TEXT:LIST (page or text) and CSV, IGRA2 data files, Iowa Environmental\n"
    "Mesonet RAOB JSON, ARM sonde netCDF, and any CSV whose header names the\n"
    "pressure, temperature and dew-point columns (pressure/pres/p/hPa,\n"
    "temperature/temp/t, dewpoint/dew_point/dwpt/td; units hPa, Pa, kPa, C, K).\n"
    "\n"
    "  -o OUT, --output OUT  the file to write (default: input.dat in the current\n"
    "                   folder); it is written only when the whole source was read\n"
    "  --top HPA        keep the levels with pressure >= HPA (default 100)\n"
    "  --index N        take the N-th sounding (from 1) of a file holding several\n"
    "                   (IGRA2, IEM JSON, a Wyoming page listing several)\n"
    "  --date YYYYMMDDHH  take the sounding of that nominal date and hour instead\n"
    "                   (IGRA2 header, IEM \"valid\", Wyoming page title)\n"
    "                   Without either, the first sounding is taken.\n"
    "  -h, --help       this text\n"
    "\n"
    "Levels are left out, each reported on stderr with its line in the source\n"
    "(netCDF: its record, from 0) and the reason, when a value is missing, when the\n"
    "dew point is above the temperature, or when the pressure is not below that of\n"
    "the last level kept; a run of neighbouring levels left out for the same cause\n"
    "is reported as one line.\n"
    "\n"
    "Exit status: 0 written; 1 usage error (nothing read or written); 2 the source\n"
    "cannot be read or is not a usable sounding (nothing written); 4 OUT cannot be\n"
    "written; 5 internal error.\n"};

struct Options {
    std::string file;
    std::string out = "input.dat";
    ImportOptions import;
};

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

void report_left_out(const std::string& file, const ImportedSounding& sounding, double top_hpa) {
    const std::string top = number_text(top_hpa);
    const auto cause = [&top](const LeftOutLevel& level) {
        return level.reason == LeftOutReason::above_top ? "above the top, " + top + " hPa" : level.detail;
    };
    const std::vector<LeftOutLevel>& left_out = sounding.left_out;
    for (std::size_t first = 0; first < left_out.size();) {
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
}

int import_command(std::span<const std::string_view> args) {
    Options options;
    bool have_file = false;
    cli::ArgumentParser parser(import_text);
    parser
        .option({"-o", "--output"}, "the name of the file to write",
                [&](const cli::OptionValue& v) { options.out = std::string(v.text); })
        .option({"--top"}, "a pressure in hPa above 0, e.g. --top 100",
                [&](const cli::OptionValue& v) {
                    double top = 0;
                    if (!parse_real(v.text, top) || !(top > 0)) v.refuse();
                    options.import.top_hpa = top;
                })
        .whole_number({"--index"}, "the number of the sounding in the file", 1, std::numeric_limits<int>::max(),
                      options.import.index)
        .option({"--date"}, "the date and hour as YYYYMMDDHH, e.g. 2010060112",
                [&](const cli::OptionValue& v) {
                    if (v.text.size() != 10 || !all_digits(v.text)) v.refuse();
                    options.import.date = std::string(v.text);
                })
        .arguments("FILE", 1, [&](const cli::Argument& a) {
            options.file = std::string(a.text);
            have_file = true;
        });
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    if (!have_file) return parser.usage_error("the FILE to import is missing");
    if (options.import.index > 0 && !options.import.date.empty())
        return parser.usage_error("choose the sounding with --index or with --date, not both");

    std::error_code error;
    if (std::filesystem::exists(options.out, error) && std::filesystem::equivalent(options.file, options.out, error))
        return parser.usage_error("'" + options.out + "' is the file being imported; choose another output with -o");

    ImportedSounding sounding;
    try {
        sounding = import_sounding_file(options.file, options.import);
    } catch (const ImportError& e) {
        std::fprintf(stderr, "convcast: %s: %s\n", options.file.c_str(), e.what());
        return exit_code::bad_input;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::bad_input;
    }
    report_left_out(options.file, sounding, options.import.top_hpa);
    try {
        write_file_atomically(options.out, format_input_dat(sounding));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::file_error;
    }
    std::string source(format_name(sounding.format));
    if (sounding.sounding_count > 1)
        source += ", sounding " + std::to_string(sounding.sounding_number) + " of " +
                  std::to_string(sounding.sounding_count);
    if (!sounding.description.empty()) source += ", " + sounding.description;
    std::fprintf(stderr, "convcast: %s: %zu levels (%s) written to %s\n", options.file.c_str(),
                 sounding.levels.size(), source.c_str(), options.out.c_str());
    return exit_code::completed;
}

}  // namespace convcast
