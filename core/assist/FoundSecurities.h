#pragma once
// The reply of "data.find": securities of the open data matching a text.
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

// One security of the open data; lists of matches are keyed by `id`.
struct FoundSecurity {
    SecurityID id;
    std::string ticker;
    std::string name;
    std::string kind;  // the engine's short text: "stock", "etf", "index", …
    Day first;
    Day last;

    static FoundSecurity fromJson(const JsonIn& in) {
        auto o = in.object();
        FoundSecurity f;
        f.id = o.required<SecurityID>("id");
        f.ticker = o.required<std::string>("ticker");
        f.name = o.required<std::string>("name");
        f.kind = o.required<std::string>("kind");
        f.first = o.required<Day>("first");
        f.last = o.required<Day>("last");
        return f;
    }
    // "id", "ticker", "name", "kind", "first", "last"
    Json toJson() const {
        Json j = Json::object();
        j["id"] = core::toJson(id);
        j["ticker"] = ticker;
        j["name"] = name;
        j["kind"] = kind;
        j["first"] = core::toJson(first);
        j["last"] = core::toJson(last);
        return j;
    }
    friend bool operator==(const FoundSecurity&, const FoundSecurity&) = default;
};

struct FoundSecurities {
    std::vector<FoundSecurity> results;  // in the engine's order
    bool more = false;                   // further matches beyond those listed

    static FoundSecurities fromJson(const JsonIn& in) {
        auto o = in.object();
        return FoundSecurities{o.required<std::vector<FoundSecurity>>("results"), o.required<bool>("more")};
    }
    // "results", "more"
    Json toJson() const {
        Json list = Json::array();
        for (const FoundSecurity& f : results) list.push_back(f.toJson());
        Json j = Json::object();
        j["results"] = std::move(list);
        j["more"] = more;
        return j;
    }
    friend bool operator==(const FoundSecurities&, const FoundSecurities&) = default;
};

}  // namespace qm::core
