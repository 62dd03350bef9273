#pragma once
// The controller behind one shown script: loads the file, keeps edits not yet on disk in the
// project model, checks the text with the engine 0.3 s after the last change, turns diagnostics
// into issues, saves 1 s after the last change, notices a file changed by another program, and
// applies fixes. Lives on the GUI thread; the engine request is the only thing that waits, and its
// answer is used only while the text still equals the text that was sent.
//
// Every observed member notifies through changed(<member name>) when it changes.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/assist/ScriptInfo.h"
#include "core/messages/ScriptCheck.h"
#include "core/run/RunFolder.h"
#include "kit/Editor/EditorSurface.h"
#include "kit/Editor/SourceText.h"
#include "kit/Model/ScriptEditorLink.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

class ActiveEditor;
class EditorAssist;
class EngineClient;
class ParamStepper;
class ProjectContents;
class ProjectData;
class ProjectParams;
class ProjectPreviews;
class ProjectScriptChecks;
class QuickHelpController;
class RunPanelMemory;
class UnsavedEdits;

// What an editor, its completions, quick help and line results read and change of the project
// window's model.
struct ScriptEditorModels {
    // The window's model as a whole: the editor stops when it goes, and the new-script action's
    // request names it.
    const QObject& owner;
    EngineClient& engine;               // checks the text, answers quick help and completions
    const ProjectContents& contents;    // the scripts listed: a check of a script gone is dropped
    UnsavedEdits& unsaved;              // the edits not yet on disk, and their recovery copies
    ProjectScriptChecks& scriptChecks;  // each script's last check
    ProjectPreviews& previews;          // the preview after an edit that checks clean
    ProjectParams& params;              // the saved param values, and renaming a param
    RunPanelMemory& runPanel;           // the last good check's params, and the params' problems
    ActiveEditor& editor;               // the visible editor
    const ProjectData& data;            // the open data, whose change checks the script again
};

class ScriptEditor : public QObject {
    Q_OBJECT
public:
    ScriptEditor(ScriptFile script, ScriptEditorModels models, QObject* parent = nullptr);
    ~ScriptEditor() override;

    // The new-script action names the window's model and the script whose placeholder name the
    // next editor attached for it selects.
    struct FocusRequest {
        const QObject* project = nullptr;
        std::string relativePath;
    };
    static std::optional<FocusRequest>& focusRequest();

    // ---- Lifecycle ----
    void attach(EditorSurface* surface);
    // Saves pending edits (even over a file changed on disk) and stops; later calls do nothing.
    void close();
    // The surface is going away without the editor closing (it forgets it).
    void detach();

    // ---- Calls from the surface ----
    void textDidChange();
    void selectionDidChange();
    void viewMoved();

    // ---- For other views ----
    const ScriptFile& script() const { return script_; }
    const ScriptEditorModels& models() const { return models_; }
    EditorSurface* surface() const { return surface_; }
    const std::vector<EditorIssue>& issues() const { return issues_; }
    const std::optional<core::ScriptCheck>& check() const { return check_; }
    // The text the shown check and its issues were made of; the current text differs from it
    // while a newer check is on its way.
    const QString& issuesText() const { return issuesText_; }
    const std::optional<std::string>& strategy() const { return strategy_; }
    const std::optional<std::string>& checkProblem() const { return checkProblem_; }
    const std::optional<std::string>& saveProblem() const { return saveProblem_; }
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    bool changedOnDisk() const { return changedOnDisk_; }
    void setChangedOnDisk(bool changed);
    TextPosition cursor() const { return cursor_; }
    const QString& text() const { return text_; }
    const std::vector<VisibleLine>& visibleLines() const { return visibleLines_; }
    bool isClosed() const { return closed_; }
    int64_t errorCount() const;
    int64_t warningCount() const;

    void show(const core::ScriptCheck& check);
    // What a binding was in the shown run ("true 62% of the time", its percentiles), or none.
    std::optional<QString> lastRun(const core::ScriptInfo& info) const;
    // The completion assistant and quick help, made on first use.
    EditorAssist& assist();
    QuickHelpController& quickHelp();
    std::vector<core::Diagnostic> problems(qsizetype index) const;
    void restore(const std::string& text);

    // ---- Saving and disk changes ----
    void save(bool overridingDisk);
    void checkDisk();
    void useDiskVersion();
    void appDidBecomeActive() { checkDisk(); }
    // At termination the pending text is written, but never over a file another program changed
    // while the disk-change bar is up: the window's text is then kept as a recovery copy in the
    // home folder and the file stays as the other program left it.
    void appWillTerminate();
    // Why the window's text can't be written when the project is closed or the application quits,
    // without writing it: the file changed on disk and the user hasn't chosen a version.
    static constexpr const char* changedOnDiskReason = "its file was changed by another program";

    // ---- Fixes and issue jumps ----
    std::optional<LineEdit> fix(const EditorIssue& issue) const;
    bool applyFix(const EditorIssue& issue);
    std::vector<LineEdit> fixes() const;
    bool applyAllFixes();
    // Selects an issue's range, clipped to the text; asks for quick help on it when explaining.
    void reveal(const EditorIssue& issue, bool explaining);
    // The issue after (or before) the caret; none without issues of this text.
    std::optional<EditorIssue> nextIssue(bool forward) const;
    // Reveals that issue with quick help and answers true; when the issues belong to an older
    // text it beeps and answers true (the next check brings current ones); false without a
    // surface or an issue that way, for the project to go on to its other scripts.
    bool jumpToIssue(bool forward);
    // Renaming the param or binding at the caret: what the prompt says (none when the caret is on
    // neither), then the rename with the typed name: every use in one undo step, and for a param
    // its saved value, search range and portfolio values. Answers the refusal's sentence, if any.
    struct RenamePrompt {
        QString name;
        bool isParam = false;
        QString message;      // "Rename “trend”"
        QString informative;  // what changes
    };
    std::optional<RenamePrompt> renamePrompt() const;
    std::optional<QString> rename(const QString& typed);
    // Parameter stepping: the params to step (the check's, else the last good check's), the one
    // whose name holds the caret, and a step of its saved value by its grid. A step that cannot
    // move answers none (the caller beeps); a done one is told through paramStepped.
    std::vector<core::ParamInfo> stepParams() const;
    std::optional<std::pair<core::ParamInfo, TextRange>> paramAtInsertionPoint() const;
    bool stepParamAtInsertionPoint(int steps);
    // Selects the definition of the word at a character, or opens the help of a language word.
    void jumpToDefinition(qsizetype character);

    // Set by the pane.
    std::function<void(const std::string& anchor)> openHelp;
    std::function<void(qsizetype character)> explain;  // quick help at a character
    std::function<void()> beep;
    std::shared_ptr<const core::RunFolder> shownRun;

    // Delays (tests shorten them).
    std::chrono::milliseconds checkDelay{300};
    std::chrono::milliseconds saveDelay{1000};

signals:
    void changed(const QString& member);
    // "entry_level 10 → 15" and the name's range, for the note beside it.
    void paramStepped(const QString& note, TextRange word);

private:
    template <class T>
    void assign(T& member, T value, const char* name) {
        if (member == value) return;
        member = std::move(value);
        emit changed(QString::fromLatin1(name));
    }
    void textChanged(const QString& text);
    void updateVisibleLines();
    void scheduleCheck(std::chrono::milliseconds delay);
    void runCheck();
    void scheduleSave();
    void replaceText(const QString& text, const QString& actionName);
    void storeUnsaved(const QString& text);
    bool scriptStillListed() const;
    // Registrations of the model's kind (an action that registers its reverse when it runs) as
    // steps of the surface's undo stack.
    std::function<void(const std::string&, std::function<void()>)> surfaceUndo();
    std::optional<std::string> pendingText() const;

    const ScriptFile script_;
    const ScriptEditorModels models_;
    EditorSurface* surface_ = nullptr;
    std::shared_ptr<ScriptEditorLink> link_;

    std::vector<EditorIssue> issues_;
    std::optional<core::ScriptCheck> check_;
    std::optional<std::string> strategy_;
    std::optional<std::string> checkProblem_;
    std::optional<QString> crashedCheck_;
    std::optional<std::string> saveProblem_;
    std::string saveReason_;  // the reason of saveProblem_
    std::optional<std::string> loadProblem_;
    bool changedOnDisk_ = false;
    // The quit or close was told the file changed on disk: closing keeps the other program's file.
    bool keepDiskAtClose_ = false;
    // Another editor of the same script took over; this one writes nothing from then on.
    bool superseded_ = false;
    TextPosition cursor_;
    QString text_;
    std::vector<VisibleLine> visibleLines_;
    std::string savedText_;
    QTimer checkTimer_;
    QTimer saveTimer_;
    uint64_t checkGeneration_ = 0;
    bool closed_ = false;
    bool edited_ = false;
    QString issuesText_;
    std::unique_ptr<ParamStepper> stepper_;
    EditorAssist* assist_ = nullptr;
    QuickHelpController* quickHelp_ = nullptr;
};

// Why a script's text could not be written: what() is the user's sentence, `reason` the part
// after the file's name ("you don’t have permission", "Read-only file system").
class ScriptSaveError : public std::runtime_error {
public:
    ScriptSaveError(std::string sentence, std::string reason)
        : std::runtime_error(std::move(sentence)), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// Writes a script's text over its file the way the editor saves: through a link to its target,
// keeping the file's permissions, and refusing (with the user's sentence) a file the user may not
// write or that is marked read-only. Throws ScriptSaveError.
void saveScriptText(const std::filesystem::path& url, const std::string& text);

}  // namespace qm::kit
