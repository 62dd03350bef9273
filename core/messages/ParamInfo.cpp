/*
 * Reads and writes a declared parameter. The leading keys go through helpers shared with other
 * parameter records, so changing those helpers changes each record that uses them.
 */
#include "core/messages/ParamInfo.h"

namespace qm::core {

std::optional<std::pair<int64_t, int64_t>> ParamInfo::wholeRange() const {
    // The size test guards the indexing below; the two numbers are returned in stored order,
    // unsorted.
    if (!whole || whole->size() != 2) return std::nullopt;
    return std::make_pair((*whole)[0], (*whole)[1]);
}

ParamInfo ParamInfo::fromJson(const JsonIn& in) {
    auto o = in.object();
    ParamInfo p;
    readDeclaredParam(o, p);
    p.whole = o.optional<std::vector<int64_t>>("whole");
    p.line = o.required<int64_t>("line");
    p.col = o.required<int64_t>("col");
    return p;
}

Json ParamInfo::toJson() const {
    Json j = Json::object();
    writeDeclaredParam(j, *this);
    putOptional(j, "whole", whole);
    j["line"] = line;
    j["col"] = col;
    return j;
}

}  // namespace qm::core
