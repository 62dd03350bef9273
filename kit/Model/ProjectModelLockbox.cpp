// The project window as its lockbox sees it: a bridge that lives as long as the model.
#include <QPromise>

#include "kit/Model/LockboxActions.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScriptChecks.h"

namespace qm::kit {

// Answers the lockbox's questions by asking the model anew on each call. The bridge keeps no state
// but the reference to the model, so an answer reflects the moment of the call and nothing here
// has to be refreshed.
class ProjectLockboxBridge : public QObject, public LockboxWindow {
public:
    // The model is the QObject parent, so Qt deletes the bridge with it and no other owner is
    // needed.
    explicit ProjectLockboxBridge(ProjectModel& model) : QObject(&model), model_(model) {}

    std::filesystem::path folder() const override { return model_.folder(); }
    const DataLibrary& library() const override { return model_.library(); }
    EngineClient& engine() override { return model_.engine(); }
    const ProjectFile& file() const override { return model_.file(); }
    void saveFile(const ProjectFile& file) override { model_.contents().writeProjectFile(file); }
    const std::optional<core::OpenInfo>& openData() const override { return model_.projectData().openData(); }
    std::optional<DataEntry> dataEntry() const override { return model_.projectData().dataEntry(); }
    void reportFirstSession() override { model_.reportFirstSession(); }
    QFuture<void> openProjectData() override { return model_.projectData().openProjectData(); }
    void announce(const std::string& text) override { model_.jobs().announce(text); }

    // Returns at once with a future that gets its one result after the last script's turn.
    QFuture<std::vector<std::pair<std::string, core::ScriptCheck>>> scriptChecks() override {
        using Checks = std::vector<std::pair<std::string, core::ScriptCheck>>;
        // The list is copied because the checks take time and the model's scripts may be listed
        // anew meanwhile. The index i and the final loop then keep meaning the same scripts.
        auto scripts = std::make_shared<std::vector<ScriptFile>>(model_.scripts());
        // A QPromise cannot be copied, so a shared pointer lets the closing callback hold it after
        // this method has returned. Were that callback dropped without being called, the promise
        // would go unfinished and Qt would cancel the future.
        auto done = std::make_shared<QPromise<Checks>>();
        done->start();
        QFuture<Checks> answer = done->future();
        // One check after the other, in the scripts' order.
        ProjectModel* model = &model_;
        oneAfterAnother(
            model, scripts->size(), [model, scripts](size_t i) { return model->scriptChecks().ensureCheck((*scripts)[i]); },
            [model, scripts, done] {
                Checks found;
                for (const auto& script : *scripts) {
                    auto check = model->scriptChecks().checks().find(script.relativePath);
                    // A script with no check on record is left out, so the answer can be shorter
                    // than the list: of a, b and c with none for b, it holds a and c. The lookup
                    // goes by relative path, while the answer carries the script's name.
                    if (check != model->scriptChecks().checks().end()) found.emplace_back(script.name(), check->second);
                }
                // The result must be added before finish(), since a finished future takes no more
                // results.
                done->addResult(std::move(found));
                done->finish();
            });
        return answer;
    }

    bool canRun() const override { return model_.running().canRun(); }
    bool hasActiveRun() const override { return model_.jobs().activeRun().has_value(); }
    // The target is given as its relative path, the same key by which runCurrent finds a script.
    std::optional<std::string> runTarget() const override {
        auto target = model_.running().runTarget();
        return target ? std::optional(target->relativePath) : std::nullopt;
    }
    void runCurrent(const std::string& script, const core::RunSettings& settings) override {
        // The return ends the loop at the first script with this path. If none matches, for
        // instance because the script has gone since runTarget was asked, nothing is started and
        // the caller is not told.
        for (const auto& s : model_.scripts())
            if (s.relativePath == script) return model_.running().runCurrent(s, settings);
    }

private:
    ProjectModel& model_;
};

void ProjectModel::makeLockbox() { lockbox_ = new ProjectLockbox(folder_, *new ProjectLockboxBridge(*this), this); }

}  // namespace qm::kit
