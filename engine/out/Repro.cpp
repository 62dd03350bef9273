#include "engine/out/Repro.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>

#include "core/io/Files.h"
#include "core/run/EngineConfig.h"
#include "core/run/RunManifest.h"
#include "engine/data/DataTypes.h"
#include "engine/data/TextScan.h"
#include "engine/out/ReproCompare.h"
#include "engine/serve/ServeError.h"
#include "engine/serve/Version.h"
#include "engine/sim/RunJob.h"
#include "engine/study/PortfolioReplay.h"
#include "engine/study/SearchJob.h"
#include "engine/study/StudyJobSupport.h"
#include "engine/study/checks/Checks.h"

namespace qm::engine::out {

namespace fs = std::filesystem;
using core::ReproFile;
using core::ReproResult;
using core::ReproVerdict;
using sim::SimError;

namespace {

// Reasons of the folders that aren't rerun, as the all-runs check gives them.
constexpr const char* kReproOtherData = "Made on other data than the project’s now, so it wasn’t rerun.";
constexpr const char* kReproOtherLockbox =
    "Made behind another lockbox than the project’s now, so the data it saw isn’t the same; it wasn’t rerun.";

fs::path reproNormal(const fs::path& p) {
    std::error_code ec;
    fs::path n = fs::weakly_canonical(fs::absolute(p), ec);
    if (ec) n = fs::absolute(p).lexically_normal();
    if (n.filename().empty()) n = n.parent_path();
    return n;
}

// `inner` is `outer` or lies inside it.
bool reproWithin(const fs::path& inner, const fs::path& outer) {
    const fs::path a = reproNormal(inner), b = reproNormal(outer);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai)
        if (ai == a.end() || *ai != *bi) return false;
    return true;
}

// Makes the output folder with its parents, or accepts an empty one.
void reproPrepareOut(const std::string& out) {
    if (out.empty()) throw SimError("BAD_REQUEST", "The reproduce check names no output folder (out).");
    std::error_code ec;
    const fs::path p(out);
    if (fs::exists(p, ec)) {
        if (!fs::is_directory(p, ec)) throw SimError("BAD_REQUEST", "The output folder " + out + " is a file.");
        if (!fs::is_empty(p, ec)) throw SimError("BAD_REQUEST", "The output folder " + out + " is not empty.");
        return;
    }
    fs::create_directories(p, ec);
    if (ec) throw SimError("BAD_REQUEST", "The output folder " + out + " can’t be made: " + ec.message() + ".");
}

bool reproHas(const fs::path& folder, const char* name) {
    std::error_code ec;
    return fs::exists(folder / name, ec);
}

// What the saved folder holds, as the reply names it.
std::string reproKindOf(const fs::path& folder) {
    if (reproHas(folder, "search.json")) return reproHas(folder, "folds.csv") ? "walk-forward" : "search";
    return "run";
}

// The open data as the saved run saw it, or nothing when the project's lockbox rules that out.
// While the project's lockbox is sealed, only a run made behind that same lockbox saw what a rerun
// may see. With no lockbox now, or one revealed, every day may be seen, so the run's own lockbox
// (or none) is put back as it was.
std::shared_ptr<const data::OpenStore> reproView(const core::RunManifest& manifest,
                                                 const std::shared_ptr<const data::OpenStore>& open) {
    const auto& now = open->stamp();
    const auto& saved = manifest.lockbox;
    std::optional<core::LockboxRequest> request;
    if (saved) request = core::LockboxRequest{saved->start, saved->embargoDays, saved->state, saved->revealedAt};
    if (core::LockboxRequest::same(request, now)) return open;
    if (now && now->state == core::LockboxState::sealed) {
        if (saved && saved->state == core::LockboxState::sealed && saved->start == now->start &&
            saved->embargoDays == now->embargoDays)
            return open;
        return nullptr;
    }
    try {
        return std::make_shared<const data::OpenStore>(open->store(), open->path(), request);
    } catch (const data::DataError&) {
        return nullptr;  // the run's lockbox no longer fits the data
    }
}

template <class T>
T reproReadJson(const fs::path& folder, const char* name) {
    try {
        return core::readJson<T>(core::readRegularFile(folder / name));
    } catch (const std::exception& e) {
        throw SimError("BAD_REQUEST", std::string("The folder’s ") + name + " can’t be read: " + e.what() + ".");
    }
}

// The number of runs and the seed a check file records (none for capacity), or nothing when the
// file doesn't read. A number of runs no check request may ask for is not made again.
template <class Record>
std::optional<std::pair<int64_t, uint64_t>> reproCheckRecipe(const fs::path& file) {
    try {
        const auto record = core::readJson<Record>(core::readRegularFile(file));
        if constexpr (std::is_same_v<Record, core::CapacityTest>) return std::pair<int64_t, uint64_t>{0, 0};
        else return std::pair<int64_t, uint64_t>{record.runs, record.seed};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Makes the saved run's checks again on its rerun in `out`, each with the seed and number of runs
// its file records, so that their files compare like the rest. A check file that doesn't read, or
// a check that can't be made on the rerun, leaves its file out of the rerun: it then compares as
// missing.
void reproChecks(const fs::path& saved, const fs::path& out, const std::shared_ptr<const data::OpenStore>& view,
                 const sim::SimControl& control) {
    using study::CheckKind;
    const int threads = std::max(1, static_cast<int>(std::min(8u, std::thread::hardware_concurrency())));
    for (const CheckKind kind : {CheckKind::random, CheckKind::stress, CheckKind::capacity}) {
        const fs::path file = saved / std::string(study::checkFileName(kind));
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        std::optional<std::pair<int64_t, uint64_t>> recipe;
        if (kind == CheckKind::random) recipe = reproCheckRecipe<core::RandomEntries>(file);
        else if (kind == CheckKind::stress) recipe = reproCheckRecipe<core::StressTests>(file);
        else recipe = reproCheckRecipe<core::CapacityTest>(file);
        if (!recipe || (kind != CheckKind::capacity && (recipe->first < 1 || recipe->first > study::kCheckMaxRuns)))
            continue;
        control.check();
        core::Json record;
        try {
            const study::CheckRecipe rc = study::prepareCheck(kind, out.string(), view);
            switch (kind) {
                case CheckKind::random:
                    record = study::randomEntries(rc, recipe->first, recipe->second, control, threads).toJson();
                    break;
                case CheckKind::stress:
                    record = study::stressTests(rc, recipe->first, recipe->second, control, threads).toJson();
                    break;
                case CheckKind::capacity: record = study::capacityTest(rc, control, threads).toJson(); break;
            }
        } catch (const sim::SimCancelled&) {
            throw;
        } catch (const SimError&) {
            continue;
        }
        study::writeCheckFile(out, kind, record);
    }
}

// The portfolio of a saved portfolio run as it was asked for: "portfolio.json" keeps each
// strategy's script file, given params, weight and name, "config.json" the weight segments.
core::PortfolioRun reproPortfolioOf(const fs::path& saved, const core::EngineConfig& config) {
    core::RunFolder folder;
    folder.url = saved;
    folder.config = config;
    try {
        return study::portfolioRunOf(folder);
    } catch (const ServeError& e) {
        throw SimError(e.code().rawValue, e.what());
    }
}

ReproResult reproVerdictOf(const fs::path& saved, const fs::path& out, ReproResult& r);

// The request of a saved study, rebuilt from its folder: "search.json" (method, fitness, the
// searched ranges, the fixed values and, for a signals study, where its signals folder lies and
// their digest), "config.json" (the run settings, or a signals study's whole configuration) and
// the scripts ("script.qlm", or "scripts/<i>.qlm" with "portfolio.json"). No tries log is named,
// so the rerun adds nothing to the project's. `signalsDir` gets the signals folder's text as
// search.json keeps it.
core::SearchParams reproStudyRequest(const fs::path& saved, const core::Json& spec, const core::EngineConfig& config,
                                     std::optional<std::string>& signalsDir) {
    core::SearchParams p;
    try {
        const core::JsonIn in(spec, {"search.json"});
        auto o = in.object();
        p.method = o.required<core::SearchMethod>("method");
        p.fitness = o.required<core::SearchFitness>("fitness");
        for (const auto& axis : spec.at("space")) {
            const core::JsonIn a(axis, {"search.json", "space"});
            auto ao = a.object();
            p.space[ao.required<std::string>("name")] =
                core::SearchRange{ao.required<double>("lo"), ao.required<double>("hi"), ao.required<double>("step")};
        }
        p.params = o.required<std::map<std::string, double>>("fixed");
    } catch (const std::exception& e) {
        throw SimError("BAD_REQUEST", std::string("The folder’s search.json can’t be read: ") + e.what() + ".");
    }
    p.run = config.run;
    if (spec.contains("signals")) {
        const core::Json& sig = spec["signals"];
        if (!sig.is_object() || !sig.contains("dir") || !sig["dir"].is_string())
            throw SimError("BAD_REQUEST", "The folder’s search.json names no signals folder (signals.dir).");
        signalsDir = sig["dir"].get<std::string>();
        const fs::path dir(*signalsDir);
        p.signals = (dir.is_absolute() ? dir : saved / dir).lexically_normal().string();
        try {
            p.signalsConfig = core::JSONValue(core::parseJson(core::readRegularFile(saved / "config.json")));
        } catch (const std::exception& e) {
            throw SimError("BAD_REQUEST", std::string("The folder’s config.json can’t be read: ") + e.what() + ".");
        }
    } else if (reproHas(saved, "portfolio.json")) {
        p.portfolio = reproPortfolioOf(saved, config);
    } else if (reproHas(saved, "script.qlm")) {
        try {
            p.source = core::readRegularFile(saved / "script.qlm");
        } catch (const std::exception& e) {
            throw SimError("BAD_REQUEST", std::string("The folder’s script.qlm can’t be read: ") + e.what() + ".");
        }
    } else {
        throw SimError("BAD_REQUEST", "The study folder has no script.qlm, portfolio.json or signals folder to rerun from.");
    }
    p.outDir.clear();
    return p;
}

// Reruns a saved search or walk-forward into `out` from its own request and compares every file.
// A request the folder doesn't keep whole (its configuration hash then differs from the
// manifest's), a search that counted earlier tries its folder doesn't keep the figures of and a
// signals folder changed since are refused. A signals study keeps where its signals lie relative
// to its own folder, so the rerun's "search.json" is compared with the place the two resolve to.
void reproStudy(const fs::path& saved, const fs::path& out, bool walkForward, const core::RunManifest& manifest,
                const std::shared_ptr<const data::OpenStore>& view, const sim::SimControl& control, ReproResult& r) {
    core::Json spec;
    try {
        spec = core::parseJson(core::readRegularFile(saved / "search.json"));
    } catch (const std::exception& e) {
        throw SimError("BAD_REQUEST", std::string("The folder’s search.json can’t be read: ") + e.what() + ".");
    }
    const auto config = reproReadJson<core::EngineConfig>(saved, "config.json");
    if (!spec.is_object()) throw SimError("BAD_REQUEST", "The folder’s search.json isn’t a JSON object.");
    // The earlier tries a search counted: the folder keeps their number and Sharpe ratios.
    study::PriorTries prior;
    if (!walkForward && spec.contains("prior_trials") && spec["prior_trials"].is_number_integer())
        prior.count = std::max<int64_t>(spec["prior_trials"].get<int64_t>(), 0);
    if (prior.count > 0) {
        const auto it = spec.find("prior_sharpes");
        bool kept = it != spec.end() && it->is_array();
        if (kept)
            for (const auto& v : *it) {
                if (!v.is_number()) {
                    kept = false;
                    break;
                }
                prior.sharpes.push_back(v.get<double>());
            }
        if (!kept)
            throw SimError("BAD_REQUEST",
                           "The search counted " + data::grouped(prior.count) +
                               (prior.count == 1 ? " earlier try" : " earlier tries") +
                               " of the project’s tries log into its luck, and its folder, written before study "
                               "folders kept their Sharpe ratios, doesn’t hold them, so it can’t be made again exactly.");
    }
    std::optional<std::string> signalsDir;
    core::SearchParams p = reproStudyRequest(saved, spec, config, signalsDir);
    p.outDir = out.string();

    // The request must be the one the study was made from: its configuration hash says so.
    std::string made;
    try {
        study::studyRefuseUnsupported(p);
        const auto subject = study::studyMakeSubject(p, view);
        if (subject->isSignals()) {
            const std::string digest = spec["signals"].value("digest", std::string());
            if (subject->signalsDigest() != digest)
                throw SimError("ENGINE_ERROR", "The signals folder " + *signalsDir +
                                                   " has changed since the study was made (its digest differs), so the "
                                                   "study can’t be made again.");
        }
        made = study::studyConfigHash(p, *subject);
    } catch (const SimError& e) {
        if (e.code() == "ENGINE_ERROR") throw;
        throw SimError(e.code(), std::string("The study couldn’t be made again from its folder: ") + e.what());
    } catch (const ServeError& e) {
        throw SimError(e.code().rawValue, std::string("The study couldn’t be made again from its folder: ") + e.what());
    }
    if (made != manifest.configHash)
        throw SimError("ENGINE_ERROR",
                       "The study’s folder doesn’t keep all of its request: what search.json, config.json and its "
                       "scripts give doesn’t match the manifest’s config_hash (a value fixed for a searched param, or "
                       "a portfolio’s weights changed by day, aren’t kept), so it can’t be made again exactly.");

    try {
        if (walkForward) {
            core::WalkForwardParams wp;
            wp.search = p;
            try {
                wp.scheme = core::JsonIn(spec.at("scheme"), {"search.json", "scheme"}).as<core::WalkForwardScheme>();
                wp.isDays = spec.at("is_days").get<int64_t>();
                wp.oosDays = spec.at("oos_days").get<int64_t>();
            } catch (const std::exception& e) {
                throw SimError("BAD_REQUEST", std::string("The folder’s search.json can’t be read: ") + e.what() + ".");
            }
            study::walkForwardJob(wp, view, control);
        } else {
            study::searchJob(p, view, control, prior);
        }
    } catch (const sim::SimCancelled&) {
        throw;
    } catch (const SimError& e) {
        throw SimError(e.code(), std::string("The study couldn’t be made again from its folder: ") + e.what());
    }

    if (!signalsDir) {
        r.files = compareFolders(saved, out, {}, [&control] { control.check(); });
        return;
    }
    // The rerun names the same signals folder relative to its own place; where both resolve to
    // the same folder, the saved text stands for the rerun's.
    r.files = compareFolders(saved, out, {"search.json", "manifest.json"}, [&control] { control.check(); });
    std::optional<std::string> rerunText;
    try {
        rerunText = core::readRegularFile(out / "search.json");
        core::Json rerun = core::parseJson(*rerunText);
        const fs::path savedDir = fs::path(*signalsDir).is_absolute() ? fs::path(*signalsDir) : saved / *signalsDir;
        if (rerun.contains("signals") && rerun["signals"].contains("dir") && rerun["signals"]["dir"].is_string()) {
            const fs::path rerunDir(rerun["signals"]["dir"].get<std::string>());
            if (reproNormal(rerunDir.is_absolute() ? rerunDir : out / rerunDir) == reproNormal(savedDir)) {
                rerun["signals"]["dir"] = *signalsDir;
                rerunText = core::dumpCompact(rerun) + "\n";
            }
        }
    } catch (const std::exception&) {
        // compared as written
    }
    r.files.push_back(compareFile("search.json", core::readRegularFile(saved / "search.json"), rerunText));
    // The rerun's manifest stamps its own "search.json"; it stands for the text compared above.
    std::optional<std::string> rerunManifest = core::readRegularFile(out / "manifest.json");
    try {
        core::Json m = core::parseJson(*rerunManifest);
        if (rerunText && m.is_object() && m.contains("files") && m["files"].is_object() && m["files"].contains("search.json")) {
            m["files"]["search.json"] = core::FileStamp::of(*rerunText).toJson();
            rerunManifest = core::dumpCompact(m) + "\n";
        }
    } catch (const std::exception&) {
        // compared as written
    }
    const std::string savedManifest = core::readRegularFile(saved / "manifest.json");
    r.files.push_back(compareFile("manifest.json", savedManifest, manifestAsSaved(savedManifest, *rerunManifest)));
    std::sort(r.files.begin(), r.files.end(), [](const ReproFile& a, const ReproFile& b) { return a.file < b.file; });
}

// Reruns one saved run folder into `out` and compares. `engineOfFolder` gets the saved folder's
// engine version as soon as its manifest has been read; `reason` the sentence of a folder that
// isn't rerun on other data.
ReproResult reproCheckRun(const fs::path& saved, const fs::path& out, const std::shared_ptr<const data::OpenStore>& open,
                          const sim::SimControl& control, std::optional<std::string>& engineOfFolder,
                          std::string& reason) {
    std::error_code ec;
    if (!fs::is_directory(saved, ec)) throw SimError("NOT_FOUND", "The folder " + saved.string() + " doesn’t exist.");
    ReproResult r;
    r.kind = reproKindOf(saved);
    if (reproHas(saved, "live.json"))
        throw SimError("ENGINE_ERROR", "A live account’s replay can’t be rerun from its folder: only run folders can be checked.");
    if (!reproHas(saved, "manifest.json"))
        throw SimError("BAD_REQUEST", "The folder " + saved.string() + " has no manifest.json, so it isn’t a finished " +
                                          (r.kind == "run" ? "run." : r.kind + "."));
    const auto manifest = reproReadJson<core::RunManifest>(saved, "manifest.json");
    engineOfFolder = manifest.engineVersion;
    r.engine.folder = manifest.engineVersion;
    r.engine.now = engineVersion();

    // A run made on an earlier version of the open data is rerun on the data as it stood then.
    std::shared_ptr<const data::OpenStore> asMade = open;
    if (manifest.dataFingerprint != open->store()->fingerprint()) {
        try {
            asMade = open->asOf(manifest.dataFingerprint);
        } catch (const data::DataError& e) {
            r.verdict = ReproVerdict::data;
            reason = e.what();
            return r;
        }
        const auto& days = asMade->store()->allDates();
        if (!days.empty()) r.data = ReproResult::Through{data::dayOf(days.back())};
    }
    const auto view = reproView(manifest, asMade);
    if (!view) {
        r.verdict = ReproVerdict::lockbox;
        reason = kReproOtherLockbox;
        return r;
    }

    if (r.kind != "run") {
        reproStudy(saved, out, r.kind == "walk-forward", manifest, view, control, r);
        return reproVerdictOf(saved, out, r);
    }

    // The recipe: the script, its params and the run settings, or the portfolio as it was asked for.
    const auto config = reproReadJson<core::EngineConfig>(saved, "config.json");
    core::RunParams run;
    if (reproHas(saved, "portfolio.json") || config.portfolio) {
        if (!reproHas(saved, "portfolio.json"))
            throw SimError("BAD_REQUEST", "The portfolio run folder has no portfolio.json to rerun from.");
        run.strategy.portfolio = reproPortfolioOf(saved, config);
    } else if (!reproHas(saved, "script.qlm")) {
        if (!manifest.scriptHash) throw SimError("ENGINE_ERROR", "This engine can’t rerun runs made from a signals folder yet.");
        throw SimError("BAD_REQUEST", "The run folder has no script.qlm to rerun from.");
    } else {
        try {
            run.strategy.source = core::readRegularFile(saved / "script.qlm");
        } catch (const std::exception& e) {
            throw SimError("BAD_REQUEST", std::string("The folder’s script.qlm can’t be read: ") + e.what() + ".");
        }
        // The params as the run was asked for them: the values it ran with, and the undeclared
        // names and the fractions of whole params that its warnings record, so they warn again.
        if (reproHas(saved, "params.json")) {
            const auto used = reproReadJson<std::map<std::string, double>>(saved, "params.json");
            std::vector<core::RunWarning> warnings;
            if (reproHas(saved, "warnings.json"))
                warnings = reproReadJson<std::vector<core::RunWarning>>(saved, "warnings.json");
            run.strategy.params = sim::requestedParams(used, warnings);
        }
    }
    run.config = core::RunParams::Config::ofRun(config.run);
    run.outDir = out.string();
    if (reproHas(saved, "lines.json")) run.lineStats = true;
    try {
        sim::runJob(run, view, control);
    } catch (const sim::SimCancelled&) {
        throw;
    } catch (const SimError& e) {
        throw SimError(e.code(), std::string("The run couldn’t be made again from its folder: ") + e.what());
    }

    reproChecks(saved, out, view, control);

    r.files = compareFolders(saved, out, {}, [&control] { control.check(); });
    return reproVerdictOf(saved, out, r);
}

// The verdict over the compared files of `r`.
ReproResult reproVerdictOf(const fs::path& saved, const fs::path& out, ReproResult& r) {
    std::vector<const ReproFile*> differing;
    for (const auto& f : r.files)
        if (f.status != ReproFile::Status::same) differing.push_back(&f);
    if (differing.empty()) {
        r.verdict = ReproVerdict::identical;
    } else if (differing.size() == 1 && differing.front()->file == "manifest.json" &&
               differing.front()->status == ReproFile::Status::different &&
               onlyEngineVersionDiffers(core::readRegularFile(saved / "manifest.json"),
                                        manifestAsSaved(core::readRegularFile(saved / "manifest.json"),
                                                        core::readRegularFile(out / "manifest.json")))) {
        r.verdict = ReproVerdict::provenance;
    } else {
        r.verdict = ReproVerdict::different;
    }
    r.reproduced = r.verdict == ReproVerdict::identical || r.verdict == ReproVerdict::provenance;
    return r;
}

std::string reproCount(int64_t n, const char* one, const char* many) {
    return data::grouped(n) + " " + (n == 1 ? one : many);
}

// One line over the whole check, e.g. "3 runs: 2 identical, 1 different."
std::string reproTotal(const core::ReproAllResult::Counts& c, size_t folders) {
    if (folders == 0) return "The project has no runs to check.";
    std::vector<std::string> parts;
    if (c.identical) parts.push_back(data::grouped(c.identical) + " identical");
    if (c.provenance) parts.push_back(data::grouped(c.provenance) + " with the same results from another engine version");
    if (c.different) parts.push_back(data::grouped(c.different) + " different");
    if (c.unchecked) parts.push_back(data::grouped(c.unchecked) + " not rerun");
    std::string text = reproCount(static_cast<int64_t>(folders), "run", "runs") + ": ";
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
    return text + ".";
}

}  // namespace

core::ReproResult reproJob(const core::ReproParams& params, const std::shared_ptr<const data::OpenStore>& open,
                           const sim::SimControl& control, std::string* reason) {
    if (!open) throw SimError("NO_DATA", "No data is open: open the project’s data first.");
    if (params.folder.empty()) throw SimError("BAD_REQUEST", "The reproduce check names no folder.");
    if (!params.out.empty() && reproWithin(params.out, params.folder))
        throw SimError("BAD_REQUEST", "The output folder " + params.out + " lies inside the folder being checked.");
    reproPrepareOut(params.out);
    std::optional<std::string> engineOfFolder;
    std::string why;
    auto r = reproCheckRun(params.folder, params.out, open, control, engineOfFolder, why);
    if (reason) *reason = why;
    return r;
}

core::ReproAllResult reproAllJob(const core::ReproAllParams& params, const std::shared_ptr<const data::OpenStore>& open,
                                 const sim::SimControl& control) {
    if (!open) throw SimError("NO_DATA", "No data is open: open the project’s data first.");
    std::error_code ec;
    if (params.project.empty()) throw SimError("BAD_REQUEST", "The reproduce check names no project folder.");
    if (!fs::is_directory(params.project, ec))
        throw SimError("NOT_FOUND", "The project folder " + params.project + " doesn’t exist.");
    if (!params.out.empty() && reproWithin(params.out, params.project))
        throw SimError("BAD_REQUEST", "The output folder " + params.out + " lies inside the project.");
    reproPrepareOut(params.out);

    // The run folders: those of "runs" that hold a manifest, by name.
    std::vector<std::string> names;
    const fs::path runs = fs::path(params.project) / "runs";
    if (fs::is_directory(runs, ec)) {
        for (fs::directory_iterator it(runs, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && reproHas(it->path(), "manifest.json")) names.push_back(it->path().filename().string());
        if (ec) throw SimError("BAD_REQUEST", "The runs of " + params.project + " can’t be listed: " + ec.message() + ".");
    }
    std::sort(names.begin(), names.end());

    sim::SimControl quiet;  // each rerun's own progress stays inside the count of folders
    quiet.cancelled = control.cancelled;
    quiet.threads = control.threads;

    core::ReproAllResult result;
    result.engine = engineVersion();
    const auto total = static_cast<int64_t>(names.size());
    control.report(core::RunPhase::folders, 0, std::max<int64_t>(total, 1));
    for (size_t i = 0; i < names.size(); ++i) {
        control.check();
        core::ReproAllFolder f;
        f.folder = "runs/" + names[i];
        std::optional<std::string> engineOfFolder;
        std::string why;
        try {
            const ReproResult r =
                reproCheckRun(runs / names[i], fs::path(params.out) / names[i], open, quiet, engineOfFolder, why);
            f.kind = r.kind;
            switch (r.verdict) {
                case ReproVerdict::identical: f.verdict = core::ReproAllVerdict::identical; break;
                case ReproVerdict::provenance: f.verdict = core::ReproAllVerdict::provenance; break;
                case ReproVerdict::different: f.verdict = core::ReproAllVerdict::different; break;
                case ReproVerdict::data:
                    f.verdict = core::ReproAllVerdict::unchecked;
                    f.reason = why.empty() ? std::string(kReproOtherData) : std::string(kReproOtherData) + " " + why;
                    break;
                case ReproVerdict::lockbox:
                    f.verdict = core::ReproAllVerdict::unchecked;
                    f.reason = kReproOtherLockbox;
                    break;
            }
            if (f.verdict == core::ReproAllVerdict::different) {
                const auto differing = r.differing();
                f.differing = static_cast<int64_t>(differing.size());
                f.first = differing.front();
            }
        } catch (const sim::SimCancelled&) {
            throw;
        } catch (const SimError& e) {
            f.verdict = core::ReproAllVerdict::unchecked;
            f.reason = e.what();
        } catch (const std::exception& e) {
            f.verdict = core::ReproAllVerdict::unchecked;
            f.reason = std::string("It couldn’t be rerun: ") + e.what();
        }
        f.engine = engineOfFolder;
        switch (f.verdict) {
            case core::ReproAllVerdict::identical: ++result.counts.identical; break;
            case core::ReproAllVerdict::provenance: ++result.counts.provenance; break;
            case core::ReproAllVerdict::different: ++result.counts.different; break;
            case core::ReproAllVerdict::unchecked: ++result.counts.unchecked; break;
        }
        result.folders.push_back(std::move(f));
        control.report(core::RunPhase::folders, static_cast<int64_t>(i + 1), total);
    }
    result.total = reproTotal(result.counts, names.size());
    return result;
}

}  // namespace qm::engine::out
