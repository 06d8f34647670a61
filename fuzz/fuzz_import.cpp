// The importers of observed-sounding formats: import_sounding, which detects
// the format of a buffer, reads it and applies the rules that leave levels
// out; or, when CONVCAST_FUZZ_FORMAT names it, one format reader alone (the
// ARM netCDF reader from memory, whose seeds are too large to share a corpus
// with the text formats).
//
// Any input either reads or is refused with an ImportError; every value keeps
// a text that reads back as exactly its number; and what import_sounding
// gives, written as input.dat, reads back level for level and validates.

#include <cmath>
#include <cstdint>
#include <string>

#include "common/error_log.h"
#include "common/number_reader.h"
#include "common/run_stop.h"
#include "formats/import.h"
#include "formats/readers.h"
#include "sounding/sounding_file.h"
#include "fuzz_support.h"

namespace {

using namespace convcast;
using namespace convcast::import_detail;
using fuzzing::require;

void check_value(const ImportedValue& v, const char* what) {
    double read = 0;
    require(std::isfinite(v.value), "an imported value is not finite", what);
    require(parse_real(v.text, read), "the text of an imported value does not read as a number",
            std::string(what) + " " + quote_for_message(v.text));
    require(read == v.value, "the text of an imported value reads as another number",
            std::string(what) + " " + quote_for_message(v.text));
}

void check_error(const ImportError& error, std::string_view content) {
    require(!error.message().empty(), "an import error without a message");
    const std::size_t lines = split_lines(content).size();
    require(error.line() >= 0 && static_cast<std::size_t>(error.line()) <= lines + 1,
            "an import error names a line the source does not have", error.what());
}

#if defined(CONVCAST_FUZZ_FORMAT)

[[maybe_unused]] SourceSounding read_arm_netcdf_memory(std::string_view content, const ImportOptions& options) {
    return read_arm_netcdf(content, "", options);
}

SourceSounding read_source(std::string_view content, const ImportOptions& options) {
    return CONVCAST_FUZZ_FORMAT(content, options);
}

void check(std::string_view content, const ImportOptions& options) {
    try {
        const SourceSounding source = read_source(content, options);
        require(source.sounding_number >= 1 && source.sounding_number <= source.sounding_count,
                "the chosen sounding is not among the file's soundings");
        for (const SourceLevel& level : source.levels) {
            if (level.pressure_hpa) check_value(*level.pressure_hpa, "pressure");
            if (level.temperature_c) check_value(*level.temperature_c, "temperature");
            if (level.dew_point_c) check_value(*level.dew_point_c, "dew point");
        }
    } catch (const ImportError& error) {
        check_error(error, content);
    }
}

#else

void check(std::string_view content, const ImportOptions& options) {
    ImportedSounding sounding;
    try {
        sounding = import_sounding(content, options);
    } catch (const ImportError& error) {
        check_error(error, content);
        return;
    }
    require(sounding.levels.size() >= 2, "an imported sounding has fewer than two levels");
    for (std::size_t i = 0; i < sounding.levels.size(); ++i) {
        const ImportedLevel& level = sounding.levels[i];
        check_value(level.pressure_hpa, "pressure");
        check_value(level.temperature_c, "temperature");
        check_value(level.dew_point_c, "dew point");
        require(level.pressure_hpa.value >= options.top_hpa, "an imported level lies above the top");
        require(level.dew_point_c.value <= level.temperature_c.value,
                "an imported level has its dew point above its temperature");
        if (i > 0)
            require(level.pressure_hpa.value < sounding.levels[i - 1].pressure_hpa.value,
                    "imported pressures do not decrease strictly");
    }

    // input.dat as the import command writes it: the plain run must read the
    // same levels and accept them.
    SoundingReadEnd end;
    const Sounding read = read_sounding_levels(format_input_dat(sounding), &end);
    require(end.at_end_of_file && !end.partial_level, "the written input.dat does not read to its end");
    require(read.level_count == static_cast<int>(sounding.levels.size()),
            "the written input.dat reads as another number of levels");
    for (int i = 1; i <= read.level_count; ++i) {
        const ImportedLevel& level = sounding.levels[static_cast<std::size_t>(i - 1)];
        require(read.pressure_hpa[i] == level.pressure_hpa.value && read.temperature_c[i] == level.temperature_c.value &&
                    read.dew_point_c[i] == level.dew_point_c.value,
                "the written input.dat reads as other values", level.where);
    }
    ErrorLog log;
    try {
        validate_sounding(read, log);
    } catch (const RunStop& stop) {
        fuzzing::fail("an imported sounding does not validate", stop.what());
    }
}

#endif

#if !defined(CONVCAST_FUZZ_FORMAT)
// netCDF and HDF5 signatures: such input goes to the netCDF library, which
// allocates whatever a damaged header declares (gigabytes, slowly). The
// netCDF reader has a target of its own, as the BUFR reader has.
bool has_a_target_of_its_own(std::string_view content) {
    return is_bufr_signature(content) || is_netcdf_signature(content);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
#if !defined(CONVCAST_FUZZ_FORMAT)
    if (has_a_target_of_its_own(content)) return -1;
#endif
    check(content, ImportOptions{});
    // The second sounding of a file holding several, and a lower top.
    ImportOptions second;
    second.index = 2;
    check(content, second);
    ImportOptions low_top;
    low_top.top_hpa = 500;
    check(content, low_top);
    return 0;
}
