#pragma once
// The menu bar every window shows, described once: menus, items, their keys and which need a
// project window in front. The keys are written as portable key text ("Ctrl+Shift+N"), or as
// "std:<Name>" for the desktop's standard key of that name (Undo, Copy, Find, Back, …).
#include <optional>
#include <string>
#include <vector>

#include "kit/App/Command.h"
#include "kit/Run/JobKind.h"

namespace qm::kit {

class OpenProject;

struct MenuItem {
    enum class Kind { action, separator, submenu };
    Kind kind = Kind::action;
    Command command = Command::quit;
    std::string title;
    std::string keys;            // empty: no key
    bool needsProject = false;   // disabled while no project window is in front
    bool checkable = false;
    std::vector<MenuItem> children;  // a submenu's fixed items
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// What an item shows now.
struct CommandState {
    std::string title;
    bool enabled = false;
    bool checked = false;
    bool visible = true;
    friend bool operator==(const CommandState&, const CommandState&) = default;
};

// What the application offers whatever window is in front.
struct AppCommandState {
    bool creatingSample = false;
    bool recentsEmpty = true;
    bool hasSite = false;
    bool hasSupportAddress = false;
};

class MenuTable {
public:
    // File, Edit, View, Editor, Run, Window, Help, in menu-bar order.
    static const std::vector<Menu>& menus();
    static const MenuItem* item(Command command);

    // The item's title and state for the project in front (none when no project window is).
    static CommandState state(Command command, const OpenProject* focused, const AppCommandState& app);
    // The last Run item's title for a running job of that kind ("Cancel Run" when none).
    static std::string cancelTitle(std::optional<JobKind> kind);
};

}  // namespace qm::kit
