#include "core/messages/ParamInfo.h"

namespace qm::core {

std::optional<std::pair<int64_t, int64_t>> ParamInfo::wholeRange() const {
    if (!whole || whole->size() != 2) return std::nullopt;
    return std::make_pair((*whole)[0], (*whole)[1]);
}

ParamInfo ParamInfo::fromJson(const JsonIn& in) {
    auto o = in.object();
    ParamInfo p;
    p.name = o.required<std::string>("name");
    p.defaultValue = o.required<double>("default");
    p.lo = o.required<double>("lo");
    p.hi = o.required<double>("hi");
    p.step = o.required<double>("step");
    p.whole = o.optional<std::vector<int64_t>>("whole");
    p.line = o.required<int64_t>("line");
    p.col = o.required<int64_t>("col");
    return p;
}

Json ParamInfo::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["default"] = core::toJson(defaultValue);
    j["lo"] = core::toJson(lo);
    j["hi"] = core::toJson(hi);
    j["step"] = core::toJson(step);
    putOptional(j, "whole", whole);
    j["line"] = line;
    j["col"] = col;
    return j;
}

}  // namespace qm::core
