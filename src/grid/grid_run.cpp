/*
 * Turns a region text into a selection of grid points and runs the column computation for the
 * selected ones on several threads. The bounds and the step become lists of rows and columns plus
 * a flag per cell, and the run visits just the flagged cells. Workers draw their cells from a
 * shared atomic counter and store results by cell index, so the result order does not depend on
 * which thread finishes first. The calling thread waits on a count of workers left, guarded by a
 * mutex, and reports progress in between.
 */
#include "grid/grid_run.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace convcast::grid {

Region parse_region(const std::string& text) {
    std::vector<double> v;
    std::size_t at = 0;
    // The bound is inclusive so that an empty item after a trailing comma is seen: for "1,2,3,"
    // `at` ends up at 6, the length, and the empty item is refused.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        std::size_t used = 0;
        double x = 0;
        try {
            x = std::stod(item, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // stod stops at the first character it cannot use, so "40N" gives used = 2 of 3 and is
        // refused. It also accepts "nan" and "inf", which the finite test catches.
        if (item.empty() || used != item.size() || !std::isfinite(x))
            throw std::invalid_argument("found '" + item + "', expected a number (degrees)");
        v.push_back(x);
        at = comma + 1;
    }
    if (v.size() != 4)
        throw std::invalid_argument("found " + std::to_string(v.size()) + " numbers, expected 4: LAT0,LAT1,LON0,LON1");
    Region r{v[0], v[1], v[2], v[3]};
    if (r.lat0 < -90 || r.lat1 > 90 || r.lat0 > r.lat1)
        throw std::invalid_argument("latitudes " + text + ": expected -90 <= LAT0 <= LAT1 <= 90");
    if (std::abs(r.lon0) > 360 || std::abs(r.lon1) > 360)
        throw std::invalid_argument("longitudes beyond 360 degrees; expected -360 to 360");
    return r;
}

namespace {

// Degrees east of lon0 that lon lies, 0 to below 360.
double east_of(double lon, double lon0) {
    // fmod keeps the sign of its first argument: from lon0 = 350 to lon = 10 it gives -340, and
    // adding 360 makes 20.
    double d = std::fmod(lon - lon0, 360.0);
    if (d < 0) d += 360;
    return d;
}

}  // namespace

Selection select_points(const GridField& f, const std::optional<Region>& region, int step) {
    Selection s;
    const auto stride = static_cast<std::size_t>(std::max(step, 1));
    // A width of 360 or more is tested before folding, because east_of would turn 0 to 360 into a
    // span of 0.
    const double span = region ? (region->lon1 - region->lon0 >= 360 ? 360 : east_of(region->lon1, region->lon0)) : 360;
    const auto lon_in = [&](double lon) {
        if (!region) return true;
        return span >= 360 || east_of(lon, region->lon0) <= span + 1e-9;
    };
    const auto lat_in = [&](double lat) { return !region || (lat >= region->lat0 - 1e-9 && lat <= region->lat1 + 1e-9); };
    if (f.projection == Projection::latitude_longitude) {
        std::vector<std::size_t> rows, columns;
        for (std::size_t j = 0; j < f.ny; ++j)
            if (lat_in(f.latitude_deg[j * f.nx])) rows.push_back(j);
        for (std::size_t i = 0; i < f.nx; ++i)
            if (lon_in(f.longitude_deg[i])) columns.push_back(i);
        // For a region from 350 to 10 on a 0-360 grid the loop finds 0..10 before 350..359;
        // sorting by distance east of lon0 puts 350 first. A full circle keeps the file's order.
        if (region && span < 360) {
            std::stable_sort(columns.begin(), columns.end(), [&](std::size_t a, std::size_t b) {
                return east_of(f.longitude_deg[a], region->lon0) < east_of(f.longitude_deg[b], region->lon0);
            });
        }
        for (std::size_t k = 0; k < rows.size(); k += stride) s.rows.push_back(rows[k]);
        // The step counts along the sorted columns, so it starts at the region's western edge and
        // not at the file's first column.
        for (std::size_t k = 0; k < columns.size(); k += stride) {
            s.columns.push_back(columns[k]);
            const double lon = f.longitude_deg[columns[k]];
            // Adding the distance to lon0 avoids a jump at the wrap: with lon0 = 350, a column at
            // 5 becomes 365.
            s.longitudes.push_back(region && span < 360 ? region->lon0 + east_of(lon, region->lon0) : lon);
        }
        s.runs.assign(s.cells(), true);
    } else {
        // The bounds start inverted, so finding no point leaves i0 > i1 and the row and column
        // lists stay empty.
        std::size_t i0 = f.nx, i1 = 0, j0 = f.ny, j1 = 0;
        for (std::size_t j = 0; j < f.ny; ++j)
            for (std::size_t i = 0; i < f.nx; ++i) {
                const std::size_t p = j * f.nx + i;
                if (lat_in(f.latitude_deg[p]) && lon_in(f.longitude_deg[p])) {
                    i0 = std::min(i0, i);
                    i1 = std::max(i1, i);
                    j0 = std::min(j0, j);
                    j1 = std::max(j1, j);
                }
            }
        if (i0 <= i1 && j0 <= j1) {
            for (std::size_t j = j0; j <= j1; j += stride) s.rows.push_back(j);
            for (std::size_t i = i0; i <= i1; i += stride) s.columns.push_back(i);
        }
        // The box around the region's points can also hold points outside it, so each kept cell is
        // tested again. Rows and columns must be complete here, since point() looks the cell up in
        // them.
        for (std::size_t c = 0; c < s.cells(); ++c) {
            const std::size_t p = s.point(f, c);
            s.runs.push_back(lat_in(f.latitude_deg[p]) && lon_in(f.longitude_deg[p]));
        }
    }
    // Cells alone are not enough: on a projected grid the step can land on box cells that all lie
    // outside the region.
    if (s.cells() == 0 || std::none_of(s.runs.begin(), s.runs.end(), [](bool b) { return b; })) {
        char text[160];
        if (region)
            std::snprintf(text, sizeof text, "no point of the grid in --region %g,%g,%g,%g", region->lat0, region->lat1,
                          region->lon0, region->lon1);
        else
            std::snprintf(text, sizeof text, "the grid has no point");
        throw GridError(f.source + ": " + text);
    }
    return s;
}

std::string cell_name(const GridField& f, std::size_t point) {
    char text[120];
    const double lat = f.latitude_deg[point], lon = f.longitude_deg[point];
    std::snprintf(text, sizeof text, "point %zu,%zu (%.2f %s, %.2f E)", point % f.nx, point / f.nx, std::abs(lat),
                  lat < 0 ? "S" : "N", lon);
    return text;
}

GridRun run_grid(const GridField& field, const Selection& selection, const GridRunOptions& options) {
    GridRun run;
    const std::size_t total = selection.cells();
    run.cells.resize(total);
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < total; ++c)
        if (selection.runs[c]) order.push_back(c);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t workers_left = 0;
    const auto stopped = [&] { return options.stop != nullptr && options.stop->load() > 0; };
    const auto work = [&] {
        for (;;) {
            if (stopped()) break;
            // The atomic increment gives each position in `order` to one worker. A stop is looked
            // at before taking a position, so a column once taken is finished and counted.
            const std::size_t k = next.fetch_add(1);
            if (k >= order.size()) break;
            const std::size_t cell = order[k];
            const std::size_t point = selection.point(field, cell);
            // No lock is needed: the vector has its full size already and no two workers write the
            // same element.
            run.cells[cell] = run_column(column_values(field, point), options.settings, options.choice,
                                         cell_name(field, point));
            done.fetch_add(1);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        --workers_left;
        finished.notify_all();
    };
    const unsigned threads = std::max(1U, std::min<unsigned>(options.threads, static_cast<unsigned>(std::max<std::size_t>(order.size(), 1))));
    run.threads = threads;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::vector<std::thread> pool;
    {
        // The count is set before a thread starts, as a quick worker may decrement it at once.
        const std::lock_guard<std::mutex> lock(mutex);
        workers_left = threads;
    }
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            const std::lock_guard<std::mutex> lock(mutex);
            --workers_left;  // fewer threads than asked for: the ones running take the rest
        }
    }
    // When no thread could be started the count is back at 0; raising it to 1 balances the
    // decrement in work(), which then runs on the calling thread.
    if (pool.empty()) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++workers_left;
        }
        work();
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (workers_left > 0) {
            finished.wait_for(lock, options.progress_every);
            if (options.on_progress && workers_left > 0) {
                // The callback runs without the lock, so a slow one does not hold up workers that
                // want to sign off.
                lock.unlock();
                options.on_progress({done.load(), order.size(), seconds()});
                lock.lock();
            }
        }
    }
    // A worker signs off shortly before its thread ends, so joining is still needed; destroying an
    // unjoined std::thread ends the program.
    for (std::thread& t : pool) t.join();
    run.seconds = seconds();
    // Judged by the columns done and not by the flag: a stop raised after the last column leaves a
    // complete run.
    run.stopped = done.load() < order.size();
    if (options.on_progress) options.on_progress({done.load(), order.size(), run.seconds});
    return run;
}

}  // namespace convcast::grid
