#include "core/run/RunWarning.h"

namespace qm::core {

std::optional<Day> RunWarning::startOn(const std::vector<RunWarning>& warnings) {
    std::optional<Day> latest;
    for (const auto& w : warnings)
        if (auto d = w.startOn(); d && (!latest || *latest < *d)) latest = d;
    return latest;
}

RunWarning RunWarning::fromJson(const JsonIn& in) {
    auto o = in.object();
    RunWarning w;
    w.code = o.required<std::string>("code");
    if (auto m = o.optional<Moment>("date")) w.date = m->day;
    w.security = o.optional<SecurityID>("id");
    w.message = o.required<std::string>("message");
    return w;
}

Json RunWarning::toJson() const {
    Json j = Json::object();
    j["code"] = code;
    putOptional(j, "date", date);
    j["message"] = message;
    putOptional(j, "id", security);
    return j;
}

}  // namespace qm::core
