#include "grid/grid_map.h"
namespace convcast::grid {
MapInput read_map_input(const std::string&) { return {}; }
std::vector<Coastline> map_coastlines(const MapInput&) { return {}; }
std::string map_svg(const MapInput&, const std::vector<Coastline>&) { return {}; }
}
