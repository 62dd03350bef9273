/*
 * Reads and writes the comparison of a run with random entries, and pools the entry rate over its
 * strategies. Each strategy holds one SideRate for long and one for short. The run's own results
 * are single Figures, while the random runs' results are a Spread, which has a Summary under each
 * of the same five keys. A figure added to one of the two therefore usually concerns the other, in
 * both directions of the JSON.
 */
#include "core/results/RandomEntries.h"

#include "core/values/Values.h"

namespace qm::core {

RandomEntries::Period RandomEntries::Period::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The values fill Period by position, and the braces fix the reading order: "from" first, then
    // "to".
    return {o.required<Day>("from"), o.required<Day>("to")};
}

Json RandomEntries::Period::toJson() const {
    Json j = Json::object();
    j["from"] = core::toJson(from);
    j["to"] = core::toJson(to);
    return j;
}

RandomEntries::SideRate RandomEntries::SideRate::fromJson(const JsonIn& in) {
    auto o = in.object();
    SideRate s;
    s.eligible = o.required<int64_t>("eligible");
    s.entries = o.required<int64_t>("entries");
    // Taken as sent, not computed from the two counts; RandomEntries::rate() works from the counts
    // and does not look at it.
    s.rate = o.required<double>("rate");
    return s;
}

Json RandomEntries::SideRate::toJson() const {
    Json j = Json::object();
    j["eligible"] = eligible;
    j["entries"] = entries;
    j["rate"] = core::toJson(rate);
    return j;
}

RandomEntries::Strategy RandomEntries::Strategy::fromJson(const JsonIn& in) {
    auto o = in.object();
    Strategy s;
    s.strategy = o.required<int64_t>("strategy");
    // `long` and `short` are C++ keywords, hence the trailing underscores on the fields but not in
    // the keys.
    s.long_ = o.required<SideRate>("long");
    s.short_ = o.required<SideRate>("short");
    return s;
}

Json RandomEntries::Strategy::toJson() const {
    Json j = Json::object();
    j["strategy"] = strategy;
    j["long"] = long_.toJson();
    j["short"] = short_.toJson();
    return j;
}

RandomEntries::Figures RandomEntries::Figures::fromJson(const JsonIn& in) {
    auto o = in.object();
    Figures f;
    // Each figure may be absent on its own, so a run without any of them is written as an empty
    // object.
    f.sharpe = o.optional<double>("sharpe");
    f.cagr = o.optional<double>("cagr");
    f.maxDrawdown = o.optional<double>("max_drawdown");
    f.exposure = o.optional<double>("exposure");
    f.trades = o.optional<double>("trades");
    return f;
}

Json RandomEntries::Figures::toJson() const {
    Json j = Json::object();
    putOptional(j, "sharpe", sharpe);
    putOptional(j, "cagr", cagr);
    putOptional(j, "max_drawdown", maxDrawdown);
    putOptional(j, "exposure", exposure);
    putOptional(j, "trades", trades);
    return j;
}

RandomEntries::Summary RandomEntries::Summary::fromJson(const JsonIn& in) {
    auto o = in.object();
    Summary s;
    s.dist = o.optional<Distribution>("dist");
    // Required even when "dist" is absent, so the count is there without a distribution.
    s.undefined = o.required<int64_t>("undefined");
    return s;
}

Json RandomEntries::Summary::toJson() const {
    Json j = Json::object();
    putOptional(j, "dist", dist);
    j["undefined"] = undefined;
    return j;
}

RandomEntries::Spread RandomEntries::Spread::fromJson(const JsonIn& in) {
    auto o = in.object();
    Spread s;
    s.sharpe = o.required<Summary>("sharpe");
    s.cagr = o.required<Summary>("cagr");
    s.maxDrawdown = o.required<Summary>("max_drawdown");
    s.exposure = o.required<Summary>("exposure");
    s.trades = o.required<Summary>("trades");
    return s;
}

Json RandomEntries::Spread::toJson() const {
    Json j = Json::object();
    j["sharpe"] = sharpe.toJson();
    j["cagr"] = cagr.toJson();
    j["max_drawdown"] = maxDrawdown.toJson();
    j["exposure"] = exposure.toJson();
    j["trades"] = trades.toJson();
    return j;
}

// Divides all entries by all eligible cases, over both sides of every strategy, so larger counts
// weigh more. With 3 entries of 100 eligible long and 1 of 300 short, the result is 4 / 400 =
// 0.01, not the mean of the two rates, about 0.017.
std::optional<double> RandomEntries::rate() const {
    // Summed in 128 bits, so that many large counts cannot overflow.
    __int128 eligible = 0, entries = 0;
    for (const auto& s : strategies) {
        eligible += s.long_.eligible;
        eligible += s.short_.eligible;
        entries += s.long_.entries;
        entries += s.short_.entries;
    }
    // Covers an empty strategy list as well as zero counts, and keeps the division below from
    // having a zero divisor.
    if (eligible < 1) return std::nullopt;
    // Both sums are converted before dividing; an integer division would turn 4 / 400 into 0.
    return static_cast<double>(entries) / static_cast<double>(eligible);
}

RandomEntries RandomEntries::fromJson(const JsonIn& in) {
    auto o = in.object();
    RandomEntries r;
    r.runs = o.required<int64_t>("runs");
    // Unsigned, unlike the counts, so seeds above the largest int64_t also fit.
    r.seed = o.required<uint64_t>("seed");
    r.period = o.required<Period>("period");
    r.strategies = o.required<std::vector<Strategy>>("strategies");
    r.run = o.required<Figures>("run");
    // This and the members after it are read independently of each other, so the presence of one
    // says nothing sure about another; test each before using it.
    r.random = o.optional<Spread>("random");
    r.beaten = o.optional<double>("beaten");
    r.p = o.optional<double>("p");
    r.notEnough = o.optional<std::string>("not_enough");
    return r;
}

Json RandomEntries::toJson() const {
    Json j = Json::object();
    j["runs"] = runs;
    j["seed"] = seed;
    j["period"] = period.toJson();
    j["strategies"] = core::toJson(strategies);
    j["run"] = run.toJson();
    putOptional(j, "random", random);
    putOptional(j, "beaten", beaten);
    putOptional(j, "p", p);
    putOptional(j, "not_enough", notEnough);
    return j;
}

}  // namespace qm::core
