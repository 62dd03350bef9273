// The project window's Back and Forward history: places recorded as the selection and the run tab
// change, and restored without being recorded again.
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Results/ChartModel.h"

namespace qm::kit {

namespace {

bool mergesWithCurrent(const ProjectPlace& current, const ProjectPlace& next) {
    const bool sameRun = current.run.has_value() == next.run.has_value() && (!current.run || sameText(*current.run, *next.run));
    return current.selection == next.selection && sameRun;
}

}  // namespace

std::optional<ChartSpot> ProjectModel::chartSpot(const std::optional<std::string>& run) const {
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
void ProjectModel::keepChartSpot() {
    const auto& current = history_.current();
    if (!current || current->runTab != RunTab::chart) return;
    Place kept = *current;
    kept.chart = chartSpot(kept.run);
    history_.update(kept);
}

void ProjectModel::notePlace() {
    if (retracing) return;
    auto place = currentPlace();
    if (!place) return;
    keepChartSpot();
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
            return std::any_of(live_->liveAccounts().begin(), live_->liveAccounts().end(),
                               [&](const auto& a) { return sameText(a.id(), p); });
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
    keepChartSpot();
    auto place = history_.goBack([this](const Place& p) { return isUsable(p); });
    notify("history");
    if (place) go(*place);
}

void ProjectModel::goForward() {
    keepChartSpot();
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
