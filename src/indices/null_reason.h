#pragma once
// Why a value of the indices is empty.

#include <string>

namespace convcast {

struct NullReason {
    std::string name;    // "k_index", "mixed_layer.lfc_height_m"
    std::string reason;  // "the sounding ends below 500 hPa (at 620 hPa)"
};

}  // namespace convcast
