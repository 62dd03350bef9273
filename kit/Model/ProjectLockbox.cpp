// The project window's lockbox actions: the actions see the window through the lockbox, which
// adds its own log and refusal to what the window gives.
#include "kit/Model/ProjectLockbox.h"

#include "kit/Model/LockboxActions.h"

namespace qm::kit {

// Carries each lockbox action from the window's part to the LockboxActions functions, which get
// this adapter as their whole view of the project. Calls about the folder, data, engine, scripts
// and runs go on to the window, while the log and the refusal come from the lockbox itself. The
// adapter keeps no state of its own, so each call answers with what those two hold at that moment.
class ProjectLockbox::Actions : public LockboxProject {
public:
    Actions(ProjectLockbox& lockbox, LockboxWindow& window) : lockbox_(lockbox), window_(window) {}

    std::filesystem::path folder() const override { return window_.folder(); }
    const DataLibrary& library() const override { return window_.library(); }
    EngineClient& engine() override { return window_.engine(); }
    const ProjectFile& file() const override { return window_.file(); }
    void saveFile(const ProjectFile& file) override { window_.saveFile(file); }
    const LockboxLog& lockboxLog() const override { return lockbox_.lockboxLog(); }
    // Goes through the observed setter, so a log changed by an action is announced to the
    // lockbox's observers.
    void setLockboxLog(LockboxLog log) override { lockbox_.setLockboxLog(std::move(log)); }
    const std::optional<core::OpenInfo>& openData() const override { return window_.openData(); }
    std::optional<DataEntry> dataEntry() const override { return window_.dataEntry(); }
    // Read-only here: the model hands setLockboxRefused to the part that opens the data.
    const std::optional<std::string>& lockboxRefused() const override { return lockbox_.lockboxRefused(); }
    void reportFirstSession() override { window_.reportFirstSession(); }
    QFuture<void> openProjectData() override { return window_.openProjectData(); }
    void announce(const std::string& text) override { window_.announce(text); }
    QFuture<std::vector<std::pair<std::string, core::ScriptCheck>>> scriptChecks() override {
        return window_.scriptChecks();
    }
    bool canRun() const override { return window_.canRun(); }
    bool hasActiveRun() const override { return window_.hasActiveRun(); }
    std::optional<std::string> runTarget() const override { return window_.runTarget(); }
    void runCurrent(const std::string& script, const core::RunSettings& settings) override {
        window_.runCurrent(script, settings);
    }

private:
    // The lockbox owns this object, so the reference holds for as long as the adapter lives.
    ProjectLockbox& lockbox_;
    LockboxWindow& window_;
};

// Actions only stores the two references, so it can be made before the log is read.
ProjectLockbox::ProjectLockbox(const std::filesystem::path& folder, LockboxWindow& window, QObject* parent)
    : ObservedModel(parent), actions_(std::make_unique<Actions>(*this, window)) {
    lockboxLog_ = LockboxLog::read(folder);
}

// Defined here because deleting actions_ needs the complete Actions type, which the header only
// declares.
ProjectLockbox::~ProjectLockbox() = default;

QFuture<std::optional<EmbargoNeed>> ProjectLockbox::embargoNeed() { return LockboxActions::embargoNeed(*actions_, this); }

QFuture<void> ProjectLockbox::sealLockbox(const core::LockboxSetting& setting) {
    return LockboxActions::seal(*actions_, setting, this);
}

QFuture<void> ProjectLockbox::revealLockbox() { return LockboxActions::reveal(*actions_, this); }

bool ProjectLockbox::canTestOnLockbox() { return LockboxActions::canTest(*actions_); }

// Only the script's relative path is passed on; an empty optional stays empty.
void ProjectLockbox::testOnLockbox(const std::optional<ScriptFile>& script) {
    LockboxActions::test(*actions_, script ? std::optional(script->relativePath) : std::nullopt);
}

}  // namespace qm::kit
