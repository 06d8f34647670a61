#pragma once
// The reasons of empty values, kept while a record is filled and looked up
// by name in the finished record.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "indices/null_reason.h"

namespace convcast::indices_detail {

// The reason kept under a name, or nullptr.
[[nodiscard]] inline const std::string* find_reason(const std::vector<NullReason>& reasons, std::string_view name) {
    for (const NullReason& r : reasons)
        if (r.name == name) return &r.reason;
    return nullptr;
}

// Collects the reasons of empty values while the record is filled.
class Reasons {
public:
    void add(std::string name, std::string reason) {
        if (find(name)) return;  // the first reason stays
        list_.push_back({std::move(name), std::move(reason)});
    }
    [[nodiscard]] const std::string* find(std::string_view name) const { return find_reason(list_, name); }

private:
    std::vector<NullReason> list_;
};

}  // namespace convcast::indices_detail
