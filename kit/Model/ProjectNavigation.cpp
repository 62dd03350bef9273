// The project window's Back and Forward history: places recorded as the selection and the run tab
// change, and restored without being recorded again.
#include "kit/Model/ProjectNavigation.h"

#include <algorithm>

#include "kit/Model/SidebarItem.h"
#include "kit/Results/ChartModel.h"

namespace qm::kit {

namespace {

// Two places merge when the selection and the run match, or when both lack a run. The tab and the
// chart spot are not compared, so going from a run's overview to its chart counts as the same
// place.
bool mergesWithCurrent(const ProjectPlace& current, const ProjectPlace& next) {
    const bool sameRun = current.run.has_value() == next.run.has_value() && (!current.run || sameText(*current.run, *next.run));
    return current.selection == next.selection && sameRun;
}

}  // namespace

// The four lists are kept as references, so they must outlive this object; in return each check
// sees them as they are at that moment.
ProjectNavigation::ProjectNavigation(const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent),
      scripts_(reads.scripts),
      portfolios_(reads.portfolios),
      runs_(reads.runs),
      searches_(reads.searches),
      currentPlace(std::move(asks.currentPlace)),
      runEntry(std::move(asks.runEntry)),
      show(std::move(asks.go)),
      liveAccounts(std::move(asks.liveAccounts)) {}

// Needs a run, its entry and a chart model that exists for its folder; if one is missing there is
// no spot. The zoom stays empty when the chart has none.
std::optional<ChartSpot> ProjectNavigation::chartSpot(const std::optional<std::string>& run) const {
    if (!run) return std::nullopt;
    auto entry = runEntry(*run);
    if (!entry) return std::nullopt;
    auto chart = ChartModel::existing(entry->url);
    if (!chart) return std::nullopt;
    ChartSpot spot{chart->security(), chart->strategy(), std::nullopt};
    if (const auto& zoom = chart->zoom()) spot.zoom = ClosedSpan<int64_t>{zoom->lower, zoom->upper};
    return spot;
}

// The security and zoom reached since the place was recorded are what returning to it restores.
void ProjectNavigation::keepChartSpot() {
    // Asks for the run stored in the place, not the one shown now, because by the time notePlace
    // calls this the window may already show something else.
    const auto& current = history_.current();
    if (!current || current->runTab != RunTab::chart) return;
    Place kept = *current;
    kept.chart = chartSpot(kept.run);
    history_.update(kept);
}

void ProjectNavigation::notePlace() {
    if (retracing) return;
    auto place = currentPlace();
    if (!place) return;
    // Has to come before visit, which can make another place the current one; after that the old
    // place's last zoom could no longer be written to it.
    keepChartSpot();
    history_.visit(*place, NavigationHistory<Place>::Clock::now(), mergesWithCurrent);
    notify("history");
}

// The chart has already moved when this is called, so the spot from before the step is written
// into the current place, where keepChartSpot would store the new one. The visit gets no merge
// rule: selection and run are the same on both sides, and mergesWithCurrent would join the two
// steps.
void ProjectNavigation::noteChartStep(const ChartSpot& before) {
    if (retracing) return;
    const auto& current = history_.current();
    auto place = currentPlace();
    if (current && current->runTab == RunTab::chart && place) {
        Place updated = *current;
        updated.chart = before;
        history_.update(updated);
        history_.visit(*place, NavigationHistory<Place>::Clock::now(), nullptr);
        notify("history");
        return;
    }
    notePlace();
}

// Looks the selection up in the present lists, so places whose script, run or account has gone can
// be passed over. The history and data items need no list entry. Only the selection is tested, not
// the run stored beside it.
bool ProjectNavigation::isUsable(const Place& place) const {
    const auto& p = place.selection.payload;
    switch (place.selection.kind) {
        case SidebarItem::Case::script:
            return std::any_of(scripts_.begin(), scripts_.end(), [&](const auto& s) { return sameText(s.relativePath, p); });
        case SidebarItem::Case::portfolio:
            return std::any_of(portfolios_.begin(), portfolios_.end(),
                               [&](const auto& f) { return sameText(f.relativePath, p); });
        case SidebarItem::Case::live: {
            const auto& accounts = liveAccounts();
            return std::any_of(accounts.begin(), accounts.end(), [&](const auto& a) { return sameText(a.id(), p); });
        }
        case SidebarItem::Case::run:
            return std::any_of(runs_.begin(), runs_.end(), [&](const auto& r) { return sameText(r.id(), p); });
        case SidebarItem::Case::search:
            return std::any_of(searches_.begin(), searches_.end(), [&](const auto& s) { return sameText(s.id(), p); });
        case SidebarItem::Case::history:
        case SidebarItem::Case::data: return true;
    }
    return false;
}

bool ProjectNavigation::canGoBack() const {
    return history_.canGoBack([this](const Place& p) { return isUsable(p); });
}

bool ProjectNavigation::canGoForward() const {
    return history_.canGoForward([this](const Place& p) { return isUsable(p); });
}

// The chart spot is saved before moving, so that Forward can later restore what is being left. The
// history announces the change even when no usable place was found.
void ProjectNavigation::goBack() {
    keepChartSpot();
    auto place = history_.goBack([this](const Place& p) { return isUsable(p); });
    notify("history");
    if (place) go(*place);
}

void ProjectNavigation::goForward() {
    keepChartSpot();
    auto place = history_.goForward([this](const Place& p) { return isUsable(p); });
    notify("history");
    if (place) go(*place);
}

void ProjectNavigation::rewrite(const std::function<Place(const Place&)>& change) {
    history_.rewrite(change);
    notify("history");
}

// Showing a place changes the selection, which leads back to notePlace; the flag makes that call
// return early. It covers only what show does before it returns.
void ProjectNavigation::go(const Place& place) {
    retracing = true;
    show(place);
    retracing = false;
}

}  // namespace qm::kit
