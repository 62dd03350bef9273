#pragma once
// One parameter a script declares with its `param` statement.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/SearchRange.h"

namespace qm::core {

struct ParamInfo {
    std::string name;
    double defaultValue = 0;  // "default"
    double lo = 0;
    double hi = 0;
    double step = 0;  // 0 or less: no grid
    std::optional<std::vector<int64_t>> whole;
    int64_t line = 0;
    int64_t col = 0;

    // The lowest and highest whole value, when "whole" holds exactly two numbers.
    std::optional<std::pair<int64_t, int64_t>> wholeRange() const;
    // The parameter's own lo, hi and step as a search range.
    SearchRange declaredRange() const { return {lo, hi, step}; }
    // A copy under another name.
    ParamInfo named(std::string newName) const {
        ParamInfo p = *this;
        p.name = std::move(newName);
        return p;
    }

    static ParamInfo fromJson(const JsonIn& in);
    // "name", "default", "lo", "hi", "step", "whole" (when present), "line", "col"
    Json toJson() const;

    friend bool operator==(const ParamInfo&, const ParamInfo&) = default;
};

// The keys a declared parameter's record starts with wherever it stands (a check's parameter list,
// a study's "declared" list): "name", "default", "lo", "hi", "step", in that order.
template <class Param>
void readDeclaredParam(const JsonObjectIn& o, Param& p) {
    p.name = o.required<std::string>("name");
    p.defaultValue = o.required<double>("default");
    p.lo = o.required<double>("lo");
    p.hi = o.required<double>("hi");
    p.step = o.required<double>("step");
}

template <class Param>
void writeDeclaredParam(Json& j, const Param& p) {
    j["name"] = p.name;
    j["default"] = toJson(p.defaultValue);
    j["lo"] = toJson(p.lo);
    j["hi"] = toJson(p.hi);
    j["step"] = toJson(p.step);
}

}  // namespace qm::core
