/*
 * Holds the steps that lead from a study request to the files of its folder. A request is first
 * checked for what it names, then turned into a subject, and its params are checked against that
 * subject before the plan is made. The specs, scripts and configuration text are drawn from the
 * plan and the subject, and the manifest stamps the folder once they are written. Requests refused
 * here end as sim::SimError with BAD_REQUEST.
 */
#include "engine/study/StudyJobSupport.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "core/study/SearchManifest.h"
#include "engine/lang/Fitness.h"
#include "engine/serve/Version.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/Simulation.h"
#include "engine/study/StudyPortfolio.h"

namespace qm::engine::study {

namespace fs = std::filesystem;

void studyRefuseUnsupported(const core::SearchParams& p) {
    // Tested before the pair below, so a request naming all three is reported as a portfolio clash
    // and the next test only has script against signals left to judge.
    if (p.portfolio && (p.source || p.signals))
        throw sim::SimError("BAD_REQUEST", "The search names a portfolio and a script or signals folder; name one.");
    if (p.signals && p.source) throw sim::SimError("BAD_REQUEST", "The search names both a script and a signals folder.");
    if (!p.source && !p.signals && !p.portfolio) throw sim::SimError("BAD_REQUEST", "The search names no script source.");
    // Zero passes and means the same as leaving the field out: studyThreads then goes by the
    // machine.
    if (p.threads && *p.threads < 0) throw sim::SimError("BAD_REQUEST", "The search’s threads can’t be negative.");
    // A formula that does not read would leave every trial without a fitness.
    if (p.fitness.isFormula()) {
        const core::FitnessCheck check = lang::checkFitness(p.fitness.text());
        if (!check.ok) throw sim::SimError("BAD_REQUEST", check.error.value_or("The formula can’t be read."));
    }
}

// Expects a request that studyRefuseUnsupported has let through: the last line dereferences the
// source without testing it, which holds only when one of the three is named.
std::unique_ptr<StudySubject> studyMakeSubject(const core::SearchParams& p, const std::shared_ptr<const data::OpenStore>& open) {
    if (p.portfolio) return std::make_unique<StudySubject>(*p.portfolio, open);
    if (p.signals) {
        StudySignals s;
        s.folder = *p.signals;
        if (p.signalsConfig) s.config = p.signalsConfig->json();
        return std::make_unique<StudySubject>(std::move(s), open);
    }
    return std::make_unique<StudySubject>(*p.source, open);
}

SearchPlan studyPlan(const core::SearchParams& p, const StudySubject& subject) {
    // A searched name is checked without a value, because its values come from the range, which
    // goes to SearchPlan::make.
    for (const auto& [name, range] : p.space)
        if (auto why = subject.paramProblem(name, std::nullopt)) throw sim::SimError("BAD_REQUEST", name + ": " + *why);
    for (const auto& [name, value] : p.params)
        if (auto why = subject.paramProblem(name, value); why && !p.space.count(name))
            throw sim::SimError("BAD_REQUEST", name + ": " + *why);
    SearchPlan::Input in;
    in.space = p.space;
    in.fixed = p.params;
    in.method = p.method;
    in.declared = subject.declared();
    in.weights = subject.weights();
    try {
        return SearchPlan::make(in);
    } catch (const SearchRefusal& e) {
        throw sim::SimError("BAD_REQUEST", e.what());
    }
}

void studyPrepareOutDir(const std::string& path) { sim::prepareOutFolder(path, "study"); }

int64_t studyThreads(std::optional<int64_t> requested) {
    // A request for 200 threads gives 64; none, zero or a negative number falls through to the
    // machine's count.
    if (requested && *requested > 0) return std::min<int64_t>(*requested, 64);
    // hardware_concurrency may return 0 when the count is unknown, and the outer max turns that
    // into one thread.
    return std::max<int64_t>(1, std::min<int64_t>(8, std::thread::hardware_concurrency()));
}

FingerprintFilter studyDataFilter(const data::OpenStore& open) {
    const core::OpenInfo info = open.info();
    // The filter holds its own copy of the info, so it doesn't refer to the store after this call
    // and keeps judging by the data as it was open here.
    return [info](const std::string& fingerprint) {
        return fingerprint == info.fingerprint || info.extendsFingerprint(fingerprint).has_value();
    };
}

// A change to any key or value put in here gives the same request a different hash. The requested
// thread count is left out, and the script's hash and the data's fingerprint are separate fields
// of the manifest.
std::string studyConfigHash(const core::SearchParams& p, const StudySubject& subject) {
    core::Json j = core::Json::object();
    j["run"] = p.run.toJson();
    if (p.portfolio) j["portfolio"] = p.portfolio->toJson();
    if (subject.isSignals()) {
        j["config"] = subject.signalsConfig(p.run);
        j["signals"] = subject.signalsDigest();
    }
    j["method"] = p.method.toJson();
    j["fitness"] = p.fitness.toJson();
    core::Json space = core::Json::object();
    for (const auto& [name, r] : p.space) space[name] = core::Json{{"lo", r.lo}, {"hi", r.hi}, {"step", r.step}};
    j["space"] = std::move(space);
    core::Json fixed = core::Json::object();
    for (const auto& [name, v] : p.params) fixed[name] = v;
    j["fixed"] = std::move(fixed);
    return core::sha256Hex(core::dumpCompact(j));
}

// Unlike the hash, which takes the ranges as requested, this takes them from the plan: the space
// is a list in axis order, and each axis also carries the values its range expanded to.
core::Json studySpecHead(const SearchPlan& plan, const core::SearchFitness& fitness, const StudySubject& subject) {
    core::Json spec = core::Json::object();
    spec["method"] = plan.method().toJson();
    spec["fitness"] = fitness.toJson();
    core::Json space = core::Json::array();
    for (const auto& a : plan.axes()) {
        core::Json axis = core::Json::object();
        axis["name"] = a.name;
        axis["lo"] = a.range.lo;
        axis["hi"] = a.range.hi;
        axis["step"] = a.range.step;
        axis["values"] = a.values;
        space.push_back(std::move(axis));
    }
    spec["space"] = std::move(space);
    core::Json fixed = core::Json::object();
    for (const auto& [name, v] : plan.fixed()) fixed[name] = v;
    spec["fixed"] = std::move(fixed);
    core::Json declared = core::Json::array();
    for (const auto& d : subject.declared()) {
        core::Json j = core::Json::object();
        j["name"] = d.name;
        j["default"] = d.defaultValue;
        j["lo"] = d.lo;
        j["hi"] = d.hi;
        j["step"] = d.step;
        declared.push_back(std::move(j));
    }
    spec["declared"] = std::move(declared);
    return spec;
}

std::optional<core::Json> studySignalsSpec(const StudySubject& subject, const std::string& outDir) {
    if (!subject.isSignals()) return std::nullopt;
    // Both paths are made absolute and normalised because lexically_relative only compares their
    // text: signals in /a/sig and a study in /a/out give ../sig.
    const fs::path folder = fs::absolute(subject.signalsFolder()).lexically_normal();
    fs::path dir = folder.lexically_relative(fs::absolute(fs::path(outDir)).lexically_normal());
    // An empty result means that no relative path exists, as between two drives, so the absolute
    // folder is recorded instead.
    if (dir.empty()) dir = folder;
    core::Json j = core::Json::object();
    j["dir"] = dir.generic_string();
    j["digest"] = subject.signalsDigest();
    return j;
}

std::string studyConfigText(const core::RunSettings& settings, const StudySubject& subject) {
    if (subject.isSignals()) return subject.signalsConfig(settings).dump(2) + "\n";
    core::Json j = core::Json::object();
    j["run"] = settings.toJson();
    return j.dump(2) + "\n";
}

void studyWriteScripts(const fs::path& out, const StudySubject& subject, std::vector<std::string>* files,
                       core::PendingSyncs* later) {
    if (subject.isSignals()) return;
    // A portfolio writes its own set of scripts and adds their names to the same list; the single
    // script below is for the remaining kind of subject.
    if (subject.isPortfolio()) return portfolioWriteScripts(out, subject.portfolio(), files, later);
    core::writeFileAtomically(out / "script.qlm", subject.source(), later);
    if (files) files->push_back("script.qlm");
}

std::string studyManifestText(const std::string& kind, const std::string& configHash, const data::OpenStore& open,
                              const StudySubject& subject, const fs::path& folder) {
    core::SearchManifest m;
    m.kind = kind;
    m.engineVersion = engineVersion();
    m.protocolVersion = kProtocolMax;
    m.languageVersion = kLanguageMax;
    m.configHash = configHash;
    m.dataFingerprint = open.store()->fingerprint();
    m.scriptHash = subject.scriptHash();
    m.lockbox = open.stamp();
    // Stamps the folder as it stands at this call, so a study file written afterwards would have
    // no stamp. Call this after the last of them.
    m.files = core::SearchManifest::stampFolder(folder);
    return core::dumpCompact(m.toJson()) + "\n";
}

}  // namespace qm::engine::study
