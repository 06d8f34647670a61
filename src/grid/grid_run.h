#pragma once
// What of a grid runs (--region, --step) and the run of its columns on a
// pool of threads.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "grid/column.h"
#include "grid/grid_field.h"
#include "io/settings_files.h"

namespace convcast::grid {

// --region LAT0,LAT1,LON0,LON1: latitudes from LAT0 to LAT1, longitudes
// eastward from LON0 to LON1 (either convention, -180-180 or 0-360; LON1 below
// LON0 crosses the date line, or 0 on a 0-360 grid).
struct Region {
    double lat0 = -90, lat1 = 90, lon0 = 0, lon1 = 360;
};

// Reads "LAT0,LAT1,LON0,LON1"; throws std::invalid_argument with the reason.
[[nodiscard]] Region parse_region(const std::string& text);

// The part of the grid that runs, as OUT.nc holds it: rows and columns of the
// file's grid (row order as the file's; on a latitude-longitude grid with a
// region the columns go eastward from LON0, across the date line or the
// prime meridian where the region does). Every cell is a point of the file;
// on a projected grid the rows and columns span the region's points and a
// cell outside the region does not run.
struct Selection {
    std::vector<std::size_t> rows;     // j of the file's grid
    std::vector<std::size_t> columns;  // i
    std::vector<double> longitudes;    // of the columns, latitude-longitude grids: continuous across the wrap
    std::vector<bool> runs;            // per cell (row-major): whether it runs
    [[nodiscard]] std::size_t cells() const { return rows.size() * columns.size(); }
    [[nodiscard]] std::size_t point(const GridField& f, std::size_t cell) const {
        return rows[cell / columns.size()] * f.nx + columns[cell % columns.size()];
    }
};

// Throws GridError when no point of the grid is in the region.
[[nodiscard]] Selection select_points(const GridField& field, const std::optional<Region>& region, int step);

struct Progress {
    std::size_t done = 0;
    std::size_t total = 0;
    double seconds = 0;  // since the start
};

struct GridRunOptions {
    Settings settings;
    SettingsChoice choice;
    unsigned threads = 1;
    // Raised from outside (Ctrl-C): no further column starts.
    const std::atomic<int>* stop = nullptr;
    // Called on the calling thread about every `progress_every` while the columns run, and once at the end.
    std::function<void(const Progress&)> on_progress;
    std::chrono::milliseconds progress_every{500};
};

struct GridRun {
    std::vector<ColumnResult> cells;  // per cell of the selection
    bool stopped = false;             // stopped before every column ran
    double seconds = 0;
    unsigned threads = 1;
};

[[nodiscard]] GridRun run_grid(const GridField& field, const Selection& selection, const GridRunOptions& options);

// "column 12,34 (40.00 N, 262.50 E)": a cell in messages.
[[nodiscard]] std::string cell_name(const GridField& field, std::size_t point);

}  // namespace convcast::grid
