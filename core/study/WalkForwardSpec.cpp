/*
 * Converts a walk-forward record and its folds between memory and JSON. Reading and writing spell
 * out the same keys by hand, so a key that is renamed or added on one side must change on the
 * other too, or a written record no longer reads back. Values are taken over as they come: the
 * order of a fold's windows and its winner are not compared with anything here.
 */
#include "core/study/WalkForwardSpec.h"

#include "core/study/StudyFiles.h"

namespace qm::core {

WalkForwardSpec::Fold WalkForwardSpec::Fold::fromJson(const JsonIn& in) {
    auto o = in.object();
    Fold f;
    f.inSampleStart = StudyFiles::day(o.at("is_start"));
    f.inSampleEnd = StudyFiles::day(o.at("is_end"));
    f.outOfSampleStart = StudyFiles::day(o.at("oos_start"));
    f.outOfSampleEnd = StudyFiles::day(o.at("oos_end"));
    f.winner = o.required<int64_t>("winner");
    f.params = o.required<std::map<std::string, double>>("params");
    return f;
}

Json WalkForwardSpec::Fold::toJson() const {
    Json j = Json::object();
    j["is_start"] = inSampleStart.iso();
    j["is_end"] = inSampleEnd.iso();
    j["oos_start"] = outOfSampleStart.iso();
    j["oos_end"] = outOfSampleEnd.iso();
    j["winner"] = winner;
    // The core:: prefix is needed: inside this method the plain name finds the member toJson(),
    // which takes no argument and hides the namespace function.
    j["params"] = core::toJson(params);
    return j;
}

WalkForwardSpec WalkForwardSpec::fromJson(const JsonIn& in) {
    auto o = in.object();
    WalkForwardSpec s;
    s.method = o.required<SearchMethod>("method");
    s.fitness = o.required<SearchFitness>("fitness");
    s.scheme = o.required<WalkForwardScheme>("scheme");
    s.inSampleDays = o.required<int64_t>("is_days");
    s.outOfSampleDays = o.required<int64_t>("oos_days");
    s.space = o.required<std::vector<SearchSpec::Axis>>("space");
    s.fixed = o.required<std::map<std::string, double>>("fixed");
    s.configurations = o.required<int64_t>("n_configs");
    s.folds = o.required<std::vector<Fold>>("folds");
    // These two are std::optional members, so a record without them still reads and leaves them
    // empty.
    s.portfolio = o.optional<StudyPortfolio>("portfolio");
    s.signals = o.optional<SearchSpec::Signals>("signals");
    return s;
}

Json WalkForwardSpec::toJson() const {
    Json j = Json::object();
    j["method"] = method.toJson();
    j["fitness"] = fitness.toJson();
    j["scheme"] = core::toJson(scheme);
    j["is_days"] = inSampleDays;
    j["oos_days"] = outOfSampleDays;
    j["space"] = core::toJson(space);
    j["fixed"] = core::toJson(fixed);
    j["n_configs"] = configurations;
    j["folds"] = core::toJson(folds);
    putOptional(j, "portfolio", portfolio);
    putOptional(j, "signals", signals);
    return j;
}

}  // namespace qm::core
