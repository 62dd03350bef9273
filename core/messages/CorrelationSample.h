#pragma once
// The sample from which a search measured the average correlation between its trials' returns.
#include <cstdint>

#include "core/json/Json.h"

namespace qm::core {

struct CorrelationSample {
    int64_t sampled = 0;
    int64_t pairs = 0;
    double average = 0;

    static CorrelationSample fromJson(const JsonIn& in) {
        auto o = in.object();
        return {o.required<int64_t>("sampled"), o.required<int64_t>("pairs"), o.required<double>("average")};
    }
    // "sampled", "pairs", "average"
    Json toJson() const {
        Json j = Json::object();
        j["sampled"] = sampled;
        j["pairs"] = pairs;
        j["average"] = core::toJson(average);
        return j;
    }

    friend bool operator==(const CorrelationSample&, const CorrelationSample&) = default;
};

}  // namespace qm::core
