/*
 * Turns a menu item's key text into key sequences: the text is looked up among the standard names
 * first, and text not found there is parsed as one fixed key. Empty text gives an empty list.
 */
#include "app/Shell/Shortcuts.h"

#include <map>

namespace qm::app {

std::optional<QKeySequence::StandardKey> Shortcuts::standardKey(const std::string& keys) {
    static const std::map<std::string, QKeySequence::StandardKey> names = {
        {"std:Undo", QKeySequence::Undo},   {"std:Redo", QKeySequence::Redo},
        {"std:Cut", QKeySequence::Cut},     {"std:Copy", QKeySequence::Copy},
        {"std:Paste", QKeySequence::Paste}, {"std:Delete", QKeySequence::Delete},
        {"std:SelectAll", QKeySequence::SelectAll}, {"std:Find", QKeySequence::Find},
        {"std:Back", QKeySequence::Back},   {"std:Forward", QKeySequence::Forward},
    };
    auto found = names.find(keys);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

QList<QKeySequence> Shortcuts::sequences(const std::string& keys) {
    if (keys.empty()) return {};
    if (auto standard = standardKey(keys)) return QKeySequence::keyBindings(*standard);
    // PortableText reads a text such as "Ctrl+S" the same way in every user language.
    return {QKeySequence(QString::fromStdString(keys), QKeySequence::PortableText)};
}

}  // namespace qm::app
