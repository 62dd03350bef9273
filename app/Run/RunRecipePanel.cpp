/*
 * Shows what a run ran with beside what the project would run with now, and offers to put the
 * run's values back. The constructor shows a spinner and asks for the run's folder; loaded() then
 * shows either the failure page or the form, whose header is built once. After that, changes in
 * the models go through scheduleRefresh(), which gathers them into one refresh() per event loop
 * turn. refresh() works out recipe() again, updates the header through kept pointers and rebuilds
 * the sections below it. The menu's entries end in use(), which writes to the project and
 * schedules a refresh. Until folder_ is set there is no recipe and refreshes are dropped.
 */
#include "app/Run/RunRecipePanel.h"

#include <QDateTime>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QSpacerItem>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/Tag.h"
#include "app/Run/RunNoteField.h"
#include "kit/Design/DateText.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Run/PreviewState.h"
#include "kit/Run/RunPanelMemory.h"
#include "kit/Results/DataMismatch.h"

namespace qm::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QFrame* recipeDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet("color: palette(mid);");
    return line;
}

// One line of the recipe: the value and, under it, what the project would use now.
QWidget* recipeValue(const kit::RecipeRow& row, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* value = new QLabel(qs(row.value), box);
    value->setFont(Fonts::figures(value->font()));
    value->setWordWrap(true);
    value->setObjectName("recipeValue");
    col->addWidget(value);
    if (row.note) {
        auto* note = new QLabel(box);
        note->setFont(Fonts::note());
        note->setObjectName("recipeNote");
        // Two kinds of note are told apart: a parameter that is gone gets the warning ink and a
        // fixed text, anything else the accent ink and the present value. A row of 20 whose note
        // says 30 reads "20" with "now 30" under it.
        const bool gone = row.note->kind == kit::RecipeRow::Note::Kind::gone;
        const QColor ink = gone ? Palette::warningInk(box->palette()) : Palette::accentInk(box->palette());
        note->setText(gone ? QStringLiteral("no longer declared") : "now " + qs(row.note->text));
        QPalette p = note->palette();
        p.setColor(QPalette::WindowText, ink);
        note->setPalette(p);
        note->setWordWrap(true);
        col->addWidget(note);
    }
    return box;
}

QWidget* recipeSection(const kit::RecipeSection& section, QWidget* parent) {
    auto* s = new InspectorSection(qs(section.title), {}, parent);
    s->setObjectName("recipeSection");
    for (size_t i = 0; i < section.rows.size(); ++i) {
        const auto& row = section.rows[i];
        QWidget* value = recipeValue(row, s);
        s->addRow(qs(row.title), value);
        // The row that holds the value is reached as the value's parent. If that is not an
        // InspectorRow, the label keeps its plain look.
        if (auto* last = qobject_cast<InspectorRow*>(value->parentWidget())) {
            // A long name keeps its start and its end on the title's one line.
            last->setOneLineLabel(Qt::ElideMiddle);
            last->label()->setToolTip(qs(row.title));
            if (row.code) {
                QFont f = last->label()->font();
                f.setFamily("monospace");
                f.setStyleHint(QFont::Monospace);
                last->label()->setFont(f);
            }
        }
        // Details are pairs of a row index and a text. Those with this row's index go under it in
        // their given order, so one row can have several, and an index past the last row is never
        // shown.
        for (const auto& [index, text] : section.details) {
            if (index != i) continue;
            auto* detail = new QLabel(qs(text), s);
            QFont f = Fonts::style(TextStyle::caption);
            f.setFamily("monospace");
            f.setStyleHint(QFont::Monospace);
            detail->setFont(f);
            detail->setWordWrap(true);
            QPalette p = detail->palette();
            p.setColor(QPalette::WindowText, Palette::secondary(p));
            detail->setPalette(p);
            s->addRow({}, detail);
        }
    }
    if (section.note) s->addWidget(new InspectorNote(qs(*section.note), s));
    return s;
}

}  // namespace

RunRecipePanel::RunRecipePanel(RunRecipeModels models, const kit::RunEntry& run, QWidget* parent)
    : QWidget(parent), m_(models), run_(run) {
    setObjectName("runRecipePanel");
    // The pages are switched by number: 0 is the spinner, 1 the failure, 2 the form. loaded()
    // relies on this, so the order of the addWidget calls below must stay.
    stack_ = new QStackedLayout(this);

    auto* loading = new QWidget(this);
    auto* lc = new QVBoxLayout(loading);
    lc->addStretch();
    auto* spinner = new QProgressBar(loading);
    // An empty range makes the bar a busy indicator, as there is no progress to measure.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    lc->addWidget(spinner, 0, Qt::AlignHCenter);
    lc->addStretch();
    stack_->addWidget(loading);

    auto* failed = new QWidget(this);
    auto* fc = new QVBoxLayout(failed);
    fc->addStretch();
    auto* icon = new QLabel(failed);
    icon->setPixmap(Symbols::pixmap("exclamationmark.triangle", Palette::secondary(palette()), 40, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("Can’t Read This Run"), failed);
    title->setFont(Fonts::pageTitle());
    title->setAlignment(Qt::AlignCenter);
    failureText_ = new QLabel(failed);
    failureText_->setWordWrap(true);
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setObjectName("recipeFailure");
    for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(title), static_cast<QWidget*>(failureText_)})
        fc->addWidget(w);
    fc->addStretch();
    stack_->addWidget(failed);

    form_ = new InspectorForm(this);
    // One column that scrolls up and down only: what is wider than the column wraps, elides or
    // stands on a line of its own.
    form_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack_->addWidget(form_);
    stack_->setCurrentIndex(0);

    // Whatever changes of what the panel reads draws it again.
    const auto refreshOnChange = [this](const QString&) { scheduleRefresh(); };
    // These may fire while the folder is still being read; scheduleRefresh() ignores them then,
    // and loaded() draws the first time from the state it finds.
    kit::followChanges({&m_.contents, &m_.folders, &m_.checks, &m_.data, &m_.jobs, &m_.repro}, this, refreshOnChange);
    connect(&m_.unsaved, &kit::UnsavedEdits::changed, this, refreshOnChange);
    connect(&m_.previews, &kit::PreviewState::changed, this, [this] { scheduleRefresh(); });
    connect(&m_.memory, &kit::RunPanelMemory::benchmarkChanged, this, [this] { scheduleRefresh(); });

    // Loading: the folder, then the script's check so its declared parameters become known.
    auto* watcher = new QFutureWatcher<std::shared_ptr<const core::RunFolder>>(this);
    // Connected before setFuture() below, so that a future which has already finished is still
    // noticed. The watcher is a child of the panel, so closing the panel early means loaded() is
    // not called.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        try {
            // result() throws again whatever the reading threw. A null folder, a standard
            // exception and any other one all end as a text in failure_, which loaded() looks at
            // first.
            folder_ = watcher->future().result();
            if (!folder_) failure_ = "The run folder is empty.";
        } catch (const std::exception& e) {
            failure_ = e.what();
        } catch (...) {
            failure_ = "The run folder can’t be read.";
        }
        watcher->deleteLater();
        loaded();
    });
    watcher->setFuture(m_.folders.runFolder(run_));
}

RunRecipePanel::~RunRecipePanel() = default;

// The project's script of the run's name, compared with run_.script, which refresh() keeps up to
// date after a rename. A portfolio's run has none, even if a script bears the same name.
std::optional<kit::ScriptFile> RunRecipePanel::script() const {
    if (folder_ && folder_->portfolio) return std::nullopt;
    for (const auto& s : m_.contents.scripts())
        if (s.name() == run_.script) return s;
    return std::nullopt;
}

// None means not known: no script, or no good check of it yet. A script that declares nothing
// gives an empty list instead, which counts as known, and summary() tells the two apart.
std::optional<std::vector<core::ParamInfo>> RunRecipePanel::declared() const {
    const auto s = script();
    if (!s) return std::nullopt;
    const auto check = m_.params.goodCheck(*s);
    if (!check) return std::nullopt;
    return check->params;
}

// Worked out anew on each call, so it reflects the project at that moment. With the script gone
// there are no current settings, no declared parameters and no saved values to compare with, and
// the recipe holds only the run's own side.
std::optional<kit::RunRecipe> RunRecipePanel::recipe() const {
    if (!folder_) return std::nullopt;
    const auto s = script();
    // What the project would run with now: the benchmark chosen by a ticker is the open data's
    // security of that ticker, or none where the open data has none, as a job takes it.
    const std::optional<core::RunSettings> current =
        s ? std::optional(m_.data.jobSettings(m_.contents.file().run)) : std::nullopt;
    return kit::RunRecipe(folder_->config.run, folder_->params, current, declared(),
                          s ? m_.params.savedParams(*s) : std::map<std::string, double>{});
}

// The script text kept with the run, and only where it differs from the present one, so a value
// here means there is something to put back. The comparison is exact: a single changed space
// counts.
std::optional<std::string> RunRecipePanel::runScript() const {
    const auto s = script();
    if (!s || !folder_ || !folder_->script) return std::nullopt;
    try {
        if (m_.unsaved.source(*s) == *folder_->script) return std::nullopt;
    } catch (...) {
        // An unreadable current text counts as differing.
    }
    return folder_->script;
}

// The order of the cases matters. A portfolio comes first because script() is none for it too, and
// it would otherwise read as a missing script. Differences come before the declared parameters, so
// differing settings are told even while the script's check is pending.
QString RunRecipePanel::summary() const {
    const QString name = qs(run_.script);
    if (folder_ && folder_->portfolio) return "The strategies, weights and params " + name + " ran with.";
    if (!script()) return name + ".qlm is no longer in the project.";
    const auto r = recipe();
    if (r && r->differs()) return "Marked values are what " + name + " would run with now.";
    if (declared()) return name + " would run with these values now.";
    return "Checking " + name + "…";
}

void RunRecipePanel::loaded() {
    // A failed reading ends here: folder_ stays null, so later changes of the models draw nothing
    // and the failure page remains.
    if (failure_) {
        failureText_->setText(qs(*failure_));
        stack_->setCurrentIndex(1);
        return;
    }
    // Must precede refresh(), which writes to the summary, the menu and the Reproduce button made
    // there.
    buildHeader();
    body_ = new QWidget(form_->body());
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(14);
    form_->addSection(body_);
    // Filled before the page is switched, so the spinner gives way to a finished form.
    refresh();
    stack_->setCurrentIndex(2);
    // The form is already shown with what is known. When the check ends, declared() may have an
    // answer, and the refresh can then mark changed parameters and replace the "Checking" line. A
    // portfolio's run or a missing script has nothing to check.
    if (const auto s = script()) {
        auto* watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            scheduleRefresh();
        });
        watcher->setFuture(m_.checks.ensureCheck(*s));
    }
}

// Runs once, after the folder is read, and depends on folder_ being set. The widgets that change
// later are kept in members for refresh(); the date, engine version and lockbox stamp belong to
// the finished run and are not touched again.
void RunRecipePanel::buildHeader() {
    const bool portfolio = folder_->portfolio.has_value();
    auto* section = new InspectorSection("Run " + QString::number(m_.folders.runNumber(run_)), {}, form_->body());
    header_ = section;
    title_ = section->titleLabel();
    auto addText = [&](const QString& label, const QString& text, bool figures = false) {
        auto* l = new QLabel(text, section);
        l->setWordWrap(true);
        if (figures) l->setFont(Fonts::figures(l->font()));
        section->addRow(label, l);
        return l;
    };
    owner_ = addText(portfolio ? "Portfolio" : "Script", qs(run_.script));
    owner_->setObjectName("recipeOwner");
    if (run_.created) {
        addText("Ran", qs(kit::DateText::formatted(*run_.created)));
    }
    auto* data = new QWidget(section);
    dataRow_ = new QHBoxLayout(data);
    dataRow_->setContentsMargins(0, 0, 0, 0);
    dataRow_->setSpacing(4);
    // The stretch goes in first and placeDataTag() inserts the tag at index 0, before it, which
    // keeps the tag at the left at its own width.
    dataRow_->addStretch();
    placeDataTag();
    // A tag keeps its whole text: beside a label column it has no room for, it stands under its label.
    auto addTagRow = [&](const QString& label, QWidget* content) {
        section->addRow(label, content);
        if (auto* row = qobject_cast<InspectorRow*>(content->parentWidget())) row->setStacksWhenNarrow(true);
    };
    addTagRow("Data", data);
    if (const auto& stamp = folder_->manifest.lockbox) addTagRow("Lockbox", Tag::lockbox(*stamp, section));
    addText("Engine", qs(folder_->manifest.engineVersion), true);
    // A preview gets no note field, and its header goes straight from the engine to the summary.
    if (!m_.folders.isPreview(run_)) {
        note_ = new RunNoteField(run_, m_.runsView, section);
        section->addRow("Note", note_);
    }
    auto* summaryRow = new QWidget(section);
    auto* sr = new QHBoxLayout(summaryRow);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(4);
    summaryIcon_ = new QLabel(summaryRow);
    summaryIcon_->setFont(Fonts::note());
    summary_ = new QLabel(summaryRow);
    summary_->setFont(Fonts::note());
    summary_->setWordWrap(true);
    summary_->setObjectName("recipeSummary");
    sr->addWidget(summaryIcon_, 0, Qt::AlignTop);
    sr->addWidget(summary_, 1);
    section->addRow({}, summaryRow);

    // The commands line up with the values; a column too narrow for that gives up the indent
    // before a button is cut.
    auto* commands = new QWidget(section);
    auto* indent = new QHBoxLayout(commands);
    indent->setContentsMargins(0, 0, 0, 0);
    indent->setSpacing(0);
    indent->addSpacerItem(new QSpacerItem(InspectorRow::labelWidth + InspectorRow::gap, 0, QSizePolicy::Maximum,
                                          QSizePolicy::Minimum));
    auto* cc = new QVBoxLayout;
    indent->addLayout(cc, 1);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(4);
    use_ = new QToolButton(commands);
    use_->setText(QStringLiteral("Use This Run’s"));
    use_->setToolTip("Put back the params, settings or script that made this run, so the next run is this one again");
    use_->setPopupMode(QToolButton::InstantPopup);
    useMenu_ = new QMenu(use_);
    use_->setMenu(useMenu_);
    auto* exportButton = new QToolButton(commands);
    exportButton->setText("Export");
    exportButton->setToolTip("Save this run as a report to read or print, or as tables for a spreadsheet or Python");
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(exportButton);
    for (auto [title, kind] : {std::pair{"Report (HTML)…", "report"}, std::pair{"Trades and Equity (CSV)…", "tables"},
                               std::pair{"For Python…", "python"}}) {
        // Each entry keeps its own copy of the kind, the word onExport_ receives with the run:
        // "report", "tables" or "python".
        const std::string k = kind;
        exportMenu->addAction(QString::fromUtf8(title), this, [this, k] {
            if (onExport_) onExport_(run_, k);
        });
    }
    exportButton->setMenu(exportMenu);
    reproduce_ = new QPushButton(QStringLiteral("Reproduce…"), commands);
    reproduce_->setToolTip("Check it reproduces: run it again from its recipe and compare every file");
    connect(reproduce_, &QPushButton::clicked, this, [this] { m_.repro.checkReproduces(run_); });
    wrongResult_ = new QPushButton(QStringLiteral("Report a Wrong Result…"), commands);
    wrongResult_->setToolTip("A bundle for support to check the result, without your data");
    connect(wrongResult_, &QPushButton::clicked, this, [this] {
        if (onWrongResult_) onWrongResult_(run_);
    });
    for (QWidget* w : {static_cast<QWidget*>(use_), static_cast<QWidget*>(exportButton),
                       static_cast<QWidget*>(reproduce_), static_cast<QWidget*>(wrongResult_)})
        cc->addWidget(w, 0, Qt::AlignLeft);

    auto* top = new QWidget(form_->body());
    auto* tc = new QVBoxLayout(top);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(12);
    tc->addWidget(section);
    tc->addWidget(commands);
    form_->addSection(top);
}

// Rebuilds the menu from the recipe and text that the calling refresh worked out, so it offers
// just what differs now. `text` is the run's script as runScript() gives it, none when it equals
// the present one.
void RunRecipePanel::fillUseMenu(const kit::RunRecipe& recipe, const std::optional<std::string>& text) {
    useMenu_->clear();
    // Without declared parameters it is not known which of the run's the script still takes, so
    // the entry waits for a good check.
    const bool params = declared() && !recipe.changedParams().empty();
    const bool settings = recipe.settingsDiffer();
    const bool hasScript = script().has_value();
    if (params) useMenu_->addAction("Params", this, [this] { use(true, false, std::nullopt); });
    if (settings) {
        auto* a = useMenu_->addAction("Run Settings", this, [this] { use(false, true, std::nullopt); });
        a->setToolTip(QStringLiteral("The project’s settings, which every script runs with"));
    }
    if (text && hasScript) {
        auto* a = useMenu_->addAction("Script", this, [this, t = *text] { use(false, false, t); });
        a->setToolTip(QStringLiteral("Its text in place of ") + qs(script()->name()) +
                      QStringLiteral("’s; Edit ▸ Undo takes it back"));
    }
    // "Everything" is worth an entry only from two parts on: params and settings without a script
    // text make 1 + 1 + 0 = 2 and show it, while settings alone make 1 and do not.
    if (int(params) + int(settings) + int(text.has_value()) >= 2) {
        useMenu_->addSeparator();
        useMenu_->addAction("Everything", this, [this, params, settings, text] { use(params, settings, text); });
    }
    // With nothing to put back, or no script to put it into, the whole button goes rather than
    // opening an empty menu.
    use_->setVisible(hasScript && (params || settings || text));
}

namespace {

// The ticker the run's benchmark had on the run's last day (its latest, without days), as the
// run's own securities list gives it.
std::optional<std::string> benchmarkTickerOf(const core::RunFolder& run) {
    const auto id = run.config.run.benchmark;
    if (!id) return std::nullopt;
    // A security's ticker can change over time, hence the lookup by the run's last day. If that
    // finds none, the code falls through to the last ticker in the security's list; a benchmark
    // the run doesn't list, or one without tickers, gives none.
    if (!run.daily.empty())
        if (auto ticker = run.ticker(*id, run.daily.back().day)) return ticker;
    const core::SecurityInfo* security = run.security(*id);
    if (!security || security->tickers.empty()) return std::nullopt;
    return security->tickers.back().ticker;
}

}  // namespace

// Script and recipe are looked up again at the click, as the project may have changed since the
// menu was filled; if either is missing, nothing happens. The chosen parts are applied in turn,
// and the first that throws stops the rest, while those before it stay applied.
void RunRecipePanel::use(bool params, bool settings, const std::optional<std::string>& text) {
    const auto s = script();
    const auto r = recipe();
    if (!s || !r || !folder_) return;
    try {
        if (params) {
            if (const auto d = declared()) m_.params.useRunParams(*r, *d, *s);
        }
        // The run's benchmark is an id, so the ticker it had goes along with the settings.
        if (settings) m_.params.useRunSettings(folder_->config.run, benchmarkTickerOf(*folder_));
        if (text) m_.params.useRunScript(*text, *s);
        // Reached only when every chosen part went through, so an earlier problem is cleared by a
        // success and not by a mere attempt.
        m_.memory.setSettingsProblem(std::nullopt);
    } catch (const std::exception& e) {
        // The message goes to the run panel's memory, where the settings problem notice picks it
        // up; this panel shows no error itself.
        m_.memory.setSettingsProblem(std::string(e.what()));
    }
    // Also after a failure, since part of the change may have been made.
    scheduleRefresh();
}

void RunRecipePanel::placeDataTag() {
    if (!folder_ || !dataRow_) return;
    const auto mismatch = kit::DataMismatch::of(folder_->manifest, m_.data.openData());
    // Data that is merely an update of the run's own is not marked as differing; only another kind
    // of mismatch is.
    const bool differs = mismatch && !mismatch->isUpdate();
    const QString fingerprint = qs(folder_->manifest.dataFingerprint);
    const auto names = m_.library.namesByFingerprint();
    const auto named = names.find(folder_->manifest.dataFingerprint);
    // Sums up what can change about the tag: a digit for the mismatch and the library's name for
    // the data. Differing data named "Daily" gives "1Daily", matching data without a name gives
    // "0". The fingerprint is left out because the run's folder never changes it.
    const QString shown = (differs ? QStringLiteral("1") : QStringLiteral("0")) +
                          (named != names.end() ? qs(named->second) : QString());
    // Refreshes are frequent and mostly leave the tag alone, so an equal summary keeps the widget
    // that is there.
    if (dataTag_ && shown == dataShown_) return;
    dataShown_ = shown;
    auto* tag = Tag::data(fingerprint, differs, names, dataRow_->parentWidget());
    if (dataTag_) {
        dataRow_->replaceWidget(dataTag_, tag);
        dataTag_->deleteLater();
    } else {
        dataRow_->insertWidget(0, tag);
    }
    dataTag_ = tag;
}

void RunRecipePanel::scheduleRefresh() {
    // One queued refresh serves every change announced before it runs: five announcements in one
    // turn set the flag once and draw once.
    if (refreshQueued_ || !folder_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the drawing, so that a change announced during refresh() queues another
        // pass instead of being lost. The timer is bound to the panel and does not fire once the
        // panel is gone.
        refreshQueued_ = false;
        refresh();
    });
}

void RunRecipePanel::refresh() {
    if (!folder_ || !bodyLayout_) return;
    // The run keeps its folder; its owner's name follows a rename of the script or portfolio.
    if (auto now = m_.folders.runEntry(run_.id()); now && now->script != run_.script) {
        // Has to happen before recipe() below: script() searches by this name, and with the old
        // one a renamed script would count as gone.
        run_ = *now;
        if (owner_) owner_->setText(qs(run_.script));
    }
    // The run's number counts the owner's runs listed now (an earlier one gone makes it smaller),
    // and its data is named as the library and the open data have it now.
    if (title_) title_->setText("Run " + QString::number(m_.folders.runNumber(run_)));
    placeDataTag();
    // Has a value here, since recipe() is none only without a folder and that was ruled out at the
    // top.
    const auto r = recipe();
    // The benchmark the project would use now is named as the open data has it, when looked up there.
    const auto& inData = m_.data.benchmarkInData();
    // A benchmark found in the open data wins; one not looked up there, or looked up and not
    // found, falls back to the one in the panel's memory.
    const auto named = inData && inData->found ? inData->found : m_.memory.benchmark();
    sections_ = kit::RecipeSections::of(*folder_, *r, named);

    const bool differs = r->differs();
    const bool portfolio = folder_->portfolio.has_value();
    // Tested in the same order as in summary(), so that icon and sentence tell the same case.
    const QString image = portfolio ? "square.stack.3d.up"
                          : !script() ? "questionmark.folder"
                          : differs   ? "arrow.triangle.branch"
                                      : "equal.circle";
    summary_->setText(summary());
    summaryIcon_->setProperty("systemImage", image);
    // From the panel's own palette: the label's has been tinted by the previous pass.
    const QPalette base = palette();
    const QColor iconColor = differs ? Palette::accent(base) : Palette::secondary(base);
    QPalette p = base;
    p.setColor(QPalette::WindowText, Palette::secondary(base));
    summary_->setPalette(p);
    // The icon is drawn as high as a line of the summary, so it sits level with the first line of
    // a wrapped text.
    const int size = QFontMetrics(summary_->font()).height();
    if (Symbols::known(image)) {
        summaryIcon_->setPixmap(Symbols::pixmap(image, iconColor, size, devicePixelRatioF()));
    } else {
        // A plain character stands in where the symbol set lacks the image, with the same four
        // cases and the same ink.
        summaryIcon_->setText(portfolio ? "▤" : !script() ? "?" : differs ? "≠" : "=");
        QPalette ip = base;
        ip.setColor(QPalette::WindowText, iconColor);
        summaryIcon_->setPalette(ip);
    }
    fillUseMenu(*r, runScript());
    reproduce_->setEnabled(m_.repro.canCheckReproduces());

    // takeAt() hands over the layout item but not the widget in it, so the two are freed
    // separately. Without this, each refresh would add its sections below the old ones.
    while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const auto& section : sections_) {
        // Each section has a divider above it, the first one too, which sets it off from the
        // header.
        bodyLayout_->addWidget(recipeDivider(body_));
        bodyLayout_->addWidget(recipeSection(section, body_));
    }
}

}  // namespace qm::app
