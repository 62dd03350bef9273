/*
 * Draws the inspector: a tab bar and, under it, the settings form, a run's page, a portfolio's
 * panel or a short text saying what is missing. Model changes end in scheduleRedraw, whose
 * zero-length timer gathers them into one redraw, which rebuilds the widgets from the model's
 * present state. Focus, the form's scroll place and one kept page (page_, known by pageKey_) are
 * carried across by hand. The builders under content hand that page back while its key fits; they
 * may replace page_, but deleting the old one is left to redraw.
 */
#include "app/Run/RunPanel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Design/ChoiceButtons.h"
#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/SelectorBar.h"
#include "app/Design/Symbols.h"
#include "app/Design/Unavailable.h"
#include "app/Portfolio/PortfolioRunPanel.h"
#include "app/Results/RunExports.h"
#include "app/Run/DayChoicesInspector.h"
#include "app/Run/HoldingsInspector.h"
#include "app/Run/PanelActions.h"
#include "app/Run/RangeInspector.h"
#include "app/Run/RunRecipePanel.h"
#include "app/Run/ScriptSection.h"
#include "app/Scan/ScanPane.h"
#include "kit/Engine/EngineClient.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/ActiveEditor.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectNavigation.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectPortfolios.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectRuns.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectStartup.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectTries.h"
#include "kit/Model/ProjectUndo.h"
#include "kit/Model/RunCommand.h"
#include "kit/Model/ScanState.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Run/PanelMode.h"
#include "kit/Run/PanelNotes.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::app {

namespace {

// A plain frame paints its line in the foreground colour, so moving that role to Mid gives a soft
// line that follows the palette.
QFrame* rpDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Whether the run or study folder was made from a signals folder rather than a project script.
bool rpFromSignals(const std::filesystem::path& folder) {
    // With the error code the test does not throw; a name that can't be looked up counts as
    // absent.
    std::error_code ec;
    // One of these names is enough to make it a project's folder: with just "scripts" inside, the
    // third test returns false. With none of them, the answer is true.
    for (const char* name : {"script.qlm", "portfolio.json", "scripts"})
        if (std::filesystem::exists(folder / name, ec)) return false;
    return true;
}

}  // namespace

// The buttons stand in the order of kit::allPanelModes, so a button's index is also the mode's
// index there. The choice is written straight to the memory, held by reference, which must
// therefore outlive the picker.
ModePicker::ModePicker(kit::RunPanelMemory& memory, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    QStringList titles;
    int chosen = 0;
    for (auto mode : kit::allPanelModes) {
        const auto t = kit::panelModeTitle(mode);
        titles << QString::fromUtf8(t.data(), qsizetype(t.size()));
        // Read after the title is added, so the index is one less than the count: a match on the
        // second mode finds two titles and gives 1. With no match the first button stays chosen.
        if (memory.mode() == mode) chosen = int(titles.size() - 1);
    }
    choice_ = new SegmentedChoice(titles, chosen, [&memory](int i) { memory.setMode(kit::allPanelModes[size_t(i)]); }, true, this);
    choice_->readAsPageTabs(QStringLiteral("Modes"));
    row->addWidget(choice_);
    setAccessibleName(QStringLiteral("Mode"));
    setToolTip(QStringLiteral("Run once, search the parameters for the best setting, or walk forward: search one window of history, trade the next with the winner, and step on"));
}

RunPanel::RunPanel(RunPanelModels models, QWidget* parent) : QWidget(parent), m_(std::move(models)) {
    AccessibleRole::name(this, QAccessible::Pane, QStringLiteral("Inspector"));
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    // A single shot of zero length fires once control is back in the event loop. Several changes
    // in a row thus cost one redraw, and a widget whose signal asked for it is not torn down in
    // the middle of its own handler.
    redrawTimer_ = new QTimer(this);
    redrawTimer_->setSingleShot(true);
    redrawTimer_->setInterval(0);
    connect(redrawTimer_, &QTimer::timeout, this, &RunPanel::redraw);
    // What these parts announce draws the panel again, but for the members it never shows
    // (modelChanged); previews made or kept and the window's kept studies do too.
    kit::followChanges({&m_.selection, &m_.tabs, &m_.comparisons, &m_.checks, &m_.scans, &m_.startup, &m_.contents, &m_.folders,
                        &m_.data, &m_.jobs, &m_.navigation, &m_.undo, &m_.editor, &m_.runChecks, &m_.runLibrary, &m_.live},
                       this, &RunPanel::modelChanged);
    connect(&m_.unsaved, &kit::UnsavedEdits::changed, this, &RunPanel::modelChanged);
    connect(&m_.previews, &kit::PreviewState::changed, this, &RunPanel::scheduleRedraw);
    // The hook may be left empty, and then changes to the kept studies draw nothing by themselves.
    if (m_.followStudyCache) m_.followStudyCache(this, [this] { scheduleRedraw(); });
    auto& m = m_.memory;
    // These go straight to scheduleRedraw, without the filter on member names. Because
    // lastGoodChanged is among them, redraw silences the memory while it stores a check itself.
    for (auto signal : {&kit::RunPanelMemory::modeChanged, &kit::RunPanelMemory::showsAdvancedChanged,
                        &kit::RunPanelMemory::fitnessChecksChanged, &kit::RunPanelMemory::paramProblemsChanged,
                        &kit::RunPanelMemory::benchmarkChanged, &kit::RunPanelMemory::lastGoodChanged})
        connect(&m, signal, this, &RunPanel::scheduleRedraw);
    setMinimumWidth(280);
    // Drawn directly rather than through the timer, so the panel has its content as soon as it is
    // constructed.
    redraw();
}

RunPanel::~RunPanel() = default;

// Gives the tabs in the order the bar shows them. Without a run these are settings and info; with
// a run holdings is added, and with a range picked the full row is settings, info, range, day,
// holdings. Redraw turns a button's index back into a tab through this list.
std::vector<kit::InspectorTab> RunPanel::visibleTabs() const {
    std::vector<kit::InspectorTab> tabs{kit::InspectorTab::settings, kit::InspectorTab::info};
    const auto run = m_.selection.selectedRun();
    if (!run) return tabs;
    const auto& timelines = m_.comparisons.timelines();
    auto it = timelines.find(run->id());
    // The range's tabs show while a range is picked, and while one of them is chosen (View ▸
    // Inspection Range, Alt+3) to say how to pick one.
    const auto chosen = m_.tabs.inspectorTab();
    if ((it != timelines.end() && it->second.range) || chosen == kit::InspectorTab::range || chosen == kit::InspectorTab::day) {
        tabs.push_back(kit::InspectorTab::range);
        tabs.push_back(kit::InspectorTab::day);
    }
    tabs.push_back(kit::InspectorTab::holdings);
    return tabs;
}

// The number comes from the tab's raw value, not its place in the bar: a raw value of 3 ends the
// text with "(Alt+3)" even when other tabs are hidden.
QString RunPanel::tabHelp(kit::InspectorTab tab) {
    // The keys that choose the tab on Linux: Alt and the tab's number.
    return QString::fromUtf8(kit::InspectorTabInfo::title(tab)) + QStringLiteral(" (Alt+") +
           QString::number(kit::InspectorTabInfo::rawValue(tab)) + QStringLiteral(")");
}

// Members are matched by name, and a name not listed here redraws. A new member is therefore shown
// without further work, while renaming a listed one without changing this list brings its redraws
// back.
void RunPanel::modelChanged(const QString& member) {
    // Members the panel never shows redraw nothing.
    static const QStringList ignored{"activeProgress", "activeTimeLeft", "resultsHeight", "dayPicks", "runFolderReloads",
                                     "revealRequest", "visited", "lookAheadCommand", "splitCondition"};
    if (ignored.contains(member)) return;
    scheduleRedraw();
}

void RunPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Defaults saved from another window show once the panel comes into view again.
    if (formState_->defaultsRead) {
        // Cleared before the redraw is asked for, so one reading of the defaults leads to one
        // redraw and later showings don't repeat it.
        formState_->defaultsRead = false;
        scheduleRedraw();
    }
}

// Connected by setupPanel to the selected scan's state; its other members are passed over, so they
// cause no redraw from here.
void RunPanel::scanChanged(const QString& member) {
    // A scan that starts or ends turns the Scan button off or on.
    if (member == QLatin1String("running")) scheduleRedraw();
}

void RunPanel::scheduleRedraw() {
    // A timer already waiting is left alone, not restarted, so a steady stream of changes cannot
    // keep putting the redraw off.
    if (!redrawTimer_->isActive()) redrawTimer_->start();
}

void RunPanel::keepCheck() {
    // Makes sure the project holds a check of the selected script, once per newly selected script.
    const auto script = m_.selection.selectedScript();
    // No script gives an empty key, which is remembered too: going from a script to none and back
    // to the same script asks for its check again.
    const std::string key = script ? script->relativePath : std::string();
    if (key == checkedScript_) return;
    checkedScript_ = key;
    if (script) {
        m_.checks.ensureCheck(*script);
        const auto& checks = m_.checks.checks();
        auto it = checks.find(script->relativePath);
        // A check without params does not replace the one held, so the last good one stays
        // available while a script is broken.
        if (it != checks.end() && it->second.params) m_.memory.storeLastGood(script->relativePath, it->second);
    }
}

// Rebuilds everything but the kept page. The order matters: focus and scroll place are read from
// the old widgets before these go, and are given back once the new ones are laid out.
void RunPanel::redraw() {
    // A field being typed in keeps its text: wait for it to commit.
    if (PanelFocus::redrawsLater(this, *redrawTimer_)) return;
    const PanelFocus focus = PanelFocus::of(this);
    keepCheck();
    // keepCheck stores a check just when the selection changes. This catches one that came in
    // later for the same script, and skips the store when the held check is equal.
    if (auto script = m_.selection.selectedScript()) {
        const auto& checks = m_.checks.checks();
        auto it = checks.find(script->relativePath);
        if (it != checks.end() && it->second.params) {
            const auto* held = m_.memory.goodCheck(script->relativePath);
            if (!held || !(*held == it->second)) {
                // Unblocked, the store could announce lastGoodChanged and ask for another redraw,
                // though the drawing below already has the new check.
                QSignalBlocker quiet(&m_.memory);
                m_.memory.storeLastGood(script->relativePath, it->second);
            }
        }
    }
    // Without a form the earlier value stays, so going from the settings to a run's page and back
    // finds the form where it was left.
    if (form_) scrollValue_ = form_->place();
    // Painting is off until the new content is in place, so the half-built panel never shows.
    // Every way out below this line must turn it on again.
    setUpdatesEnabled(false);
    while (QLayoutItem* item = stack_->takeAt(0)) {
        // The layout item and its widget are separate: deleting the item leaves the widget alive
        // under the panel. The kept page merely leaves the layout here and may be put back below.
        if (QWidget* w = item->widget(); w && w != page_) {
            // Deletion waits for the event loop, so the widget is hidden now or it would lie under
            // the new content until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Both point at widgets now due for deletion. setupPanel sets them again; with any other body
    // they stay null, and the form steps below are skipped.
    form_ = nullptr;
    actions_ = nullptr;

    const auto tabs = visibleTabs();
    std::vector<SelectorBar::Item> items;
    for (auto t : tabs) items.push_back({QString::fromUtf8(kit::InspectorTabInfo::symbol(t)), tabHelp(t)});
    // Stays -1, no button chosen, when the model's tab is not in the row, as with holdings chosen
    // and no run selected.
    int chosen = -1;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == m_.tabs.inspectorTab()) chosen = int(i);
    tabs_ = new SelectorBar(items, chosen, this);
    tabs_->readAsPageTabs(QStringLiteral("Inspector tabs"));
    // The list is copied into the handler, so an index is read against the tabs this very bar was
    // built with, whatever visibleTabs would give by then. The bounds test also drops an index of
    // -1.
    connect(tabs_, &SelectorBar::selectionChanged, this, [this, tabs](int i) {
        if (i >= 0 && size_t(i) < tabs.size()) m_.tabs.setInspectorTab(tabs[size_t(i)]);
    });
    stack_->addWidget(tabs_);
    stack_->addWidget(rpDivider(this));
    // Remembered before content runs, since content may put a new page into page_, and the old one
    // could then no longer be found for deletion.
    QWidget* previous = page_;
    body_ = content();
    if (previous && previous != body_) {
        // The kept page no longer applies: it goes with the rest.
        previous->hide();
        previous->deleteLater();
        // Going from info to holdings, page_ already holds the new page and its key must stay.
        // Going from info to the settings, page_ still holds the old page, so both are cleared, or
        // the next visit would hand back a deleted widget.
        if (page_ == previous) {
            page_ = nullptr;
            pageKey_.clear();
        }
    }
    stack_->addWidget(body_, 1);
    // A child made under a parent already on screen stays hidden until it is shown, and the kept
    // page is simply shown again.
    for (int i = 0; i < stack_->count(); ++i)
        if (QWidget* w = stack_->itemAt(i)->widget()) w->show();
    if (form_) {
        form_->widget()->adjustSize();
        // A panel on screen lays its new form out at once, so the form shows from its first frame
        // as it will stay: its scroll bar shown when it scrolls, at the place the old one had (a
        // place kept against a half-made form's height would be cut short).
        if (isVisible()) {
            // The first pass settles the layouts inside the new widgets, activating the panel's
            // layout then gives the form its size, and the second pass handles the requests that
            // this raised.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (layout()) layout()->activate();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Delivers the calls queued for the form now, instead of one turn of the event loop
            // later.
            QCoreApplication::sendPostedEvents(form_, QEvent::MetaCall);
        }
        form_->keepPlace(scrollValue_);
    }
    setUpdatesEnabled(true);
    focus.restore(this);
}

QWidget* RunPanel::emptyState(const QString& title, const QString& symbol, const QString& description) {
    // The one empty-state look of every pane, inset from the panel's edges.
    auto* w = new QWidget(this);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(12, 20, 12, 20);
    col->addWidget(new Unavailable(symbol, title, description, w));
    return w;
}

// Picks the body, first match first: a run's page, then the texts for a missing range or run, then
// the portfolio, then the script, and last a text on why there is no script. A tab lacking its
// needs falls through: holdings without a run shows the settings content.
QWidget* RunPanel::content() {
    const auto tab = m_.tabs.inspectorTab();
    const auto run = m_.selection.selectedRun();
    if (run && tab != kit::InspectorTab::settings)
        if (QWidget* page = runInspector(tab, *run)) return page;
    if (run && (tab == kit::InspectorTab::range || tab == kit::InspectorTab::day) && !m_.comparisons.inspectionRange())
        return emptyState(QStringLiteral("Pick a range on the Timeline"), QString::fromUtf8(kit::InspectorTabInfo::symbol(tab)),
                          tab == kit::InspectorTab::range
                              ? QStringLiteral("Drag across the Timeline tab\u2019s chart to see what the run did over those days.")
                              : QStringLiteral("Drag across the Timeline tab\u2019s chart: the last day of the range shows its choices."));
    if (!run && tab == kit::InspectorTab::info)
        return emptyState(QStringLiteral("No Run Shown"), QStringLiteral("info.circle"),
                          QStringLiteral("Run (") + QString::fromStdString(kit::PanelNotes::runKeys()) +
                              QStringLiteral("), or pick a run in the results area, to see what it used."));
    // The settings content, also for a tab without what it needs.
    if (auto portfolio = m_.selection.selectedPortfolio()) {
        // The portfolio's own panel draws itself as the model changes; it is kept while it shows
        // the same portfolio.
        const std::string key = "portfolio/" + portfolio->relativePath;
        if (page_ && key == pageKey_) return page_;
        // The page before this one is not deleted here: redraw still holds it and removes it after
        // content returns.
        page_ = new PortfolioRunPanel(
            PortfolioRunModels{m_.contents, m_.portfolios, m_.studies, m_.params,
                               m_.data, m_.selection, m_.checks, m_.jobs,
                               m_.unsaved, m_.memory, m_.engine, m_.home},
            *portfolio, this, formState_, formula_);
        pageKey_ = key;
        return page_;
    }
    if (auto script = m_.selection.selectedScript()) return setupPanel(*script);
    // Reached with neither a portfolio nor a script selected. A run's folder is asked before a
    // search's, and it decides whether the script was never there or has gone from the project.
    std::optional<std::filesystem::path> folder;
    if (run) folder = run->url;
    else if (auto study = m_.selection.selectedSearch()) folder = study->url;
    if (folder && rpFromSignals(*folder))
        return emptyState(QStringLiteral("From a Signals Folder"), QStringLiteral("tablecells"),
                          QStringLiteral("Its signals came from a folder and its settings from a config, not from a script in the project."));
    return emptyState(QStringLiteral("No Script"), QStringLiteral("doc.text"),
                      QString::fromStdString(m_.selection.ownerName().value_or("The script")) + QStringLiteral(" is no longer in the project."));
}

// Builds the settings body anew on each redraw and sets form_ and actions_ as it goes. It is not a
// kept page, so what the user has entered must live in the memory, the params or formState_, not
// in these widgets.
QWidget* RunPanel::setupPanel(const kit::ScriptFile& script) {
    auto* w = new QWidget(this);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const bool scan = m_.checks.kind(script) == core::ScriptKind::scan;
    const auto mode = m_.memory.mode();
    // This runs again at each redraw for the same scan state; without the unique connection every
    // redraw would add one more call of scanChanged. Qt can tell such repeats for a member
    // function but not for a lambda.
    if (scan) connect(m_.scans.scanState(script).get(), &kit::ScanState::changed, this, &RunPanel::scanChanged, Qt::UniqueConnection);

    form_ = new InspectorForm(w);
    if (!scan) form_->addSection(new ModePicker(m_.memory, form_->body()));
    const auto subject = m_.studies.searchSubject();
    // The remembered mode does not count for a scan, and without a search subject there is nothing
    // to optimize, so both show the script's own section. Past this test the subject is known to
    // be set.
    if (scan || mode == kit::PanelMode::run || !subject) {
        std::optional<QString> engineFailure;
        if (m_.startup.engineStatus().state == kit::EngineStatus::State::failed) engineFailure = m_.startup.engineStatus().message;
        auto* section = new ScriptSection(ScriptSectionModels{m_.checks, m_.params, m_.contents,
                                                              m_.folders, m_.selection, m_.memory,
                                                              engineFailure},
                                          script, form_->body());
        connect(section, &ScriptSection::digestsRead, this, &RunPanel::scheduleRedraw);
        form_->addSection(section);
    } else if (mode == kit::PanelMode::optimize) {
        auto* section = new OptimizeSection(m_.contents, m_.studies, m_.memory, *subject, false, formula_,
                                            form_->body());
        connect(section, &OptimizeSection::redrawNeeded, this, &RunPanel::scheduleRedraw);
        form_->addSection(section);
    } else {
        // Walking forward also searches, so its own section is followed by the same kind of search
        // section that optimizing shows.
        form_->addSection(new WalkForwardSection(m_.studies, m_.memory, *subject, form_->body()));
        form_->addSection(rpDivider(form_->body()));
        auto* section = new OptimizeSection(m_.contents, m_.studies, m_.memory, *subject, true, formula_,
                                            form_->body());
        connect(section, &OptimizeSection::redrawNeeded, this, &RunPanel::scheduleRedraw);
        form_->addSection(section);
    }
    form_->addSection(rpDivider(form_->body()));
    // Beside the scan pane: every value of the scan's selected row.
    if (m_.scans.showsScan()) {
        form_->addSection(new ScanRowSection(m_.scans.scanState(script), form_->body()));
        form_->addSection(rpDivider(form_->body()));
    }
    if (!scan) {
        auto* settings = new RunSettingsSections(
            RunSettingsModels{m_.contents, m_.params, m_.data, m_.studies,
                              m_.memory, m_.engine, m_.home},
            formState_, form_->body());
        connect(settings, &RunSettingsSections::redrawNeeded, this, &RunPanel::scheduleRedraw);
        form_->addSection(settings);
    }
    col->addWidget(form_, 1);

    // Added beside the form rather than inside it, so the action stays in view while the form
    // scrolls.
    actions_ = new PanelActionBar(w);
    actions_->setPlace(QStringLiteral("run panel"));
    if (scan || mode == kit::PanelMode::run)
        actions_->setAction(runAction(RunActionModels{m_.selection, m_.checks, m_.scans,
                                                      m_.running, m_.contents, m_.data,
                                                      m_.params}));
    else if (mode == kit::PanelMode::optimize) actions_->setAction(searchAction(m_.studies, m_.data));
    else actions_->setAction(walkForwardAction(m_.studies, m_.data));
    col->addWidget(actions_);
    return w;
}

// Gives the page for a tab of this run, or null when there is none: range and day without a picked
// range, and settings. After the first test the range can be read for those two tabs without
// asking again.
QWidget* RunPanel::runInspector(kit::InspectorTab tab, const kit::RunEntry& run) {
    const auto range = m_.comparisons.inspectionRange();
    if ((tab == kit::InspectorTab::range || tab == kit::InspectorTab::day) && !range) return nullptr;
    // A page lives while the same tab shows the same run; a new pick only changes its input.
    const std::string key = std::to_string(kit::InspectorTabInfo::rawValue(tab)) + "/" + run.id();
    if (page_ && key == pageKey_) {
        // The key holds the tab, so a matching page is of that tab's kind and at most one cast
        // succeeds. An info page matches none of them and is returned as it is.
        if (auto* r = qobject_cast<RangeInspector*>(page_)) r->setRange(*range);
        else if (auto* d = qobject_cast<DayChoicesInspector*>(page_)) d->setIndex(range->upper);
        else if (auto* h = qobject_cast<HoldingsInspector*>(page_)) h->setIndex(m_.comparisons.timelineDay());
        return page_;
    }
    QWidget* page = nullptr;
    switch (tab) {
    case kit::InspectorTab::info: {
        auto* recipe = new RunRecipePanel(
            RunRecipeModels{m_.contents, m_.folders, m_.previews, m_.params, m_.checks,
                            m_.unsaved, m_.data, m_.jobs, m_.repro,
                            m_.memory, m_.runsView, m_.library},
            run, this);
        recipe->setOnExport([this](const kit::RunEntry& r, const std::string& kind) { exportRun(r, kind); });
        recipe->setOnReportWrongResult([this](const kit::RunEntry& r) { m_.repro.reportWrongResult(r); });
        page = recipe;
        break;
    }
    case kit::InspectorTab::range: {
        // The handlers copy this pointer and so don't reach through the panel; the command itself
        // must outlive the page.
        kit::RunCommand* command = &m_.runCommand;
        page = new RangeInspector(
            RangeInspectorModels{m_.folders, m_.contents, m_.params, m_.memory,
                                 m_.comparisons, m_.tabs, m_.figureLinks, m_.selection,
                                 m_.jobs, m_.data, [command] { return command->canRunSelection(); },
                                 [command] { command->runSelection(); }},
            run, *range, this);
        break;
    }
    case kit::InspectorTab::day:
        // The day shown is the last one of the range, the same one setIndex passes on when the
        // range changes.
        page = new DayChoicesInspector(m_.folders, m_.engine, m_.data, run, range->upper, this);
        break;
    case kit::InspectorTab::holdings:
        page = new HoldingsInspector(m_.folders, m_.engine, m_.figureLinks, run,
                                     m_.comparisons.timelineDay(), this);
        break;
    // Returns before page_ and its key are touched, so the kept page is still known to redraw.
    case kit::InspectorTab::settings: return nullptr;
    }
    page_ = page;
    pageKey_ = key;
    return page;
}

void RunPanel::exportRun(const kit::RunEntry& run, const std::string& kind) {
    // Made at the first export and used again for later ones.
    if (!exports_) exports_ = new RunExports(window(), &m_.engine);
    // An unknown kind exports nothing. The report alone also takes the run's tries and the
    // library's names.
    if (kind == "report")
        exports_->exportReport(run, m_.tries.triesRefForRun(run.id()), m_.library.namesByFingerprint());
    else if (kind == "tables") exports_->exportTables(run);
    else if (kind == "python") exports_->exportForPython(run);
}

}  // namespace qm::app
