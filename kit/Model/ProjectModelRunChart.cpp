#include <QPromise>
#include <algorithm>

#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"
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
        tabs_->setRunTab(RunTab::chart);
    });
}

QFuture<void> ProjectModel::showSecurityOnChart(core::SecurityID security) {
    // The Project tab puts back the last selection made in it when a page was shown.
    tabs_->showNavigator(NavigatorTab::project);
    if (!selectedRun() && !runs_.empty()) {
        // The newest run: the latest moment in its folder's name (runs without one come last).
        const auto newest = *std::max_element(runs_.begin(), runs_.end(), [](const RunEntry& a, const RunEntry& b) {
            return a.created < b.created;
        });
        setSelection(SidebarItem::run(newest.id()));
    }
    auto run = selectedRun();
    if (!run) return finishedVoidFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    whenDone(runFolder(*run), [this, security, done](QFuture<std::shared_ptr<const core::RunFolder>> read) {
        std::shared_ptr<const core::RunFolder> folder;
        try {
            read.waitForFinished();
            if (read.resultCount() > 0) folder = read.result();
        } catch (...) {
        }
        // The chart of the run that was read, even when the user chose another meanwhile.
        if (folder) {
            ChartModel::model(*folder)->show(security);
            tabs_->setRunTab(RunTab::chart);
        }
        done->finish();
    });
    return answer;
}

}  // namespace qm::kit
