#pragma once
// "live.json" of a live account folder: the account as it was made. The engine writes it; the
// application reads it, and it is the "account" member of the live replies.
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct LiveAccountInfo {
    std::string name;
    std::string firstSession;  // "first_session": a day "YYYY-MM-DD"
    std::string start;         // the engine's own text: the day the account starts flat
    Money cash;                // the cash the account starts with
    Json params = Json::object();  // the strategy parameters, name to number, as the run had them
    // Kept by the engine beside the five members above; readers of the five ignore them.
    std::optional<std::string> run;       // "run": the name of the run folder the account was made from
    std::optional<Currency> currency;     // "currency": the account's currency

    // Reads the five members strictly by type (params must map names to numbers); other keys are
    // ignored.
    static LiveAccountInfo fromJson(const JsonIn& in) {
        auto o = in.object();
        LiveAccountInfo a;
        a.name = o.required<std::string>("name");
        a.firstSession = o.required<std::string>("first_session");
        a.start = o.required<std::string>("start");
        a.cash = o.required<Money>("cash");
        JsonIn p = o.at("params");
        auto po = p.object();
        for (const auto& k : po.keys()) {
            JsonIn v = po.at(k);
            if (!v.json().is_number()) v.mismatch("a number");
        }
        a.params = p.json();
        a.run = o.optional<std::string>("run");
        a.currency = o.optional<Currency>("currency");
        return a;
    }
    // "name", "first_session", "start", "cash", "params", then "run" and "currency" when present.
    Json toJson() const {
        Json j = Json::object();
        j["name"] = name;
        j["first_session"] = firstSession;
        j["start"] = start;
        j["cash"] = core::toJson(cash);
        j["params"] = params;
        putOptional(j, "run", run);
        putOptional(j, "currency", currency);
        return j;
    }
    friend bool operator==(const LiveAccountInfo&, const LiveAccountInfo&) = default;
};

}  // namespace qm::core
