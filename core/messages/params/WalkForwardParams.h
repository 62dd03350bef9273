#pragma once
// The params of the "walkforward" job: the keys of a search's params (never "tries") and the
// windows, all in one flat object.
#include <cstdint>

#include "core/json/Json.h"
#include "core/messages/WalkForwardRequest.h"
#include "core/messages/WalkForwardScheme.h"
#include "core/messages/params/SearchParams.h"

namespace qm::core {

struct WalkForwardParams {
    SearchParams search;  // its "tries" is always unset
    WalkForwardScheme scheme = WalkForwardScheme::rolling;
    int64_t isDays = 0;   // "is_days"
    int64_t oosDays = 0;  // "oos_days"

    // The search's params without its tries reference, then the scheme and window lengths.
    static WalkForwardParams of(const WalkForwardRequest& request) {
        WalkForwardParams p;
        SearchRequest search = request.search;
        search.tries.reset();
        p.search = SearchParams::of(search);
        p.scheme = request.scheme;
        p.isDays = request.inSampleDays;
        p.oosDays = request.outOfSampleDays;
        return p;
    }

    // A "tries" key, should one come, is ignored.
    static WalkForwardParams fromJson(const JsonIn& in) {
        auto o = in.object();
        WalkForwardParams p;
        p.search = SearchParams::fromJson(in);
        p.search.tries.reset();
        p.scheme = o.required<WalkForwardScheme>("scheme");
        p.isDays = o.required<int64_t>("is_days");
        p.oosDays = o.required<int64_t>("oos_days");
        return p;
    }
    // The search's keys, then "scheme", "is_days", "oos_days".
    Json toJson() const {
        Json j = Json::object();
        SearchParams s = search;
        s.tries.reset();
        s.writeInto(j);
        j["scheme"] = core::toJson(scheme);
        j["is_days"] = isDays;
        j["oos_days"] = oosDays;
        return j;
    }

    friend bool operator==(const WalkForwardParams&, const WalkForwardParams&) = default;
};

}  // namespace qm::core
