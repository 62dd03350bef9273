/*
 * Carries one formula text between a JSON object and a struct, without parsing it here.
 */
#pragma once
// The params of "fitness.check": the formula text to check.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct FitnessParams {
    std::string fitness;

    static FitnessParams fromJson(const JsonIn& in) {
        auto o = in.object();
        FitnessParams p;
        p.fitness = o.required<std::string>("fitness");
        return p;
    }
    // "fitness"
    Json toJson() const {
        Json j = Json::object();
        // The qualifier is needed: a plain toJson here would find this member, which takes no
        // argument.
        j["fitness"] = core::toJson(fitness);
        return j;
    }

    friend bool operator==(const FitnessParams&, const FitnessParams&) = default;
};

}  // namespace qm::core
