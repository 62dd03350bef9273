/*
 * Assembles the results side of the window: a bar with tabs and export, a stack of notices, and
 * one page chosen in the order scan, study, run, "No Runs Yet". The models announce changes by
 * name, and update() turns a name into the redraws it calls for. Clicks on the tabs and the editor
 * toggle write to the models, and the widgets follow from there. sourceFor() hands the results
 * pane its questions and actions as functions over the same models. Studies are read in the
 * background one at a time, and the selected one gets its page tabs once it has been read.
 */
#include "app/Results/ResultsArea.h"
#include "app/Results/RobustnessHost.h"

#include <algorithm>
#include <QButtonGroup>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Design/Bars.h"
#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/ChoiceButtons.h"
#include "app/Design/Palette.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/Symbols.h"
#include "app/Results/CompareMenu.h"
#include "app/Results/ComparedChangesLine.h"
#include "app/Results/ResultsPane.h"
#include "app/Results/RunExports.h"
#include "app/Results/StudyPage.h"
#include "kit/Engine/EngineClient.h"
#include "kit/History/RunDigestCache.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectTries.h"
#include "kit/Model/ProjectUndo.h"
#include "kit/Model/RunCommand.h"
#include "kit/Results/ConditionSplit.h"
#include "kit/Run/RunPanelMemory.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/CompareMenuModel.h"
#include "kit/Results/LateStart.h"
#include "app/Results/NoTradesNotice.h"
#include "app/Run/RunPanelNotices.h"

namespace qm::app {

namespace {

QString areaText(const std::string& s) { return QString::fromStdString(s); }

// Parameters only from a digest some other view has read already: drawing the menu reads no file.
kit::CompareMenuModel::Run menuRun(const kit::ProjectFolders& folders, const kit::RunEntry& run) {
    const int n = int(folders.runNumber(run));
    // Without a cached digest the label is made with an empty parameter text.
    const auto digest = kit::RunDigestCache::shared().cached(run.url);
    return {run.id(), n, kit::CompareMenuModel::label(n, digest ? digest->paramsText() : std::string(), run.created)};
}

// What the results pane asks of the window, answered by its parts (kept with the pane's functions,
// which may outlive the area's own copy).
ResultsSource sourceFor(const ResultsAreaModels& models, kit::ResultsCache& cache, QWidget* area) {
    // The lambdas below share this one copy of the struct, so it lives as long as any of them. The
    // models it refers to, and the cache, are not copied and must outlive these functions.
    const auto m = std::make_shared<const ResultsAreaModels>(models);
    ResultsSource s;
    s.engine = &m->engine;
    s.cache = &cache;
    s.openData = [m] { return m->data.openData(); };
    s.split = kit::ConditionSplitHost::of(m->engine, m->data, m->tabs);
    s.tries = [m](const std::filesystem::path& folder) { return m->tries.triesRefForRun(folder.filename().string()); };
    // Goes from the folder's name to its run, then to the run it is compared with, and returns
    // that run's folder with a title such as "Run 12". Nothing comes back when the folder is no
    // known run or has no comparison.
    s.compared = [m](const std::filesystem::path& folder)
        -> std::optional<std::pair<std::filesystem::path, QString>> {
        auto run = m->folders.runEntry(folder.filename().string());
        if (!run) return std::nullopt;
        auto other = m->comparisons.comparedRun(*run);
        if (!other) return std::nullopt;
        return std::pair{other->url, QStringLiteral("Run %1").arg(m->folders.runNumber(*other))};
    };
    auto shownRun = [m]() { return m->selection.selectedRun(); };
    // The Trades tab's "show on the chart": the shown run's chart on the security and days, then its tab.
    auto chartOn = [m, &cache](core::SecurityID security, std::optional<int64_t> strategy, core::Day from,
                               core::Day to) {
        auto run = m->selection.selectedRun();
        if (!run) return;
        // The span is set on the chart model first, so that the chart has it when its tab comes
        // up. Without a cache entry just the tab changes.
        if (auto entry = cache.find(run->url))
            kit::ChartModel::model(entry->folder)->show(security, strategy, kit::ChartModel::Days{from, to});
        m->tabs.setRunTab(kit::RunTab::chart);
    };
    s.trades.showSecurity = chartOn;
    s.trades.showOnChart = [chartOn](const kit::TradeItem& item, core::Day from, core::Day to) {
        chartOn(item.trade.security, item.trade.strategy, from, to);
    };
    s.summary.knowsRun = true;
    s.summary.inspect = [m, shownRun](kit::IndexSpan span) {
        if (auto run = shownRun()) m->figureLinks.inspectOnTimeline({span.lo, span.hi}, *run);
    };
    s.summary.showTab = [m](kit::RunTab tab) { m->tabs.setRunTab(tab); };
    // Three answers are possible: no value means the check may start, an empty text means there is
    // no run to check, and any other text is the reason for the refusal.
    s.summary.checkBlocker = [m, shownRun](SummaryHost::Check check) -> std::optional<QString> {
        auto run = shownRun();
        if (!run) return QString();
        if (auto refusal = m->runChecks.checkBlocker(RobustnessHost::checkOf(check), *run))
            return QString::fromStdString(*refusal);
        return std::nullopt;
    };
    s.summary.startCheck = [m, shownRun](SummaryHost::Check check) {
        if (auto run = shownRun()) m->runChecks.startCheck(RobustnessHost::checkOf(check), *run);
    };
    s.summary.settingsStart = [m]() { return m->contents.file().run.start; };
    s.summary.startOn = [m](core::Day day) { kit::LateStart::startOn(m->contents, m->params, m->runPanel, day); };
    s.summary.projectFile = &m->contents;
    s.summary.library = &m->library;
    // The column counts as out of view when it is turned off or when the editor that holds it is
    // hidden. Without a selected script there is nothing to offer.
    s.summary.offersLineResults = [m] {
        return m->selection.selectedScript().has_value() && (!m->tabs.showsLineResults() || m->tabs.editorHidden());
    };
    s.summary.showLineResults = [m] {
        // Both settings are needed: turning the column on in a hidden editor, or showing the
        // editor without the column, would still leave it out of view.
        m->tabs.setShowsLineResults(true);
        m->tabs.setEditorHidden(false);
    };
    s.summary.compareMenu = [m, shownRun]() -> QWidget* {
        auto run = shownRun();
        if (!run) return nullptr;
        // The input is a snapshot taken when the menu is made. shownState below writes out the
        // same runs, choice and problem, so a fact added to the menu belongs there too.
        kit::CompareMenuModel::Input in;
        in.entry = menuRun(m->folders, *run);
        in.script = run->script;
        if (auto c = m->comparisons.comparedRun(*run)) in.compared = menuRun(m->folders, *c);
        if (auto b = m->comparisons.baseline(run->script)) in.baseline = menuRun(m->folders, *b);
        if (auto p = m->comparisons.previousRun(*run)) in.previous = menuRun(m->folders, *p);
        for (const auto& r : m->contents.runs())
            if (r.script == run->script) in.ownerRuns.push_back(menuRun(m->folders, r));
        in.isPreview = m->folders.isPreview(*run);
        auto it = m->comparisons.compareChoices().find(run->id());
        // A choice stored for this run wins; otherwise the default for the run is shown as the
        // current one.
        const kit::CompareChoice choice = it == m->comparisons.compareChoices().end() ? m->comparisons.defaultCompareChoice(*run) : it->second;
        switch (choice.kind) {
            case kit::CompareChoice::Case::baseline: in.current = kit::CompareMenuChoice::of(kit::CompareMenuChoice::Kind::baseline); break;
            case kit::CompareChoice::Case::previous: in.current = kit::CompareMenuChoice::of(kit::CompareMenuChoice::Kind::previous); break;
            case kit::CompareChoice::Case::none: in.current = kit::CompareMenuChoice::of(kit::CompareMenuChoice::Kind::none); break;
            case kit::CompareChoice::Case::run: in.current = kit::CompareMenuChoice::named(choice.payload); break;
        }
        in.libraryProblem = m->runsView.problem();
        // The menu acts on the run it was made for, even if the selection has moved on by the time
        // an item is picked.
        const kit::RunEntry entry = *run;
        return new CompareMenu(kit::CompareMenuModel::make(in), [m, entry](const kit::CompareMenuModel::Item& item) {
            using K = kit::CompareMenuModel::Item::Kind;
            switch (item.kind) {
                case K::choice: {
                    if (!item.choice) return;
                    kit::CompareChoice c;
                    switch (item.choice->kind) {
                        case kit::CompareMenuChoice::Kind::baseline: c = kit::CompareChoice::baseline(); break;
                        case kit::CompareMenuChoice::Kind::previous: c = kit::CompareChoice::previous(); break;
                        case kit::CompareMenuChoice::Kind::none: c = kit::CompareChoice::none(); break;
                        case kit::CompareMenuChoice::Kind::run: c = kit::CompareChoice::run(item.choice->run); break;
                    }
                    // The setter takes the whole map, so a copy is changed and handed back; the
                    // other runs' choices go along untouched.
                    auto map = m->comparisons.compareChoices();
                    map[entry.id()] = c;
                    m->comparisons.setCompareChoices(map);
                    return;
                }
                // A baseline is kept per script, not per run: this item sets it for the run's
                // script, and the next one clears it by passing no run.
                case K::useAsBaseline: m->comparisons.setBaseline(entry, entry.script); return;
                case K::clearBaseline: m->comparisons.setBaseline(std::nullopt, entry.script); return;
                case K::compareInRunsView: m->comparisons.compareWithPrevious(entry); return;
                case K::divider: return;
            }
        });
    };
    s.summary.changesLine = [m, shownRun]() -> QWidget* {
        auto run = shownRun();
        if (!run) return nullptr;
        auto other = m->comparisons.comparedRun(*run);
        if (!other) return nullptr;
        return new ComparedChangesLine(&m->engine, other->url, int(m->folders.runNumber(*other)), run->url,
                                       int(m->folders.runNumber(*run)));
    };
    s.timeline = [m](const std::filesystem::path& folder, std::shared_ptr<const core::RunFolder> run,
                     std::shared_ptr<const kit::RunAnalysis> analysis) {
        kit::TimelineInputs in;
        in.runPath = folder;
        in.run = std::move(run);
        in.analysis = std::move(analysis);
        // Timelines are stored under the folder's name, so one run's zoom, range and day do not
        // show up on another's. The name is captured because the functions below are called after
        // this one has returned.
        const std::string name = folder.filename().string();
        in.span = [m, name] {
            kit::TimelineShownSpan shown;
            auto it = m->comparisons.timelines().find(name);
            // A run without a stored timeline gets a span with nothing set.
            if (it == m->comparisons.timelines().end()) return shown;
            // The store and the timeline tab use different types for the same pair of days. Both
            // ends carry over unchanged: a stored 10 to 20 becomes a window from 10 to 20, and
            // setSpan does the reverse.
            auto window = [](const std::optional<kit::ClosedSpan<int64_t>>& s) -> std::optional<kit::DayWindow> {
                if (!s) return std::nullopt;
                return kit::DayWindow{s->lower, s->upper};
            };
            shown.zoom = window(it->second.zoom);
            shown.range = window(it->second.range);
            shown.day = it->second.day;
            return shown;
        };
        in.setSpan = [m, name](const kit::TimelineShownSpan& shown) {
            auto span = [](const std::optional<kit::DayWindow>& w) -> std::optional<kit::ClosedSpan<int64_t>> {
                if (!w) return std::nullopt;
                return kit::ClosedSpan<int64_t>{w->lower, w->upper};
            };
            // Replaces this run's entry in a copy of the map and stores the copy, so the spans of
            // other runs are kept.
            auto spans = m->comparisons.timelines();
            spans[name] = kit::TimelineSpan{span(shown.zoom), span(shown.range), shown.day};
            m->comparisons.setTimelines(spans);
        };
        in.pickDay = [m, name](int64_t day) { m->comparisons.pickDay(day, name); };
        in.showRange = [m] {
            if (m->tabs.inspectorTab() != kit::InspectorTab::range) m->tabs.setInspectorTab(kit::InspectorTab::range);
        };
        // Falls back to the info tab only from the range tab; someone reading another inspector
        // tab is left there.
        in.rangeCleared = [m] {
            if (m->tabs.inspectorTab() == kit::InspectorTab::range) m->tabs.setInspectorTab(kit::InspectorTab::info);
        };
        in.dayPicks = [m] { return m->comparisons.dayPicks(); };
        in.readComparesOnTabs = [m] { return m->comparisons.comparesOnTabs(); };
        // The tab follows the stored timelines, the day picks and whether the compared run shows.
        in.watch = [m](QObject* context, std::function<void(const QString&)> changed) {
            QObject::connect(&m->comparisons, &kit::ProjectComparisons::changed, context, std::move(changed));
        };
        return in;
    };
    s.comparesOnTabs = [m] { return m->comparisons.comparesOnTabs(); };
    s.setComparesOnTabs = [m](bool on) { m->comparisons.setComparesOnTabs(on); };
    s.inspectOnTimeline = [m, shownRun](kit::DayWindow window) {
        if (auto run = shownRun()) m->figureLinks.inspectOnTimeline({window.lower, window.upper}, *run);
    };
    s.showOnTimeline = [m](const core::RunBreakdown::Fall& fall, const core::RunFolder& run,
                           const kit::RunAnalysis& analysis) { m->figureLinks.showOnTimeline(fall, run, analysis); };
    // Whether the selection can run is passed as a function, so it is answered at the moment it is
    // asked and not when the inputs are filled.
    s.robustness = [m](RobustnessInputs& in) {
        RobustnessHost::fill({m->folders, m->runChecks, m->jobs, [m] { return m->runCommand.canRunSelection(); },
                              [m] { m->runCommand.runSelection(); }},
                             in);
    };
    s.showInFiles = [](const std::filesystem::path& p) { RunExports::showInFiles(QString::fromStdString(p.string())); };
    // The Summary's compare menu lists the runs of the shown run's script and what it is compared
    // with; the Summary's trust strip and the Assumptions name the run's data and the open data.
    s.shownState = [m](const core::RunFolder& folder, kit::RunTab tab) {
        // The result is a text made for comparing: it changes when one of the facts below changes.
        // Tabs other than the overview and the assumptions show none of these facts, so their text
        // is empty.
        QStringList state;
        const auto named = [m](const std::optional<kit::RunEntry>& run) {
            // A run with the id "a" and the number 7 is written "a:7". A missing run is written as
            // an empty part, which still holds its place in the list.
            return run ? QString::fromStdString(run->id()) + QChar(':') + QString::number(m->folders.runNumber(*run)) : QString();
        };
        if (tab == kit::RunTab::overview) {
            auto run = m->folders.runEntry(folder.url.filename().string());
            if (run) {
                state << named(run) << named(m->comparisons.comparedRun(*run)) << named(m->comparisons.baseline(run->script))
                      << named(m->comparisons.previousRun(*run)) << QString::number(m->folders.isPreview(*run));
                for (const auto& r : m->contents.runs())
                    if (r.script == run->script) state << named(r);
                // The stored choice is written as its kind followed by its payload. A run without
                // a stored choice adds nothing here; its default shows through the compared run
                // above.
                if (auto it = m->comparisons.compareChoices().find(run->id()); it != m->comparisons.compareChoices().end())
                    state << QString::number(int(it->second.kind)) + QString::fromStdString(it->second.payload);
                state << QString::fromStdString(m->runsView.problem().value_or(std::string()));
            }
        }
        if (tab == kit::RunTab::overview || tab == kit::RunTab::assumptions) {
            const auto names = m->library.namesByFingerprint();
            const auto name = [&names](const std::string& fingerprint) {
                auto it = names.find(fingerprint);
                return it == names.end() ? QString() : QString::fromStdString(it->second);
            };
            state << name(folder.manifest.dataFingerprint);
            if (const auto& open = m->data.openData()) state << name(open->fingerprint);
        }
        // The null character keeps neighbouring parts apart: "ab" and "c" would otherwise give the
        // same text as "a" and "bc".
        return state.join(QChar(0));
    };
    (void)area;
    return s;
}

}  // namespace

// ---- Segment picker ----

SegmentPicker::SegmentPicker(QStringList titles, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The design system's segmented control: the shown page filled with the accent in either
    // appearance, read as page tabs.
    choice_ = new SegmentedChoice(titles, 0, [this](int i) {
        // Stored before the signal goes out, so a slot that asks for the selection already gets
        // the new page.
        selection_ = i;
        emit chosen(i);
    }, false, this);
    choice_->readAsPageTabs(QStringLiteral("Study pages"));
    row->addWidget(choice_);
}

void SegmentPicker::setSelection(int index) {
    selection_ = index;
    choice_->setChosen(index);
}

QAbstractButton* SegmentPicker::button(int index) const { return choice_->segment(index); }

// ---- Results area ----

std::optional<QString> ResultsArea::previewNotice(const kit::PreviewState& previews, const kit::ProjectSelection& selection) {
    // Speaks up only when the latest preview failed and belongs to the selected script. If script
    // A's preview failed and script B is selected, there is no notice; it returns with A as long
    // as that is still the latest preview.
    const auto& latest = previews.latest();
    if (!latest || !latest->failure) return std::nullopt;
    auto script = selection.selectedScript();
    if (!script || !kit::sameText(latest->script, script->relativePath)) return std::nullopt;
    return QStringLiteral("The preview didn\u2019t run: ") + areaText(*latest->failure);
}

QString ResultsArea::noRunsText(const std::optional<std::string>& owner) {
    // An owner named "momentum" gives "Run momentum (Ctrl+R), and its results show here."; without
    // an owner the name is replaced by "it".
    return QStringLiteral("Run ") + (owner ? areaText(*owner) : QStringLiteral("it")) +
           QStringLiteral(" (Ctrl+R), and its results show here.");
}

ResultsArea::ResultsArea(ResultsAreaModels models, kit::ResultsCache& cache, QWidget* parent)
    : QWidget(parent), m_(std::move(models)), cache_(cache) {
    AccessibleRole::name(this, QAccessible::Pane, QStringLiteral("Results"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* bar = new PaneBar(this);
    bar_ = bar;
    editorToggle_ = new QToolButton;
    editorToggle_->setAutoRaise(true);
    editorToggle_->setObjectName(QStringLiteral("editorToggle"));
    // Changes just the model. The button's icon, tool tip and name follow in updateBar, so they
    // also fit when the editor is hidden from elsewhere.
    connect(editorToggle_, &QToolButton::clicked, this, [this] { m_.tabs.setEditorHidden(!m_.tabs.editorHidden()); });
    bar->addWidget(editorToggle_);
    bar->addStretch();
    auto* tabs = new QWidget;
    tabsRow_ = new QHBoxLayout(tabs);
    tabsRow_->setContentsMargins(0, 0, 0, 0);
    picker_ = new RunTabPicker;
    connect(picker_, &RunTabPicker::tabChosen, this, [this](kit::RunTab tab) { m_.tabs.setRunTab(tab); });
    tabsRow_->addWidget(picker_);
    bar->addWidget(tabs);
    bar->addStretch();
    previewSpinner_ = new QProgressBar;
    previewSpinner_->setRange(0, 0);
    previewSpinner_->setMaximumSize(40, 10);
    previewSpinner_->setTextVisible(false);
    previewSpinner_->setToolTip(QStringLiteral("Updating the preview"));
    // Its room is kept while it is hidden, so the centred tabs stay where they are as a preview
    // starts and ends.
    QSizePolicy spinnerPolicy = previewSpinner_->sizePolicy();
    spinnerPolicy.setRetainSizeWhenHidden(true);
    previewSpinner_->setSizePolicy(spinnerPolicy);
    bar->addWidget(previewSpinner_);
    export_ = new QToolButton;
    export_->setAutoRaise(true);
    export_->setPopupMode(QToolButton::InstantPopup);
    export_->setIcon(Symbols::icon(QStringLiteral("square.and.arrow.up"), Palette::secondary(palette())));
    export_->setAccessibleName(QStringLiteral("Export"));
    export_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    export_->setMenu(new QMenu(export_));
    // Never squeezed by the tabs beside it.
    export_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The menu is filled right before it opens, so its actions fit what is selected at that
    // moment.
    connect(export_->menu(), &QMenu::aboutToShow, this, &ResultsArea::buildExportMenu);
    bar->addWidget(export_);
    v->addWidget(bar);

    auto* noticeBox = new QWidget;
    notices_ = new QVBoxLayout(noticeBox);
    notices_->setContentsMargins(0, 0, 0, 0);
    notices_->setSpacing(0);
    // An action that can be undone, the last job's failure, a settings change that wasn't saved,
    // an engine working without its log, then the preview's failure: each shows only while it has
    // something to say.
    undoNotice_ = new UndoNoticeBar(m_.undo);
    failureNotice_ = new RunFailureNotice(m_.jobs, m_.runPanel, m_.selection, m_.tabs);
    settingsNotice_ = new SettingsProblemNotice(m_.runPanel);
    engineLogNotice_ = new EngineLogNotice(m_.engine);
    notices_->addWidget(undoNotice_);
    notices_->addWidget(failureNotice_);
    notices_->addWidget(settingsNotice_);
    notices_->addWidget(engineLogNotice_);
    v->addWidget(noticeBox);

    content_ = new QStackedWidget;
    pane_ = new ResultsPane(sourceFor(m_, cache_, this));
    content_->addWidget(pane_);
    study_ = new StudyPage(m_.study);
    content_->addWidget(study_);
    empty_ = new QWidget;
    {
        auto* e = new QVBoxLayout(empty_);
        e->addStretch(1);
        auto* title = new QLabel(QStringLiteral("No Runs Yet"));
        title->setFont(Fonts::style(TextStyle::title3));
        title->setAlignment(Qt::AlignCenter);
        e->addWidget(title);
        emptyText_ = new QLabel;
        emptyText_->setAlignment(Qt::AlignCenter);
        emptyText_->setWordWrap(true);
        QPalette p = emptyText_->palette();
        p.setColor(QPalette::WindowText, Palette::secondary(p));
        emptyText_->setPalette(p);
        e->addWidget(emptyText_);
        runButton_ = new QPushButton(QStringLiteral("Run"));
        runButton_->setAccessibleName(QStringLiteral("Run (no runs yet)"));
        connect(runButton_, &QPushButton::clicked, this, [this] { m_.runCommand.runSelection(); });
        e->addWidget(runButton_, 0, Qt::AlignCenter);
        e->addStretch(1);
    }
    content_->addWidget(empty_);
    v->addWidget(content_, 1);

    // What the area shows follows the parts that announce it; whatever any of them announces, the
    // "No Runs Yet" page's Run reads again whether it can run.
    kit::followChanges({&m_.selection, &m_.tabs, &m_.contents, &m_.folders, &m_.data, &m_.jobs, &m_.comparisons, &m_.scriptChecks,
                        &m_.scans},
                       this, &ResultsArea::update);
    // This signal is given a name here, one that update() lists, so that it gets past the filter
    // there.
    connect(&m_.previews, &kit::PreviewState::changed, this, [this] { update(QStringLiteral("previews")); });
    // A baseline set or cleared changes what the shown run is compared with.
    connect(&m_.runsView, &kit::RunsViewState::libraryChanged, this, [this] { pane_->refreshComparison(); });
    connect(&m_.runsView, &kit::RunsViewState::problemChanged, this, [this] { pane_->refreshComparison(); });
    // The empty name asks for a full redraw. It has to come after everything above, because
    // update() touches the pane, the pages, the bar and the notices.
    update({});
}

ResultsArea::~ResultsArea() = default;

void ResultsArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The tabs get what the bar leaves beside the editor toggle and the trailing controls, so that
    // a narrow pane turns them into symbols or a menu instead of clipping them.
    const int beside = editorToggle_->sizeHint().width() + export_->sizeHint().width() + 140;
    // With an editor toggle and an export button 28 wide each, 196 is set aside: a width of 700
    // leaves the tabs 504. At a width of 250 only 54 would be left, so the picker's own minimum
    // takes over if it is larger.
    picker_->setMaximumWidth(std::max(picker_->minimumSizeHint().width(), width() - beside));
    // The bar laid its strip out for the tabs' old width before this: lay it out again now, and
    // once more when the picker has turned to titles, symbols or its menu.
    fitBar();
    QMetaObject::invokeMethod(this, &ResultsArea::fitBar, Qt::QueuedConnection);
}

void ResultsArea::fitBar() {
    QWidget* strip = bar_->strip();
    if (QLayout* row = strip->layout()) {
        // Drops the sizes the layout remembers and works them out again; otherwise the size hint
        // read below could still be the one from before the picker changed.
        row->invalidate();
        row->activate();
    }
    // The strip fills the bar but does not shrink below its content: a hint of 600 in a bar 500
    // wide gives 600, and a hint of 300 gives 500.
    strip->setGeometry(0, 0, std::max(strip->sizeHint().width(), bar_->width()), PaneBar::barHeight);
}

void ResultsArea::setTabSlot(TabSlot slot) {
    tabSlot_ = std::move(slot);
    // The pane gets a wrapper that looks at tabSlot_ at the time of the call. An empty slot
    // answers with no widget.
    pane_->setTabSlot([this](kit::RunTab tab, const std::filesystem::path& folder) -> QWidget* {
        return tabSlot_ ? tabSlot_(tab, folder) : nullptr;
    });
}

void ResultsArea::setScanSlot(ScanSlot slot) {
    scanSlot_ = std::move(slot);
    // A scan script may already be selected when the slot arrives, so the content is chosen again
    // now.
    updateContent();
}

QMenu* ResultsArea::exportMenu() const { return export_->menu(); }

QWidget* ResultsArea::currentContent() const { return content_->currentWidget(); }

QString ResultsArea::shownTitle() const {
    // Goes by the page that is up and not by the selection, so the title matches what is on
    // screen.
    if (content_->currentWidget() == empty_) return QStringLiteral("No Runs Yet");
    if (content_->currentWidget() == study_) return studyShown_;
    if (scan_ && content_->currentWidget() == scan_) return QStringLiteral("Scan");
    return QString::fromLatin1(kit::RunTabInfo::title(m_.tabs.runTab()));
}

void ResultsArea::update(const QString& member) {
    // The names that lead to a redraw. A name that is not listed, such as "file" or
    // "showsLineResults", gets the narrow steps below and stops at the filter. New state that the
    // bar, a notice or a page shows therefore needs its name in this list.
    static const QStringList relevant = {
        QString(), "selection", "runTab", "runs", "searches", "scripts", "portfolios", "editorHidden", "activeRun",
        "openData", "compareChoices", "runFolderReloads", "searchTab", "walkForwardTab", "chosenResults", "checks",
        "lastFinished", "previews", "runsView", "dataNames"};
    // The no-trades notice offers the line results only while they are out of view.
    if (member == QStringLiteral("showsLineResults") || member == QStringLiteral("editorHidden") ||
        member == QStringLiteral("selection"))
        if (auto* summary = pane_->summary())
            if (auto* notice = summary->noTradesNotice()) notice->refreshOffer();
    // The "No Runs Yet" page's Run runs what the toolbar's Run would, and follows the same state.
    if (content_->currentWidget() == empty_) runButton_->setEnabled(m_.runCommand.canRunSelection());
    // A try added, retired or moved changes the project file's tries head.
    if (member == QStringLiteral("file")) pane_->refreshTries();
    if (!relevant.contains(member)) return;
    if (member == QStringLiteral("runFolderReloads")) {
        // A check wrote into a run's folder: the shown run is read again unless the folder that
        // changed is known to be another's.
        const uint64_t changes = m_.folders.runFolderChanges(pane_->folder().filename().string());
        const uint64_t listed = listedFolderChanges();
        // If the shown run's count stays at 3 while the total goes from 10 to 11, another listed
        // run changed and nothing is read again. If the shown count moves, or neither number does,
        // the shown run may be the one that changed, so it is reloaded.
        const bool another = changes == shownChanges_ && listed != listedChanges_;
        // Both numbers are stored even when the pane is not reloaded, so the next announcement is
        // measured from here.
        shownChanges_ = changes;
        listedChanges_ = listed;
        if (!another) pane_->reload();
        return;
    }
    if (member == QStringLiteral("compareChoices") || member == QStringLiteral("openData")) pane_->refreshComparison();
    if (member == QStringLiteral("openData")) pane_->refreshFunnel();
    // Names of data matter to the pane alone, so the bar, the notices and the choice of page are
    // left as they are.
    if (member == QStringLiteral("dataNames")) {
        pane_->refreshDataNames();
        return;
    }
    updateBar();
    updateNotices();
    updateContent();
    // Returns before the studies are read; loadStudy calls updateBar itself when one comes in.
    loadStudies();
}

void ResultsArea::updateBar() {
    const bool hidden = m_.tabs.editorHidden();
    editorToggle_->setIcon(Symbols::icon(hidden ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                                : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                         Palette::secondary(palette())));
    editorToggle_->setToolTip(hidden ? QStringLiteral("Show the Editor (Ctrl+Shift+E)")
                                     : QStringLiteral("Hide the Editor (Ctrl+Shift+E)"));
    editorToggle_->setAccessibleName(hidden ? QStringLiteral("Show the Editor") : QStringLiteral("Hide the Editor"));

    auto search = m_.selection.selectedSearch();
    auto run = m_.selection.selectedRun();
    // The study picker is remade when the kind of study shown changes.
    const core::StudyFolder* study = nullptr;
    // A study that has not been read yet leaves the pointer null, which gives kind 0 and no page
    // tabs. Kind 1 is a search and kind 2 a walk-forward study.
    if (search) {
        auto it = studies_.find(search->id());
        if (it != studies_.end()) study = &it->second;
    }
    // The study picker is made again only when the kind of study shown changes: a click on it
    // changes the tabs, and the picker must outlive its own signal.
    const int kind = !study ? 0 : study->isWalkForward() ? 2 : 1;
    if (kind != studyKind_ && studyPicker_) {
        // Deletion waits for the event loop, so the old picker is hidden first and does not stand
        // beside its successor.
        studyPicker_->hide();
        studyPicker_->deleteLater();
        studyPicker_ = nullptr;
    }
    studyKind_ = kind;
    if (kind == 2) {
        if (!studyPicker_) {
            // The position of a title is cast straight to WalkForwardTab: a click on "Folds" sends
            // 1, which becomes WalkForwardTab(1). The titles must therefore stay in the order of
            // that enum.
            studyPicker_ = new SegmentPicker({QStringLiteral("Verdict"), QStringLiteral("Folds"), QStringLiteral("Out of Sample")});
            connect(studyPicker_, &SegmentPicker::chosen, this,
                    [this](int i) { m_.tabs.setWalkForwardTab(kit::ProjectTabs::WalkForwardTab(i)); });
            tabsRow_->addWidget(studyPicker_);
        }
        studyPicker_->setSelection(int(m_.tabs.walkForwardTab()));
    } else if (kind == 1) {
        if (!studyPicker_) {
            // The same rule holds here between these titles and the order of SearchTab.
            studyPicker_ = new SegmentPicker({QStringLiteral("Verdict"), QStringLiteral("Stability"), QStringLiteral("Trials")});
            connect(studyPicker_, &SegmentPicker::chosen, this,
                    [this](int i) { m_.tabs.setSearchTab(kit::ProjectTabs::SearchTab(i)); });
            tabsRow_->addWidget(studyPicker_);
        }
        studyPicker_->setSelection(int(m_.tabs.searchTab()));
    }
    // A selected study takes precedence over a run, as it does in updateContent, so the run's tabs
    // show only without one.
    picker_->setVisible(!search && run);
    picker_->setTab(m_.tabs.runTab());

    const auto& latest = m_.previews.latest();
    auto script = m_.selection.selectedScript();
    // A preview running for some other script does not turn the spinner on.
    previewSpinner_->setVisible(latest && latest->running && script && kit::sameText(latest->script, script->relativePath));
    export_->setVisible(search || run);
    export_->setToolTip(search ? QStringLiteral("Save this as one page to read in a browser or print")
                               : QStringLiteral("Save this run as a report to read or print, or as tables for a spreadsheet or Python"));
}

void ResultsArea::setUndoStack(QUndoStack* undo) {
    // The notice bar takes its undo stack when it is made, so a new bar is put in the old one's
    // place. Swapping it in, rather than adding it, keeps the order of the notices.
    auto* next = new UndoNoticeBar(m_.undo, undo);
    notices_->replaceWidget(undoNotice_, next);
    undoNotice_->deleteLater();
    undoNotice_ = next;
}

void ResultsArea::buildExportMenu() {
    QMenu* menu = export_->menu();
    // Clearing deletes the actions the menu owns and their connections with them, so reopening the
    // menu does not pile up old items.
    menu->clear();
    // Made at the first opening, when window() gives the window the area sits in by then, and kept
    // for later openings.
    if (!exports_) exports_ = new RunExports(window(), &m_.engine);
    auto search = m_.selection.selectedSearch();
    auto run = m_.selection.selectedRun();
    const bool canCheck = m_.reproChecks.canCheckReproduces();
    if (search) {
        // The actions hold a copy of the study, so they work on what was selected when the menu
        // was built even if the selection changes before the export is done.
        const kit::SearchEntry study = *search;
        connect(menu->addAction(QStringLiteral("Report (HTML)\u2026")), &QAction::triggered, this,
                [this, study] { exports_->exportReport(study); });
        menu->addSeparator();
        auto* check = menu->addAction(QStringLiteral("Check It Reproduces\u2026"));
        check->setEnabled(canCheck);
        connect(check, &QAction::triggered, this, [this, study] { m_.reproChecks.checkReproduces(study); });
        return;
    }
    // With neither a study nor a run the menu stays empty; updateBar hides its button in that
    // case.
    if (!run) return;
    const kit::RunEntry entry = *run;
    // The tries are taken as the menu opens, whereas the data names are looked up when the report
    // is chosen.
    auto tries = m_.tries.triesRefForRun(entry.id());
    connect(menu->addAction(QStringLiteral("Report (HTML)\u2026")), &QAction::triggered, this,
            [this, entry, tries] { exports_->exportReport(entry, tries, m_.library.namesByFingerprint()); });
    connect(menu->addAction(QStringLiteral("Trades and Equity (CSV)\u2026")), &QAction::triggered, this,
            [this, entry] { exports_->exportTables(entry); });
    connect(menu->addAction(QStringLiteral("For Python\u2026")), &QAction::triggered, this,
            [this, entry] { exports_->exportForPython(entry); });
    menu->addSeparator();
    auto* check = menu->addAction(QStringLiteral("Check It Reproduces\u2026"));
    check->setEnabled(canCheck);
    connect(check, &QAction::triggered, this, [this, entry] { m_.reproChecks.checkReproduces(entry); });
    connect(menu->addAction(QStringLiteral("Report a Wrong Result\u2026")), &QAction::triggered, this,
            [this, entry] { m_.reproChecks.reportWrongResult(entry); });
}

void ResultsArea::updateNotices() {
    auto text = previewNotice(m_.previews, m_.selection);
    // The bar goes when there is no failure left or its text differs, and the next step makes a
    // new one for the new text. An unchanged failure keeps its bar, so unrelated updates do not
    // rebuild it. Deleting it at once also takes it out of the layout before the new one is added.
    if (previewBar_ && (!text || previewBar_->messageLabel()->text() != *text)) {
        delete previewBar_;
        previewBar_ = nullptr;
    }
    if (text && !previewBar_) {
        previewBar_ = new NoticeBar(kit::NoticeKind::error, *text);
        previewBar_->setObjectName(QStringLiteral("previewNotice"));
        notices_->addWidget(previewBar_);
    }
}

void ResultsArea::updateContent() {
    // A scan script shows its scan pane, made once per script.
    if (scanSlot_ && m_.scans.showsScan()) {
        if (auto script = m_.selection.selectedScript()) {
            // The pane is kept while the script's path stays the same, so the many calls that come
            // through update() do not throw away what it shows.
            if (!scan_ || scanKey_ != script->relativePath) {
                QWidget* made = scanSlot_(*script);
                if (made) {
                    if (scan_) {
                        // Removing a page from the stack does not delete it, so that is asked for
                        // separately.
                        content_->removeWidget(scan_);
                        scan_->deleteLater();
                    }
                    scan_ = made;
                    scanKey_ = script->relativePath;
                    content_->addWidget(scan_);
                }
            }
            if (scan_) {
                content_->setCurrentWidget(scan_);
                return;
            }
        }
    }
    auto search = m_.selection.selectedSearch();
    auto run = m_.selection.selectedRun();
    // A study is looked at before a run, so it wins when both are selected.
    if (search) {
        studyShown_ = areaText(search->id());
        study_->show(*search);
        content_->setCurrentWidget(study_);
        return;
    }
    if (run) {
        // The counts are noted only when the pane moves to another run, and before it is told to
        // show it. A folder change announced after this point is then measured against the state
        // from before the read.
        if (pane_->folder() != run->url) {
            shownChanges_ = m_.folders.runFolderChanges(run->id());
            listedChanges_ = listedFolderChanges();
        }
        // Called for the same run as well, since the tab may be what changed.
        pane_->show(run->url, m_.tabs.runTab());
        content_->setCurrentWidget(pane_);
        return;
    }
    auto owner = m_.selection.ownerName();
    emptyText_->setText(noRunsText(owner));
    runButton_->setEnabled(m_.runCommand.canRunSelection());
    content_->setCurrentWidget(empty_);
}

uint64_t ResultsArea::listedFolderChanges() const {
    uint64_t total = 0;
    // The total shows that some listed folder changed but not which one; update() sets it against
    // the shown run's own count to tell.
    for (const auto& run : m_.contents.runs()) total += m_.folders.runFolderChanges(run.id());
    return total;
}

void ResultsArea::loadStudies() {
    std::vector<std::string> wanted;
    for (const auto& s : m_.selection.ownerSearches()) wanted.push_back(s.id());
    // The selected study may now stand in the list twice. Once it has been read, loadStudy passes
    // over the second mention.
    if (auto s = m_.selection.selectedSearch()) wanted.push_back(s->id());
    // A walk over the same list is left to finish. Once it has ended, the same list is walked
    // again: studies already read are skipped, so one that failed gets another try.
    if (wanted == studiesWanted_ && studiesLoading_) return;
    studiesWanted_ = wanted;
    // The higher number makes the callbacks of an earlier walk return without doing anything.
    loadStudy(0, ++studyGeneration_);
}

// One study at a time, in the owner's order; a new list restarts the walk and drops the old one.
void ResultsArea::loadStudy(size_t i, uint64_t generation) {
    // An outdated walk leaves studiesLoading_ alone, because the flag belongs to the newer walk by
    // then.
    if (generation != studyGeneration_) return;
    while (i < studiesWanted_.size() && studies_.count(studiesWanted_[i])) ++i;
    // With a, b and c wanted and a already read, the loop above moves to b; after c there is
    // nothing left and the walk ends here.
    if (i >= studiesWanted_.size()) {
        studiesLoading_ = false;
        return;
    }
    const std::string name = studiesWanted_[i];
    // The entry is looked up by name at its turn, as the project's list may have changed since the
    // walk began. A study that is gone is stepped over.
    std::optional<kit::SearchEntry> entry;
    for (const auto& s : m_.contents.searches())
        if (s.id() == name) entry = s;
    if (!entry) return loadStudy(i + 1, generation);
    studiesLoading_ = true;
    auto* watcher = new QFutureWatcher<core::StudyFolder>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, i, name] {
        watcher->deleteLater();
        // If a read started under number 4 finishes when the number is 5, its result is dropped
        // and the newer walk carries on alone.
        if (generation != studyGeneration_) return;
        try {
            // Taking the result throws if the read failed. The study then stays out of studies_,
            // so the bar shows no page tabs for it.
            studies_[name] = watcher->future().result();
            // The study just read may be the selected one, whose page tabs were waiting for it.
            updateBar();
        } catch (const std::exception&) {
            // The study page reports its own failure.
        }
        // Reached after a failure too, so one unreadable study does not keep the rest from being
        // read.
        loadStudy(i + 1, generation);
    });
    // The future is set after the connection is made; the other way round, a read that is already
    // finished could signal before anyone listens.
    watcher->setFuture(m_.folders.study(*entry));
}

}  // namespace qm::app
