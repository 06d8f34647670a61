/*
 * Maps the optional values of an Indices record to names through pointers to members, so one walk
 * can read or change them all. for_each_value takes the parcels in turn through parcel_of, applies
 * parcel_fields to each, adds mixed_layer_fields for the mixed layer, and ends with scalar_fields.
 * That makes 3 * 10 + 2 + 11 = 43 calls, and the order of the table rows is the order of the
 * calls.
 */
#pragma once
// The values of an Indices record by name, in output order: one list that the
// computation (for the reasons of empty values), the JSON and the table share.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "indices/indices.h"

namespace convcast::indices_detail {

// Member is a pointer to a std::optional<double> member, so one row serves every object of its
// class. The three tables give three distinct types, and a visitor must therefore take the field
// generically.
template <typename Member>
struct Field {
    std::string_view key;    // JSON name
    std::string_view label;  // for the table
    std::string_view unit;
    int decimals;
    Member member;
};

using ParcelField = Field<std::optional<double> Parcel::*>;
using MixedLayerField = Field<std::optional<double> MixedLayerParcel::*>;
using ScalarField = Field<std::optional<double> Indices::*>;

// The keys also appear as literals where reasons are added, such as "lcl_height_m" in lift. A key
// renamed only here no longer finds its reason, and finish falls back to its general text.
inline constexpr ParcelField parcel_fields[] = {
    {"start_pressure_hpa", "start pressure", "hPa", 1, &Parcel::start_pressure_hpa},
    {"cape_jkg", "CAPE", "J/kg", 1, &Parcel::cape_jkg},
    {"cin_jkg", "CIN", "J/kg", 1, &Parcel::cin_jkg},
    {"lcl_pressure_hpa", "LCL pressure", "hPa", 1, &Parcel::lcl_pressure_hpa},
    {"lcl_temperature_k", "LCL temperature", "K", 2, &Parcel::lcl_temperature_k},
    {"lcl_height_m", "LCL height", "m", 0, &Parcel::lcl_height_m},
    {"lfc_pressure_hpa", "LFC pressure", "hPa", 1, &Parcel::lfc_pressure_hpa},
    {"lfc_height_m", "LFC height", "m", 0, &Parcel::lfc_height_m},
    {"el_pressure_hpa", "EL pressure", "hPa", 1, &Parcel::el_pressure_hpa},
    {"el_height_m", "EL height", "m", 0, &Parcel::el_height_m},
};

// A table of its own because these members belong to MixedLayerParcel and cannot be reached
// through a Parcel reference.
inline constexpr MixedLayerField mixed_layer_fields[] = {
    {"mean_potential_temperature_k", "mean potential temperature", "K", 2,
     &MixedLayerParcel::mean_potential_temperature_k},
    {"mean_mixing_ratio_gkg", "mean mixing ratio", "g/kg", 2, &MixedLayerParcel::mean_mixing_ratio_gkg},
};

inline constexpr ScalarField scalar_fields[] = {
    {"lifted_index", "lifted index", "K", 2, &Indices::lifted_index},
    {"lifted_index_virtual", "lifted index (virtual temperature)", "K", 2, &Indices::lifted_index_virtual},
    {"showalter_index", "Showalter index", "K", 2, &Indices::showalter_index},
    {"k_index", "K index", "", 1, &Indices::k_index},
    {"cross_totals", "cross totals", "", 1, &Indices::cross_totals},
    {"vertical_totals", "vertical totals", "", 1, &Indices::vertical_totals},
    {"totals_totals", "totals totals", "", 1, &Indices::totals_totals},
    {"precipitable_water_mm", "precipitable water", "mm", 2, &Indices::precipitable_water_mm},
    {"thickness_1000_500_m", "1000-500 hPa thickness", "m", 1, &Indices::thickness_1000_500_m},
    {"freezing_level_m", "freezing level", "m", 0, &Indices::freezing_level_m},
    {"wet_bulb_zero_m", "wet-bulb zero", "m", 0, &Indices::wet_bulb_zero_m},
};

struct ParcelName {
    std::string_view key;    // JSON name
    std::string_view label;  // for the table
};
// The order must match the numbers parcel_of takes, since for_each_value uses one index for both.
inline constexpr ParcelName parcel_names[] = {
    {"surface", "surface"}, {"mixed_layer", "mixed layer"}, {"most_unstable", "most unstable"}};

// The parcel of a name in parcel_names order: 0 surface, 1 mixed layer, 2 most unstable.
template <typename I>
auto& parcel_of(I& indices, int which) {
    // The casts give all three returns the same type, which auto& needs because mixed_layer is a
    // MixedLayerParcel. A const record yields a const Parcel.
    if (which == 0) return static_cast<std::conditional_t<std::is_const_v<I>, const Parcel, Parcel>&>(indices.surface);
    if (which == 1)
        return static_cast<std::conditional_t<std::is_const_v<I>, const Parcel, Parcel>&>(indices.mixed_layer);
    return static_cast<std::conditional_t<std::is_const_v<I>, const Parcel, Parcel>&>(indices.most_unstable);
}

// Calls f(name, field, value) for every value in output order; `value` is
// a reference to the record's optional (const when the record is).
template <typename I, typename F>
void for_each_value(I& indices, F&& f) {
    for (int which = 0; which < 3; ++which) {
        auto& parcel = parcel_of(indices, which);
        // Parcel values get dotted names such as mixed_layer.cape_jkg, the form under which their
        // reasons are stored; scalar values keep the bare key.
        const std::string prefix = std::string(parcel_names[which].key) + ".";
        for (const ParcelField& field : parcel_fields) f(prefix + std::string(field.key), field, parcel.*field.member);
        if (which == 1)
            for (const MixedLayerField& field : mixed_layer_fields)
                f(prefix + std::string(field.key), field, indices.mixed_layer.*field.member);
    }
    for (const ScalarField& field : scalar_fields) f(std::string(field.key), field, indices.*field.member);
}

}  // namespace convcast::indices_detail
