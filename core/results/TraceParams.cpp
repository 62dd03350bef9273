/*
 * Reads and writes the trace request field by field under matching keys, so a key renamed in one
 * direction must be renamed in the other or a written record no longer reads back.
 */
#include "core/results/TraceParams.h"

#include "core/values/Values.h"

namespace qm::core {

TraceParams TraceParams::fromJson(const JsonIn& in) {
    auto o = in.object();
    TraceParams p;
    p.dir = o.required<std::string>("dir");
    p.id = o.required<SecurityID>("id");
    p.strategy = o.optional<int64_t>("strategy");
    p.out = o.required<std::string>("out");
    return p;
}

Json TraceParams::toJson() const {
    Json j = Json::object();
    j["dir"] = dir;
    j["id"] = core::toJson(id);
    putOptional(j, "strategy", strategy);
    j["out"] = out;
    return j;
}

}  // namespace qm::core
