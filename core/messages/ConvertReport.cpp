/*
 * Carries the outcome of a conversion between JSON and memory, and holds fixed texts on prices,
 * rates and futures. Issues and chains are lists of records read through the vector codec, so one
 * unreadable element fails the whole report.
 */
#include "core/messages/ConvertReport.h"

#include "core/values/Values.h"

namespace qm::core {

// Each field is required, so a chain without "rolls" fails the reading, even though the report may
// leave out its chains altogether.
ConvertReport::Chain ConvertReport::Chain::fromJson(const JsonIn& in) {
    auto o = in.object();
    Chain c;
    c.root = o.required<std::string>("root");
    c.id = o.required<int64_t>("id");
    c.first = o.required<Day>("first");
    c.last = o.required<Day>("last");
    c.contracts = o.required<int64_t>("contracts");
    c.rolls = o.required<int64_t>("rolls");
    c.waited = o.required<int64_t>("waited");
    c.sessionsWaited = o.required<int64_t>("sessions_waited");
    return c;
}

Json ConvertReport::Chain::toJson() const {
    Json j = Json::object();
    j["root"] = root;
    j["id"] = id;
    j["first"] = first.iso();
    j["last"] = last.iso();
    j["contracts"] = contracts;
    j["rolls"] = rolls;
    j["waited"] = waited;
    j["sessions_waited"] = sessionsWaited;
    return j;
}

// Severity and code must both match on the same issue: "AMBIGUOUS_DATES" at another severity does
// not count, nor does an error with another code. No issues gives false.
bool ConvertReport::needsDateOrder() const {
    for (const auto& i : issues)
        if (i.severity == Severity::error && i.code == "AMBIGUOUS_DATES") return true;
    return false;
}

const std::vector<std::string>& ConvertReport::caveats() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference; the two notes below work the same way.
    static const std::vector<std::string> texts{
        "Prices are taken as traded. Most exports are already adjusted, so price filters and per-share "
        "costs see adjusted prices, and dividends aren't paid separately.",
        "Companies that have since disappeared are missing, so most strategies look better than they were.",
    };
    return texts;
}

const std::string& ConvertReport::ratesNote() {
    static const std::string text =
        "Forex pairs earn or pay carry only with rates.csv, each currency's interest rate by date; without "
        "it their carry is 0 and their trades are flagged.";
    return text;
}

const std::string& ConvertReport::futuresNote() {
    static const std::string text =
        "Each chain holds one contract at a time and its rolls are in rolls.csv: prices are as traded, and "
        "indicators read the chain adjusted by ratio across each roll.";
    return text;
}

ConvertReport ConvertReport::fromJson(const JsonIn& in) {
    auto o = in.object();
    ConvertReport r;
    r.issues = o.required<std::vector<ImportIssue>>("issues");
    r.files = o.required<int64_t>("n_files");
    r.securities = o.required<int64_t>("n_securities");
    r.bars = o.required<int64_t>("n_bars");
    r.skipped = o.required<int64_t>("n_skipped");
    // The wire key is "date_format" although the value is a DateOrder; missing or null leaves it
    // unset.
    r.dateOrder = o.optional<DateOrder>("date_format");
    r.notes = o.required<std::vector<std::string>>("notes");
    r.rolls = o.optional<int64_t>("n_rolls");
    r.chains = o.optional<std::vector<Chain>>("chains");
    r.intraday = o.optional<bool>("intraday");
    r.outsideSession = o.optional<int64_t>("n_outside_session");
    return r;
}

// The keys are written in another order than fromJson reads them, which works because reading goes
// by key; moving a line here changes the written text.
Json ConvertReport::toJson() const {
    Json j = Json::object();
    j["issues"] = core::toJson(issues);
    j["notes"] = notes;
    putOptional(j, "chains", chains);
    // Unset and zero stay distinct: 0 rolls writes "n_rolls" as 0, while an unset count leaves the
    // key out. Likewise, intraday set to false is still written.
    putOptional(j, "n_rolls", rolls);
    j["n_files"] = files;
    j["n_securities"] = securities;
    j["n_bars"] = bars;
    j["n_skipped"] = skipped;
    putOptional(j, "intraday", intraday);
    putOptional(j, "n_outside_session", outsideSession);
    putOptional(j, "date_format", dateOrder);
    return j;
}

}  // namespace qm::core
