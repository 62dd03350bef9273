#pragma once
// The params of "run.trace": which run, which security, which strategy, and the file to write.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct TraceParams {
    std::string dir;
    SecurityID id;
    std::optional<int64_t> strategy;
    std::string out;

    static TraceParams fromJson(const JsonIn& in);
    // "dir", "id", "strategy" when there is one, "out".
    Json toJson() const;

    friend bool operator==(const TraceParams&, const TraceParams&) = default;
};

}  // namespace qm::core
