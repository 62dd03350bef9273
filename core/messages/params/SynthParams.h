#pragma once
// The params of "data.synth": the folder to fill with generated data and which data.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/messages/SynthPreset.h"
#include "core/values/Values.h"

namespace qm::core {

struct SynthParams {
    std::string store;
    SynthPreset preset = SynthPreset::sample;

    static SynthParams fromJson(const JsonIn& in) {
        auto o = in.object();
        SynthParams p;
        p.store = o.required<std::string>("store");
        p.preset = o.required<SynthPreset>("preset");
        return p;
    }
    // "store", "preset"
    Json toJson() const {
        Json j = Json::object();
        j["store"] = core::toJson(store);
        j["preset"] = core::toJson(preset);
        return j;
    }

    friend bool operator==(const SynthParams&, const SynthParams&) = default;
};

}  // namespace qm::core
