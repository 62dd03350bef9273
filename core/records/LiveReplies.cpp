/*
 * Turns the engine's live account replies into JSON and back, with one fromJson and toJson pair
 * per record. Each fromJson opens the input as an object and asks for its keys by name and type,
 * and the matching toJson writes the same keys, so a key renamed on one side must be renamed on
 * the other. Larger replies are built from smaller ones: LiveShow lists RemovedFill records, and
 * LiveImportReport lists FileReport records, which in turn list Problem records. No state is kept
 * between calls.
 */
#include "core/records/LiveReplies.h"

namespace qm::core {

RemovedFill RemovedFill::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The braces fill the members by position, so these reads must follow the order in which
    // RemovedFill declares them. Four neighbours are strings, and swapping two of them would still
    // compile.
    return {o.required<int64_t>("number"), o.required<std::string>("date"), o.required<std::string>("ticker"),
            o.required<std::string>("side"),  o.required<std::string>("qty"),  o.required<Money>("price")};
}
Json RemovedFill::toJson() const {
    Json j = Json::object();
    j["number"] = number;
    j["date"] = date;
    j["ticker"] = ticker;
    j["side"] = side;
    j["qty"] = qty;
    // The bare micros number is written, not a decimal text: a price whose micros is 1500000 goes
    // out as 1500000.
    j["price"] = price.micros;
    return j;
}

LiveShow LiveShow::fromJson(const JsonIn& in) {
    auto o = in.object();
    LiveShow s;
    s.account = o.required<LiveAccountInfo>("account");
    s.fills = o.required<int64_t>("fills");
    s.statement = o.required<int64_t>("statement");
    s.removed = o.required<std::vector<RemovedFill>>("removed");
    // This key and "tracking" are read as optional; the other five are required.
    s.lastFill = o.optional<std::string>("last_fill");
    s.replay = o.required<bool>("replay");
    s.tracking = o.optional<LiveTracking>("tracking");
    return s;
}
Json LiveShow::toJson() const {
    Json j = Json::object();
    j["account"] = account.toJson();
    j["fills"] = fills;
    j["statement"] = statement;
    // The core:: prefix is needed because inside a member function the plain name toJson finds the
    // member, which takes no arguments and hides the namespace function.
    j["removed"] = core::toJson(removed);
    putOptional(j, "last_fill", lastFill);
    j["replay"] = replay;
    putOptional(j, "tracking", tracking);
    return j;
}

LiveImportReport::FileReport::Problem LiveImportReport::FileReport::Problem::fromJson(const JsonIn& in) {
    auto o = in.object();
    return {o.required<int64_t>("line"), o.required<std::string>("message")};
}
Json LiveImportReport::FileReport::Problem::toJson() const {
    Json j = Json::object();
    j["line"] = line;
    j["message"] = message;
    return j;
}

// The match is exact, capitals included. A code outside the three comes back unchanged, so a new
// format still shows as its own code and an empty one as empty text.
std::string LiveImportReport::FileReport::formatName() const {
    if (format == "ibkr_flex") return "Interactive Brokers Flex Query";
    if (format == "quillmar_fills") return "Quillmar fills";
    if (format == "quillmar_statement") return "Quillmar statement";
    return format;
}

LiveImportReport::FileReport LiveImportReport::FileReport::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Members are assigned by name, so the reads need not follow the declaration order, and here
    // they don't.
    FileReport r;
    r.file = o.required<std::string>("file");
    r.format = o.required<std::string>("format");
    r.added = o.required<int64_t>("added");
    r.already = o.required<int64_t>("already");
    r.skipped = o.required<std::map<std::string, int64_t>>("skipped");
    r.waiting = o.required<int64_t>("waiting");
    r.problems = o.required<std::vector<Problem>>("problems");
    r.removedEarlier = o.required<int64_t>("removed_earlier");
    r.statementAdded = o.required<int64_t>("statement_added");
    r.statementAlready = o.required<int64_t>("statement_already");
    r.beforeFirstSession = o.required<int64_t>("before_first_session");
    r.waitingUntil = o.optional<std::string>("waiting_until");
    return r;
}
Json LiveImportReport::FileReport::toJson() const {
    Json j = Json::object();
    j["file"] = file;
    j["format"] = format;
    j["added"] = added;
    j["already"] = already;
    j["skipped"] = core::toJson(skipped);
    j["waiting"] = waiting;
    j["problems"] = core::toJson(problems);
    j["removed_earlier"] = removedEarlier;
    j["statement_added"] = statementAdded;
    j["statement_already"] = statementAlready;
    j["before_first_session"] = beforeFirstSession;
    putOptional(j, "waiting_until", waitingUntil);
    return j;
}

LiveImportReport LiveImportReport::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Filled by position: fills and statement are both int64_t, so exchanging them would compile
    // and silently swap the two counts.
    return {o.required<std::vector<FileReport>>("files"), o.required<int64_t>("fills"), o.required<int64_t>("statement")};
}
Json LiveImportReport::toJson() const {
    Json j = Json::object();
    j["files"] = core::toJson(files);
    j["fills"] = fills;
    j["statement"] = statement;
    return j;
}

LiveRemoved LiveRemoved::fromJson(const JsonIn& in) {
    auto o = in.object();
    return {o.required<int64_t>("removed"), o.required<int64_t>("fills")};
}
Json LiveRemoved::toJson() const {
    Json j = Json::object();
    j["removed"] = removed;
    j["fills"] = fills;
    return j;
}

LiveRestored LiveRestored::fromJson(const JsonIn& in) {
    auto o = in.object();
    // All three values are int64_t and go in by position: restored 2, fills 40 and removed 1 must
    // arrive as {2, 40, 1}, the order of the struct.
    return {o.required<int64_t>("restored"), o.required<int64_t>("fills"), o.required<int64_t>("removed")};
}
Json LiveRestored::toJson() const {
    Json j = Json::object();
    j["restored"] = restored;
    j["fills"] = fills;
    j["removed"] = removed;
    return j;
}

}  // namespace qm::core
