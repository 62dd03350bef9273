/*
 * Fills a project window with its views and carries out menu commands on whatever that window
 * shows. The sidebar and inspector are built at once, while the editors, result tabs and pages are
 * handed over as callbacks that build a widget when they are asked for one. Those callbacks hold
 * the model by reference and the app by plain pointer, so both must outlive the views that call
 * them. Commands pass one gate: perform asks canPerform first, then sends the command to the
 * window's exports and sheets, to the issue jumps or to the script editor. The window, its model
 * and its editor are looked up afresh for each command.
 */
#include "app/Shell/ProjectWindowHosting.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QUndoStack>

#include "app/App/QuillmarApp.h"
#include "app/Chart/ChartTab.h"
#include "app/Results/LookAheadSheet.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/NoScriptsPage.h"
#include "app/Editor/FindBar.h"
#include "app/Evening/EveningSheet.h"
#include "app/Editor/ExampleFitSheet.h"
#include "app/Editor/LineResultsView.h"
#include "app/Editor/ScriptTextView.h"
#include "app/History/HistoryPane.h"
#include "app/History/ReproAllSheet.h"
#include "app/Shell/UndoBridge.h"
#include "app/Data/DataBehindBar.h"
#include "app/Live/LivePage.h"
#include "app/Orders/OrdersTab.h"
#include "app/Portfolio/PortfolioEditor.h"
#include "app/Portfolio/PortfolioMenu.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/RunExports.h"
#include "app/Run/RunPanel.h"
#include "app/Run/RunPanelModels.h"
#include "app/Scan/ScanPane.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/OpenQuicklyPanel.h"
#include "app/Shell/ProjectSheets.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectDataView.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Shell/ProjectWindowToolbar.h"
#include "app/Support/Desktop.h"
#include "kit/Editor/EditorAssist.h"
#include "kit/Editor/IssueJumps.h"
#include "kit/Editor/ReferenceModel.h"
#include "kit/Editor/QuickHelpController.h"
#include "kit/Editor/SourceText.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::app {

namespace {

// The shown run's folder, as the results pane read it (the tabs are made once it has been read).
std::shared_ptr<const kit::ResultsCache::Entry> hostedRun(kit::ResultsCache& cache, const std::filesystem::path& folder) {
    // The shared pointer keeps the entry alive while a caller builds a tab from it, even if the
    // cache lets go of it meanwhile.
    return cache.find(folder);
}

}  // namespace

// Wires everything once for a window. The undo stack is kept by address in the results area and in
// the history callback, so it must live as long as they do. Some callbacks can run before this
// returns, so what they capture has to be ready when they are set.
void ProjectWindowHosting::host(ProjectView& view, kit::ProjectModel& model, QuillmarApp& app, QUndoStack& undo,
                                QWidget* window) {
    // The sidebar: the navigator, opening the data library from its Data tab.
    auto* navigator = new Navigator(model);
    QuillmarApp* appPtr = &app;
    navigator->openDataLibrary = [appPtr] { appPtr->showDataLibrary(); };
    // A guarded pointer, because the navigator may call back much later: it turns null once the
    // window is destroyed, where a plain pointer would dangle.
    QPointer<QWidget> sheetsOn = window;
    navigator->chooseBrokerFiles = [&model, sheetsOn] { ProjectSheets::chooseBrokerFiles(model.live(), sheetsOn); };
    view.setSidebar(navigator);

    // The inspector: the run panel.
    view.setInspector(new RunPanel(runPanelModelsOf(model)));

    // The script page's editors.
    ProjectPane* pane = view.pane();
    // Setting the factory clears the pane's source key and rebuilds its source, so with a script
    // already selected this callback runs before the call returns. Afterwards it runs each time
    // the pane has to show another script.
    pane->setEditorFactory([&model, appPtr](const kit::ScriptFile& script) -> QWidget* {
        auto* editor = new EditorPane(EditorPaneModels::of(model), script);
        editor->openSummary = [&model] { model.tabs().setRunTab(kit::RunTab::overview); };
        // A line's results beside the editor open that line on the run's Chart tab.
        editor->lineResults()->showOnChart = [&model](std::shared_ptr<const core::RunFolder> run, const std::string& line) {
            // The run may come as an empty pointer, and it is dereferenced here, so nothing
            // happens without one.
            if (run) model.figureLinks().showOnChart(*run, line);
        };
        editor->openHelp = [appPtr](const std::string& anchor) {
            // The help window opens in either case; an empty anchor just leaves it where it is
            // instead of moving it to a section.
            if (HelpWindow* help = appPtr->showHelp(); help && !anchor.empty())
                help->showAnchor(anchor);
        };
        // The pane takes the editor over: it places it in its split and deletes it after another
        // source has replaced it.
        return editor;
    });
    // This rebuilds the source as well. With a portfolio selected, the editor made here takes the
    // place of the read-only text the pane shows while it has no portfolio factory.
    pane->setPortfolioFactory([&model](const kit::PortfolioFile& portfolio) -> QWidget* {
        return new PortfolioEditor(model.contents(), model.portfolioActions(), model.scriptChecks(), model.renames(), portfolio);
    });

    // The results' Chart and Orders tabs, made for the run the pane has read.
    kit::ResultsCache& cache = view.cache();
    // Returns null in two cases: the run's folder isn't in the cache, or the tab is neither Chart
    // nor Orders. The cache is the view's own and is captured by reference, so the view must
    // outlive this callback.
    pane->results()->setTabSlot([&model, &cache, appPtr](kit::RunTab tab, const std::filesystem::path& folder) -> QWidget* {
        auto entry = hostedRun(cache, folder);
        if (!entry) return nullptr;
        if (tab == kit::RunTab::chart) return new ChartTab(entry->folder, ChartTab::Models{model.projectData(), model.navigation(), model.engine()});
        if (tab == kit::RunTab::orders) {
            // The two callbacks at the end let the tab ask whether the selection can be run, and
            // run it, through the model.
            auto* orders = new OrdersTab({model.projectData(), model.contents(), model.folders(), model.library(), model.engine(),
                                          model.live(), [&model] { return model.canRunSelection(); },
                                          [&model] { model.runSelection(); }},
                                         folder, entry->folder.currency());
            // The bar's callback is given a string but ignores it: the data library opens as a
            // whole.
            orders->setDataBehindBar(new DataBehindBar(model.projectData(), model.lockbox(), model.contents(),
                                                       appPtr->model().dataLibraryModel(),
                                                       [appPtr](const QString&) { appPtr->showDataLibrary(); }));
            // Loading starts only once the data bar is in place.
            orders->load();
            return orders;
        }
        return nullptr;
    });
    pane->results()->setScanSlot([&model, appPtr](const kit::ScriptFile& script) -> QWidget* {
        auto* scan = new ScanPane(script, {model.scans(), model.selectionState(), model.scriptChecks(), model.unsaved(),
                                           model.projectData(), model.lockbox(), model.contents()});
        // A bar of its own rather than one shared with the Orders tab, since a widget can sit in
        // only one parent at a time.
        scan->setDataBehindBar(new DataBehindBar(model.projectData(), model.lockbox(), model.contents(),
                                                 appPtr->model().dataLibraryModel(),
                                                 [appPtr](const QString&) { appPtr->showDataLibrary(); }));
        return scan;
    });

    // The runs history, bound to the window's undo stack and the desktop's trash.
    bridgeUndo(model, undo);
    view.followUndoStack(undo);
    // The view, the results area and the history page further down are all given this same stack,
    // so undo and redo follow one sequence of steps wherever they are asked for.
    view.pane()->results()->setUndoStack(&undo);
    // This callback and the alert below are assigned to the model, not added to a list, so hosting
    // the same model in a second window would replace them.
    model.moveToTrash = [](const std::filesystem::path& item) { return Desktop::moveToTrash(item); };
    QPointer<QWidget> parent = window;
    model.showAlert = [parent](const std::string& message) {
        // The box is modal and runs its own event loop, so the model's call doesn't return until
        // the user has dismissed it. If the window has gone, the parent is null and the box shows
        // without one.
        QMessageBox::warning(parent, QString(), QString::fromStdString(message));
    };
    QUndoStack* stack = &undo;
    view.setPage(kit::SidebarItem::Case::history, [&model, stack, parent, appPtr](const kit::SidebarItem&) -> QWidget* {
        auto* history = new HistoryPane(HistoryPaneModels::of(model));
        history->setUndoStack(stack);
        // The engine notice's "What Changed" opens the help at its section.
        history->openHelp = [appPtr](const std::string& anchor) {
            if (HelpWindow* help = appPtr->showHelp(); help && !anchor.empty()) help->showAnchor(anchor);
        };
        // Its search field goes into the window's toolbar while it shows.
        history->searchPlace = [parent]() -> QWidget* {
            // Looked up when the page asks, not while hosting, so the toolbar needn't exist yet
            // when this is wired. With the window or its toolbar gone, the answer is null.
            auto* toolbar = parent ? parent->findChild<ProjectToolbar*>() : nullptr;
            return toolbar ? toolbar->searchPlace() : nullptr;
        };
        return history;
    });
    // The check that every run reproduces shows its sheet on the window.
    ReproAllSheet::follow(model.reproChecks(), model.contents(), model.runLibrary(), window);

    // The sheets the model asks for.
    ProjectSheets::follow(model.reproChecks(), model.live(), model.folders(), model.engine(), window);

    // The look-ahead check's sheet, shown while the model holds a check.
    LookAheadSheet::follow(model.runChecks(), model.engine(), model.folder(), window);

    // A live account's page (it makes its own Orders tab from the account's replay).
    // The sheet that fits an example script to the project's data, while the model asks.
    ExampleFitSheet::follow(model.scriptActions(), window);

    // Open Quickly over the window while the model asks; a help heading opens the help there.
    OpenQuicklyPanel::follow(kit::QuickModels{model.contents(), model.scriptChecks(), model.live(), model.folders(),
                                              model.projectData(), model.selectionState(), model.navigation(), model.tabs(),
                                              model.runsView()},
                             app.model().helpModel(),
                             [appPtr](const std::string& topic, const std::string& section, const std::string& anchor) {
                                 // Topic, section and anchor say where to open; the heading's
                                 // other two fields are left empty.
                                 if (HelpWindow* help = appPtr->showHelp())
                                     help->openAt(kit::HelpHeading{topic, section, anchor, {}, {}});
                             },
                             window);

    view.setPage(kit::SidebarItem::Case::live, [&model, appPtr, parent](const kit::SidebarItem& item) -> QWidget* {
        LivePage::Host host;
        host.chooseBrokerFiles = [&model, parent] { ProjectSheets::chooseBrokerFiles(model.live(), parent); };
        // Unlike the Orders tab, which is handed a finished bar, the page gets a way to make one
        // and calls it when it needs it.
        host.dataBehindBar = [&model, appPtr]() -> QWidget* {
            return new DataBehindBar(model.projectData(), model.lockbox(), model.contents(),
                                     appPtr->model().dataLibraryModel(),
                                     [appPtr](const QString&) { appPtr->showDataLibrary(); });
        };
        // The sidebar item carries only the account's id, so the account is looked up among the
        // current ones each time the page is built.
        for (const auto& account : model.live().liveAccounts())
            if (account.id() == item.payload)
                return new LivePage({model.live(), model.selectionState(), model.projectData(), model.lockbox(), model.tabs(),
                                     model.navigation(), model.engine(), model.contents(), model.folders(), model.library(),
                                     [&model] { return model.canRunSelection(); }, [&model] { model.runSelection(); }},
                                    account, host);
        // An id that matches no current account gives no page.
        return nullptr;
    });

    // The evening routine's sheet, and the quit a scheduled run asks for.
    EveningSheet::follow({model.evening(), model.projectData(), model.jobs(), model.folder()}, model.startup(), window);
    model.evening().quitApplication = [appPtr] { appPtr->requestQuit(); };
    // The project's Data page: its entry, the lockbox and the security look-up.
    view.setPage(kit::SidebarItem::Case::data, [&model, appPtr](const kit::SidebarItem&) -> QWidget* {
        return new ProjectDataView({model.library(), model.engine(), model.contents(), model.projectData(), model.lockbox(),
                                    model.jobs(), model.scriptChecks(), model.figureLinks()},
                                   [appPtr] { appPtr->showDataLibrary(); });
    });
    // The page of an empty project: New Script, Start from an Example, Open Help.
    view.setEmptyPage([&model, appPtr]() -> QWidget* {
        // The examples are read when the page is built, not when it is set here.
        return new NoScriptsPage(model.scriptActions(), appPtr->model().helpModel().examples(), [appPtr] { appPtr->showHelp(); });
    });
}

EditorPane* ProjectWindowHosting::editorPane(QWidget* window) {
    // Only a whole window's view is asked: while the window goes, it has none.
    auto* projectWindow = qobject_cast<ProjectWindow*>(window);
    if (!projectWindow || !projectWindow->view()) return nullptr;
    // The pane's source is not always a script editor: it can be a portfolio editor, read-only
    // text or a placeholder. The cast gives null for those, so the editor commands are off there.
    auto* pane = qobject_cast<EditorPane*>(projectWindow->view()->pane()->source());
    // An editor the user has hidden counts as none. Visibility is asked relative to the window, so
    // an editor still counts while the window itself isn't on screen.
    return pane && pane->isVisibleTo(window) ? pane : nullptr;
}

namespace {

// Has to be kept in step with the switch in perform: a command listed here without a case there
// would be offered as available and then do nothing. A command that needs more than a visible
// editor also needs its own case in canPerform.
bool isEditorCommand(kit::Command c) {
    using C = kit::Command;
    switch (c) {
        case C::showCompletions:
        case C::showQuickHelp:
        case C::jumpToDefinition:
        case C::nextIssue:
        case C::previousIssue:
        case C::increaseParam:
        case C::decreaseParam:
        case C::fixAllIssues:
        case C::rename:
        case C::find:
        case C::findAndReplace:
        case C::findNext:
        case C::findPrevious:
        case C::useSelectionForFind:
        case C::shiftRight:
        case C::shiftLeft:
        case C::moveLineUp:
        case C::moveLineDown:
        case C::commentSelection: return true;
        default: return false;
    }
}

// The File menu's commands the window carries out with its own panels and alerts.
bool isWindowCommand(kit::Command c) {
    using C = kit::Command;
    return c == C::exportMenu || c == C::exportReport || c == C::exportTables || c == C::exportForPython ||
           c == C::importBrokerFile || c == C::newPortfolio;
}

// Null when the widget is null, is not a project window, or is one without a session, so callers
// check the result before using it.
kit::ProjectModel* windowModel(QWidget* window) {
    auto* projectWindow = qobject_cast<ProjectWindow*>(window);
    return projectWindow && projectWindow->session() ? projectWindow->session()->model() : nullptr;
}

bool canPerformWindowCommand(kit::ProjectModel& m, kit::Command command) {
    using C = kit::Command;
    switch (command) {
        // The menu opens if at least one of its entries could work, and the report works for a run
        // or a search.
        case C::exportMenu: return m.selectedRun() || m.selectedSearch();
        // With a search or walk-forward shown, the report is the study's.
        case C::exportReport: return m.selectedRun() || m.selectedSearch();
        case C::exportTables:
        // These two are written from a run alone; a selected search is not enough.
        case C::exportForPython: return m.selectedRun().has_value();
        case C::importBrokerFile: return m.live().selectedLive().has_value();
        case C::newPortfolio: return true;
        default: return false;
    }
}

// Expects canPerform to have said yes for the same command.
void performWindowCommand(kit::ProjectModel& m, kit::Command command, QWidget* window) {
    using C = kit::Command;
    if (command == C::importBrokerFile) return ProjectSheets::chooseBrokerFiles(m.live(), window);
    if (command == C::newPortfolio) return PortfolioMenu::newPortfolio(m.portfolioActions(), window);
    // The exporter is made at the first export and found again by name among the window's direct
    // children. The name searched for and the name set below must stay the same, or each export
    // would add another exporter.
    auto* exports = window->findChild<RunExports*>(QStringLiteral("windowExports"), Qt::FindDirectChildrenOnly);
    if (!exports) {
        exports = new RunExports(window, &m.engine());
        exports->setObjectName(QStringLiteral("windowExports"));
    }
    // Comes before the run is looked at, so with both selected the report is the search's. Tables
    // and Python exports pass this line and use the run.
    if (command == C::exportReport && m.selectedSearch()) return exports->exportReport(*m.selectedSearch());
    auto run = m.selectedRun();
    // Reached without a run when the export menu's own command comes with only a search selected.
    // That command matches none of the lines below either, so it exports nothing by itself.
    if (!run) return;
    if (command == C::exportReport) exports->exportReport(*run, m.tries().triesRefForRun(run->id()), m.library().namesByFingerprint());
    if (command == C::exportTables) exports->exportTables(*run);
    if (command == C::exportForPython) exports->exportForPython(*run);
}

}  // namespace

bool ProjectWindowHosting::canPerform(QWidget* window, kit::Command command) {
    if (isWindowCommand(command)) {
        // These commands need the window's model but no editor, so they work while a portfolio or
        // a run without its script is shown.
        kit::ProjectModel* m = windowModel(window);
        return m && canPerformWindowCommand(*m, command);
    }
    // A command on neither list stops here, before an editor is looked for.
    if (!isEditorCommand(command)) return false;
    // Issue jumps go on to the project's other scripts, with or without an editor shown.
    if (command == kit::Command::nextIssue || command == kit::Command::previousIssue) {
        kit::ProjectModel* m = windowModel(window);
        return m && kit::IssueJumps::hasIssues(EditorPaneModels::of(*m).issueJumps());
    }
    EditorPane* pane = editorPane(window);
    if (!pane) return false;
    kit::ScriptEditor& e = pane->editor();
    using C = kit::Command;
    switch (command) {
        case C::fixAllIssues: return !e.fixes().empty();
        case C::increaseParam:
        case C::decreaseParam: return e.paramAtInsertionPoint().has_value();
        case C::rename: return e.renamePrompt().has_value();
        case C::findNext:
        // Stepping through matches needs something to search for; the find bar's field holds it
        // even when the search began elsewhere.
        case C::findPrevious: return !pane->findBar()->findField()->text().isEmpty();
        case C::useSelectionForFind: return pane->textView()->textCursor().hasSelection();
        case C::shiftRight:
        case C::shiftLeft:
        case C::moveLineUp:
        case C::moveLineDown:
        // These commands change the text, so a read-only editor refuses them.
        case C::commentSelection: return !pane->textView()->isReadOnly();
        // Completions, quick help, jump to definition, find and replace need nothing beyond an
        // editor that shows.
        default: return true;
    }
}

// Returning true means the command was handed on, not that anything changed: a file dialog may
// still be cancelled, for instance.
bool ProjectWindowHosting::perform(QWidget* window, kit::Command command) {
    // The pointers used below rest on this check. Once it has passed, the window has a model for
    // the window commands and issue jumps, and an editor for all the others, which is why they are
    // dereferenced without another test.
    if (!canPerform(window, command)) return false;
    if (isWindowCommand(command)) {
        performWindowCommand(*windowModel(window), command, window);
        return true;
    }
    if (command == kit::Command::nextIssue || command == kit::Command::previousIssue) {
        EditorPane* shown = editorPane(window);
        // No editor is needed for a jump, so null is passed on when none shows, instead of giving
        // up.
        kit::IssueJumps::jump(EditorPaneModels::of(*windowModel(window)).issueJumps(), shown ? &shown->editor() : nullptr,
                              command == kit::Command::nextIssue);
        return true;
    }
    EditorPane* pane = editorPane(window);
    kit::ScriptEditor& e = pane->editor();
    using C = kit::Command;
    switch (command) {
        case C::showCompletions:
            // The command may come while the focus is elsewhere, such as in the find bar. The text
            // view takes the keys first, so typing goes on in the script while the list is up.
            pane->textView()->setFocus(Qt::ShortcutFocusReason);
            e.assist().requestList(true);
            break;
        case C::showQuickHelp: e.quickHelp().showAtInsertionPoint(); break;
        // From where the selection starts, whichever way it was made.
        case C::jumpToDefinition: e.jumpToDefinition(pane->textView()->textCursor().selectionStart()); break;
        case C::increaseParam: e.stepParamAtInsertionPoint(1); break;
        case C::decreaseParam: e.stepParamAtInsertionPoint(-1); break;
        case C::fixAllIssues: e.applyAllFixes(); break;
        case C::rename: pane->renameAtInsertionPoint(); break;
        // The find commands all go through the find bar, which holds the search text, so the menu
        // and the bar work on the same search.
        case C::find: pane->findBar()->perform(ScriptTextView::showFind); break;
        case C::findAndReplace: pane->findBar()->perform(ScriptTextView::showReplace); break;
        case C::findNext: pane->findBar()->perform(ScriptTextView::nextMatch); break;
        case C::findPrevious: pane->findBar()->perform(ScriptTextView::previousMatch); break;
        case C::useSelectionForFind: pane->findBar()->perform(ScriptTextView::useSelection); break;
        case C::shiftRight: pane->textView()->shiftRight(); break;
        case C::shiftLeft: pane->textView()->shiftLeft(); break;
        // The flag is the direction: true moves the lines up, false moves them down.
        case C::moveLineUp: pane->textView()->moveLines(true); break;
        case C::moveLineDown: pane->textView()->moveLines(false); break;
        case C::commentSelection: pane->textView()->toggleComment(); break;
        // Reached only if a command is on the editor list but has no case here; the caller then
        // learns that nothing was done.
        default: return false;
    }
    return true;
}

}  // namespace qm::app
