#pragma once
// Each script's check as the engine last answered it (its diagnostics, parameters, kind and the
// rest the editor, the run panel and the navigator show), asked for when a view needs it, asked
// again when the file changes on disk, and stored when the editor makes one of its own; and each
// script's kind, told from its check, else from its header.
//
// Lives on the GUI thread; notifies through changed("checks") whenever a check is stored, moved or
// dropped. A reply to a request is dropped when a later check of the same script was sent or
// stored after it.
#include <QFuture>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/ScriptCheck.h"
#include "core/messages/ScriptKind.h"
#include "kit/Model/Observed.h"
#include "kit/Model/ScriptEditorLink.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Results/ScriptKindCache.h"

namespace qm::kit {

class EngineClient;
class RunPanelMemory;

class ProjectScriptChecks : public ObservedModel {
    Q_OBJECT
public:
    // What the checks read of the project window, as it is at each call.
    struct Reads {
        // The visible script editor, which checks its own text; none while no editor is shown.
        const std::shared_ptr<ScriptEditorLink>& editorLink;
        // Keeps the last check with parameters of each script.
        RunPanelMemory& runPanel;
    };
    // What they ask of it.
    struct Asks {
        // The unsaved editor text, else the file; throws the reading error.
        std::function<std::string(const ScriptFile&)> source;
    };

    ProjectScriptChecks(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent = nullptr);

    // The last check of each script, by relative path.
    const std::map<std::string, core::ScriptCheck>& checks() const { return checks_; }
    // Asks the engine for the script's check unless one is held; done once the reply is stored (or
    // dropped), at once when a check is held or the script can't be read.
    QFuture<void> ensureCheck(const ScriptFile& script);
    // Stores a check made elsewhere (the editor's own); later replies to earlier requests are dropped.
    void setCheck(const std::string& relativePath, core::ScriptCheck check);
    // Checks again, one after the other in the given order, the scripts changed on disk that hold a
    // check; the script the editor shows is the editor's to look at again.
    void recheck(const std::vector<ScriptFile>& scripts);
    // The script's kind: its check's, else its header's (cached per modification time).
    std::optional<core::ScriptKind> kind(const ScriptFile& script);

    // A script renamed: its check goes to its new path.
    void moveCheck(const std::string& from, const std::string& to);
    // A script duplicated: the copy's check is the original's; none when the original has none.
    void copyCheck(const std::string& from, const std::string& to);
    // The script's check no longer holds (its text changed, or it went).
    void forgetCheck(const std::string& relativePath);

private:
    void recheckNext(std::shared_ptr<std::vector<ScriptFile>> queue);
    uint64_t noteCheckSent(const std::string& relativePath);
    bool checkStillCurrent(const std::string& relativePath, uint64_t serial) const;
    void storeCheck(const std::string& relativePath, core::ScriptCheck check);

    EngineClient& engine_;
    const std::shared_ptr<ScriptEditorLink>& editorLink_;
    RunPanelMemory& runPanel_;
    Asks asks_;
    std::map<std::string, core::ScriptCheck> checks_;
    ScriptKindCache headerKinds_;
    // Per script: a count of checks sent or stored, so a reply older than the newest is dropped.
    std::map<std::string, uint64_t> checkSerial_;
};

}  // namespace qm::kit
