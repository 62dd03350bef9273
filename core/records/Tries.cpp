/*
 * Turns the engine's tries-log answers to and from JSON and words the warning a log's status calls
 * for. Each record reads its keys in fromJson and writes the same ones in toJson, and a nested
 * record is converted by its own pair, so the split by kind looks the same in TriesShown and
 * EveryTry. Key names are spelled out in both halves, so a renamed key has to change in both or a
 * written record no longer reads back.
 */
#include "core/records/Tries.h"

namespace qm::core {

// Missing and cut share one text, so a reader of the warning can't tell them apart; code that must
// should look at the status itself. For edited the result is "The tries log (tries.jsonl) was
// changed outside Quillmar, so the count may be low."
std::optional<std::string> triesStatusProblem(TriesStatus status) {
    const std::string start = std::string("The tries log (") + TriesLog::fileName;
    switch (status) {
    case TriesStatus::ok:
    case TriesStatus::empty:
        return std::nullopt;
    case TriesStatus::missing:
    case TriesStatus::cut:
        return start + ") was cut short or removed, so the count may be low.";
    case TriesStatus::edited:
        return start + ") was changed outside Quillmar, so the count may be low.";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, which lets
    // a compiler warn when a new status is not handled above.
    return std::nullopt;
}

TriesByKind TriesByKind::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Filled by position: the reads must follow the field order in the struct. All four are
    // int64_t, so two swapped reads would still compile and count searches as previews, say.
    return {o.required<int64_t>("run"), o.required<int64_t>("preview"), o.required<int64_t>("search"),
            o.required<int64_t>("walkforward")};
}

Json TriesByKind::toJson() const {
    Json j = Json::object();
    j["run"] = runs;
    j["preview"] = previews;
    j["search"] = searchTrials;
    j["walkforward"] = walkForwards;
    return j;
}

TriesAdded::Folder TriesAdded::Folder::fromJson(const JsonIn& in) {
    auto o = in.object();
    return {o.required<std::string>("folder"), o.optional<int64_t>("tries"), o.optional<bool>("skipped")};
}

Json TriesAdded::Folder::toJson() const {
    Json j = Json::object();
    j["folder"] = folder;
    putOptional(j, "tries", tries);
    putOptional(j, "skipped", skipped);
    return j;
}

TriesAdded TriesAdded::fromJson(const JsonIn& in) {
    auto o = in.object();
    return {o.required<std::string>("head"), o.required<std::vector<Folder>>("folders")};
}

Json TriesAdded::toJson() const {
    Json j = Json::object();
    j["head"] = head;
    j["folders"] = core::toJson(folders);
    return j;
}

TriesHead TriesHead::fromJson(const JsonIn& in) { return {in.object().required<std::string>("head")}; }

Json TriesHead::toJson() const {
    Json j = Json::object();
    j["head"] = head;
    return j;
}

TriesShown TriesShown::fromJson(const JsonIn& in) {
    auto o = in.object();
    TriesShown s;
    s.status = o.required<TriesStatus>("status");
    s.head = o.required<std::string>("head");
    s.tries = o.required<int64_t>("tries");
    s.byKind = o.required<TriesByKind>("by_kind");
    return s;
}

Json TriesShown::toJson() const {
    Json j = Json::object();
    j["status"] = core::toJson(status);
    j["head"] = head;
    j["tries"] = tries;
    j["by_kind"] = byKind.toJson();
    return j;
}

EveryTry EveryTry::fromJson(const JsonIn& in) {
    auto o = in.object();
    EveryTry e;
    e.script = o.required<std::string>("script");
    e.data = o.required<std::string>("data");
    e.status = o.required<TriesStatus>("status");
    e.tries = o.required<int64_t>("tries");
    e.logged = o.required<bool>("logged");
    e.byKind = o.required<TriesByKind>("by_kind");
    e.sharpeTries = o.required<int64_t>("sharpe_tries");
    // Without a "dsr" this stays empty and verdict() answers notEnough, whatever the number of
    // tries; "dsr_skipped" plays no part in the verdict.
    e.deflatedSharpe = o.optional<DeflatedSharpe>("dsr");
    e.deflatedSharpeSkipped = o.optional<std::string>("dsr_skipped");
    return e;
}

Json EveryTry::toJson() const {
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
    return j;
}

}  // namespace qm::core
