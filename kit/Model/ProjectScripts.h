#pragma once
// A project window's actions on its script files: a new strategy or scan script, an example added
// (as written, or fitted to the data the window has open through the fit sheet), and renaming,
// duplicating, removing and moving a script to the Trash with the undo that puts it back. The
// list of scripts, their checks and what else the window keeps per script stay the window's: the
// actions reach them through the reads and asks given.
//
// Lives on the GUI thread; notifies through changed("exampleFit") when the fitting the sheet
// shows changes.
#include <QFuture>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "core/messages/ScriptCheck.h"
#include "core/records/PortfolioSpec.h"
#include "kit/Model/Observed.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"
#include "kit/Run/ActiveRun.h"

namespace qm::kit {

class EngineClient;
class ProjectScriptChecks;
class ProjectTries;
class RunPanelMemory;
class UnsavedEdits;
struct ExampleFitModel;
struct ExampleScript;

class ProjectScripts : public ObservedModel {
    Q_OBJECT
public:
    using UndoRegistrar = std::function<void(const std::string& actionName, std::function<void()> undo)>;

    // What the actions read of the window, as it is at each call.
    struct Reads {
        const std::filesystem::path& folder;
        const ProjectFile& file;
        const std::vector<ScriptFile>& scripts;
        const std::vector<PortfolioFile>& portfolios;
        const std::map<std::string, core::PortfolioSpec>& portfolioSpecs;
        const std::optional<SidebarItem>& selection;
        const std::optional<ActiveRun>& activeRun;
        const std::optional<core::OpenInfo>& openData;
        // The checks by script relative path; a copy follows a duplicate and a removed script's goes.
        ProjectScriptChecks& checks;
        RunPanelMemory& runPanel;
        UnsavedEdits& unsaved;
        ProjectTries& tries;
        EngineClient& engine;
        // The window's callbacks, read when an action needs them.
        const std::function<void(const std::string&)>& showAlert;
        const std::function<std::filesystem::path(const std::filesystem::path&)>& moveToTrash;
        const UndoRegistrar& undoRegistrar;
    };
    // What they ask of it.
    struct Asks {
        // Saves and assigns the project file; throws the write error.
        std::function<void(const ProjectFile&)> writeProjectFile;
        // The scripts as listed anew.
        std::function<void(std::vector<ScriptFile>)> setScripts;
        std::function<void(std::optional<SidebarItem>)> setSelection;
        // Selects a just-made item and shows it with the editor.
        std::function<void(const SidebarItem&)> showMade;
        // The editor that opens next on the script selects its name.
        std::function<void(const std::string& relativePath)> focusName;
        // The unsaved editor text, else the file; throws the reading error.
        std::function<std::string(const ScriptFile&)> source;
        // Writes a portfolio's content unless the same content is held; throws the write error.
        std::function<void(const core::PortfolioSpec&, const PortfolioFile&)> setSpec;
        // Registers an undo action, with a notice when one is given.
        std::function<void(const std::string& actionName, const std::optional<std::string>& notice,
                           std::function<void()> undo)>
            registerUndo;
        // An undo that could not be done: its sentence in the undo notice.
        std::function<void(const std::string&)> undoFailed;
        // Records that the script at `from` is at `to` now (a token of its own while it is away).
        std::function<void(const std::string& from, const std::string& to)> noteScriptMove;
        // What the window keeps of a script by its path goes to its new path (with `unsaved`, its
        // edits not yet written too).
        std::function<void(const std::string& from, const std::string& to, bool unsaved)> moveScriptMemory;
        // Records in the file that the runs and studies of the script `oldName` are `newName`'s.
        std::function<void(ProjectFile& file, const std::string& oldName, const std::string& newName)> ownRunsAs;
        // A renamed script's tries, preview and known text go with it, once the project file says so.
        std::function<void(const ScriptFile& from, const ScriptFile& to)> handOverScript;
        // Once the scripts are listed anew: what the window shows of the script follows it.
        std::function<void(const ScriptFile& from, const ScriptFile& to)> showRenamedScript;
    };

    ProjectScripts(const Reads& reads, Asks asks, QObject* parent = nullptr);

    // ---- Script files ----
    // A new strategy or scan script from its template, selected, its name selected when its
    // editor opens; a failure is shown through showAlert.
    void newScript();
    void newScan();
    // Each throws the refusal or the file's error; the window follows every step that was taken.
    ScriptFile addExample(const ExampleScript& example);
    ScriptFile renameScript(const ScriptFile& script, const std::string& typed);
    ScriptFile duplicateScript(const ScriptFile& script);
    void removeScript(const ScriptFile& script, const std::function<void(const std::filesystem::path&)>& remover);
    // Moves the script to the Trash through moveToTrash, with the undo that puts it back with its
    // saved settings.
    void trashScript(const ScriptFile& script);

    // ---- Examples fitted to the open data ----
    // The outcome of adding an example: the script, or none while the fit sheet asks.
    struct ExampleAdding {
        std::optional<ScriptFile> added;
        bool asking() const { return !added; }
    };
    // Adds the example unchanged when the open data has every name it uses; otherwise puts the
    // fitting into exampleFit() for the sheet. Fails with the add's error.
    QFuture<ExampleAdding> addFittedExample(const ExampleScript& example,
                                            std::function<void(const ScriptFile&)> added = {});
    // The same, showing a failure through showAlert.
    void startFittedExample(const ExampleScript& example);
    // The open data's index names (none when the engine fails) and whether it has a ticker.
    QFuture<QStringList> indexLabels();
    QFuture<bool> hasTicker(const QString& ticker);
    // Add the sheet's example with its choices, or as written; throw the add's error.
    ScriptFile addFitted(ExampleFitModel& fit);
    ScriptFile addUnfitted(ExampleFitModel& fit);
    // The fitting the sheet shows; none while no sheet is shown.
    const std::shared_ptr<ExampleFitModel>& exampleFit() const { return exampleFit_; }
    void setExampleFit(std::shared_ptr<ExampleFitModel> fit) { assign(exampleFit_, std::move(fit), "exampleFit"); }

private:
    // Makes a new script file with `create`, lists it and shows it with its name ready for typing;
    // a failure is shown in an alert.
    void addMade(ScriptFile (*create)(const Project&));
    Project project() const { return Project{folder_, file_}; }
    void saveIfChanged(const ProjectFile& copy) {
        if (copy != file_) asks_.writeProjectFile(copy);
    }
    // Removes the script and answers the token its path went to.
    std::string removeAway(const ScriptFile& script, const std::function<void(const std::filesystem::path&)>& remover);
    QFuture<std::shared_ptr<ExampleFitModel>> fitOf(const ExampleScript& example);
    ScriptFile addFinished(ExampleFitModel& fit, const ExampleScript& example);

    const std::filesystem::path& folder_;
    const ProjectFile& file_;
    const std::vector<ScriptFile>& scripts_;
    const std::vector<PortfolioFile>& portfolios_;
    const std::map<std::string, core::PortfolioSpec>& portfolioSpecs_;
    const std::optional<SidebarItem>& selection_;
    const std::optional<ActiveRun>& activeRun_;
    const std::optional<core::OpenInfo>& openData_;
    ProjectScriptChecks& checks_;
    RunPanelMemory& runPanel_;
    UnsavedEdits& unsaved_;
    ProjectTries& tries_;
    EngineClient& engine_;
    const std::function<void(const std::string&)>& showAlert;
    const std::function<std::filesystem::path(const std::filesystem::path&)>& moveToTrash;
    const UndoRegistrar& undoRegistrar;
    const Asks asks_;
    // How many scripts were removed while the window is open: each removed one's path goes to a
    // token of its own.
    uint64_t scriptRemovals_ = 0;
    std::shared_ptr<ExampleFitModel> exampleFit_;
};

}  // namespace qm::kit
