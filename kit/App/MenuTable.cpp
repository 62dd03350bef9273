/*
 * Describes the application's menu bar as plain data and works out how a command looks at the
 * moment. makeMenus() builds the table once from small helpers, and menus() keeps it for the life
 * of the program. item() finds an entry through a map that points into that table, so the table
 * must never be changed after it is built. state() starts from the entry's title, treats a few
 * commands by their own rules and decides the rest by whether the entry needs a project. It keeps
 * nothing between calls, so a caller asks again after a change.
 */
#include "kit/App/MenuTable.h"

#include <map>

#include "kit/App/OpenProject.h"

namespace qm::kit {

namespace {

// The needsProject flag is what state() later reads: when false, the command stays enabled with no
// project focused unless state() has a rule of its own for it. The kind and checkable fields keep
// their defaults from MenuItem.
MenuItem act(Command c, std::string title, std::string keys = {}, bool needsProject = false) {
    MenuItem item;
    item.command = c;
    item.title = std::move(title);
    item.keys = std::move(keys);
    item.needsProject = needsProject;
    return item;
}
MenuItem projectAct(Command c, std::string title, std::string keys = {}) {
    return act(c, std::move(title), std::move(keys), true);
}
MenuItem separatorItem() {
    // No command is set, so indexItems() has to skip separators, or they would be filed under
    // whatever command the field holds by default.
    MenuItem item;
    item.kind = MenuItem::Kind::separator;
    return item;
}
MenuItem submenu(Command c, std::string title, bool needsProject, std::vector<MenuItem> children = {}) {
    // Built as an ordinary item without keys and then turned into a submenu; it has a command of
    // its own, so item() and state() work for the submenu's title as well as its children.
    MenuItem item = act(c, std::move(title), {}, needsProject);
    item.kind = MenuItem::Kind::submenu;
    item.children = std::move(children);
    return item;
}

std::vector<Menu> makeMenus() {
    using C = Command;
    std::vector<Menu> menus;
    // New Script from Example and Open Recent get no children here, while Export lists its three;
    // indexItems() goes into those, so the exports are found by command like top-level items. The
    // ampersand in a menu's title marks the letter that opens it with Alt.
    menus.push_back({"&File",
                     {
                         projectAct(C::newScript, "New Script", "Ctrl+N"),
                         projectAct(C::newScan, "New Scan"),
                         projectAct(C::newPortfolio, "New Portfolio", "Ctrl+Alt+N"),
                         submenu(C::newScriptFromExample, "New Script from Example", true),
                         act(C::newProject, "New Project\u2026", "Ctrl+Shift+N"),
                         separatorItem(),
                         act(C::openProject, "Open Project\u2026", "Ctrl+O"),
                         projectAct(C::openQuickly, "Open Quickly\u2026", "Ctrl+Shift+O"),
                         submenu(C::openRecent, "Open Recent", false),
                         act(C::createSampleProject, "Create Sample Project"),
                         separatorItem(),
                         submenu(C::exportMenu, "Export", true,
                                 {projectAct(C::exportReport, "Report (HTML)\u2026"),
                                  projectAct(C::exportTables, "Trades and Equity (CSV)\u2026"),
                                  projectAct(C::exportForPython, "For Python\u2026")}),
                         projectAct(C::importBrokerFile, "Import Broker File\u2026", "Ctrl+Shift+I"),
                         projectAct(C::saveLanguageReference, "Save Language Reference to Project"),
                         separatorItem(),
                         act(C::closeWindow, "Close Window", "Ctrl+W"),
                         act(C::quit, "Quit", "Ctrl+Q"),
                     }});
    // Undo to Select All need no project, so state() reports them as enabled at all times; the
    // find commands depend on the focused project's canPerform(). The keys are only carried as
    // text here, those beginning with "std:" included, and nothing in this table reads them.
    menus.push_back({"&Edit",
                     {
                         act(C::undo, "Undo", "std:Undo"),
                         act(C::redo, "Redo", "std:Redo"),
                         separatorItem(),
                         act(C::cut, "Cut", "std:Cut"),
                         act(C::copy, "Copy", "std:Copy"),
                         act(C::paste, "Paste", "std:Paste"),
                         act(C::deleteSelection, "Delete", "std:Delete"),
                         act(C::selectAll, "Select All", "std:SelectAll"),
                         separatorItem(),
                         projectAct(C::find, "Find\u2026", "std:Find"),
                         projectAct(C::findAndReplace, "Find and Replace\u2026", "Ctrl+H"),
                         projectAct(C::findNext, "Find Next", "F3"),
                         projectAct(C::findPrevious, "Find Previous", "Shift+F3"),
                         projectAct(C::useSelectionForFind, "Use Selection for Find", "Ctrl+E"),
                     }});
    // The digits repeat across three groups and the modifiers tell them apart: Ctrl+Alt for the
    // navigators, Ctrl alone for the tabs and Alt alone for the inspectors. Hide Editor is only
    // the starting title, since state() swaps it with Show Editor.
    menus.push_back({"&View",
                     {
                         projectAct(C::goBack, "Go Back", "std:Back"),
                         projectAct(C::goForward, "Go Forward", "std:Forward"),
                         projectAct(C::newerRun, "Newer Run", "Ctrl+Alt+PgUp"),
                         projectAct(C::olderRun, "Older Run", "Ctrl+Alt+PgDown"),
                         separatorItem(),
                         projectAct(C::navigatorProject, "Project", "Ctrl+Alt+1"),
                         projectAct(C::navigatorRuns, "Runs", "Ctrl+Alt+2"),
                         projectAct(C::navigatorIssues, "Issues", "Ctrl+Alt+3"),
                         projectAct(C::navigatorData, "Data", "Ctrl+Alt+4"),
                         separatorItem(),
                         projectAct(C::tabSummary, "Summary", "Ctrl+1"),
                         projectAct(C::tabTimeline, "Timeline", "Ctrl+2"),
                         projectAct(C::tabReturns, "Returns", "Ctrl+3"),
                         projectAct(C::tabTrades, "Trades", "Ctrl+4"),
                         projectAct(C::tabChart, "Chart", "Ctrl+5"),
                         projectAct(C::tabAssumptions, "Assumptions", "Ctrl+6"),
                         projectAct(C::tabRobustness, "Robustness", "Ctrl+7"),
                         projectAct(C::tabOrders, "Orders", "Ctrl+8"),
                         projectAct(C::toggleEditor, "Hide Editor", "Ctrl+Shift+E"),
                         separatorItem(),
                         projectAct(C::inspectorSettings, "Run Settings", "Alt+1"),
                         projectAct(C::inspectorInfo, "Run Info", "Alt+2"),
                         projectAct(C::inspectorRange, "Inspection Range", "Alt+3"),
                         projectAct(C::inspectorDay, "The Day\u2019s Choices", "Alt+4"),
                         projectAct(C::inspectorHoldings, "Holdings", "Alt+5"),
                         separatorItem(),
                         act(C::fullScreen, "Full Screen", "F11"),
                     }});
    // The marked letter is d because Edit already uses E, and two menus with the same letter could
    // not both be opened directly.
    menus.push_back({"E&ditor",
                     {
                         projectAct(C::showCompletions, "Show Completions", "Ctrl+Space"),
                         projectAct(C::showQuickHelp, "Show Quick Help", "Shift+F1"),
                         projectAct(C::jumpToDefinition, "Jump to Definition", "Ctrl+Alt+J"),
                         projectAct(C::nextIssue, "Jump to Next Issue", "Ctrl+'"),
                         projectAct(C::previousIssue, "Jump to Previous Issue", "Ctrl+Shift+'"),
                         projectAct(C::increaseParam, "Increase Param Value", "Alt+Up"),
                         projectAct(C::decreaseParam, "Decrease Param Value", "Alt+Down"),
                         projectAct(C::fixAllIssues, "Fix All Issues", "Ctrl+Alt+F"),
                         projectAct(C::rename, "Rename\u2026", "Ctrl+Alt+E"),
                         separatorItem(),
                         projectAct(C::shiftRight, "Shift Right", "Ctrl+]"),
                         projectAct(C::shiftLeft, "Shift Left", "Ctrl+["),
                         projectAct(C::moveLineUp, "Move Line Up", "Ctrl+Alt+["),
                         projectAct(C::moveLineDown, "Move Line Down", "Ctrl+Alt+]"),
                         projectAct(C::commentSelection, "Comment Selection", "Ctrl+/"),
                     }});
    // Made apart from the list because the helpers have no parameter for checkable; state() fills
    // in its check mark. The list below takes a copy, so changes have to come before it.
    MenuItem runAutomatically = projectAct(C::runAutomatically, "Run Automatically");
    runAutomatically.checkable = true;
    menus.push_back({"&Run",
                     {
                         projectAct(C::run, "Run", "Ctrl+R"),
                         projectAct(C::scanCandidates, "Scan Candidates", "Ctrl+Shift+R"),
                         runAutomatically,
                         projectAct(C::optimize, "Optimize", "Ctrl+Alt+R"),
                         projectAct(C::walkForward, "Walk Forward"),
                         projectAct(C::testOnLockbox, "Test on the Lockbox"),
                         projectAct(C::compareRandom, "Compare with Random Entries"),
                         projectAct(C::stressTest, "Stress Test"),
                         projectAct(C::checkLookAhead, "Check Signals for Look-Ahead\u2026"),
                         projectAct(C::tradeLive, "Trade Live\u2026"),
                         projectAct(C::eveningRoutine, "Evening Routine\u2026"),
                         projectAct(C::cancelJob, "Cancel Run", "Ctrl+."),
                     }});
    menus.push_back({"&Window",
                     {
                         act(C::minimize, "Minimize", "Ctrl+M"),
                         separatorItem(),
                         act(C::welcome, "Welcome to Quillmar", "Ctrl+Shift+1"),
                         act(C::dataLibrary, "Data Library", "Ctrl+Shift+L"),
                         separatorItem(),
                     }});
    menus.push_back({"&Help",
                     {
                         act(C::help, "Quillmar Help", "F1"),
                         act(C::howChecked, "How Quillmar Is Checked"),
                         projectAct(C::reportWrongResult, "Report a Wrong Result\u2026"),
                         separatorItem(),
                         act(C::privacyPolicy, "Privacy Policy"),
                         act(C::contactSupport, "Contact Support"),
                         separatorItem(),
                         act(C::copyToolPath, "Copy Command-Line Tool Path"),
                         separatorItem(),
                         act(C::checkForUpdates, "Check for Updates\u2026"),
                         act(C::about, "About Quillmar"),
                     }});
    return menus;
}

void indexItems(const std::vector<MenuItem>& items, std::map<Command, const MenuItem*>& index) {
    for (const auto& item : items) {
        if (item.kind == MenuItem::Kind::separator) continue;
        // The first entry for a command is kept, so a command listed twice would resolve to its
        // earlier place. The address stays valid only while the vector holding the item is left
        // alone.
        index.emplace(item.command, &item);
        indexItems(item.children, index);
    }
}

}  // namespace

const std::vector<Menu>& MenuTable::menus() {
    static const std::vector<Menu> all = makeMenus();
    return all;
}

const MenuItem* MenuTable::item(Command command) {
    // Filled on the first call through menus(), which makes sure the table exists before pointers
    // into it are taken.
    static const std::map<Command, const MenuItem*> index = [] {
        std::map<Command, const MenuItem*> built;
        for (const auto& menu : menus()) indexItems(menu.items, built);
        return built;
    }();
    auto found = index.find(command);
    return found == index.end() ? nullptr : found->second;
}

std::string MenuTable::cancelTitle(std::optional<JobKind> kind) {
    if (!kind) return "Cancel Run";
    switch (*kind) {
        case JobKind::run: return "Cancel Run";
        case JobKind::search: return "Cancel Search";
        case JobKind::walkForward: return "Cancel Walk Forward";
        case JobKind::random: return "Cancel Comparison";
        case JobKind::stress: return "Cancel Stress Tests";
        case JobKind::capacity: return "Cancel Capacity Test";
    }
    return "Cancel Run";
}

CommandState MenuTable::state(Command command, const OpenProject* focused, const AppCommandState& app) {
    const MenuItem* described = item(command);
    CommandState s;
    if (described) s.title = described->title;
    switch (command) {
        case Command::toggleEditor:
            // Without a project the title falls back to Hide Editor and the command is disabled.
            s.title = focused && focused->editorHidden() ? "Show Editor" : "Hide Editor";
            s.enabled = focused && focused->canPerform(command);
            return s;
        case Command::cancelJob: {
            auto job = focused ? focused->activeRun() : std::nullopt;
            // For a project running a search this gives Cancel Search; with no job, or no project,
            // the title is Cancel Run and the command is off.
            s.title = cancelTitle(job ? std::optional(job->kind) : std::nullopt);
            s.enabled = job.has_value();
            return s;
        }
        case Command::runAutomatically:
            s.enabled = focused != nullptr && focused->canPerform(command);
            s.checked = focused != nullptr && focused->isChecked(command);
            return s;
        case Command::saveLanguageReference:
            // Any focused project will do, as canPerform() is not asked.
            s.enabled = focused != nullptr;
            return s;
        // Disabled while creatingSample is set, so a second sample project cannot be started from
        // the menu meanwhile.
        case Command::createSampleProject: s.enabled = !app.creatingSample; return s;
        case Command::privacyPolicy:
            // Without a site the entry is hidden as well as disabled; the support entry follows
            // the same rule for its address.
            s.visible = app.hasSite;
            s.enabled = app.hasSite;
            return s;
        case Command::contactSupport:
            s.visible = app.hasSupportAddress;
            s.enabled = app.hasSupportAddress;
            return s;
        default: break;
    }
    // The general rule: an entry marked needsProject follows the focused project's canPerform(),
    // so Run is off with no project while Quit, or a command the table lacks, is always on.
    if (described && described->needsProject)
        s.enabled = focused != nullptr && focused->canPerform(command);
    else
        s.enabled = true;
    return s;
}

}  // namespace qm::kit
