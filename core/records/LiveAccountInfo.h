#pragma once
// A live account's "live.json", which the engine writes when it makes the account; also the
// "account" member of its live replies.
#include <map>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct LiveAccountInfo {
    std::string name;
    std::string firstSession;  // "first_session", a day "YYYY-MM-DD"
    std::string start;         // the engine's own text, carried as written
    Money cash;
    std::map<std::string, double> params;

    // All five keys required; unknown keys ignored.
    static LiveAccountInfo fromJson(const JsonIn& in);
    // "name", "first_session", "start", "cash", "params"
    Json toJson() const;

    friend bool operator==(const LiveAccountInfo&, const LiveAccountInfo&) = default;
};

}  // namespace qm::core
