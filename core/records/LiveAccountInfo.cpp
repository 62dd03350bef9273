/*
 * Reads and writes a live account's record, taking the first session and start as text without
 * checking their form.
 */
#include "core/records/LiveAccountInfo.h"

namespace qm::core {

LiveAccountInfo LiveAccountInfo::fromJson(const JsonIn& in) {
    auto o = in.object();
    LiveAccountInfo i;
    i.name = o.required<std::string>("name");
    i.firstSession = o.required<std::string>("first_session");
    i.start = o.required<std::string>("start");
    i.cash = o.required<Money>("cash");
    i.params = o.required<std::map<std::string, double>>("params");
    return i;
}

Json LiveAccountInfo::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["first_session"] = firstSession;
    j["start"] = start;
    // Written as the bare count of micros, so the reading of Money has to accept that same form.
    j["cash"] = cash.micros;
    j["params"] = core::toJson(params);
    return j;
}

}  // namespace qm::core
