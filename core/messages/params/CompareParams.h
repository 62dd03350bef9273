/*
 * Carries two strings to and from a JSON object, both required. Their order matters to equality: a
 * "x" with b "y" differs from a "y" with b "x".
 */
#pragma once
// The params of "run.compare": the two run folders.
#include <cstdint>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct CompareParams {
    std::string a;
    std::string b;

    static CompareParams fromJson(const JsonIn& in) {
        auto o = in.object();
        CompareParams p;
        p.a = o.required<std::string>("a");
        p.b = o.required<std::string>("b");
        return p;
    }
    // "a", "b"
    Json toJson() const {
        Json j = Json::object();
        j["a"] = core::toJson(a);
        j["b"] = core::toJson(b);
        return j;
    }

    friend bool operator==(const CompareParams&, const CompareParams&) = default;
};

}  // namespace qm::core
