#pragma once
// The one model that lives as long as the application: the home folder, the data library, the
// application's own engine connection and its status, the recent projects, the register of open
// project windows, new, sample and dropped projects, the requests that wait for a project window
// and the crash offer.
#include <QFuture>
#include <QObject>
#include <QSettings>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/App/CrashOffer.h"
#include "kit/App/EngineStatus.h"
#include "kit/App/FirstSessionModel.h"
#include "kit/App/HelpModel.h"
#include "kit/App/OpenProject.h"
#include "kit/App/RecentProject.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataEntry.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/DataLibraryModel.h"
#include "core/io/HomeFolder.h"

namespace qm::kit {

// What the model asks of the windows when dropped items are taken.
class WindowOpener {
public:
    virtual ~WindowOpener() = default;
    virtual void openProject(const std::filesystem::path& folder) = 0;
    // Opens the data library window and hands it an item to import (a staged folder of loose
    // files, or a dropped folder of a known kind); returns a refusal text or nothing.
    virtual std::optional<std::string> importIntoLibrary(const std::filesystem::path& item) = 0;
};

class AppModel : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::system_clock;

    struct Options {
        core::Environment environment;
        std::optional<QString> helper;          // the engine executable; `helperPath()` when none
        std::optional<std::filesystem::path> examples;  // the example scripts; `examplesFolder()`
    };

    // Reads the recent projects and checks for crashes; launches nothing and creates no folder.
    AppModel(Options options, QSettings& settings, QObject* parent = nullptr);
    ~AppModel() override;

    // The engine executable: "qlm" beside the application's executable.
    static QString helperPath();
    // The example scripts installed with the application ("resources/examples" of the source
    // tree in a build, "share/quillmar/examples" when installed).
    static std::filesystem::path examplesFolder();

    const std::filesystem::path& home() const { return home_; }
    const DataLibrary& library() const { return library_; }
    EngineClient& engine() { return *engine_; }
    // The data library window's model, over the library and the application engine; an entry
    // whose data changes or goes away reopens the data of the project windows that use it.
    DataLibraryModel& dataLibraryModel() { return *dataLibraryModel_; }
    QString helper() const { return helper_; }
    const core::Environment& environment() const { return environment_; }

    // ---- Engine ----
    const EngineStatus& engineStatus() const { return engineStatus_; }
    // Starts the application engine; the status becomes ready or failed when it answers.
    QFuture<void> checkEngine();
    // A project window's own engine, logging to "Logs/engine-<name>-<8 hex digits>.log".
    std::unique_ptr<EngineClient> makeEngine(const std::filesystem::path& folder) const;
    std::filesystem::path engineLog(const std::filesystem::path& folder) const;

    // ---- Recents and open windows ----
    const std::vector<RecentProject>& recents() const { return recents_; }
    // The project folder a chosen location stands for; throws the project's load error.
    static std::filesystem::path projectFolder(const std::filesystem::path& chosen);
    void noteOpened(const std::filesystem::path& folder);
    void forget(const RecentProject& recent);
    void clearRecents();
    std::vector<RecentProject> loadRecents() const;
    void refreshRecents();
    void saveRecents() const;

    // The project windows open when the application last quit, for the next launch to open
    // again: `rememberOpenAtQuit` keeps the folders in order (one each), and `openAtQuit` gives
    // back those that still hold a project.
    void rememberOpenAtQuit(const std::vector<std::filesystem::path>& folders);
    std::vector<std::filesystem::path> openAtQuit() const;
    static constexpr const char* openAtQuitKey = "openAtQuit";

    const std::vector<OpenProject*>& openProjects() const { return openProjects_; }
    OpenProject* openProject(const std::filesystem::path& folder) const;
    void didOpen(OpenProject* project);
    void didClose(OpenProject* project);

    // ---- New, sample and dropped projects ----
    // An entry's title in the New Project panel's data list: "Name (2015–2024)", "Name (2020)".
    static std::string dataChoiceTitle(const DataEntry& entry);
    // The entry to preselect: `data` when given, else the preferred entry of the library.
    std::optional<std::string> proposedData(const std::optional<std::string>& data) const;
    // Creates a project at `folder` naming the data entry `dataName`, with run settings fitted to it.
    std::filesystem::path newProject(const std::filesystem::path& folder, const std::optional<std::string>& dataName);
    bool isCreatingSample() const { return creatingSample_; }
    // The folder the sample goes to without asking (QUILLMAR_HOME set); nothing when one must be asked.
    std::optional<std::filesystem::path> sampleFolderWithoutAsking() const;
    // Builds the sample project at `folder`; the future holds the folder or the failure.
    QFuture<std::filesystem::path> createSampleProject(const std::filesystem::path& folder);
    // Dropped or handed-over items, in order; the first refusal's text, or nothing.
    std::optional<std::string> take(const std::vector<std::filesystem::path>& items, WindowOpener& opener);

    // ---- Requests waiting for a project window ----
    void requestEvening(const std::filesystem::path& folder, bool applicationActive);
    std::optional<bool> takeEveningRequest(const std::filesystem::path& folder);
    void serveEveningRequest(const std::filesystem::path& folder);
    void requestShow(const FinishedJob& job, const std::filesystem::path& folder);
    std::optional<FinishedJob> takeShowRequest(const std::filesystem::path& folder);

    // ---- First session and data shared between windows ----
    FirstSessionModel& firstSession() { return *firstSession_; }
    // The help window's model: the engine's reference and the example scripts.
    HelpModel& helpModel() { return *helpModel_; }
    const std::filesystem::path& examples() const { return examples_; }
    // A project committed an update of a data entry: every other open project naming that entry
    // reopens its data.
    void dataCommitted(const std::string& entry, const OpenProject* from);

    // ---- Crash offer ----
    const std::optional<CrashReport>& crash() const { return crash_; }
    // Looks through the home's logs for crashes since the last offer, off the GUI thread;
    // crash() and crashChanged follow once the look ends, which the future says.
    QFuture<void> checkForCrash();
    QFuture<void> crashChecked() const { return crashCheck_; }
    void dismissCrash();

signals:
    void recentsChanged();
    void engineStatusChanged();
    void creatingSampleChanged();
    void openProjectsChanged();
    void crashChanged();

private:
    void setEngineStatus(EngineStatus status);
    void setCreatingSample(bool creating);

    core::Environment environment_;
    QSettings& settings_;
    std::unique_ptr<FirstSessionModel> firstSession_;
    std::filesystem::path home_;
    DataLibrary library_;
    QString helper_;
    std::filesystem::path examples_;
    std::unique_ptr<EngineClient> engine_;
    std::unique_ptr<DataLibraryModel> dataLibraryModel_;
    std::unique_ptr<HelpModel> helpModel_;
    std::vector<RecentProject> recents_;
    std::optional<CrashReport> crash_;
    QFuture<void> crashCheck_;
    uint64_t crashChecks_ = 0;
    EngineStatus engineStatus_;
    bool creatingSample_ = false;
    std::vector<OpenProject*> openProjects_;
    std::map<std::string, bool> eveningRequests_;
    std::map<std::string, FinishedJob> showRequests_;
};

}  // namespace qm::kit
