// convcast import FILE: an observed sounding from an archive or a data feed
// turned into input.dat.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/number_reader.h"
#include "common/text_output.h"
#include "files/files.h"
#include "cli/commands.h"
#include "formats/import.h"

namespace convcast {

namespace {

constexpr const char* usage_line =
    "usage: convcast import FILE [-o OUT] [--top HPA] [--index N | --date YYYYMMDDHH]\n";

constexpr const char* help_text =
    "Reads an observed sounding and writes it as input.dat: one level a line,\n"
    "'pressure temperature dewpoint' (hPa, C, C), lowest level first.\n"
    "\n"
    "The format is recognised from the content: SPC %RAW% (SHARPpy), University of\n"
    "Wyoming TEXT:LIST (page or text) and CSV, IGRA2 data files, Iowa Environmental\n"
    "Mesonet RAOB JSON, ARM sonde netCDF, and any CSV whose header names the\n"
    "pressure, temperature and dew-point columns (pressure/pres/p/hPa,\n"
    "temperature/temp/t, dewpoint/dew_point/dwpt/td; units hPa, Pa, kPa, C, K).\n"
    "\n"
    "  -o OUT           the file to write (default: input.dat in the current folder);\n"
    "                   it is written only when the whole source was read\n"
    "  --top HPA        keep the levels with pressure >= HPA (default 100)\n"
    "  --index N        take the N-th sounding (from 1) of a file holding several\n"
    "                   (IGRA2, IEM JSON, a Wyoming page listing several)\n"
    "  --date YYYYMMDDHH  take the sounding of that nominal date and hour instead\n"
    "                   (IGRA2 header, IEM \"valid\", Wyoming page title)\n"
    "                   Without either, the first sounding is taken.\n"
    "\n"
    "Levels are left out, each reported on stderr with its line in the source\n"
    "(netCDF: its record, from 0) and the reason, when a value is missing, when the\n"
    "dew point is above the temperature, or when the pressure is not below that of\n"
    "the last level kept; a run of neighbouring levels left out for the same cause\n"
    "is reported as one line.\n"
    "\n"
    "Exit status: 0 written, 2 the source cannot be read or is not a usable\n"
    "sounding (nothing written), 1 usage error or OUT cannot be written.\n";

struct Options {
    std::string file;
    std::string out = "input.dat";
    ImportOptions import;
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "convcast: import: %s\n%s", message.c_str(), usage_line);
    return 1;
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// Reports the left-out levels on stderr. A run of consecutive source levels
// left out for the same cause (the wind-only levels at the end of an IGRA2
// sounding, the levels above the top) makes one line naming its first and
// last level.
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

}  // namespace

int import_command(std::span<const std::string_view> args) {
    Options options;
    bool have_file = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        const auto value = [&](std::string_view& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string_view v;
        if (a == "-h" || a == "--help") {
            std::fputs(usage_line, stdout);
            std::fputs(help_text, stdout);
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (!value(v) || v.empty()) return usage_error("-o needs the name of the file to write");
            options.out = std::string(v);
        } else if (a == "--top") {
            double top = 0;
            if (!value(v) || !parse_real(v, top) || !(top > 0))
                return usage_error("--top needs a pressure in hPa above 0, e.g. --top 100");
            options.import.top_hpa = top;
        } else if (a == "--index") {
            std::int32_t n = 0;
            if (!value(v) || !parse_integer(v, n) || n < 1)
                return usage_error("--index needs the number of the sounding, counted from 1");
            options.import.index = n;
        } else if (a == "--date") {
            if (!value(v) || v.size() != 10 || !all_digits(v))
                return usage_error("--date needs the date and hour as YYYYMMDDHH, e.g. 2010060112");
            options.import.date = std::string(v);
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + std::string(a) + "'");
        } else if (have_file) {
            return usage_error("one FILE only; found '" + options.file + "' and '" + std::string(a) + "'");
        } else {
            options.file = std::string(a);
            have_file = true;
        }
    }
    if (!have_file) return usage_error("the FILE to import is missing");
    if (options.import.index > 0 && !options.import.date.empty())
        return usage_error("choose the sounding with --index or with --date, not both");

    std::error_code error;
    if (std::filesystem::exists(options.out, error) && std::filesystem::equivalent(options.file, options.out, error))
        return usage_error("'" + options.out + "' is the file being imported; choose another output with -o");

    ImportedSounding sounding;
    try {
        sounding = import_sounding_file(options.file, options.import);
    } catch (const ImportError& e) {
        std::fprintf(stderr, "convcast: %s: %s\n", options.file.c_str(), e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return 2;
    }
    report_left_out(options.file, sounding, options.import.top_hpa);
    try {
        write_file_atomically(options.out, format_input_dat(sounding));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return 1;
    }
    std::string source(format_name(sounding.format));
    if (sounding.sounding_count > 1)
        source += ", sounding " + std::to_string(sounding.sounding_number) + " of " +
                  std::to_string(sounding.sounding_count);
    if (!sounding.description.empty()) source += ", " + sounding.description;
    std::fprintf(stderr, "convcast: %s: %zu levels (%s) written to %s\n", options.file.c_str(),
                 sounding.levels.size(), source.c_str(), options.out.c_str());
    return 0;
}

}  // namespace convcast
