// The project window as the scans, the evening routine, the repro checks and the lockbox see it:
// one bridge per part, a child of the model that lives as long as it.
#include "kit/Model/ProjectBridges.h"

#include <QPromise>

#include "kit/Model/LockboxActions.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Run/ParamSheet.h"

namespace qm::kit {

namespace {

// What scans see of the project window. Answers are read from the model at each call and nothing
// is stored here, so a scan sees the present state.
class ProjectScanBridge : public QObject, public ScanWindow {
public:
    // The model becomes the QObject parent and deletes the bridge in its own QObject destructor.
    // The model's own members are gone by then, so a destructor added here must not use model_.
    explicit ProjectScanBridge(ProjectModel& model) : QObject(&model), model_(model) {}

    EngineClient& engine() override { return model_.engine(); }
    const std::optional<core::OpenInfo>& openData() const override { return model_.projectData().openData(); }
    bool hasActiveRun() const override { return model_.jobs().activeRun().has_value(); }
    std::optional<ScriptFile> selectedScript() const override { return model_.selectedScript(); }
    bool selects(const ScriptFile& script) const override {
        // No selection at all counts as not selected.
        const auto& selection = model_.selection();
        return selection && *selection == SidebarItem::script(script.relativePath);
    }
    bool checkFailed(const ScriptFile& script) const override {
        auto it = model_.scriptChecks().checks().find(script.relativePath);
        // A script with no check yet has not failed; only a check with errors counts.
        return it != model_.scriptChecks().checks().end() && !it->second.errors().empty();
    }
    std::optional<core::ScriptKind> kind(const ScriptFile& script) override { return model_.scriptChecks().kind(script); }
    bool scanChosen(const ScriptFile& script) const override {
        // Chosen results are kept under the script's name, while checks are kept under its
        // relative path. Mixing up the two keys would find nothing for a script in a subfolder.
        auto it = model_.selectionState().chosenResults().find(script.name());
        return it != model_.selectionState().chosenResults().end() && it->second == ResultsItem::scan();
    }
    void showScanResults() override { model_.selectionState().show(ResultsItem::scan()); }
    std::string source(const ScriptFile& script) const override { return model_.unsaved().source(script); }
    std::map<std::string, double> runValues(const ScriptFile& script) const override {
        const auto check = model_.params().goodCheck(script);
        // Without a good check an empty optional is passed, which keeps "parameters unknown" apart
        // from a good check that found no parameters. The type is spelled out so both branches of
        // the conditional agree.
        return ParamSheet::runValues(check ? check->params : std::optional<std::vector<core::ParamInfo>>{},
                                     model_.params().savedParams(script));
    }

private:
    ProjectModel& model_;
};

// What the evening routine sees of the window. It passes calls on to the data, live and job parts
// of the model, and the futures it returns are theirs.
class ProjectEveningBridge : public QObject, public EveningWindow {
public:
    explicit ProjectEveningBridge(ProjectModel& model) : QObject(&model), model_(model) {}

    EngineClient& engine() override { return model_.engine(); }
    const DataLibrary& library() const override { return model_.library(); }
    const ProjectFile& file() const override { return model_.file(); }
    const std::optional<core::OpenInfo>& openData() const override { return model_.projectData().openData(); }
    QFuture<void> openProjectData() override { return model_.projectData().openProjectData(); }
    void dataCommitted(const std::string& entry) override {
        // The hook is optional, and calling an empty std::function would throw.
        if (model_.dataCommitted) model_.dataCommitted(entry);
    }
    const std::vector<ScriptFile>& scripts() const override { return model_.scripts(); }
    std::optional<core::ScriptKind> kind(const ScriptFile& script) override { return model_.scriptChecks().kind(script); }
    std::map<std::string, double> savedParams(const ScriptFile& script) const override {
        return model_.params().savedParams(script);
    }
    const std::vector<LiveAccountEntry>& liveAccounts() const override { return model_.live().liveAccounts(); }
    LiveState& liveState() override { return model_.live().liveState(); }
    std::optional<std::string> liveUpdateBlocker(const LiveAccountEntry& account) const override {
        return model_.live().liveUpdateBlocker(account);
    }
    QFuture<bool> updateLive(const LiveAccountEntry& account) override { return model_.live().updateLive(account); }
    void updateStaleLiveAccounts(const std::set<std::string>& except) override {
        model_.live().updateStaleLiveAccounts(except);
    }
    bool isApplicationActive() const override {
        const auto& jobs = model_.jobs();
        // Without a hook to ask, the application counts as active.
        return jobs.isApplicationActive ? jobs.isApplicationActive() : true;
    }
    void postNotice(const JobNotice& notice) override {
        if (model_.jobs().postNotice) model_.jobs().postNotice(notice);
    }

private:
    ProjectModel& model_;
};

// What the repro checks see: the selected run or live account, and whether a check may start now.
class ProjectReproBridge : public QObject, public ReproWindow {
public:
    explicit ProjectReproBridge(ProjectModel& model) : QObject(&model), model_(model) {}

    EngineClient& engine() override { return model_.engine(); }
    const DataLibrary& library() const override { return model_.library(); }
    const std::filesystem::path& folder() const override { return model_.folder(); }
    // A check needs the project's data open and no active run. Both can change later, so the
    // answer holds only for the moment of the call.
    bool mayCheck() const override { return !model_.jobs().activeRun() && model_.projectData().openData().has_value(); }
    bool hasRuns() const override { return !model_.runs().empty(); }
    std::optional<RunEntry> selectedRun() const override { return model_.selectedRun(); }
    std::optional<LiveAccountEntry> selectedLive() const override { return model_.live().selectedLive(); }
    void reproduced() override {
        if (model_.firstSessionStep) model_.firstSessionStep(FirstSessionStep::reproduce);
    }

private:
    ProjectModel& model_;
};

// What the lockbox sees. Unlike the other bridges it can also write the project file and start a
// run through the model.
class ProjectLockboxBridge : public QObject, public LockboxWindow {
public:
    explicit ProjectLockboxBridge(ProjectModel& model) : QObject(&model), model_(model) {}

    std::filesystem::path folder() const override { return model_.folder(); }
    const DataLibrary& library() const override { return model_.library(); }
    EngineClient& engine() override { return model_.engine(); }
    const ProjectFile& file() const override { return model_.file(); }
    // Goes through the model's contents and not straight to disk with Project::save.
    void saveFile(const ProjectFile& file) override { model_.contents().writeProjectFile(file); }
    const std::optional<core::OpenInfo>& openData() const override { return model_.projectData().openData(); }
    std::optional<DataEntry> dataEntry() const override { return model_.projectData().dataEntry(); }
    void reportFirstSession() override { model_.reportFirstSession(); }
    QFuture<void> openProjectData() override { return model_.projectData().openProjectData(); }
    void announce(const std::string& text) override { model_.jobs().announce(text); }

    QFuture<std::vector<std::pair<std::string, core::ScriptCheck>>> scriptChecks() override {
        using Checks = std::vector<std::pair<std::string, core::ScriptCheck>>;
        // A copy of the list, shared by both callbacks: they may run after this function has
        // returned, and indexes must keep meaning the same script even if the model's list changes
        // meanwhile.
        auto scripts = std::make_shared<std::vector<ScriptFile>>(model_.scripts());
        // QPromise can be moved but not copied. The shared pointer keeps it alive until the last
        // callback and lets that callback be copied.
        auto done = std::make_shared<QPromise<Checks>>();
        // Started before the future is handed out, so whoever gets it sees work under way.
        done->start();
        QFuture<Checks> answer = done->future();
        // One check after the other, in the scripts' order.
        ProjectModel* model = &model_;
        oneAfterAnother(
            model, scripts->size(), [model, scripts](size_t i) { return model->scriptChecks().ensureCheck((*scripts)[i]); },
            [model, scripts, done] {
                // Results are gathered from the model's checks once the steps are over, not from
                // each step. A script without a check by then is left out, so the answer can be
                // shorter than the list of scripts.
                Checks found;
                for (const auto& script : *scripts) {
                    auto check = model->scriptChecks().checks().find(script.relativePath);
                    // Looked up by relative path but handed out by name, so scripts of the same
                    // name in two folders give two pairs with the same first part.
                    if (check != model->scriptChecks().checks().end()) found.emplace_back(script.name(), check->second);
                }
                // The result goes in before finish(), as a finished promise takes no more.
                done->addResult(std::move(found));
                done->finish();
            });
        return answer;
    }

    bool canRun() const override { return model_.running().canRun(); }
    bool hasActiveRun() const override { return model_.jobs().activeRun().has_value(); }
    std::optional<std::string> runTarget() const override {
        auto target = model_.running().runTarget();
        // The target is given as a relative path, the same text that runCurrent below looks for.
        return target ? std::optional(target->relativePath) : std::nullopt;
    }
    void runCurrent(const std::string& script, const core::RunSettings& settings) override {
        // The first script with this path is run and the loop ends. A path that no longer belongs
        // to a script starts nothing and reports nothing.
        for (const auto& s : model_.scripts())
            if (s.relativePath == script) return model_.running().runCurrent(s, settings);
    }

private:
    ProjectModel& model_;
};

}  // namespace

// Each call makes a new bridge owned by the model, so one call per model is enough. The caller
// must not delete it or keep the reference beyond the model's life. The same holds for the three
// below.
ScanWindow& scanWindowOf(ProjectModel& model) { return *new ProjectScanBridge(model); }
EveningWindow& eveningWindowOf(ProjectModel& model) { return *new ProjectEveningBridge(model); }
ReproWindow& reproWindowOf(ProjectModel& model) { return *new ProjectReproBridge(model); }
LockboxWindow& lockboxWindowOf(ProjectModel& model) { return *new ProjectLockboxBridge(model); }

}  // namespace qm::kit
