#pragma once
// The edits of scripts not yet written to their files (the pending texts, by relative path), one
// more try at writing them, the copies kept in the home folder's "Recovered" when they still
// can't be, and those copies taken back when the project opens again. Notifies through
// changed("unsavedText") whenever the pending texts change.
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/App/OpenProject.h"
#include "kit/Model/ScriptEditorLink.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/ScriptRecovery.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

class UnsavedEdits : public QObject {
    Q_OBJECT
public:
    // `home`, `editorLink` (the visible script editor) and `scripts` are read as they are at each
    // call; `setSelection` selects a script whose copy was taken back.
    UnsavedEdits(std::filesystem::path folder, const std::filesystem::path& home,
                 const std::shared_ptr<ScriptEditorLink>& editorLink, const std::vector<ScriptFile>& scripts,
                 std::function<void(std::optional<SidebarItem>)> setSelection, QObject* parent = nullptr);

    const std::map<std::string, std::string>& unsavedText() const { return unsavedText_; }
    void setUnsavedText(const std::string& relativePath, std::optional<std::string> text);
    // The pending text of `from` becomes that of `to`, in one change; nothing when `from` has none.
    void moveUnsavedText(const std::string& from, const std::string& to);
    // The unsaved editor text, else the file read as UTF-8; throws the reading error.
    std::string source(const ScriptFile& script) const;

    // Writes every pending text once more (the shown script through its editor, over a file
    // changed on disk); the scripts whose write failed again, with the reason.
    std::vector<UnsavedScript> saveUnsavedText();
    // Keeps the script's pending text in the home folder's "Recovered"; where, or throws why not.
    std::filesystem::path keepRecoveryCopy(const std::string& relativePath);
    // Copies kept when this project was last closed without its edits saved.
    std::vector<RecoveredScript> recoveredScripts() const;
    // Takes a kept copy back as the script's pending text (shown in its editor and saved as soon
    // as the file can be written) and removes the copy; a script no longer in the project is
    // written anew. Answers why it couldn't be taken back; the copy then stays.
    std::optional<std::string> restoreRecovered(const RecoveredScript& copy);
    void discardRecovered(const RecoveredScript& copy);

signals:
    void changed(const QString& member);

private:
    const std::filesystem::path folder_;
    const std::filesystem::path& home;
    const std::shared_ptr<ScriptEditorLink>& editorLink;
    const std::vector<ScriptFile>& scripts_;
    const std::function<void(std::optional<SidebarItem>)> setSelection;
    std::map<std::string, std::string> unsavedText_;
};

}  // namespace qm::kit
