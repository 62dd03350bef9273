// The project window's layout around its selection and stepping between the runs of one owner.
#include "kit/Model/ProjectTabs.h"

#include <algorithm>

#include "core/run/RunFolder.h"
#include "kit/Results/ChartModel.h"

namespace qm::kit {

// Keeps the run tab and the editor's visibility in step, and turns navigator clicks and run steps
// into selection changes made through asks_. The selection and scripts are held as references to
// the project's own objects, so each call sees their present state and they must outlive this
// object. runStep picks the neighbouring run; stepRun selects it at once or, with a chart to bring
// along, after its folder is read. pendingRunStep_ links the two meanwhile, so a further step
// counts from the run not yet shown.
ProjectTabs::ProjectTabs(const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent),
      selection_(reads.selection),
      lastProjectSelection_(reads.lastProjectSelection),
      scripts_(reads.scripts),
      asks_(std::move(asks)) {}

// ---- The run tab and the editor ----

void ProjectTabs::setRunTab(RunTab tab) {
    if (tab == runTab_) return;
    runTab_ = tab;
    notify("runTab");
    if (tab == RunTab::trades) asks_.firstSessionStep(FirstSessionStep::trade);
    if (RunTabInfo::fillsView(tab)) {
        // An editor already hidden leaves the flag as it is, so one the user hid stays hidden when
        // the tab changes again.
        if (!editorHidden_) {
            setEditorHidden(true);
            setEditorHiddenByTab(true);
        }
    } else if (editorHiddenByTab_) {
        setEditorHidden(false);
    }
    asks_.notePlace();
}

void ProjectTabs::setEditorHidden(bool hidden) {
    const bool wasHidden = editorHidden_;
    if (hidden != editorHidden_) {
        editorHidden_ = hidden;
        notify("editorHidden");
    }
    // Only going from shown to hidden leaves the flag alone. Showing the editor, or hiding it
    // again while hidden, clears it, and later tab changes then leave the editor as the user set
    // it.
    if (!(!wasHidden && hidden)) setEditorHiddenByTab(false);
}

void ProjectTabs::showNavigator(NavigatorTab tab) {
    setNavigator(tab);
    switch (tab) {
        case NavigatorTab::project: {
            const bool page = !selection_ || selection_->kind == SidebarItem::Case::history ||
                              selection_->kind == SidebarItem::Case::data;
            if (!page) break;
            if (lastProjectSelection_)
                asks_.setSelection(lastProjectSelection_);
            else if (!scripts_.empty())
                asks_.setSelection(SidebarItem::script(scripts_.front().relativePath));
            else
                asks_.setSelection(std::nullopt);
            break;
        }
        case NavigatorTab::runs: asks_.setSelection(SidebarItem::history()); break;
        case NavigatorTab::issues: break;
        case NavigatorTab::data: asks_.setSelection(SidebarItem::data()); break;
    }
    // Set again so that the requested tab stands whatever the selection callback did to the
    // navigator.
    setNavigator(tab);
}

// ---- Run stepping ----

std::optional<RunEntry> ProjectTabs::runStep(bool newer) const {
    if (asks_.selectedSearch()) return std::nullopt;
    std::optional<RunEntry> base = pendingRunStep_ ? std::optional(pendingRunStep_->to) : asks_.selectedRun();
    if (!base) return std::nullopt;
    const auto siblings = asks_.ownerRuns();
    const std::string name = base->id();
    size_t i = 0;
    while (i < siblings.size() && siblings[i].id() != name) ++i;
    // A base run missing from the list has no newer neighbour; an older step enters the list at
    // its front.
    if (i == siblings.size()) {
        if (newer || siblings.empty()) return std::nullopt;
        return siblings.front();
    }
    // The list runs from newest to oldest: with r3, r2, r1 and base r2, newer gives r3 and older
    // r1.
    if (newer) return i == 0 ? std::nullopt : std::optional(siblings[i - 1]);
    return i + 1 < siblings.size() ? std::optional(siblings[i + 1]) : std::nullopt;
}

void ProjectTabs::stepRun(bool newer) {
    std::optional<RunEntry> base = pendingRunStep_ ? std::optional(pendingRunStep_->to) : asks_.selectedRun();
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
            // The zoom holds bar indexes, in either order, and is turned into days because another
            // run's bars may be numbered differently. With 60 bars, a zoom from 40 to 10 gives the
            // days of bars 10 and 40; with 30 bars, days stays empty.
            const int64_t lo = std::min(zoom.lower, zoom.upper), hi = std::max(zoom.lower, zoom.upper);
            if (lo >= 0 && hi < static_cast<int64_t>(bars.size()))
                days = ChartModel::Days{bars[size_t(lo)], bars[size_t(hi)]};
        }
        // Quick steps keep the first step's starting item, since the selection does not change
        // until the read ends.
        const std::optional<SidebarItem> from =
            pendingRunStep_ && pendingRunStep_->from ? pendingRunStep_->from : selection_;
        pendingRunStep_ = PendingRunStep{from, *target};
        const RunEntry to = *target;
        const core::SecurityID security = *chart->security();
        whenDone(asks_.runFolder(to), [this, to, security, chart, days, from](
                                          QFuture<std::shared_ptr<const core::RunFolder>> done) {
            try {
                if (auto folder = done.result()) ChartModel::model(*folder)->carry(security, chart->strategy(), days);
            } catch (...) {
                // An unreadable run is still stepped to, without its chart.
            }
            if (!pendingRunStep_ || pendingRunStep_->to.id() != to.id()) return;  // a later step took over
            pendingRunStep_.reset();
            // The pending step is cleared before this check, so an abandoned step cannot become
            // the base of the next one.
            if (selection_ != from) return;  // the user moved on meanwhile
            asks_.setSelection(SidebarItem::run(to.id()));
            setRunTab(RunTab::chart);
        });
        return;
    }
    // Dropping a waiting step makes its callback return without selecting anything.
    pendingRunStep_.reset();
    asks_.setSelection(SidebarItem::run(target->id()));
    // Puts back the tab read before the selection changed; does nothing if it is still shown.
    setRunTab(tab);
}

}  // namespace qm::kit
