/*
 * Reads and writes a progress event, with all three keys required and no check that done stays
 * within total.
 */
#include "core/protocol/RunProgress.h"

namespace qm::core {

RunProgress RunProgress::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunProgress p;
    p.phase = o.required<RunPhase>("phase");
    p.done = o.required<int64_t>("done");
    p.total = o.required<int64_t>("total");
    return p;
}

Json RunProgress::toJson() const {
    Json j = Json::object();
    j["phase"] = std::string(enumText(phase));
    j["done"] = done;
    j["total"] = total;
    return j;
}

}  // namespace qm::core
