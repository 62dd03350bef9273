#pragma once
// The keys of the menu items, from the menu table's key text: a fixed key, or a desktop's
// standard key (whose keys differ between desktops).
#include <QKeySequence>
#include <QList>
#include <optional>
#include <string>

namespace qm::app {

struct Shortcuts {
    // The standard key a "std:<Name>" text names; nothing for a fixed key or an unknown name.
    static std::optional<QKeySequence::StandardKey> standardKey(const std::string& keys);
    // The keys an item answers to on this desktop.
    static QList<QKeySequence> sequences(const std::string& keys);
};

}  // namespace qm::app
