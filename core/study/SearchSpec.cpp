/*
 * Converts the record of a search to and from JSON. Each nested type converts itself, and the
 * outer pair reaches them through the generic readers and writers for lists and optionals. Objects
 * are not read strictly, so an unknown key is passed over and is missing when the value is written
 * again.
 */
#include "core/study/SearchSpec.h"

#include "core/messages/ParamInfo.h"

namespace qm::core {

SearchSpec::Axis SearchSpec::Axis::fromJson(const JsonIn& in) {
    auto o = in.object();
    Axis a;
    a.name = o.required<std::string>("name");
    a.lo = o.required<double>("lo");
    a.hi = o.required<double>("hi");
    a.step = o.required<double>("step");
    // The values are not recomputed from the range: low 1, high 3 and step 1 with the values 1 and
    // 2 pass this code unchallenged.
    a.values = o.required<std::vector<double>>("values");
    return a;
}

Json SearchSpec::Axis::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["lo"] = core::toJson(lo);
    j["hi"] = core::toJson(hi);
    j["step"] = core::toJson(step);
    j["values"] = core::toJson(values);
    return j;
}

SearchSpec::Declared SearchSpec::Declared::fromJson(const JsonIn& in) {
    auto o = in.object();
    Declared d;
    // The helper decides which fields are read, so it has to stay matched with the one that writes
    // them below.
    readDeclaredParam(o, d);
    return d;
}

Json SearchSpec::Declared::toJson() const {
    Json j = Json::object();
    writeDeclaredParam(j, *this);
    return j;
}

SearchSpec::Signals SearchSpec::Signals::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The braces fill the members by position. Both are strings, so reordering them in the struct
    // would swap the two without a compile error.
    return {o.required<std::string>("dir"), o.required<std::string>("digest")};
}

Json SearchSpec::Signals::toJson() const {
    Json j = Json::object();
    j["dir"] = dir;
    j["digest"] = digest;
    return j;
}

SearchSpec::Generation SearchSpec::Generation::fromJson(const JsonIn& in) {
    auto o = in.object();
    Generation g;
    g.generation = o.required<int64_t>("generation");
    g.trials = o.required<int64_t>("trials");
    // The best trial and its fitness are read independently, so one being present doesn't
    // guarantee the other.
    g.bestTrial = o.optional<int64_t>("best_trial");
    g.bestFitness = o.optional<double>("best_fitness");
    return g;
}

Json SearchSpec::Generation::toJson() const {
    Json j = Json::object();
    j["generation"] = generation;
    j["trials"] = trials;
    putOptional(j, "best_trial", bestTrial);
    putOptional(j, "best_fitness", bestFitness);
    return j;
}

SearchSpec SearchSpec::fromJson(const JsonIn& in) {
    auto o = in.object();
    SearchSpec s;
    s.method = o.required<SearchMethod>("method");
    s.fitness = o.required<SearchFitness>("fitness");
    s.space = o.required<std::vector<Axis>>("space");
    s.fixed = o.required<std::map<std::string, double>>("fixed");
    s.declared = o.required<std::vector<Declared>>("declared");
    s.priorTrials = o.required<int64_t>("prior_trials");
    // The trial count is keyed "n_trials" here but "trials" within a generation, and the writers
    // below keep the same difference.
    s.trials = o.required<int64_t>("n_trials");
    s.portfolio = o.optional<StudyPortfolio>("portfolio");
    // Portfolio and signals are not checked against each other. If both were present, the folder
    // reader would take the signals branch and load no scripts.
    s.signals = o.optional<Signals>("signals");
    s.leftOut = o.optional<int64_t>("left_out");
    s.generations = o.optional<std::vector<Generation>>("generations");
    s.firstGeneration = o.optional<int64_t>("first_generation");
    s.stopped = o.optional<Stopped>("stopped");
    return s;
}

Json SearchSpec::toJson() const {
    Json j = Json::object();
    j["method"] = method.toJson();
    j["fitness"] = fitness.toJson();
    j["space"] = core::toJson(space);
    j["fixed"] = core::toJson(fixed);
    j["declared"] = core::toJson(declared);
    j["prior_trials"] = priorTrials;
    j["n_trials"] = trials;
    // From here on absent members leave no key, while the members above are written even when
    // their lists or maps are empty, because reading requires those keys.
    putOptional(j, "portfolio", portfolio);
    putOptional(j, "signals", signals);
    putOptional(j, "left_out", leftOut);
    putOptional(j, "generations", generations);
    putOptional(j, "first_generation", firstGeneration);
    putOptional(j, "stopped", stopped);
    return j;
}

}  // namespace qm::core
