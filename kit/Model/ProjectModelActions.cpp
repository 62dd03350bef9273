// Comparing a run with another, the part that keeps a script's parameters and the run settings,
// made with the window it reads and asks, and undo.
#include <algorithm>

#include "core/io/Files.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"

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
                               checks_,  editorLink, runPanel_,   previews_,       unsaved_};
    ProjectParams::Asks asks;
    asks.saveIfChanged = [this](const ProjectFile& copy) { saveIfChanged(copy); };
    asks.setSpec = [this](const core::PortfolioSpec& spec, const PortfolioFile& portfolio) {
        setSpec(spec, portfolio);
    };
    asks.source = [this](const ScriptFile& script) { return source(script); };
    asks.forgetCheck = [this](const std::string& relativePath) {
        if (checks_.erase(relativePath)) notify("checks");
    };
    asks.scriptMoves = [this] { return scriptMoves_.size(); };
    asks.scriptNow = [this](const ScriptFile& script, size_t movesBefore) { return scriptNow(script, movesBefore); };
    asks.registerUndo = [this](const std::string& actionName, const std::string& notice, std::function<void()> undo) {
        registerUndo(actionName, notice, std::move(undo));
    };
    asks.undoFailed = [this](const std::string& reason) { setUndoNotice(UndoNotice{reason, "", QUuid::createUuid()}); };
    asks.runFolder = [this](const RunEntry& run) { return runFolder(run); };
    asks.jobSettings = [this](const core::RunSettings& settings) { return data_->jobSettings(settings); };
    params_ = new ProjectParams(engine_, reads, std::move(asks), this);
}

void ProjectModel::registerUndo(const std::string& actionName, const std::optional<std::string>& notice,
                                std::function<void()> undo) {
    if (!undoRegistrar) return;
    undoRegistrar(actionName, std::move(undo));
    if (notice) setUndoNotice(UndoNotice{*notice, actionName, QUuid::createUuid()});
}

}  // namespace qm::kit
