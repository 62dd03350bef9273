#pragma once
// The replies to "live.remove" and "live.restore".
#include <cstdint>

#include "core/json/Json.h"

namespace qm::core {

struct LiveRemoved {
    int64_t removed = 0;  // fills this request removed
    int64_t fills = 0;    // the account's fills afterwards

    static LiveRemoved fromJson(const JsonIn& in) {
        auto o = in.object();
        return LiveRemoved{o.required<int64_t>("removed"), o.required<int64_t>("fills")};
    }
    // "removed", "fills"
    Json toJson() const {
        Json j = Json::object();
        j["removed"] = removed;
        j["fills"] = fills;
        return j;
    }
    friend bool operator==(const LiveRemoved&, const LiveRemoved&) = default;
};

struct LiveRestored {
    int64_t restored = 0;  // removed fills this request put back
    int64_t fills = 0;     // the account's fills afterwards
    int64_t removed = 0;   // fills that stay removed

    static LiveRestored fromJson(const JsonIn& in) {
        auto o = in.object();
        return LiveRestored{o.required<int64_t>("restored"), o.required<int64_t>("fills"),
                            o.required<int64_t>("removed")};
    }
    // "restored", "fills", "removed"
    Json toJson() const {
        Json j = Json::object();
        j["restored"] = restored;
        j["fills"] = fills;
        j["removed"] = removed;
        return j;
    }
    friend bool operator==(const LiveRestored&, const LiveRestored&) = default;
};

}  // namespace qm::core
