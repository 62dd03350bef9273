/*
 * Reads and writes the stress test results as JSON, composed from the section types here and the
 * figures, spreads and summaries of RandomEntries. The top-level reader requires its sections,
 * while the fields within costs, late, missed and starts are optional, so a section can be present
 * and carry little more than a reason. Nothing here checks that a section holds either figures or
 * a reason; code that uses them must test the fields it needs.
 */
#include "core/results/StressTests.h"

#include "core/values/Values.h"

namespace qm::core {

StressTests::Single StressTests::Single::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Filled by position, so the order must follow the members' declaration: the figures, then the
    // reason.
    return {o.optional<RandomEntries::Figures>("run"), o.optional<std::string>("reason")};
}

Json StressTests::Single::toJson() const {
    Json j = Json::object();
    putOptional(j, "run", run);
    putOptional(j, "reason", reason);
    return j;
}

StressTests::Missed StressTests::Missed::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Any of the five fields may be absent, so an empty object reads as a Missed with nothing set.
    // The lengths of the entries and runs lists are not compared.
    Missed m;
    m.rate = o.optional<double>("rate");
    m.entries = o.optional<std::vector<int64_t>>("entries");
    m.summary = o.optional<RandomEntries::Spread>("summary");
    m.runs = o.optional<std::vector<RandomEntries::Figures>>("runs");
    m.reason = o.optional<std::string>("reason");
    return m;
}

Json StressTests::Missed::toJson() const {
    Json j = Json::object();
    putOptional(j, "rate", rate);
    putOptional(j, "entries", entries);
    putOptional(j, "summary", summary);
    putOptional(j, "runs", runs);
    putOptional(j, "reason", reason);
    return j;
}

StressTests::Window StressTests::Window::fromJson(const JsonIn& in) {
    auto o = in.object();
    Window w;
    // A figure that is absent stays nullopt and does not become 0, which would read as a real
    // result.
    w.sharpe = o.optional<double>("sharpe");
    w.cagr = o.optional<double>("cagr");
    w.maxDrawdown = o.optional<double>("max_drawdown");
    w.exposure = o.optional<double>("exposure");
    return w;
}

Json StressTests::Window::toJson() const {
    Json j = Json::object();
    putOptional(j, "sharpe", sharpe);
    putOptional(j, "cagr", cagr);
    putOptional(j, "max_drawdown", maxDrawdown);
    putOptional(j, "exposure", exposure);
    return j;
}

StressTests::WindowSpread StressTests::WindowSpread::fromJson(const JsonIn& in) {
    auto o = in.object();
    WindowSpread s;
    // Unlike the single figures of a Window, the four summaries are required: a spread lacking one
    // of them fails to read.
    s.sharpe = o.required<RandomEntries::Summary>("sharpe");
    s.cagr = o.required<RandomEntries::Summary>("cagr");
    s.maxDrawdown = o.required<RandomEntries::Summary>("max_drawdown");
    s.exposure = o.required<RandomEntries::Summary>("exposure");
    return s;
}

Json StressTests::WindowSpread::toJson() const {
    Json j = Json::object();
    j["sharpe"] = sharpe.toJson();
    j["cagr"] = cagr.toJson();
    j["max_drawdown"] = maxDrawdown.toJson();
    j["exposure"] = exposure.toJson();
    return j;
}

StressTests::Starts StressTests::Starts::fromJson(const JsonIn& in) {
    auto o = in.object();
    Starts s;
    s.shifts = o.optional<int64_t>("shifts");
    s.from = o.optional<Day>("from");
    s.common = o.optional<Day>("common");
    // One Window for the run itself; the "runs" list below holds the same type, so both have the
    // same four figures, summarised by the spread.
    s.run = o.optional<Window>("run");
    s.summary = o.optional<WindowSpread>("summary");
    s.runs = o.optional<std::vector<Window>>("runs");
    s.reason = o.optional<std::string>("reason");
    return s;
}

Json StressTests::Starts::toJson() const {
    Json j = Json::object();
    putOptional(j, "shifts", shifts);
    putOptional(j, "from", from);
    putOptional(j, "common", common);
    putOptional(j, "run", run);
    putOptional(j, "summary", summary);
    putOptional(j, "runs", runs);
    putOptional(j, "reason", reason);
    return j;
}

StressTests StressTests::fromJson(const JsonIn& in) {
    auto o = in.object();
    StressTests s;
    s.runs = o.required<int64_t>("runs");
    // Read as unsigned 64-bit, so a seed above 9223372036854775807, the largest int64_t, still
    // fits. Reading it as signed like the count above would lose that upper half.
    s.seed = o.required<uint64_t>("seed");
    s.period = o.required<RandomEntries::Period>("period");
    s.run = o.required<RandomEntries::Figures>("run");
    // The key itself must be present even when the section has nothing to report, since only the
    // fields inside it are optional.
    s.costs = o.required<Single>("costs");
    s.late = o.required<Single>("late");
    s.missed = o.required<Missed>("missed");
    s.starts = o.required<Starts>("starts");
    return s;
}

Json StressTests::toJson() const {
    Json j = Json::object();
    j["runs"] = runs;
    j["seed"] = seed;
    j["period"] = period.toJson();
    j["run"] = run.toJson();
    j["costs"] = costs.toJson();
    j["late"] = late.toJson();
    j["missed"] = missed.toJson();
    j["starts"] = starts.toJson();
    return j;
}

}  // namespace qm::core
