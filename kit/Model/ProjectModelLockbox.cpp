// The project window's lockbox actions and "Show on Chart": the model handed to the lockbox
// actions is the window's own, seen through a bridge that lives as long as the model.
#include <QPromise>
#include <algorithm>

#include "kit/Model/LockboxActions.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/ChartModel.h"

namespace qm::kit {

class ProjectLockboxBridge : public QObject, public LockboxProject {
public:
    explicit ProjectLockboxBridge(ProjectModel& model) : QObject(&model), model_(model) {}

    std::filesystem::path folder() const override { return model_.folder(); }
    const DataLibrary& library() const override { return model_.library(); }
    EngineClient& engine() override { return model_.engine(); }
    const ProjectFile& file() const override { return model_.file(); }
    void saveFile(const ProjectFile& file) override { model_.writeProjectFile(file); }
    const LockboxLog& lockboxLog() const override { return model_.lockboxLog(); }
    void setLockboxLog(LockboxLog log) override { model_.setLockboxLog(std::move(log)); }
    const std::optional<core::OpenInfo>& openData() const override { return model_.openData(); }
    std::optional<DataEntry> dataEntry() const override { return model_.dataEntry(); }
    const std::optional<std::string>& lockboxRefused() const override { return model_.lockboxRefused(); }
    void reportFirstSession() override { model_.reportFirstSession(); }
    QFuture<void> openProjectData() override { return model_.openProjectData(); }
    void announce(const std::string& text) override { model_.announce(text); }

    QFuture<std::vector<std::pair<std::string, core::ScriptCheck>>> scriptChecks() override {
        using Checks = std::vector<std::pair<std::string, core::ScriptCheck>>;
        auto scripts = std::make_shared<std::vector<ScriptFile>>(model_.scripts());
        auto done = std::make_shared<QPromise<Checks>>();
        done->start();
        QFuture<Checks> answer = done->future();
        // One check after the other, in the scripts' order; each waiting step holds the chain.
        auto step = std::make_shared<std::function<void(size_t)>>();
        std::weak_ptr<std::function<void(size_t)>> weak = step;
        ProjectModel* model = &model_;
        *step = [model, scripts, done, weak](size_t i) {
            if (i >= scripts->size()) {
                Checks found;
                for (const auto& script : *scripts) {
                    auto check = model->checks().find(script.relativePath);
                    if (check != model->checks().end()) found.emplace_back(script.name(), check->second);
                }
                done->addResult(std::move(found));
                done->finish();
                return;
            }
            auto self = weak.lock();
            model->whenDone(model->ensureCheck((*scripts)[i]), [self, i](QFuture<void>) { (*self)(i + 1); });
        };
        (*step)(0);
        return answer;
    }

    bool canRun() const override { return model_.canRun(); }
    bool hasActiveRun() const override { return model_.activeRun().has_value(); }
    std::optional<std::string> runTarget() const override {
        auto target = model_.runTarget();
        return target ? std::optional(target->relativePath) : std::nullopt;
    }
    void runCurrent(const std::string& script, const core::RunSettings& settings) override {
        for (const auto& s : model_.scripts())
            if (s.relativePath == script) return model_.runCurrent(s, settings);
    }

private:
    ProjectModel& model_;
};

ProjectLockboxBridge& ProjectModel::lockboxBridge() {
    if (!lockboxBridge_) lockboxBridge_ = new ProjectLockboxBridge(*this);
    return *lockboxBridge_;
}

QFuture<std::optional<EmbargoNeed>> ProjectModel::embargoNeed() { return LockboxActions::embargoNeed(lockboxBridge(), this); }

QFuture<void> ProjectModel::sealLockbox(const core::LockboxSetting& setting) {
    return LockboxActions::seal(lockboxBridge(), setting, this);
}

QFuture<void> ProjectModel::revealLockbox() { return LockboxActions::reveal(lockboxBridge(), this); }

bool ProjectModel::canTestOnLockbox() { return LockboxActions::canTest(lockboxBridge()); }

void ProjectModel::testOnLockbox(const std::optional<ScriptFile>& script) {
    LockboxActions::test(lockboxBridge(), script ? std::optional(script->relativePath) : std::nullopt);
}

QFuture<void> ProjectModel::showSecurityOnChart(core::SecurityID security) {
    // The Project tab puts back the last selection made in it when a page was shown.
    showNavigator(NavigatorTab::project);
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
            setRunTab(RunTab::chart);
        }
        done->finish();
    });
    return answer;
}

}  // namespace qm::kit
