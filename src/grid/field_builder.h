#pragma once
// Gathers the planes a reader finds (a quantity on a pressure level, or a
// surface field) and makes the GridField of them: the levels are those with a
// temperature, highest pressure first; a quantity missing on one of them is
// NaN there. Of several humidities the one on the most levels is used
// (relative humidity, then specific humidity, then the dew point on a tie).

#include <map>
#include <string>

#include "grid/grid_field.h"

namespace convcast::grid {

enum class Quantity { temperature, height, relative_humidity, specific_humidity, dew_point, u, v };
enum class Surface { pressure, orography, temperature_2m, relative_humidity_2m, specific_humidity_2m, dew_point_2m,
                     u_10m, v_10m };

class FieldBuilder {
public:
    // `field` holds the grid already (nx, ny, coordinates, projection, times, source).
    explicit FieldBuilder(GridField field) : field_(std::move(field)) {}

    // The first plane of a quantity and level is kept; `where` names a later one in a note.
    void add(Quantity q, double level_hpa, Plane plane, const std::string& where);
    void add(Surface s, Plane plane);
    void note(std::string text) { field_.notes.push_back(std::move(text)); }

    // Throws GridError naming what is missing.
    [[nodiscard]] GridField finish(const std::string& name) &&;

private:
    GridField field_;
    std::map<Quantity, std::map<double, Plane>> levels_;
    std::map<Surface, Plane> surface_;
};

}  // namespace convcast::grid
