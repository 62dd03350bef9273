// Comparing a run with another, the part that keeps a script's parameters and the run settings,
// made with the window it reads and asks, undo, and the benchmark in the open data.
#include <algorithm>

#include "core/io/Files.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectScriptChecks.h"

namespace qm::kit {

// ---- Comparisons ----

std::optional<RunEntry> ProjectModel::baseline(const std::string& owner) const {
    const auto& baselines = runsView_.library().baselines;
    auto it = baselines.find(owner);
    if (it == baselines.end()) return std::nullopt;
    for (const auto& r : runs_)
        if (sameText(r.id(), it->second)) return r;
    return std::nullopt;
}

CompareChoice ProjectModel::defaultCompareChoice(const RunEntry& run) const {
    auto b = baseline(run.script);
    return b && !sameText(b->id(), run.id()) ? CompareChoice::baseline() : CompareChoice::previous();
}

std::optional<RunEntry> ProjectModel::comparedRun(const RunEntry& run) const {
    auto it = compareChoices_.find(run.id());
    const CompareChoice choice = it == compareChoices_.end() ? defaultCompareChoice(run) : it->second;
    switch (choice.kind) {
        case CompareChoice::Case::baseline: {
            auto b = baseline(run.script);
            if (!b || sameText(b->id(), run.id())) return std::nullopt;
            return b;
        }
        case CompareChoice::Case::previous: return previousRun(run);
        case CompareChoice::Case::none: return std::nullopt;
        case CompareChoice::Case::run:
            if (sameText(choice.payload, run.id())) return std::nullopt;
            for (const auto& r : runs_)
                if (sameText(r.id(), choice.payload)) return r;
            return std::nullopt;
    }
    return std::nullopt;
}

void ProjectModel::setBaseline(const std::optional<RunEntry>& run, const std::string& owner) {
    const std::optional<std::string> folderName = run ? std::optional(run->id()) : std::nullopt;
    runsView_.mark([&](RunLibrary& library) { library.setBaseline(folderName, owner); });
}

void ProjectModel::compareWithPrevious(const RunEntry& run) {
    auto previous = previousRun(run);
    if (!previous) return;
    selectedRunIDs_ = {run.id(), previous->id()};
    notify("selectedRunIDs");
    setSelection(SidebarItem::history());
}

// ---- Parameters and settings ----

void ProjectModel::makeParams() {
    ProjectParams::Reads reads{file_,    scripts_,   portfolios_, portfolioSpecs_, runs_,   portfolioRunIDs_, openData_,
                               scriptChecks_->checks(), editorLink, runPanel_,   previews_,       unsaved_};
    ProjectParams::Asks asks;
    asks.saveIfChanged = [this](const ProjectFile& copy) { saveIfChanged(copy); };
    asks.setSpec = [this](const core::PortfolioSpec& spec, const PortfolioFile& portfolio) {
        setSpec(spec, portfolio);
    };
    asks.source = [this](const ScriptFile& script) { return source(script); };
    asks.forgetCheck = [this](const std::string& relativePath) { scriptChecks_->forgetCheck(relativePath); };
    asks.scriptMoves = [this] { return renames_->scriptMoves(); };
    asks.scriptNow = [this](const ScriptFile& script, size_t movesBefore) { return renames_->scriptNow(script, movesBefore); };
    asks.registerUndo = [this](const std::string& actionName, const std::string& notice, std::function<void()> undo) {
        registerUndo(actionName, notice, std::move(undo));
    };
    asks.undoFailed = [this](const std::string& reason) { setUndoNotice(UndoNotice{reason, "", QUuid::createUuid()}); };
    asks.runFolder = [this](const RunEntry& run) { return runFolder(run); };
    asks.jobSettings = [this](const core::RunSettings& settings) { return jobSettings(settings); };
    params_ = new ProjectParams(engine_, reads, std::move(asks), this);
}

void ProjectModel::registerUndo(const std::string& actionName, const std::optional<std::string>& notice,
                                std::function<void()> undo) {
    if (!undoRegistrar) return;
    undoRegistrar(actionName, std::move(undo));
    if (notice) setUndoNotice(UndoNotice{*notice, actionName, QUuid::createUuid()});
}

}  // namespace qm::kit

namespace qm::kit {

// ---- The benchmark in the open data ----

QFuture<std::optional<BenchmarkInData>> ProjectModel::benchmarkIn(const std::string& fingerprint) {
    using Result = std::optional<BenchmarkInData>;
    const auto ticker = file_.benchmarkTickerNow();
    if (!ticker) return QtFuture::makeReadyFuture(Result());
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> answer = promise->future();
    whenDone(engine_.resolve({*ticker}), [promise, fingerprint, ticker = *ticker](QFuture<core::TickerResolution> reply) {
        Result found;
        try {
            reply.waitForFinished();
            if (reply.resultCount() > 0) found = BenchmarkInData::of(fingerprint, ticker, reply.result());
        } catch (...) {
            // Not looked up: jobs go without the benchmark until it is (BenchmarkInData::applied).
        }
        promise->addResult(found);
        promise->finish();
    });
    return answer;
}

QFuture<void> ProjectModel::lookUpBenchmarkInData() {
    const auto ticker = file_.benchmarkTickerNow();
    if (!openData_ || !ticker || (benchmarkInData_ && benchmarkInData_->answers(openData_->fingerprint, *ticker)))
        return finishedVoidFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    // Only the latest look-up lands, and only while the data and the ticker are still the ones
    // it was made for.
    const uint64_t lookup = ++benchmarkInDataLookups_;
    const std::string fingerprint = openData_->fingerprint;
    whenDone(benchmarkIn(fingerprint), [this, done, lookup, fingerprint, ticker = *ticker](
                                           QFuture<std::optional<BenchmarkInData>> found) {
        if (lookup == benchmarkInDataLookups_ && openData_ && openData_->fingerprint == fingerprint &&
            file_.benchmarkTickerNow() == ticker && found.resultCount() > 0 && found.result())
            setBenchmarkInData(found.result());
        done->finish();
    });
    return answer;
}

std::optional<JobData> ProjectModel::jobData() const {
    if (!openData_) return std::nullopt;
    return JobData::of(*openData_);
}

std::optional<std::string> ProjectModel::jobDataName() const {
    if (openData_ && openDataName_) return openDataName_;
    return file_.data;
}

core::RunSettings ProjectModel::jobSettings(const core::RunSettings& settings) const {
    // Only the project's own benchmark was chosen by the ticker the file keeps.
    const auto ticker = settings.benchmark == file_.run.benchmark ? file_.benchmarkTickerNow() : std::nullopt;
    return BenchmarkInData::applied(settings, ticker, benchmarkInData_, openData_ ? openData_->fingerprint : std::string());
}

}  // namespace qm::kit
