/*
 * Finds where grid values cross a level and returns the crossings as joined polylines. A first
 * pass classifies each cell by which corners reach the level and records one or two segments as
 * pairs of edge ids, storing the crossing point once per edge. A second pass chains the segments
 * by those ids. Neighbouring cells name their common edge by the same id, so joining needs no
 * comparison of rounded coordinates.
 */
#include "tools/plot/contours.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>

namespace convcast::plot {

std::vector<std::vector<Point>> contour_lines(const Grid& g, double level) {
    const std::size_t nx = g.xs.size();
    const std::size_t ny = g.ys.size();
    std::vector<std::vector<Point>> lines;
    if (nx < 2 || ny < 2) return lines;

    // Edge ids: 2 (j nx + i) for the edge from (i, j) to (i + 1, j), one more for (i, j) to (i, j + 1).
    auto horizontal = [&](std::size_t i, std::size_t j) { return static_cast<std::int64_t>(2 * (j * nx + i)); };
    // With nx = 10, the corner (3, 2) gives 46 for its horizontal edge and 47 here; even and odd
    // ids cannot collide.
    auto vertical = [&](std::size_t i, std::size_t j) { return static_cast<std::int64_t>(2 * (j * nx + i) + 1); };
    std::unordered_map<std::int64_t, Point> crossing;
    // Stores the crossing on first use of an edge, and the neighbouring cell then reuses it. The
    // two ends must lie on opposite sides of the level, as they do for the edges picked in the
    // switch, so v1 - v0 is not zero. Level 5 between 2 and 8 gives t = 0.5.
    auto cross = [&](std::int64_t id, std::size_t i0, std::size_t j0, std::size_t i1, std::size_t j1) {
        if (crossing.count(id)) return;
        const double v0 = g.at(i0, j0);
        const double v1 = g.at(i1, j1);
        const double t = (level - v0) / (v1 - v0);
        crossing[id] = {g.xs[i0] + t * (g.xs[i1] - g.xs[i0]), g.ys[j0] + t * (g.ys[j1] - g.ys[j0])};
    };

    std::vector<std::pair<std::int64_t, std::int64_t>> segments;
    for (std::size_t i = 0; i + 1 < nx; ++i) {
        for (std::size_t j = 0; j + 1 < ny; ++j) {
            const double a = g.at(i, j), b = g.at(i + 1, j), c = g.at(i + 1, j + 1), d = g.at(i, j + 1);
            if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) continue;
            // A corner equal to the level counts as high. Bits 1, 2, 4 and 8 stand for a, b, c and
            // d, so index 5 means that a and c are high.
            const int index = (a >= level ? 1 : 0) | (b >= level ? 2 : 0) | (c >= level ? 4 : 0) | (d >= level ? 8 : 0);
            if (index == 0 || index == 15) continue;
            // Cell edges: 0 bottom (a-b), 1 right (b-c), 2 top (d-c), 3 left (a-d).
            const std::int64_t e[4] = {horizontal(i, j), vertical(i + 1, j), horizontal(i, j + 1), vertical(i, j)};
            auto add = [&](int p, int q) {
                const std::size_t ends[4][4] = {{i, j, i + 1, j}, {i + 1, j, i + 1, j + 1}, {i, j + 1, i + 1, j + 1},
                                                {i, j, i, j + 1}};
                for (const int k : {p, q}) cross(e[k], ends[k][0], ends[k][1], ends[k][2], ends[k][3]);
                segments.emplace_back(e[p], e[q]);
            };
            // Decides the saddles, 5 and 10. With a = c = 10, b = d = 0 and level 4 the mean is 5,
            // so the segments cut off b and d and leave a and c joined.
            const bool centre_high = (a + b + c + d) / 4 >= level;
            switch (index) {
            case 1: case 14: add(3, 0); break;
            case 2: case 13: add(0, 1); break;
            case 3: case 12: add(3, 1); break;
            case 4: case 11: add(1, 2); break;
            case 6: case 9: add(0, 2); break;
            case 7: case 8: add(3, 2); break;
            case 5:
                if (centre_high) { add(0, 1); add(2, 3); } else { add(3, 0); add(1, 2); }
                break;
            case 10:
                if (centre_high) { add(3, 0); add(1, 2); } else { add(0, 1); add(2, 3); }
                break;
            default: break;
            }
        }
    }

    // Join the segments through their shared edges; an edge belongs to at most two segments.
    std::unordered_map<std::int64_t, std::vector<std::size_t>> by_edge;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        by_edge[segments[s].first].push_back(s);
        by_edge[segments[s].second].push_back(s);
    }
    std::vector<bool> used(segments.size(), false);
    auto next_segment = [&](std::int64_t edge) -> std::optional<std::size_t> {
        for (const std::size_t s : by_edge[edge])
            if (!used[s]) return s;
        return std::nullopt;
    };
    for (std::size_t s = 0; s < segments.size(); ++s) {
        if (used[s]) continue;
        used[s] = true;
        std::deque<std::int64_t> chain{segments[s].first, segments[s].second};
        // Grows the chain at its back, then at its front. On a closed line the first pass comes
        // round and appends the starting edge again, which leaves nothing for the second.
        for (bool forward : {true, false}) {
            while (true) {
                const std::int64_t end = forward ? chain.back() : chain.front();
                const auto n = next_segment(end);
                if (!n) break;
                used[*n] = true;
                const std::int64_t other = segments[*n].first == end ? segments[*n].second : segments[*n].first;
                if (forward) chain.push_back(other);
                else chain.push_front(other);
            }
        }
        std::vector<Point> line;
        line.reserve(chain.size());
        for (const std::int64_t edge : chain) line.push_back(crossing[edge]);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace convcast::plot
