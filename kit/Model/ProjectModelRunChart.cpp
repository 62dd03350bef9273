#include "kit/Model/ProjectModel.h"
#include "kit/Results/ChartModel.h"

namespace qm::kit {

void ProjectModel::showSecurityOfRun(const RunEntry& run, core::SecurityID security, std::optional<int64_t> strategy,
                                     core::Day from, core::Day to) {
    if (to < from) std::swap(from, to);
    const std::string name = run.id();
    whenDone(runFolder(run), [this, from, to, security, strategy, name](QFuture<std::shared_ptr<const core::RunFolder>> done) {
        std::shared_ptr<const core::RunFolder> folder;
        try {
            folder = done.result();
        } catch (...) {
            return;  // an unreadable run leaves the window as it was
        }
        if (!folder) return;
        setSelection(SidebarItem::run(name));
        ChartModel::model(*folder)->show(security, strategy, ChartModel::Days{from, to});
        setRunTab(RunTab::chart);
    });
}

}  // namespace qm::kit
