// consumer SETTINGS SOUNDING OUTPUT: runs the forecast through the installed
// library and writes the report's bytes to OUTPUT.

#include <convcast/convcast.h>

#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: consumer SETTINGS SOUNDING OUTPUT\n");
        return 1;
    }
    namespace api = convcast::api;
    try {
        const api::Settings settings = api::read_settings_file(argv[1]);
        const api::Sounding sounding = api::read_sounding_file(argv[2]);
        api::RunOptions options;
        // The trace is requested only so that its step count can be printed below; the report does
        // not depend on it.
        options.trace_every = 600;
        const api::Result result = api::run(sounding, settings, options);
        // A refused run does not throw, so its message and exit status are taken from the result.
        if (!result.has_report()) {
            std::fprintf(stderr, "consumer: %s\n", result.message.c_str());
            return api::exit_status(result.outcome);
        }
        // Binary mode keeps the report's line ends as they are on every platform. The temporary
        // stream closes at the end of the statement, before the summary is printed.
        std::ofstream(argv[3], std::ios::binary) << result.report_bytes;
        std::printf("convcast %s: %zu levels, top %.1f km, %d trace steps, thunderstorm %s\n", api::version(),
                    sounding.size(), result.summary.max_top_height_km, result.trace ? result.trace->steps : 0,
                    result.summary.thunderstorm ? "yes" : "no");
        return 0;
    } catch (const std::exception& e) {
        // Settings or sounding files that cannot be read arrive here as exceptions.
        std::fprintf(stderr, "consumer: %s\n", e.what());
        return 2;
    }
}
