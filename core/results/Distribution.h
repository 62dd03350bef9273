#pragma once
// The summary of a sampled quantity: its mean and its 5th, 25th, 50th, 75th and 95th percentiles.
#include "core/json/Json.h"

namespace qm::core {

struct Distribution {
    double mean = 0;
    double q05 = 0;
    double q25 = 0;
    double q50 = 0;
    double q75 = 0;
    double q95 = 0;

    // Every one of the six numbers is required.
    static Distribution fromJson(const JsonIn& in) {
        auto o = in.object();
        Distribution d;
        d.mean = o.required<double>("mean");
        d.q05 = o.required<double>("q05");
        d.q25 = o.required<double>("q25");
        d.q50 = o.required<double>("q50");
        d.q75 = o.required<double>("q75");
        d.q95 = o.required<double>("q95");
        return d;
    }
    // "mean", "q05", "q25", "q50", "q75", "q95"
    Json toJson() const {
        Json j = Json::object();
        j["mean"] = core::toJson(mean);
        j["q05"] = core::toJson(q05);
        j["q25"] = core::toJson(q25);
        j["q50"] = core::toJson(q50);
        j["q75"] = core::toJson(q75);
        j["q95"] = core::toJson(q95);
        return j;
    }

    friend bool operator==(const Distribution&, const Distribution&) = default;
};

}  // namespace qm::core
