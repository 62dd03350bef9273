// Comparing a run with another, the part that keeps a script's parameters and the run settings,
// made with the window it reads and asks, undo, and the benchmark in the open data.
#include <algorithm>

#include "core/io/Files.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectScriptChecks.h"

namespace qm::kit {

// ---- Comparisons ----

void ProjectModel::makeComparisons() {
    ProjectComparisons::Asks asks;
    asks.selectedRun = [this] { return selectedRun(); };
    asks.chooseRuns = [this](std::set<std::string> runs) {
        selectedRunIDs_ = std::move(runs);
        notify("selectedRunIDs");
    };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.setInspectorTab = [this](InspectorTab tab) { tabs_->setInspectorTab(tab); };
    comparisons_ = new ProjectComparisons(ProjectComparisons::Reads{runs_, folders_, runsView_, tabs_->inspectorTab()},
                                          std::move(asks), this);
    connect(comparisons_, &ProjectComparisons::changed, this, &ProjectModel::changed);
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
