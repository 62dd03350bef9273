// From a figure of a run to the Chart or Timeline tab that shows it in detail.
#include "kit/Model/ProjectFigureLinks.h"

#include <QPromise>
#include <algorithm>
#include <utility>

#include "kit/Model/ProjectComparisons.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/ResultsNavigation.h"
#include "kit/Results/RunAnalysis.h"
#include "kit/Support/WhenDone.h"

namespace qm::kit {

// Turns a trade, a security, a script line or a range of days into calls on the `Asks` callbacks
// and changes to chart models and timeline spans. Openings that start from a run entry and lead to
// the chart wait for the run's folder and act in the continuation; those given a loaded folder,
// and those for the Timeline, act at once. The members of `Reads` are kept as references, so what
// they refer to must outlive this object, and a call sees the values of that moment.
ProjectFigureLinks::ProjectFigureLinks(const Reads& reads, Asks asks, QObject* parent)
    : QObject(parent),
      runs_(reads.runs),
      comparisons_(reads.comparisons),
      inspectorTab_(reads.inspectorTab),
      showsInspector_(reads.showsInspector),
      asks_(std::move(asks)) {}

void ProjectFigureLinks::openOnChart(const RunEntry& run, core::SecurityID security, std::optional<int64_t> strategy,
                                     core::Day from, core::Day to) {
    // Copied now, because `run` is a reference and the continuation may run after the caller's
    // entry is gone.
    const std::string name = run.id();
    whenDone(this, asks_.runFolder(run),
             [this, from, to, security, strategy, name](QFuture<std::shared_ptr<const core::RunFolder>> done) {
                 std::shared_ptr<const core::RunFolder> folder;
                 try {
                     folder = done.result();
                 } catch (...) {
                     return;  // an unreadable run leaves the window as it was
                 }
                 if (!folder) return;
                 // Selection, chart and tab change only after the read has succeeded, which is
                 // what keeps a failed read from leaving them half changed.
                 asks_.setSelection(SidebarItem::run(name));
                 ChartModel::model(*folder)->show(security, strategy, ChartModel::Days{from, to});
                 asks_.setRunTab(RunTab::chart);
             });
}

void ProjectFigureLinks::showOnChart(const core::RunChanges::Trade& trade, const core::RunChanges::Side& side,
                                     const RunEntry& run) {
    // `side` picks the days and `run` the folder, so the two must belong together; otherwise one
    // run's days would show on another run's chart.
    const auto days = trade.days(side);
    openOnChart(run, trade.security, trade.strategy, days.first, days.last);
}

void ProjectFigureLinks::showSecurityOfRun(const RunEntry& run, core::SecurityID security, std::optional<int64_t> strategy,
                                           core::Day from, core::Day to) {
    // The chart gets its days in rising order: a call from day 20 to day 10 shows 10 to 20, and
    // equal days stay a span of one day.
    if (to < from) std::swap(from, to);
    openOnChart(run, security, strategy, from, to);
}

QFuture<void> ProjectFigureLinks::showSecurityOnChart(core::SecurityID security) {
    // The Project tab puts back the last selection made in it when a page was shown.
    asks_.showNavigator(NavigatorTab::project);
    // Checked after the navigator has turned, so that a run selected again by that step wins over
    // the newest one.
    if (!asks_.selectedRun() && !runs_.empty()) {
        // The newest run: the latest moment in its folder's name (runs without one come last).
        const auto newest = *std::max_element(runs_.begin(), runs_.end(), [](const RunEntry& a, const RunEntry& b) {
            // Among runs that compare equal the first listed one is taken.
            return a.created < b.created;
        });
        asks_.setSelection(SidebarItem::run(newest.id()));
    }
    // Asked again, since the selection may just have been set above. Without any run there is
    // nothing to read and the answer is already finished.
    auto run = asks_.selectedRun();
    if (!run) return finishedVoidFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    whenDone(this, asks_.runFolder(*run), [this, security, done](QFuture<std::shared_ptr<const core::RunFolder>> read) {
        std::shared_ptr<const core::RunFolder> folder;
        try {
            // Rethrows the reader's error into the catch below; the count check then covers a read
            // that ended without a result, where `result()` must not be called.
            read.waitForFinished();
            if (read.resultCount() > 0) folder = read.result();
        } catch (...) {
        }
        // The chart of the run that was read, even when the user chose another meanwhile.
        if (folder) {
            ChartModel::model(*folder)->show(security);
            asks_.setRunTab(RunTab::chart);
        }
        // Reached after a failed read too, so the caller's future finishes without an error
        // whether or not a chart was shown.
        done->finish();
    });
    return answer;
}

void ProjectFigureLinks::showOnChart(const core::RunFolder& run, const std::string& line) {
    const std::shared_ptr<ChartModel> chart = ChartModel::model(run);
    auto hidden = chart->hidden();
    // Written back only when the line was hidden; otherwise the hidden set is left untouched.
    if (hidden.erase(line) > 0) chart->setHidden(std::move(hidden));
    chart->setLowerLine(line);
    asks_.setRunTab(RunTab::chart);
}

void ProjectFigureLinks::showOnTimeline(const core::RunBreakdown::Fall& fall, const core::RunFolder& run,
                                        const RunAnalysis& analysis) {
    auto entry = asks_.runEntry(run.url.filename().string());
    if (!entry) return;
    // The Timeline picks by position on the curve, so the days are collected in sample order for
    // the fall's dates to be looked up in them.
    std::vector<core::Day> days;
    days.reserve(analysis.curve.samples.size());
    for (const auto& s : analysis.curve.samples) days.push_back(s.day);
    auto range = ResultsNavigation::fallRange(days, fall.peak, fall.recovered);
    if (!range) return;
    // A copy of all runs' spans: one entry is replaced and the whole map set again, which keeps
    // the other runs' spans.
    auto spans = comparisons_.timelines();
    spans[entry->id()] = TimelineSpan{std::nullopt, range, std::nullopt};
    comparisons_.setTimelines(spans);
    asks_.setRunTab(RunTab::timeline);
}

void ProjectFigureLinks::inspectOnTimeline(ClosedSpan<int64_t> range, const RunEntry& run) {
    auto spans = comparisons_.timelines();
    auto it = spans.find(run.id());
    std::optional<TimelineSpan> stored;
    if (it != spans.end()) stored = it->second;
    // Built from the stored span, if there is one, whereas `showOnTimeline` starts from a fresh
    // span.
    spans[run.id()] = ResultsNavigation::inspected(stored, range);
    comparisons_.setTimelines(spans);
    asks_.setRunTab(RunTab::timeline);
    // The tab is chosen before the inspector is shown, so a hidden inspector opens on Range
    // already.
    if (inspectorTab_ != InspectorTab::range) asks_.setInspectorTab(InspectorTab::range);
    if (!showsInspector_) asks_.setShowsInspector(true);
}

}  // namespace qm::kit
