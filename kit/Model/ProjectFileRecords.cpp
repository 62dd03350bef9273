// Reading and writing of the project file's records.
#include <algorithm>

#include "kit/Model/ProjectFile.h"

namespace qm::kit {

using core::Json;
using core::JsonIn;

// ---- SpaceAxis ----------------------------------------------------------------------------------

SpaceAxis SpaceAxis::fromJson(const JsonIn& in) {
    // The keys listed here and those written by `toJson` must stay in step, because a strict
    // object refuses a key it does not know. The three numbers are required, while an axis without
    // "on" counts as switched on.
    auto obj = in.strictObject({"lo", "hi", "step", "on"});
    SpaceAxis a;
    a.range.lo = obj.required<double>("lo");
    a.range.hi = obj.required<double>("hi");
    a.range.step = obj.required<double>("step");
    a.on = obj.value<bool>("on", true);
    return a;
}

Json SpaceAxis::toJson() const {
    Json j = Json::object();
    j["lo"] = core::toJson(range.lo);
    j["hi"] = core::toJson(range.hi);
    j["step"] = core::toJson(range.step);
    j["on"] = on;
    return j;
}

// ---- SearchSetup --------------------------------------------------------------------------------

SearchMethod SearchSetup::method() const {
    // Each kind takes only the settings it needs: random uses `samples`, genetic and cmaes use
    // `trials`, and grid uses neither a count nor the seed. Both counts stay stored, so changing
    // the kind and back loses neither.
    switch (kind) {
        case Kind::grid: return SearchMethod::grid();
        case Kind::random: return SearchMethod::random(samples, seed);
        case Kind::genetic: return SearchMethod::genetic(trials, seed);
        case Kind::cmaes: return SearchMethod::cmaes(trials, seed);
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so
    // compilers that warn about unhandled enumerators can point out a newly added kind.
    return SearchMethod::grid();
}

SearchSetup SearchSetup::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"method", "random", "samples", "trials", "seed", "fitness"});
    SearchSetup s;
    // "random" only supplies the default for "method": a file with just "random" set to true reads
    // as a random search, and in a file with both keys "method" decides. `toJson` writes "method"
    // alone, so saving drops the older key's form.
    bool random = obj.value<bool>("random", false);
    s.kind = obj.value<Kind>("method", random ? Kind::random : Kind::grid);
    s.samples = obj.value<int64_t>("samples", defaultSamples);
    s.trials = obj.value<int64_t>("trials", defaultTrials);
    s.seed = obj.value<uint64_t>("seed", defaultSeed);
    s.fitness = obj.value<SearchFitness>("fitness", SearchFitness::preset(SearchFitness::Preset::sharpe));
    return s;
}

Json SearchSetup::toJson() const {
    Json j = Json::object();
    j["method"] = core::toJson(kind);
    j["samples"] = samples;
    j["trials"] = trials;
    j["seed"] = seed;
    j["fitness"] = fitness.toJson();
    return j;
}

// ---- WalkForwardSetup ---------------------------------------------------------------------------

WalkForwardSetup::Folds WalkForwardSetup::folds(int64_t days) const {
    // Settings below the minimum, or an in-sample span that leaves no day to trade, give zero
    // folds. Past this check the step is at least `minimumDays`. The scheme plays no part in the
    // count.
    if (inSampleDays < minimumDays || outOfSampleDays < minimumDays || inSampleDays >= days) return {};
    Folds f;
    // Trading starts right after the first in-sample span. With 1500 days, 756 in sample and 252
    // out of sample, folds start at 756, 1008 and 1260 with lengths 252, 252 and 240. That makes 3
    // folds and 744 traded days, provided `minimumDays` is at most 240.
    int64_t position = inSampleDays;
    while (position < days) {
        int64_t length = std::min(days - position, outOfSampleDays);
        // Only the last fold can be cut short by the end of the data, so leaving the loop here
        // skips no later fold. A remainder below the minimum counts neither as a fold nor as
        // traded days.
        if (length < minimumDays) break;
        f.count += 1;
        f.traded += length;
        // Moves on by the full length even after a shortened fold, which carries the position past
        // the end and stops the loop.
        position += outOfSampleDays;
    }
    return f;
}

WalkForwardSetup WalkForwardSetup::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"scheme", "is_days", "oos_days"});
    WalkForwardSetup w;
    w.scheme = obj.value<WalkForwardScheme>("scheme", WalkForwardScheme::rolling);
    w.inSampleDays = obj.value<int64_t>("is_days", 756);
    w.outOfSampleDays = obj.value<int64_t>("oos_days", 252);
    return w;
}

Json WalkForwardSetup::toJson() const {
    Json j = Json::object();
    j["scheme"] = core::toJson(scheme);
    j["is_days"] = inSampleDays;
    j["oos_days"] = outOfSampleDays;
    return j;
}

// ---- ScriptSettings -----------------------------------------------------------------------------

ScriptSettings ScriptSettings::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"params", "space", "search", "walk_forward"});
    ScriptSettings s;
    s.params = obj.value<std::map<std::string, double>>("params", {});
    s.space = obj.value<std::map<std::string, SpaceAxis>>("space", {});
    // These two stay unset when absent, which differs from a block holding only defaults; `toJson`
    // leaves them out again.
    s.search = obj.optional<SearchSetup>("search");
    s.walkForward = obj.optional<WalkForwardSetup>("walk_forward");
    return s;
}

Json ScriptSettings::toJson() const {
    Json j = Json::object();
    j["params"] = core::toJson(params);
    // Leaving out an empty space loses nothing, since an absent key reads back as an empty map.
    // "params" is written even when empty.
    if (!space.empty()) j["space"] = core::toJson(space);
    core::putOptional(j, "search", search);
    core::putOptional(j, "walk_forward", walkForward);
    return j;
}

// ---- BenchmarkTicker ----------------------------------------------------------------------------

BenchmarkTicker BenchmarkTicker::fromJson(const JsonIn& in) {
    auto obj = in.strictObject({"id", "ticker"});
    // Both are required: `benchmarkTickerNow` trusts the ticker only while the id beside it equals
    // the benchmark's.
    return BenchmarkTicker{obj.required<core::SecurityID>("id"), obj.required<std::string>("ticker")};
}

Json BenchmarkTicker::toJson() const {
    Json j = Json::object();
    j["id"] = id.rawValue;
    j["ticker"] = ticker;
    return j;
}

// ---- ProjectFile --------------------------------------------------------------------------------

ProjectFile ProjectFile::fromJson(const JsonIn& in) {
    auto obj = in.strictObject(
        {"format", "version", "data", "run", "scripts", "lockbox", "run_automatically", "tries_head", "run_owners",
         "benchmark_ticker"});
    std::string fileFormat = obj.required<std::string>("format");
    int64_t fileVersion = obj.required<int64_t>("version");
    // Both must match exactly, so a file of a later version is refused instead of being read in
    // part. A format "qlm-project" with version 2 gives "not a version 1 Quillmar project
    // (qlm-project 2)".
    if (fileFormat != format || fileVersion != version)
        in.corrupted("not a version " + std::to_string(version) + " Quillmar project (" + fileFormat + " " +
                     std::to_string(fileVersion) + ")");
    ProjectFile f;
    f.data = obj.optional<std::string>("data");
    f.run = obj.value<core::RunSettings>("run", {});
    f.scripts = obj.value<std::map<std::string, ScriptSettings>>("scripts", {});
    f.lockbox = obj.optional<core::ProjectLockbox>("lockbox");
    // Kept optional so that a project that never set the switch is told apart from one that set it
    // to false.
    f.runAutomatically = obj.optional<bool>("run_automatically");
    f.triesHead = obj.optional<std::string>("tries_head");
    f.runOwners = obj.value<std::map<std::string, std::string>>("run_owners", {});
    f.benchmarkTicker = obj.optional<BenchmarkTicker>("benchmark_ticker");
    return f;
}

Json ProjectFile::toJson() const {
    Json j = Json::object();
    // Written from the constants, as `fromJson` accepts no other values. The order of the
    // assignments here does not reach the file, because `encoded` sorts the keys.
    j["format"] = format;
    j["version"] = version;
    core::putOptional(j, "data", data);
    j["run"] = run.toJson();
    j["scripts"] = core::toJson(scripts);
    core::putOptional(j, "lockbox", lockbox);
    core::putOptional(j, "run_automatically", runAutomatically);
    core::putOptional(j, "tries_head", triesHead);
    if (!runOwners.empty()) j["run_owners"] = core::toJson(runOwners);
    core::putOptional(j, "benchmark_ticker", benchmarkTicker);
    return j;
}

std::string ProjectFile::encoded() const { return core::dumpSortedPretty(toJson()) + "\n"; }

ProjectFile ProjectFile::decoded(std::string_view bytes) { return core::readJson<ProjectFile>(bytes); }

}  // namespace qm::kit
