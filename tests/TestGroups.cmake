# Registers a test program's tests with ctest a suite at a time: one entry runs all of a suite's
# cases in one process (a suite of more than CHUNK cases, or of more estimated time than the
# budget below, is split into entries in their order), so the program's start-up and whatever a
# suite sets up once are paid once per entry, not once per case. Each case still reports by name
# in the entry's output.
#
# Run by ctest before testing (see tests/CMakeLists.txt): lists the program's tests and writes the
# add_test lines into CTEST_FILE. Entries are named "<program>/<suite>" or "<program>/<suite>/<n>",
# the program without its "test_" prefix (test_kit_Model -> kit_Model/ProjectModelTest).

# An entry is estimated to take at most this long (tenths of a second) unless one case alone takes
# longer: long suites are cut into more entries, so that at -j8 the last entries to finish are
# short ones rather than one long one started late.
set(QM_TEST_ENTRY_BUDGET 400)

# Cases that take far longer than others of their program, as "<program>/<suite>.<case> <seconds>":
# times measured on an idle-ish machine, each case in the process of its entry (its own set-up
# included). Every other case is estimated at WEIGHT fifths of a second.
set(QM_TEST_CASE_SECONDS
  "app_Editor/EditorPaneTest.AltUpStepsAParamWithANoteAndUndoRestoresIt 4"
  "app_Editor/LineResultsPaneTest.ThePaneShowsTheRunsLinesAndASliderThatSavesOnRelease 4"
  "app_Editor/LineResultsPaneTest.TheColumnLeavesANarrowRowToTheText 4"
  "app_Evening/EveningSheetTest.RunNowRunsTheRoutineAndShowsItsSteps 5"
  "app_Help/HelpViews.TheSampleOpensTheGuideAndShowMeRunsAndShowsATrade 5"
  "app_HistoryFlows/HistoryFlow.RunsAreListedNewestFirstSearchedSortedAndComparedWithAnotherCash 8"
  "app_HistoryFlows/HistoryFlow.AnotherEnginesRunRaisesTheNoticeUntilTheRunsAreChecked 7"
  "app_HistoryFlows/HistoryFlow.MarksANoteAndABaselineSurviveReopeningAndCopyGivesTheRows 7"
  "app_HistoryFlows/HistoryFlow.TwoRunsGoToTheDesktopsTrashAndComeBackWithTheirMarks 7"
  "app_Inspectors/RunInspectorsFlow.AnInspectedRangeShowsItsFiguresAndTheDaysChoices 6"
  "app_Inspectors/RunInspectorsFlow.PickedDaysOpenTheirHoldings 5"
  "app_Inspectors/RunInspectorsFlow.ADayWithNothingHeldShowsTheAccountAlone 5"
  "app_Inspectors/RunInspectorsFlow.ARangesBestTradeOpensOnTheChart 4"
  "app_Inspectors/RunInspectorsFlow.RunInfoShowsTheRecipeAndKeepsTheNote 4"
  "app_Inspectors/RunInspectorsFlow.TheLatestPreviewHasNoNoteRow 4"
  "app_Live/OrdersWindowFlow.ARunsOrdersAreListedCopiedAndExportedAndAFlatScriptHasNone 8"
  "app_Live/LiveAccountFlowTest.TradeLiveImportFillsAndStatementThenRemoveAndPutBackAFill 8"
  "app_Live/LiveAccountFlowTest.AFlexQueryExportComesInOnceThroughThePage 6"
  "app_Live/LivePageTest.TheAccountMenuMovesTheAccountToTheTrashAfterAsking 5"
  "app_Live/LivePageTest.AReloadKeepsTheChartAndADroppedFileIsImported 5"
  "app_Portfolio/PortfolioWindowFlow.MadeWeighedRunRenamedDuplicatedAndTrashedThroughTheWindow 8"
  "app_Portfolio/PortfolioWindowFlow.AStrategyScriptRenamedTrashedAndPutBackKeepsThePortfolioRunnable 8"
  "app_Run/BenchmarkDataFlows.OtherDataRunsAgainstTheBenchmarksTickerOrWithoutIt 18"
  "app_Run/PortfolioPanelFlow.WeightsSearchedAndWalkedForwardFromThePortfoliosPanel 8"
  "app_Run/RunPanelFlow.OptimizeAndWalkForward 8"
  "app_Run/RunPanelFlow.ParametersRunAndSettings 6"
  "app_Run/RunPanelFlow.TheTriedValuesStripFollowsRuns 5"
  "app_Run/RunPanelFlow.NavigatorTabs 5"
  "app_Run/RunPanelFlow.AScanScriptShowsTheScanActionInEveryMode 4"
  "app_Run/PortfolioPanelFlow.TheIssuesTabListsTheShownRunsWarnings 4"
  "app_Run/RunPanelFlow.OpenQuickly 4"
  "app_Run/RunPanelFlow.TheInfoTabWithoutARunSaysHowToGetOne 4"
  "app_Scan/ProjectFlowTest.ThePaneScansOnShowAndWhenItsControlsChange 5"
  "app_Scan/ProjectFlowTest.TheRunPanelListsTheSelectedRowWhileTheScanShows 4"
  "app_Search/StudyFlows.ASampleSearchAndWalkForwardAreJudgedShownRunKeptAndTrashed 25"
  "app_Shell/ProjectWindowTest.NotYetComparesWithRandomEntriesAndTheSummaryGivesTheVerdict 40"
  "app_Shell/JobFlows.ASearchFinishedInTheBackgroundPostsANoticeWhoseClickShowsIt 24"
  "app_Shell/ProjectWindowTest.TheCompareMenuMakesARunItsScriptsBaselineAndClearsIt 14"
  "app_Shell/JobFlows.ASearchOfTenSecondsIsAskedAboutBeforeClosingAndStopAndQuitLeavesNoStudy 14"
  "app_Shell/TimelineWindow.ARunSetBesideShowsOnReturnsAndTimelineUntilUnticked 8"
  "app_Shell/AccessibilityWindowTest.EveryControlOnScreenHasANameWithARunShown 8"
  "app_Shell/JobFlows.ASearchShowsItsProgressOutsideTheWindowAndCtrlDotStopsItLeavingNoStudy 8"
  "app_Shell/ResultsNavigationWindow.FiguresOpenTheChartAndTheTimeline 6"
  "app_Shell/AccessibilityWindowTest.AFinishedRunIsAnnouncedThroughTheLiveRegion 6"
  "app_Shell/ProjectWindowTest.RunsTheSelectedScriptWithCtrlRAndShowsItsSummaryAndTabs 6"
  "app_Shell/ResultsNavigationWindow.StartOnMovesTheRunPeriodsStart 6"
  "app_Shell/AccessibilityWindowTest.ATabToggledThroughItsActionSwitchesThePageAndIsTheOnlyOneChecked 6"
  "app_Shell/TimelineWindow.ANewUserZoomsPicksADayDragsARangeAndClearsIt 6"
  "app_Shell/DataPageWindowTest.TheDataItemShowsThePageAndShowOnChartOpensTheNewestRun 5"
  "app_Shell/AccessibilityWindowTest.NamesReadAsShownWithoutIsolationMarksAndEachRunButtonSaysWhereItIs 5"
  "app_Shell/AccessibilityWindowTest.PaintedViewsGiveTheirFiguresAsText 5"
  "app_Shell/AccessibilityWindowTest.TheRunsTablesPaintedCellsReadAsWords 5"
  "app_Shell/EveningOnOpen.AStoppedResultShowsOnceAndNotAtEveryOpening 4"
  "app_Shell/ProjectWindowTest.ShowsASearchOnItsPagesAndKeepsTheInspectorTheUserClosed 4"
  "app_TradesFlows/TradesChartFlows.TheChartTabItsPickerAndASignalsRun 19"
  "app_TradesFlows/TradesChartFlows.TheTradeListItsViewsAndTheMoneyBySecurity 8"
  "app_TradesFlows/TradesChartFlows.OtherDataReloadsBothChartsAndItsRemovalLeavesNoDataOpen 8"
  "drive/Kinds/NoticeLink.AClickOnTheNoticeShowsWhatFinished/RandomEntriesCheck 91"
  "drive/EditKeys.EveryViewOfEveryWindow 40"
  "drive/Kinds/NoticeLink.AClickOnTheNoticeShowsWhatFinished/WalkForward 25"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/WalkForwardVerdict 24"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/WalkForwardOutOfSample 22"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/WalkForwardFolds 21"
  "drive/Copying.TradeTable 16"
  "drive/MenuStates.ScriptRunPortfolioAndJob 16"
  "drive/PortfolioStrategyTrash.RenamedTrashedAndPutBackTheStrategyRunsAgain 20"
  "drive/ComparedRuns.TheSummaryFollowsWhenTheComparedRunTheBaselineAndTheShownRunGoToTheTrash 15"
  "drive/RunCommands.EachWayToRunRunsTheClickedScript 13"
  "drive/Kinds/NoticeLink.AClickOnTheNoticeShowsWhatFinished/EveningDone 13"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/SearchTrials 12"
  "drive/BenchmarkData.SwitchingDataFollowsTheBenchmarksTicker 12"
  "drive/LiveAccountWalk.MadeFromARunFedFillsAndItsScriptRenamed 12"
  "drive/Copying.SummaryMetricTable 12"
  "drive/Ways/TrashPutBack.CtrlZPutsTheScriptBackWithEveryTry/RowMenu 12"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/SearchVerdict 11"
  "drive/ScanAndEvening.RowsFollowTheFieldsAndTheSealedDataAndTheRoutineScansWithoutASchedule 11"
  "drive/RunsPane.TwoChosenRunsStayChosenWhileTheListNarrowsAndFlagAndTagActOnBoth 11"
  "drive/Kinds/NoticeLink.AClickOnTheNoticeShowsWhatFinished/Run 11"
  "drive/MenuStates.SearchSelected 11"
  "drive/Ways/TrashPutBack.CtrlZPutsTheScriptBackWithEveryTry/DeleteKey 11"
  "drive/Copying.CandidateGrid 11"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/SearchStability 10"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/Issues 10"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/Summary 10"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/Orders 10"
  "drive/PreviewUndo.UndoingAnEditBackToTheRunsTextShowsTheRunAgain 10"
  "drive/RunsTableKeys.ArrowsMoveOnFromTheChosenRunAndADoubleClickOpensARun 10"
  "drive/TabKeys.ChartTabTakesTheArrowsAtOnce 10"
  "drive/Copying.OrderGrid 10"
  "drive/RunsMenu.DeleteRunMovesTheRunRightClickedEvenWhenTheRowsMoveUnderTheOpenMenu 10"
  "drive/ScriptIdentity.MakeRunRenameAndMakeAgain 10"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/Timeline 9"
  "drive/FocusOrder.TabReachesEveryControlInReadingOrderAndEachShowsItsFocus 9"
  "drive/EditKeys.UndoReachesTheWindowStack 9"
  "drive/RunsTableKeys.EscapeEmptiesTheSearchFieldAndAColumnShownAgainFitsItsTitle 9"
  "drive/MenuStates.LiveAccountSelected 9"
  "drive/EveningReopen.AStoppedScheduledRunShowsOnceAcrossStarts 9"
  "drive/Kinds/NoticeLink.AClickOnTheNoticeShowsWhatFinished/FailedRun 9"
  "drive/Jobs/MenuDuringJob.AMenuOpenWhenTheJobFinishesStaysOpen/NextRun 9"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/Chart 8"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/Assumptions 8"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/Trades 8"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/Robustness 8"
  "drive/Places/FocusWalk.TabWalksEveryControlRoundAndShiftTabBack/Returns 8"
  "drive/EditKeys.DeleteInRunsTableAsksAboutTheTrash 8"
  "drive/Copying.RunsTable 8"
  "drive/Jobs/MenuDuringJob.AMenuOpenWhenTheJobFinishesStaysOpen/Search 8"
  "drive/EditorTyping.AScriptTypedLineByLineIsSavedExactlyAsTyped 8"
  "drive/TimelineKeys.ZoomKeysWorkWhereverTheFocusIs 7"
  "drive/Kinds/NoticeLink.AClickOnTheNoticeShowsWhatFinished/EngineKilled 7"
  "drive/TimelineKeys.EscapeClearsThePickedRangeAndTheZoomKeysStillWork 7"
  "drive/Robustness.TextTypedInAFolderThatCantBeWrittenIsAskedAboutAtCtrlQAndKept 7"
  "drive/Kinds/NoticeLink.AClickOnTheNoticeShowsWhatFinished/Search 7"
  "drive/WelcomeDrive.OpeningAProjectWhoseWindowIsOpenBringsItForwardAndClosesTheWelcomeWindow 7"
  "drive/Jobs/MenuDuringJob.AMenuOpenWhenTheJobFinishesStaysOpen/FirstRun 7"
  "drive/RunsPane.WhatChangedOpensTheHelpAtGoldenReplays 7"
  "drive/InspectorKeys.RangeTabsSayHowToPickARange 6"
  "drive/FaultsShown.ARunDamagedUnderTheOpenRunsPaneIsListedWithItsReasonAndNoFigures 6"
  "drive/NavigatorKeys.TheHighlightedScriptIsTheOneRunNamesAndCtrlRRuns 6"
  "drive/RunCommands.NewPortfolioFromTheMenuAndCtrlRRunsIt 6"
  "drive/RunCommands.CtrlRScansAScanScript 5"
  "drive/TabKeys.TradesTabTakesTheArrowsAndReturnAtOnce 5"
  "drive/Kinds/NoticeLink.AClickOnTheNoticeShowsWhatFinished/EveningStopped 5"
  "drive/Copying.ScanTable 4"
  "drive/Robustness.ASigtermSavesWhatWasJustTypedAndQuits 4"
  "drive/Robustness.AfterThreeEngineKillsRestartBringsTheEngineBack 4"
  "engine_data/VerifiedFiles.AFileChangedAfterItWasRememberedIsCheckedAgain 9"
  "engine_serve/Qlm.TerminalCommandsSayWhereTheyPanicked 4"
  "kit_EditorFlows/IssueJumpsTest.TheCommandsAreOffWhenEveryCheckedScriptIsClean 23"
  "kit_EditorFlows/ScriptActionsTest.ARenameNeverTakesTheNameATrashedScriptsRunsCarry 4"
  "kit_EditorFlows/LineResultsColumnTest.ParamLinesShowSlidersOtherLinesTheirResultAndOnlyVisibleLinesHaveRows 4"
  "kit_EditorFlows/ScriptActionsTest.ARenamedScriptKeepsItsRunsAndANewScriptShowsNoneOfThem 4"
  "kit_Engine/SignalsThroughTheEngine.LookAheadJob 8"
  "kit_EngineRequests/Requests.AnalyzeWithAStoreOrConditionPassesAJobOnlyWhereTheEngineServesItSo 4"
  "kit_Inspectors/RunInspections.ChoicesOfTheRangesLastDayAndTheWholeRunsFunnel 6"
  "kit_Inspectors/RunInspections.HoldingsAtACloseAreThePositionsTheEngineExports 6"
  "kit_Inspectors/RunInspections.RangeFiguresAreTheRunsOwnRowsAndItsActionsChangeTheProject 5"
  "kit_Inspectors/RunInspections.ChoicesRefusedAlikeShowTheirSentenceOnce 5"
  "kit_Model/EveningAgent.ASystemctlThatHangsIsEndedAndSaysSo 5"
  "kit_ProjectFlows/ProjectFlowTest.LookAheadChecksASignalsRunsCommand 39"
  "kit_ProjectFlows/ProjectFlowTest.WalkForwardRefusesShortWindowsAndTooLittleDataThenFinishes 15"
  "kit_ProjectFlows/ProjectFlowTest.ATryTheLogCantTakeIsSaidNotLostInSilence 11"
  "kit_ProjectFlows/EveningFlowTest.ARoutineImportsReplaysWritesOrdersAndScans 9"
  "kit_ProjectFlows/ProjectFlowTest.ALiveAccountIsMadeFromARunFilledReplayedAndDeleted 8"
  "kit_ProjectFlows/EveningFlowTest.BasketsAndTemplatesGoWhereTheTildePathsSay 8"
  "kit_ProjectFlows/ProjectFlowTest.ParameterChangesStartOnePreviewWhichCanBeKept 8"
  "kit_ProjectFlows/EveningFlowTest.AStoppedStepEndsTheRunAndKeepsWhatWasDone 8"
  "kit_ProjectFlows/ProjectFlowTest.SignalsRunsStartOnlyWhenNoOtherJobBeganMeanwhile 8"
  "kit_ProjectFlows/ProjectFlowTest.OrdersAreWrittenForABrokerByTheEngine 6"
  "kit_ProjectFlows/ProjectFlowTest.TriesAreSeededMovedAndRetired 6"
  "kit_ProjectFlows/ProjectFlowTest.SearchRefusesWhatThePlanRefusesThenFinishesAndIsAnnounced 6"
  "kit_ProjectFlows/ProjectFlowTest.TheShownRunsWarningsAreReadOnceAndFollowTheShownRun 6"
  "kit_ProjectFlows/LiveDataFlowTest.AFlexQueryExportIsReadOnceAndItsUnusableRowsCounted 5"
  "kit_ProjectFlows/ProjectFlowTest.AnOlderRunsOrdersBehindASealedLockboxAreNotDue 5"
  "kit_ProjectFlows/ProjectFlowTest.ARunOfTheProjectReproducesAndTheStepIsNoted 5"
  "kit_ProjectFlows/ProjectFlowTest.AScanScriptIsScannedSteppedAndExported 5"
  "kit_ProjectFlows/EveningFlowTest.WithoutOpenDataTheAccountsAndScansSayWhy 5"
  "kit_ProjectFlows/ProjectFlowTest.APortfolioTrialRerunsTheStudysScriptsWithItsValuesUnderThePortfolio 5"
  "kit_ProjectFlows/ProjectFlowTest.RunsTheScriptToItsEndSelectsAndAnnouncesIt 5"
  "kit_ProjectFlows/ProjectFlowTest.AnEngineThatKeptStoppingIsOfferedForARestartThatBringsItBack 5"
  "kit_ProjectFlows/ProjectFlowTest.ShutdownDoesNotWaitForASilentEngineBeyondItsBound 5"
  "kit_ProjectFlows/ProjectFlowTest.ACheckRunsOnTheShownRunAndItsResultLandsInTheRunFolder 5"
  "kit_ProjectFlows/LockboxFlow.SealsHoldsBackMoreRevealsAndTestsOnTheHeldBackDays 4"
  "kit_ProjectFlows/ProjectFlowTest.ThePreviewAfterAnEditScansAScanScript 4"
  "kit_ProjectFlows/ProjectFlowTest.AStrategysCandidatesAreScannedAndABadScriptFailsWithItsSentence 4"
  "kit_ProjectFlows/ProjectFlowTest.ACancelledOrFailedCheckLeavesTheRunFolderAsItWas 4"
  "kit_ProjectFlows/EveningFlowTest.TheScheduledRunPostsItsNoticeShowsWhatStoppedAndQuits 4"
  "kit_ProjectFlows/NavigationFlow.AFallPicksItsDaysOnTheTimeline 4"
  "kit_ProjectFlows/ProjectFlowTest.TheStripFollowsTheWindowFromStartToAFinishedRun 4"
  "kit_ProjectFlows/NavigationFlow.InspectingARangeKeepsAZoomThatHoldsItAndOpensTheRangeInspector 4"
  "kit_ProjectFlows/ProjectFlowTest.FollowsTheFolderOnDisk 4"
  "kit_ProjectFlows/ProjectFlowTest.SettingsRecipesAndTheBenchmarkName 4"
  "kit_ProjectFlows/ProjectFlowTest.AnEditedScanScriptIsPreviewedByScanningIt 4"
  "kit_ProjectFlows/NavigationFlow.ShowOnChartBringsBackAHiddenLineIntoTheLowerPane 4"
  "kit_ProjectFlows/LockboxFlow.ShowOnChartTurnsToTheNewestRunsChart 4"
)

function(qm_write_test_groups)
  cmake_parse_arguments(arg "" "EXECUTABLE;WORKING_DIR;CTEST_FILE;CHUNK;WEIGHT" "PROPERTIES" ${ARGN})
  execute_process(
    COMMAND "${arg_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${arg_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
  endif()

  get_filename_component(program "${arg_EXECUTABLE}" NAME)
  string(REGEX REPLACE "^test_" "" program "${program}")

  # A parameterised case's listing carries its parameter after a '#'; only the names are kept.
  string(REGEX REPLACE "[ ]*#[^\n]*" "" output "${output}")
  if(output MATCHES "[][;\"\\\\$]")
    message(FATAL_ERROR "${arg_EXECUTABLE} lists a test name that can't be passed on: ${output}")
  endif()
  string(REPLACE "\n" ";" lines "${output}")

  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} "")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  # The program's cases of known time, as variables "known_<suite>.<case>" in tenths of a second.
  foreach(known IN LISTS QM_TEST_CASE_SECONDS)
    if(known MATCHES "^${program}/([^ ]+) ([0-9]+)$")
      math(EXPR tenths "${CMAKE_MATCH_2} * 10")
      set("known_${CMAKE_MATCH_1}" ${tenths})
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    # Disabled cases run only when a test starts them itself; ctest shows them as disabled.
    set(cases "")
    foreach(case IN LISTS cases_${suite})
      if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
        set(name "${program}/${suite}.${case}")
        string(APPEND script
          "add_test([==[${name}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${case}]==] "
          "--gtest_also_run_disabled_tests)\n"
          "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
      else()
        list(APPEND cases "${case}")
      endif()
    endforeach()
    list(LENGTH cases count)
    if(count EQUAL 0)
      continue()
    endif()

    # Entries of about equal estimated time, none over CHUNK cases, none estimated over the budget
    # unless one case takes longer alone (times in tenths of a second).
    set(total 0)
    set(costs "")
    foreach(case IN LISTS cases)
      if(DEFINED "known_${suite}.${case}")
        set(cost "${known_${suite}.${case}}")
      else()
        math(EXPR cost "${arg_WEIGHT} * 2")
      endif()
      list(APPEND costs ${cost})
      math(EXPR total "${total} + ${cost}")
    endforeach()
    math(EXPR parts "(${count} + ${arg_CHUNK} - 1) / ${arg_CHUNK}")
    math(EXPR byTime "(${total} + ${QM_TEST_ENTRY_BUDGET} - 1) / ${QM_TEST_ENTRY_BUDGET}")
    if(byTime GREATER parts)
      set(parts ${byTime})
    endif()
    math(EXPR target "(${total} + ${parts} - 1) / ${parts}")
    # Each entry as "<cost>|<case>:<case>…"; a case closes the entry before it when it would take
    # the entry past its share by more than half of the case's own time, or past the budget.
    set(entries "")
    set(chunk "")
    set(taken 0)
    set(spent 0)
    foreach(index RANGE 1 ${count})
      math(EXPR at "${index} - 1")
      list(GET cases ${at} case)
      list(GET costs ${at} cost)
      math(EXPR over "${spent} + ${cost} / 2")
      math(EXPR after "${spent} + ${cost}")
      if(taken GREATER 0 AND (taken EQUAL arg_CHUNK OR over GREATER target OR after GREATER QM_TEST_ENTRY_BUDGET))
        string(JOIN ":" joined ${chunk})
        list(APPEND entries "${spent}|${joined}")
        set(chunk "")
        set(taken 0)
        set(spent 0)
      endif()
      list(APPEND chunk "${suite}.${case}")
      math(EXPR taken "${taken} + 1")
      math(EXPR spent "${spent} + ${cost}")
    endforeach()
    string(JOIN ":" joined ${chunk})
    list(APPEND entries "${spent}|${joined}")

    list(LENGTH entries parts)
    set(part 0)
    foreach(entry IN LISTS entries)
      math(EXPR part "${part} + 1")
      string(REGEX MATCH "^([0-9]+)[|](.*)$" ignored "${entry}")
      set(spent ${CMAKE_MATCH_1})
      if(parts EQUAL 1)
        set(name "${program}/${suite}")
        set(filter "${suite}.*")
      else()
        set(name "${program}/${suite}/${part}")
        set(filter "${CMAKE_MATCH_2}")
      endif()
      # Before ctest has timed a run, entries start in order of this estimate (in seconds), the
      # longest first; afterwards ctest goes by the times it measured.
      math(EXPR seconds "${spent} / 10")
      math(EXPR tenths "${spent} % 10")
      string(APPEND script
        "add_test([==[${name}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIR}]==] "
        "COST ${seconds}.${tenths}")
      foreach(property IN LISTS arg_PROPERTIES)
        string(APPEND script " [==[${property}]==]")
      endforeach()
      string(APPEND script ")\n")
    endforeach()
  endforeach()
  file(WRITE "${arg_CTEST_FILE}" "${script}")
endfunction()
