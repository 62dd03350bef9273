// What follows the project model's selection, the run tab and the editor flag, comparisons and
// per-run Timeline state, and stepping between the runs of one script.
#include <QtConcurrent>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/io/Files.h"
#include "kit/Model/LockboxStatus.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/RegularFile.h"
#include "kit/Model/SampleProject.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/RunAnalysis.h"

namespace qm::kit {

namespace fs = std::filesystem;

// ---- Following the selection, setting the run tab and the editor flag ----

void ProjectModel::afterSelection(const std::optional<SidebarItem>& item) {
    if (item) {
        using C = SidebarItem::Case;
        switch (item->kind) {
            case C::script:
            case C::portfolio:
            case C::run:
            case C::search: {
                setLastProjectSelection(item);
                rememberShown();
                // A study chosen among the runs stays chosen there, where its row is.
                const bool studyAmongRuns = item->kind == C::search && navigator_ == NavigatorTab::runs;
                if ((navigator_ == NavigatorTab::runs && !studyAmongRuns) || navigator_ == NavigatorTab::data)
                    setNavigator(NavigatorTab::project);
                if (item->kind == C::run) {
                    for (const auto& r : runs_)
                        if (sameText(r.id(), item->payload)) {
                            auto chosen = chosenResults_;
                            chosen[r.script] = ResultsItem::run(item->payload);
                            setChosenResults(std::move(chosen));
                            break;
                        }
                } else if (item->kind == C::search) {
                    for (const auto& s : searches_)
                        if (sameText(s.id(), item->payload)) {
                            auto chosen = chosenResults_;
                            chosen[s.script] = ResultsItem::search(item->payload);
                            setChosenResults(std::move(chosen));
                            break;
                        }
                }
                // The editor a full-view run tab hid comes back with a script or portfolio that
                // shows no run: no such tab is in view to fill the pane, only its empty results.
                if ((item->kind == C::script || item->kind == C::portfolio) && editorHiddenByTab_ && !selectedRun())
                    setEditorHidden(false);
                break;
            }
            case C::live:
                setLastProjectSelection(item);
                if (navigator_ == NavigatorTab::runs || navigator_ == NavigatorTab::data) setNavigator(NavigatorTab::project);
                break;
            case C::history:
                setNavigator(NavigatorTab::runs);
                break;
            case C::data:
                if (navigator_ != NavigatorTab::issues && navigator_ != NavigatorTab::data) setNavigator(NavigatorTab::data);
                break;
        }
        if (item->isProjectItem()) {
            auto list = visited_;
            list.erase(std::remove(list.begin(), list.end(), *item), list.end());
            list.insert(list.begin(), *item);
            if (list.size() > 8) list.pop_back();
            setVisited(std::move(list));
        }
    }
    navigation_.notePlace();
}

void ProjectModel::setRunTab(RunTab tab) {
    if (tab == runTab_) return;
    runTab_ = tab;
    notify("runTab");
    if (tab == RunTab::trades && firstSessionStep) firstSessionStep(FirstSessionStep::trade);
    if (RunTabInfo::fillsView(tab)) {
        if (!editorHidden_) {
            setEditorHidden(true);
            setEditorHiddenByTab(true);
        }
    } else if (editorHiddenByTab_) {
        setEditorHidden(false);
    }
    navigation_.notePlace();
}

void ProjectModel::setEditorHidden(bool hidden) {
    const bool wasHidden = editorHidden_;
    if (hidden != editorHidden_) {
        editorHidden_ = hidden;
        notify("editorHidden");
    }
    if (!(!wasHidden && hidden)) setEditorHiddenByTab(false);
}

void ProjectModel::showNavigator(NavigatorTab tab) {
    setNavigator(tab);
    switch (tab) {
        case NavigatorTab::project: {
            const bool page = !selection_ || selection_->kind == SidebarItem::Case::history ||
                              selection_->kind == SidebarItem::Case::data;
            if (!page) break;
            if (lastProjectSelection_)
                setSelection(lastProjectSelection_);
            else if (!scripts_.empty())
                setSelection(SidebarItem::script(scripts_.front().relativePath));
            else
                setSelection(std::nullopt);
            break;
        }
        case NavigatorTab::runs: setSelection(SidebarItem::history()); break;
        case NavigatorTab::issues: break;
        case NavigatorTab::data: setSelection(SidebarItem::data()); break;
    }
    setNavigator(tab);
}

std::string ProjectModel::source(const ScriptFile& script) const {
    if (auto it = unsaved_.unsavedText().find(script.relativePath); it != unsaved_.unsavedText().end()) return it->second;
    std::string text = RegularFile::read(script.url);
    QByteArray bytes = QByteArray::fromStdString(text);
    if (QString::fromUtf8(bytes).toUtf8() != bytes)
        throw ProjectError(script.url.filename().string() + " is not UTF-8 text.");
    return text;
}

void ProjectModel::setSpec(const core::PortfolioSpec& spec, const PortfolioFile& given) {
    // A portfolio no longer in the project is not written back into it under its old name.
    const std::optional<PortfolioFile> portfolio = listedPortfolio(given);
    if (!portfolio)
        throw ProjectError("\u201c" + given.name() + "\u201d is no longer in the project, so the change wasn\u2019t saved.");
    auto it = portfolioSpecs_.find(portfolio->relativePath);
    if (it != portfolioSpecs_.end() && it->second == spec) return;
    portfolio->write(spec);
    portfolioSpecs_[portfolio->relativePath] = spec;
    notify("portfolioSpecs");
}

void ProjectModel::show(const ResultsItem& item) {
    switch (item.kind) {
        case ResultsItem::Case::run: setSelection(SidebarItem::run(item.payload)); return;
        case ResultsItem::Case::search: setSelection(SidebarItem::search(item.payload)); return;
        case ResultsItem::Case::preview: {
            const auto& latest = previews_.latest();
            if (!latest) return;
            for (const auto& s : scripts_)
                if (s.relativePath == latest->script) {
                    setSelection(SidebarItem::script(s.relativePath));
                    auto chosen = chosenResults_;
                    chosen[s.name()] = ResultsItem::preview();
                    setChosenResults(std::move(chosen));
                    return;
                }
            return;
        }
        case ResultsItem::Case::scan: {
            auto script = selectedScript();
            if (!script) return;
            setSelection(SidebarItem::script(script->relativePath));
            auto chosen = chosenResults_;
            chosen[script->name()] = ResultsItem::scan();
            setChosenResults(std::move(chosen));
            return;
        }
    }
}

void ProjectModel::reportFirstSession() {
    if (!firstSessionStep) return;
    if (file_.data && *file_.data == SampleProject::dataName) firstSessionStep(FirstSessionStep::sample);
    if (!runs_.empty()) firstSessionStep(FirstSessionStep::run);
    for (const auto& s : searches_)
        if (s.script == "down_days_overtuned") {
            firstSessionStep(FirstSessionStep::search);
            break;
        }
    if (LockboxStatus::of(file_.lockbox, lockbox_->lockboxLog())) firstSessionStep(FirstSessionStep::lockbox);
}

std::optional<core::ScriptKind> ProjectModel::kind(const ScriptFile& script) {
    auto check = checks_.find(script.relativePath);
    return headerKinds_.kind(script, check == checks_.end() ? nullptr : &check->second,
                             [this](const ScriptFile& s) -> std::optional<std::string> {
                                 try {
                                     return source(s);
                                 } catch (...) {
                                     return std::nullopt;
                                 }
                             });
}

// ---- Places ----

std::optional<ProjectModel::Place> ProjectModel::currentPlace() const {
    if (!selection_) return std::nullopt;
    Place place{*selection_, std::nullopt, runTab_, std::nullopt};
    if (auto run = selectedRun()) place.run = run->id();
    if (runTab_ == RunTab::chart) place.chart = navigation_.chartSpot(place.run);
    return place;
}

// ---- Run stepping ----

std::optional<RunEntry> ProjectModel::runStep(bool newer) const {
    if (selectedSearch()) return std::nullopt;
    std::optional<RunEntry> base = pendingRunStep_ ? std::optional(pendingRunStep_->to) : selectedRun();
    if (!base) return std::nullopt;
    const auto siblings = ownerRuns();
    const std::string name = base->id();
    size_t i = 0;
    while (i < siblings.size() && siblings[i].id() != name) ++i;
    if (i == siblings.size()) {
        if (newer || siblings.empty()) return std::nullopt;
        return siblings.front();
    }
    if (newer) return i == 0 ? std::nullopt : std::optional(siblings[i - 1]);
    return i + 1 < siblings.size() ? std::optional(siblings[i + 1]) : std::nullopt;
}

void ProjectModel::stepRun(bool newer) {
    std::optional<RunEntry> base = pendingRunStep_ ? std::optional(pendingRunStep_->to) : selectedRun();
    if (!base) return;
    auto target = runStep(newer);
    if (!target) return;
    const RunTab tab = runTab_;
    // On the Chart tab the chart comes along: the same security, strategy and days, once the run
    // stepped to has been read. Quick steps while it loads continue from the run last stepped to.
    std::shared_ptr<ChartModel> chart = tab == RunTab::chart ? ChartModel::existing(base->url) : nullptr;
    if (chart && chart->security()) {
        std::optional<ChartModel::Days> days = chart->keep();
        if (!days && chart->zoom() && chart->chart()) {
            const auto& bars = chart->chart()->days;
            const DayWindow zoom = *chart->zoom();
            const int64_t lo = std::min(zoom.lower, zoom.upper), hi = std::max(zoom.lower, zoom.upper);
            if (lo >= 0 && hi < static_cast<int64_t>(bars.size()))
                days = ChartModel::Days{bars[size_t(lo)], bars[size_t(hi)]};
        }
        const std::optional<SidebarItem> from =
            pendingRunStep_ && pendingRunStep_->from ? pendingRunStep_->from : selection_;
        pendingRunStep_ = PendingRunStep{from, *target};
        const RunEntry to = *target;
        const core::SecurityID security = *chart->security();
        whenDone(runFolder(to), [this, to, security, chart, days, from](
                                    QFuture<std::shared_ptr<const core::RunFolder>> done) {
            try {
                if (auto folder = done.result()) ChartModel::model(*folder)->carry(security, chart->strategy(), days);
            } catch (...) {
                // An unreadable run is still stepped to, without its chart.
            }
            if (!pendingRunStep_ || pendingRunStep_->to.id() != to.id()) return;  // a later step took over
            pendingRunStep_.reset();
            if (selection_ != from) return;  // the user moved on meanwhile
            setSelection(SidebarItem::run(to.id()));
            setRunTab(RunTab::chart);
        });
        return;
    }
    pendingRunStep_.reset();
    setSelection(SidebarItem::run(target->id()));
    setRunTab(tab);
}

}  // namespace qm::kit
