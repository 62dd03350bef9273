#pragma once
// The range a search varies one parameter over.
#include "core/json/Json.h"

namespace qm::core {

struct SearchRange {
    double lo = 0;
    double hi = 0;
    double step = 0;

    static SearchRange fromJson(const JsonIn& in) {
        auto o = in.object();
        return {o.required<double>("lo"), o.required<double>("hi"), o.required<double>("step")};
    }
    // "lo", "hi", "step"; a value that is not finite cannot be written.
    Json toJson() const {
        Json j = Json::object();
        j["lo"] = core::toJson(lo);
        j["hi"] = core::toJson(hi);
        j["step"] = core::toJson(step);
        return j;
    }

    friend bool operator==(const SearchRange&, const SearchRange&) = default;
};

}  // namespace qm::core
