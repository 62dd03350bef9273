/*
 * Gives menu commands one shared set of names, so that code can pass a command around as a typed
 * value instead of text. It holds no behaviour: titles, shortcuts and handlers are not part of it.
 */
#pragma once
// Every command of the menu bar, named after its item.
namespace qm::kit {

// No enumerator has an explicit value, so the numbers follow the order of the list, and inserting
// or moving a name shifts those after it. The names are scoped and must be written as
// Command::run.
enum class Command {
    // File
    newScript, newScan, newPortfolio, newScriptFromExample, newProject, openProject, openQuickly, openRecent,
    createSampleProject, exportMenu, exportReport, exportTables, exportForPython, importBrokerFile,
    saveLanguageReference, closeWindow, quit,
    // Edit
    undo, redo, cut, copy, paste, deleteSelection, selectAll, find, findAndReplace, findNext, findPrevious,
    useSelectionForFind,
    // View
    goBack, goForward, newerRun, olderRun, navigatorProject, navigatorRuns, navigatorIssues, navigatorData,
    tabSummary, tabTimeline, tabReturns, tabTrades, tabChart, tabAssumptions, tabRobustness, tabOrders, toggleEditor,
    inspectorSettings, inspectorInfo, inspectorRange, inspectorDay, inspectorHoldings, fullScreen,
    // Editor
    showCompletions, showQuickHelp, jumpToDefinition, nextIssue, previousIssue, increaseParam, decreaseParam,
    fixAllIssues, rename, shiftRight, shiftLeft, moveLineUp, moveLineDown, commentSelection,
    // Run
    run, scanCandidates, runAutomatically, optimize, walkForward, testOnLockbox, compareRandom, stressTest,
    checkLookAhead, tradeLive, eveningRoutine, cancelJob,
    // Window
    minimize, welcome, dataLibrary,
    // Help
    help, howChecked, reportWrongResult, privacyPolicy, contactSupport, copyToolPath, checkForUpdates, about,
};

}  // namespace qm::kit
