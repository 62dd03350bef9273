/*
 * Keeps the shown span of each run in memory and hands out functions bound to one run. Changes to
 * spans, day picks and the comparison switch are stored first, then tell() passes the changed
 * member's name to the registered watchers. The functions hold a pointer to the store, so it must
 * outlive the inputs it gives out.
 */
#include "kit/Results/TimelineInputs.h"

namespace qm::kit {

TimelineShownSpan TimelineSpanStore::span(const std::string& run) const {
    auto it = spans_.find(run);
    return it == spans_.end() ? TimelineShownSpan{} : it->second;
}

void TimelineSpanStore::tell(const QString& member) {
    // A copy: a watcher may add another.
    auto watchers = watchers_;
    for (auto& [context, changed] : watchers)
        if (context) changed(member);
}

void TimelineSpanStore::setSpan(const std::string& run, const TimelineShownSpan& span) {
    spans_[run] = span;
    tell("timelines");
}

void TimelineSpanStore::pickDay(const std::string& run, int64_t day) {
    spans_[run].day = day;
    inspectorPage = "holdings";
    // Counts a repeated pick of the same day too, and is raised before any watcher is called.
    ++picks_;
    tell("timelines");
    tell("dayPicks");
}

void TimelineSpanStore::setComparesOnTabs(bool on) {
    if (comparesOnTabs_ == on) return;
    comparesOnTabs_ = on;
    tell("comparesOnTabs");
}

TimelineInputs TimelineSpanStore::inputs(const std::filesystem::path& runPath,
                                         std::shared_ptr<const core::RunFolder> run,
                                         std::shared_ptr<const RunAnalysis> analysis) {
    TimelineInputs in;
    in.runPath = runPath;
    in.run = std::move(run);
    in.analysis = std::move(analysis);
    // Folder names, not paths, key the spans, so runs with equal folder names share one.
    const std::string name = runPath.filename().string();
    in.span = [this, name] { return span(name); };
    in.setSpan = [this, name](const TimelineShownSpan& s) { setSpan(name, s); };
    in.pickDay = [this, name](int64_t d) { pickDay(name, d); };
    in.showRange = [this] { inspectorPage = "range"; };
    in.rangeCleared = [this] {
        if (inspectorPage == "range") inspectorPage = "info";
    };
    in.dayPicks = [this] { return picks_; };
    // A snapshot, while readComparesOnTabs gives the current state.
    in.comparesOnTabs = comparesOnTabs_;
    in.readComparesOnTabs = [this] { return comparesOnTabs_; };
    in.setComparesOnTabs = [this](bool on) { setComparesOnTabs(on); };
    in.watch = [this](QObject* context, std::function<void(const QString&)> changed) {
        // Entries whose context was destroyed are dropped here, at the next registration; until
        // then tell() skips them.
        std::erase_if(watchers_, [](const auto& w) { return w.first.isNull(); });
        watchers_.emplace_back(context, std::move(changed));
    };
    return in;
}

}  // namespace qm::kit
