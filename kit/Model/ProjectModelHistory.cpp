// The project window's Back and Forward history: places recorded as the selection and the run tab
// change, and restored without being recorded again.
#include "kit/Model/ProjectModel.h"

namespace qm::kit {

namespace {

bool mergesWithCurrent(const ProjectPlace& current, const ProjectPlace& next) {
    const bool sameRun = current.run.has_value() == next.run.has_value() && (!current.run || sameText(*current.run, *next.run));
    return current.selection == next.selection && sameRun;
}

}  // namespace

// A run's chart is the security chart's; until one is kept for a run, places carry no chart spot.
void ProjectModel::notePlace() {
    if (retracing) return;
    auto place = currentPlace();
    if (!place) return;
    history_.visit(*place, NavigationHistory<Place>::Clock::now(), mergesWithCurrent);
    notify("history");
}

void ProjectModel::noteChartStep(const ChartSpot& before) {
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

bool ProjectModel::isUsable(const Place& place) const {
    const auto& p = place.selection.payload;
    switch (place.selection.kind) {
        case SidebarItem::Case::script:
            return std::any_of(scripts_.begin(), scripts_.end(), [&](const auto& s) { return sameText(s.relativePath, p); });
        case SidebarItem::Case::portfolio:
            return std::any_of(portfolios_.begin(), portfolios_.end(),
                               [&](const auto& f) { return sameText(f.relativePath, p); });
        case SidebarItem::Case::live:
            return std::any_of(liveAccounts_.begin(), liveAccounts_.end(), [&](const auto& a) { return sameText(a.id(), p); });
        case SidebarItem::Case::run:
            return std::any_of(runs_.begin(), runs_.end(), [&](const auto& r) { return sameText(r.id(), p); });
        case SidebarItem::Case::search:
            return std::any_of(searches_.begin(), searches_.end(), [&](const auto& s) { return sameText(s.id(), p); });
        case SidebarItem::Case::history:
        case SidebarItem::Case::data: return true;
    }
    return false;
}

bool ProjectModel::canGoBack() const {
    return history_.canGoBack([this](const Place& p) { return isUsable(p); });
}

bool ProjectModel::canGoForward() const {
    return history_.canGoForward([this](const Place& p) { return isUsable(p); });
}

void ProjectModel::goBack() {
    auto place = history_.goBack([this](const Place& p) { return isUsable(p); });
    notify("history");
    if (place) go(*place);
}

void ProjectModel::goForward() {
    auto place = history_.goForward([this](const Place& p) { return isUsable(p); });
    notify("history");
    if (place) go(*place);
}

void ProjectModel::go(const Place& place) {
    retracing = true;
    const auto kind = place.selection.kind;
    if (place.run && (kind == SidebarItem::Case::script || kind == SidebarItem::Case::portfolio)) {
        if (auto entry = runEntry(*place.run)) {
            auto chosen = chosenResults_;
            chosen[entry->script] = isPreview(*entry) ? ResultsItem::preview() : ResultsItem::run(*place.run);
            setChosenResults(std::move(chosen));
        }
    }
    setSelection(place.selection);
    setRunTab(place.runTab);
    if (place.chart) setReturningChart(place.chart);
    retracing = false;
}

}  // namespace qm::kit
