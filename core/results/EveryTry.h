#pragma once
// Every try of a script on a data entry, as the analysis of a run reports it under "tries": the
// counts from the tries log and the run's Sharpe ratio deflated by them.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/DeflatedSharpe.h"
#include "core/records/LuckVerdict.h"
#include "core/results/TriesStatus.h"

namespace qm::core {

struct EveryTry {
    std::string script;
    std::string data;
    TriesStatus status = TriesStatus::empty;
    int64_t tries = 0;
    bool logged = false;  // the analysed run is in the log
    TriesByKind byKind;   // "by_kind"
    int64_t sharpeTries = 0;  // "sharpe_tries": the tries that carry a Sharpe ratio
    std::optional<DeflatedSharpe> deflatedSharpe;      // "dsr"
    std::optional<std::string> deflatedSharpeSkipped;  // "dsr_skipped"
    // "searches_gone": searches among the tries whose folder (and the correlation between the
    // trials' returns it measured) can no longer be read; with none left, the tries count as
    // independent.
    int64_t searchesGone = 0;

    // Not enough to tell without a Deflated Sharpe; else judged on its ratio.
    LuckVerdict verdict() const {
        return deflatedSharpe ? luckVerdictOfDeflatedSharpe(deflatedSharpe->dsr) : LuckVerdict::notEnough;
    }

    static EveryTry fromJson(const JsonIn& in) {
        auto o = in.object();
        EveryTry e;
        e.script = o.required<std::string>("script");
        e.data = o.required<std::string>("data");
        e.status = o.required<TriesStatus>("status");
        e.tries = o.required<int64_t>("tries");
        e.logged = o.required<bool>("logged");
        e.byKind = o.required<TriesByKind>("by_kind");
        e.sharpeTries = o.required<int64_t>("sharpe_tries");
        e.deflatedSharpe = o.optional<DeflatedSharpe>("dsr");
        e.deflatedSharpeSkipped = o.optional<std::string>("dsr_skipped");
        e.searchesGone = o.optional<int64_t>("searches_gone").value_or(0);
        return e;
    }
    // Keys in field order; "dsr", "dsr_skipped" and "searches_gone" only when present.
    Json toJson() const {
        Json j = Json::object();
        j["script"] = script;
        j["data"] = data;
        j["status"] = core::toJson(status);
        j["tries"] = tries;
        j["logged"] = logged;
        j["by_kind"] = byKind.toJson();
        j["sharpe_tries"] = sharpeTries;
        putOptional(j, "dsr", deflatedSharpe);
        putOptional(j, "dsr_skipped", deflatedSharpeSkipped);
        if (searchesGone > 0) j["searches_gone"] = searchesGone;
        return j;
    }
    friend bool operator==(const EveryTry&, const EveryTry&) = default;
};

}  // namespace qm::core
