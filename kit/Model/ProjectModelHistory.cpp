// Showing a place of the Back and Forward history gone back or forward to.
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::kit {

void ProjectModel::go(const Place& place) {
    const auto kind = place.selection.kind;
    if (place.run && (kind == SidebarItem::Case::script || kind == SidebarItem::Case::portfolio)) {
        if (auto entry = runEntry(*place.run)) {
            selected_.choose(entry->script, isPreview(*entry) ? ResultsItem::preview() : ResultsItem::run(*place.run));
        }
    }
    setSelection(place.selection);
    tabs_->setRunTab(place.runTab);
    if (place.chart) navigation_.setReturningChart(place.chart);
}

}  // namespace qm::kit
