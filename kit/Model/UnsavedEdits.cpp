// Edits that could not be written to their scripts: one more try at quit or close, copies kept in
// the home folder, and those copies taken back when the project opens again.
#include <algorithm>

#include "kit/Editor/ScriptEditor.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Model/RegularFile.h"
#include "kit/Model/ScriptEditorLink.h"

namespace qm::kit {

namespace fs = std::filesystem;

// The folder is copied in, but home, the editor link and the script list are kept as references,
// so their owners must outlive this object.
UnsavedEdits::UnsavedEdits(fs::path folder, const fs::path& home, const std::shared_ptr<ScriptEditorLink>& editorLink,
                           const std::vector<ScriptFile>& scripts,
                           std::function<void(std::optional<SidebarItem>)> setSelection, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      home(home),
      editorLink(editorLink),
      scripts_(scripts),
      setSelection(std::move(setSelection)) {}

void UnsavedEdits::setUnsavedText(const std::string& relativePath, std::optional<std::string> text) {
    auto it = unsavedText_.find(relativePath);
    if (!text) {
        // Clearing a text that isn't held returns before the signal, so listeners hear only of
        // real changes; setting an equal text does the same below.
        if (it == unsavedText_.end()) return;
        unsavedText_.erase(it);
    } else {
        if (it != unsavedText_.end() && it->second == *text) return;
        unsavedText_[relativePath] = std::move(*text);
    }
    emit changed(QStringLiteral("unsavedText"));
}

void UnsavedEdits::moveUnsavedText(const std::string& from, const std::string& to) {
    if (auto it = unsavedText_.find(from); it != unsavedText_.end()) {
        // The text is moved out before the erase destroys its node. Any text already pending under
        // the new path is overwritten, and listeners get one signal, after both steps.
        std::string text = std::move(it->second);
        unsavedText_.erase(it);
        unsavedText_[to] = std::move(text);
        emit changed(QStringLiteral("unsavedText"));
    }
}

std::string UnsavedEdits::source(const ScriptFile& script) const {
    if (auto it = unsavedText_.find(script.relativePath); it != unsavedText_.end()) return it->second;
    std::string text = RegularFile::read(script.url);
    QByteArray bytes = QByteArray::fromStdString(text);
    // Decoding replaces invalid sequences with U+FFFD, so bytes that weren't UTF-8 come back
    // different: a lone 0xFF returns as three bytes. Throwing here keeps such a file from being
    // shown altered and later saved that way.
    if (QString::fromUtf8(bytes).toUtf8() != bytes)
        throw ProjectError(script.url.filename().string() + " is not UTF-8 text.");
    return text;
}

std::vector<UnsavedScript> UnsavedEdits::saveUnsavedText() {
    std::vector<UnsavedScript> failed;
    // The shown script goes through its editor, which then knows its file holds the text.
    if (editorLink && editorLink->script && editorLink->save) {
        const std::string shown = editorLink->script();
        // The editor is asked to save only when its script has pending text. A reason in the
        // answer means the write failed.
        if (unsavedText_.contains(shown))
            if (auto reason = editorLink->save()) failed.push_back({shown, *reason});
    }
    const auto pending = unsavedText_;  // a copy: each successful write changes the map
    for (const auto& [path, text] : pending) {
        // A script that failed through its editor isn't tried again directly, so it is listed
        // once, with the editor's reason.
        if (std::any_of(failed.begin(), failed.end(), [&path = path](const UnsavedScript& f) { return f.relativePath == path; }))
            continue;
        try {
            saveScriptText(folder_ / path, text);
        } catch (const ScriptSaveError& e) {
            failed.push_back({path, e.reason()});
            continue;
        } catch (const std::exception& e) {
            failed.push_back({path, e.what()});
            continue;
        }
        // The entry is looked up again and dropped only if it still equals what was written.
        // Listeners of the signal may have changed the map since the copy was made, and a newer
        // text must stay pending.
        auto it = unsavedText_.find(path);
        if (it != unsavedText_.end() && it->second == text) setUnsavedText(path, std::nullopt);
    }
    return failed;
}

fs::path UnsavedEdits::keepRecoveryCopy(const std::string& relativePath) {
    auto it = unsavedText_.find(relativePath);
    // Without a pending text there is nothing to keep, so this throws rather than write an empty
    // copy. The pending text itself stays in the map afterwards.
    if (it == unsavedText_.end())
        throw std::runtime_error("No unsaved text of \u201c" + relativePath + "\u201d is held.");
    return ScriptRecovery::keep(home, folder_, relativePath, it->second);
}

std::vector<RecoveredScript> UnsavedEdits::recoveredScripts() const { return ScriptRecovery::list(home, folder_); }

std::optional<std::string> UnsavedEdits::restoreRecovered(const RecoveredScript& copy) {
    const bool listed = std::any_of(scripts_.begin(), scripts_.end(),
                                    [&](const ScriptFile& s) { return s.relativePath == copy.relativePath; });
    if (!listed) {
        // The script is gone from the project: the kept text becomes its file again.
        try {
            // The script's subfolder may have gone along with it, so it is made again before the
            // write.
            fs::create_directories((folder_ / copy.relativePath).parent_path());
            saveScriptText(folder_ / copy.relativePath, copy.text);
        } catch (const std::exception& e) {
            // Returning before the discard keeps the copy in place for another try.
            return std::string(e.what());
        }
        ScriptRecovery::discard(home, folder_, copy.relativePath);
        return std::nullopt;
    }
    if (editorLink && editorLink->script && editorLink->restore && editorLink->script() == copy.relativePath) {
        editorLink->restore(copy.text);
    } else {
        // This replaces any text already pending for the script, then selects it. The kept copy is
        // discarded only once the text has been handed over.
        setUnsavedText(copy.relativePath, copy.text);
        setSelection(SidebarItem::script(copy.relativePath));
    }
    ScriptRecovery::discard(home, folder_, copy.relativePath);
    return std::nullopt;
}

void UnsavedEdits::discardRecovered(const RecoveredScript& copy) {
    ScriptRecovery::discard(home, folder_, copy.relativePath);
}

}  // namespace qm::kit
