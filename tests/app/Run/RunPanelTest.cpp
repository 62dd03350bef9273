// The run panel and the navigator on a sample project, with the project window's model talking to
// a real `qlm serve`: what a user types and clicks changes the project file, starts runs, searches
// and walk-forwards, and the panel's notes and refusals say what they should.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSettings>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTest>
#include <QToolButton>
#include <QHeaderView>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "app/Design/DateField.h"
#include "app/Design/ElidedLabel.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "kit/Design/TextMarks.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/SelectorBar.h"
#include "app/Design/Stepper.h"
#include "app/Run/PanelActions.h"
#include "app/Run/RunPanel.h"
#include "app/Run/RunPanelModels.h"
#include "app/Run/RunPanelNotices.h"
#include "app/Run/RunRecipePanel.h"
#include "kit/Model/ProjectTabs.h"
#include "support/TableLook.h"
#include "app/Run/ScriptSection.h"
#include "app/Run/RunSettingsSections.h"
#include "app/Search/SearchPanel.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/OpenQuicklyPanel.h"
#include "support/EmptyStateLook.h"
#include "app/Shell/ProjectWindowView.h"
#include "kit/App/AppModel.h"
#include "kit/Design/DateText.h"
#include "kit/App/HelpModel.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/QuickItems.h"
#include "core/io/Files.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/RunDefaults.h"
#include "kit/Run/RunSettingsField.h"
#include "support/DrawnLines.h"
#include "support/DrawnText.h"
#include "support/SampleRun.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectStartup.h"
#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectRuns.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using qm::app::RunPanel;

namespace {

template <class W>
W* named(QWidget* root, const QString& name) {
    for (W* w : root->findChildren<W*>())
        if (w->accessibleName() == name && w->isVisibleTo(root)) return w;
    return nullptr;
}

// The first shown label whose text starts with `start`.
QLabel* labelStarting(QWidget* root, const QString& start) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text().startsWith(start) && l->isVisibleTo(root)) return l;
    return nullptr;
}

bool shows(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text().contains(text) && l->isVisibleTo(root)) return true;
    return false;
}

// The default locale while it lives, the one before it again after.
struct InLocale {
    explicit InLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~InLocale() { QLocale::setDefault(before); }
    const QLocale before;
};

// A wrapped label's lines as it breaks them at its width.
QStringList wrappedLines(QLabel* label) {
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        lines << label->text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Whether a line of them holds one word or number alone.
bool aWordAlone(const QStringList& lines) {
    static const QRegularExpression space(QStringLiteral("[\\s\\x{00a0}]+"));
    for (const QString& line : lines)
        if (line.split(space, Qt::SkipEmptyParts).size() < 2) return true;
    return false;
}

// Types into a field and presses Return, as a user commits a value.
void typeInto(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Draws `label` at each width of [from, to] as `setWidth` lays it out, and checks that no line of
// its wrapped text begins with a separator's dot; true when the text wrapped at some width.
bool expectNoLineStartsWithADot(QLabel* label, int from, int to, const std::function<void(int)>& setWidth,
                                const std::string& what) {
    bool wrapped = false;
    for (int width = from; width <= to; width += 2) {
        setWidth(width);
        const QImage image = label->grab().toImage();
        const std::vector<int> starts = test::lineStartHeights(image, test::groundOf(image, image.rect()));
        if (starts.size() >= 2) wrapped = true;
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_GE(starts[i], 4) << what << ": line " << i + 1 << " begins with a dot at width " << width << " ("
                                    << label->width() << " for the text)";
    }
    return wrapped;
}

class RunPanelFlow : public ProjectFlowTest {
protected:
    ProjectModel& sample(Recorded* record = nullptr) {
        ProjectModel& m = openSample(freshFolder(), record);
        m.home = home();
        return m;
    }
    static void select(ProjectModel& m, const std::string& name) {
        m.setSelection(SidebarItem::script(script(m, name).relativePath));
    }
    // A shown panel, drawn again after each model change.
    std::unique_ptr<RunPanel> panel(ProjectModel& m) {
        auto p = std::make_unique<RunPanel>(app::runPanelModelsOf(m));
        p->resize(360, 2400);
        p->show();
        settle(*p);
        return p;
    }
    static void settle(RunPanel& p, int ms = 100) {
        spinUntil([] { return false; }, ms);
        p.redraw();
    }
    // The panel `width` wide (the inspector column's least width at the narrowest), 500 high, once
    // the form drawn last is laid out; answers the form.
    static QScrollArea* formAt(RunPanel& p, int width) {
        p.setMinimumWidth(app::ProjectView::inspectorLeastWidth);
        p.resize(width, 500);
        settle(p);
        spinUntil([] { return false; }, 200);
        return p.form();
    }
    static void waitForCheck(ProjectModel& m, const std::string& name) {
        const auto path = script(m, name).relativePath;
        ASSERT_TRUE(spinUntil([&] { return m.scriptChecks().checks().count(path) > 0; }, 60000));
    }
    // rsi2_pullback's panel in `mode`, its check done.
    std::unique_ptr<RunPanel> panelIn(ProjectModel& m, PanelMode mode) {
        select(m, "rsi2_pullback");
        m.runPanel().setMode(mode);
        auto p = panel(m);
        waitForCheck(m, "rsi2_pullback");
        return p;
    }
    // rsi2_pullback's panel, its check done, with the period's start stored as `start`.
    std::unique_ptr<RunPanel> panelStartingOn(ProjectModel& m, core::Day start) {
        select(m, "rsi2_pullback");
        core::RunSettings period = m.file().run;
        period.start = start;
        app::saveRunSettings(m.contents(), m.runPanel(), period);
        auto p = panel(m);
        waitForCheck(m, "rsi2_pullback");
        return p;
    }
};

// The foot bar's note wraps after its separator, never before it: whatever the panel's width, the
// key ("Ctrl+R") or the item after the dot begins the next line.
TEST(PanelActionBarLook, AWrappedNoteNeverBeginsALineWithItsSeparator) {
    test::inLightAndDark([](bool dark) {
        for (const QString& note : {QStringLiteral("Again with default parameters \u00b7 Ctrl+R"),
                                    QStringLiteral("24 trials, best by Sharpe \u00b7 Ctrl+Alt+R"),
                                    QStringLiteral("Again with entry_level 15 and stop_pct 8 \u00b7 Ctrl+R")}) {
            app::PanelActionBar bar;
            bar.setAction({QStringLiteral("Run"), QStringLiteral("play.fill"), true, {}, note, {}});
            bar.show();
            const std::string what = note.toStdString() + (dark ? " dark" : " light");
            const bool wrapped = expectNoLineStartsWithADot(bar.noteLabel(), 200, 420, [&](int width) {
                bar.resize(width, bar.heightForWidth(width) > 0 ? bar.heightForWidth(width) : bar.sizeHint().height());
                bar.layout()->activate();
            }, what);
            EXPECT_TRUE(wrapped) << what << " never wrapped";
            EXPECT_EQ(bar.noteLabel()->accessibleName(), note) << what;
        }
    });
}

// A long note, such as the reason a file can't be read, takes at most three lines beside the
// button, the last cut with an ellipsis; the whole note stays its text and its tooltip.
TEST(PanelActionBarLook, ALongNoteTakesAtMostThreeLines) {
    const QString note = QStringLiteral(
        "untitled.qlmp can\u2019t be read: parse error at line 1, column 30: syntax error while parsing object key - "
        "unexpected end of input; expected string literal");
    app::PanelActionBar bar;
    bar.setAction({QStringLiteral("Run"), QStringLiteral("play.fill"), false, {}, note, {}});
    bar.show();
    for (int width : {240, 300, 420}) {
        SCOPED_TRACE("at " + std::to_string(width));
        bar.resize(width, bar.heightForWidth(width) > 0 ? bar.heightForWidth(width) : bar.sizeHint().height());
        bar.layout()->activate();
        auto* label = static_cast<app::ActionNote*>(bar.noteLabel());
        const int lineHeight = label->fontMetrics().lineSpacing();
        const QImage image = label->grab().toImage();
        const std::vector<int> starts = test::lineStartHeights(image, test::groundOf(image, image.rect()));
        EXPECT_GE(starts.size(), 2u) << "the note wraps";
        EXPECT_LE(starts.size(), 3u) << "the note takes more than three lines";
        EXPECT_LE(label->height(), 3 * lineHeight + 2);
        EXPECT_EQ(label->text(), note);
        EXPECT_EQ(label->toolTip(), note);
        const QStringList lines = label->shownText().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), 3);
        // Too narrow for the whole of it in three lines, the last says that more follows.
        if (width < 400) { EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << label->shownText().toStdString(); }
    }
}

TEST_F(RunPanelFlow, ParametersRunAndSettings) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");
    settle(*p);

    // Rows for the declared parameters, with their ranges.
    ASSERT_NE(labelStarting(p.get(), QString::fromUtf8("5\u202630 step 5")), nullptr);
    ASSERT_NE(labelStarting(p.get(), QString::fromUtf8("4\u202616 step 2")), nullptr);
    EXPECT_EQ(p->actionBar()->noteLabel()->text().toStdString(), "With default parameters\u00a0\u00b7 Ctrl+R");

    // Typing 15 saves it, and the caption and the note follow.
    typeInto(named<QLineEdit>(p.get(), "entry_level"), "15");
    settle(*p);
    EXPECT_EQ(m.params().savedParams(script(m, "rsi2_pullback")).at("entry_level"), 15);
    EXPECT_NE(labelStarting(p.get(), QString::fromUtf8("5\u202630 step 5 \u00b7 default\u00a010")), nullptr);
    EXPECT_EQ(p->actionBar()->noteLabel()->text().toStdString(), "With entry_level 15\u00a0\u00b7 Ctrl+R");
    // A value outside the range is fitted to it.
    typeInto(named<QLineEdit>(p.get(), "entry_level"), "70");
    settle(*p);
    EXPECT_EQ(m.params().savedParams(script(m, "rsi2_pullback")).at("entry_level"), 30);
    typeInto(named<QLineEdit>(p.get(), "entry_level"), "15");
    settle(*p);

    // Run starts the engine's run of the script; afterwards the note says "Again with".
    ASSERT_TRUE(p->actionBar()->button()->isEnabled());
    QTest::mouseClick(p->actionBar()->button(), Qt::LeftButton);
    ASSERT_TRUE(m.jobs().activeRun().has_value());
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_TRUE(spinUntil([&] { return !m.ownerRuns().empty(); }, 10000));
    settle(*p);
    EXPECT_EQ(p->actionBar()->noteLabel()->text().toStdString(), "Again with entry_level 15\u00a0\u00b7 Ctrl+R");

    // Refusals show under their own field and store nothing.
    const auto before = m.file().run;
    typeInto(named<QLineEdit>(p.get(), "Initial cash"), "0");
    settle(*p);
    EXPECT_TRUE(shows(p.get(), "Initial cash must be more than $0."));
    typeInto(named<QLineEdit>(p.get(), "Per share"), "-5");
    settle(*p);
    EXPECT_TRUE(shows(p.get(), QString::fromUtf8("This can\u2019t be negative.")));
    EXPECT_EQ(m.file().run, before);
    typeInto(named<QLineEdit>(p.get(), "Per share"), "0.005");
    settle(*p);
    EXPECT_FALSE(shows(p.get(), QString::fromUtf8("This can\u2019t be negative.")));
    ASSERT_TRUE(m.file().run.commission.has_value());

    // Cash, then Reg T: the note and the margin interest follow.
    auto account = [&] {
        for (auto* c : p->findChildren<app::SegmentedChoice*>())
            if (c->isVisibleTo(p.get()) && named<QPushButton>(c, "Reg T")) return c;
        return static_cast<app::SegmentedChoice*>(nullptr);
    };
    ASSERT_NE(account(), nullptr);
    account()->click(0);
    settle(*p);
    EXPECT_TRUE(shows(p.get(), "No borrowing and no shorts."));
    EXPECT_FALSE(named<QLineEdit>(p.get(), "Margin interest")->isEnabled());
    account()->click(1);
    settle(*p);
    EXPECT_TRUE(shows(p.get(), "50% initial, 25% maintenance margin."));
    EXPECT_TRUE(named<QLineEdit>(p.get(), "Margin interest")->isEnabled());

    // The benchmark: a typed ticker is looked up and named.
    typeInto(named<QLineEdit>(p.get(), "Ticker"), " synspy ");
    ASSERT_TRUE(spinUntil([&] {
        settle(*p, 20);
        return shows(p.get(), QString::fromUtf8("Synthetic Market Fund"));
    }));
    ASSERT_TRUE(m.file().run.benchmark.has_value());
    EXPECT_EQ(m.runPanel().benchmark()->ticker, "SYNSPY");
    // Its ticker and name wrap after the separator, never before it.
    {
        QLabel* name = nullptr;
        for (QLabel* l : p->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("Synthetic Market Fund")) && l->isVisibleTo(p.get())) name = l;
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(expectNoLineStartsWithADot(name, 40, 260, [&](int width) { name->resize(width, name->heightForWidth(width)); },
                                               "the benchmark's name"));
        // Two lines at most, however narrow the column: the name is cut at the second line's end
        // and shows whole in the tooltip.
        const int narrow = 64;
        name->resize(narrow, name->heightForWidth(narrow));
        EXPECT_LE(name->heightForWidth(narrow), 2 * QFontMetrics(name->font()).lineSpacing() + 2);
        const QImage drawn = name->grab().toImage();
        EXPECT_LE(test::lineStartHeights(drawn, test::groundOf(drawn, drawn.rect())).size(), 2u);
        EXPECT_TRUE(name->toolTip().contains(QStringLiteral("Synthetic Market Fund"))) << name->toolTip().toStdString();
        // In the status line's secondary colour: its strongest ink is the secondary colour over the
        // ground, not the primary text colour.
        {
            name->resize(260, name->heightForWidth(260));
            const QImage look = name->grab().toImage();
            const QColor ground = test::groundOf(look, look.rect());
            QColor strongest = ground;
            const auto far = [&](const QColor& c) {
                return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
            };
            for (int y = 0; y < look.height(); ++y)
                for (int x = 0; x < look.width(); ++x)
                    if (far(look.pixelColor(x, y)) > far(strongest)) strongest = look.pixelColor(x, y);
            const QColor secondary = app::Palette::over(app::Palette::secondary(p->palette()), ground);
            const QColor primary = p->palette().color(QPalette::WindowText);
            EXPECT_LT(std::abs(strongest.red() - secondary.red()), std::abs(strongest.red() - primary.red()))
                << "the name is drawn in " << strongest.name().toStdString() << ", nearer the primary "
                << primary.name().toStdString() << " than the secondary " << secondary.name().toStdString();
        }
        settle(*p);
    }

    // A picked start, then Full History.
    const auto before2 = m.file().run;
    core::RunSettings withStart = before2;
    withStart.start = core::Day{2018, 1, 2};
    app::saveRunSettings(m.contents(), m.runPanel(), withStart);
    settle(*p);
    ASSERT_TRUE(m.file().run.start.has_value());
    auto* full = named<QPushButton>(p.get(), "Full History");
    if (!full)
        for (auto* b : p->findChildren<QPushButton*>())
            if (b->text() == "Full History" && b->isVisibleTo(p.get())) full = b;
    ASSERT_NE(full, nullptr);
    QTest::mouseClick(full, Qt::LeftButton);
    settle(*p);
    EXPECT_FALSE(m.file().run.start.has_value());

    // Defaults for new projects land in run-defaults.json.
    QPushButton* use = nullptr;
    for (auto* b : p->findChildren<QPushButton*>())
        if (b->text() == "Use as Defaults for New Projects" && b->isVisibleTo(p.get())) use = b;
    ASSERT_NE(use, nullptr);
    QTest::mouseClick(use, Qt::LeftButton);
    settle(*p);
    const auto saved = RunDefaults::read(home());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, RunDefaults::kept(m.file().run));
    EXPECT_TRUE(shows(p.get(), "New projects start with this account and these costs."));
    // A project made now starts with them.
    {
        QTemporaryDir settingsDir;
        QSettings settings(settingsDir.filePath("settings.ini"), QSettings::IniFormat);
        AppModel app(AppModel::Options{{{"QUILLMAR_HOME", home().string()}}, QStringLiteral("/nowhere/qlm"), std::nullopt}, settings);
        const auto made = app.newProject(freshFolder("Fresh"), std::nullopt);
        const auto run = Project::load(made).file.run;
        EXPECT_EQ(run, RunDefaults::kept(m.file().run));
        ASSERT_TRUE(run.commission.has_value());
        EXPECT_EQ(run.commission, m.file().run.commission);
        EXPECT_FALSE(run.benchmark.has_value()) << "the benchmark stays with its project";
    }
    RunDefaults::clear(home());
}

// A ticker found in the open data becomes the benchmark: the file (on disk too) holds its security
// with the ticker beside it, the run panel remembers its name, jobs take it from the open data at
// once, and the row is idle again; clearing it takes all of that back out of the file.
TEST_F(RunPanelFlow, AFoundTickerIsStoredAsTheBenchmarkAndClearingRemovesIt) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    core::RunSettings none = m.file().run;
    none.benchmark.reset();
    app::saveRunSettings(m.contents(), m.runPanel(), none);
    ASSERT_FALSE(m.file().run.benchmark.has_value());
    auto state = std::make_shared<app::SettingsFormState>();
    app::RunSettingsSections form(app::RunSettingsModels{m.contents(), m.params(), m.projectData(), m.studies(), m.runPanel(),
                                                         m.engine(), m.home},
                                  state);
    form.resolveBenchmark(" synspy");
    EXPECT_EQ(state->status, app::SettingsFormState::BenchmarkStatus::resolving);
    ASSERT_TRUE(spinUntil([&] { return state->status != app::SettingsFormState::BenchmarkStatus::resolving; }));
    ASSERT_EQ(state->status, app::SettingsFormState::BenchmarkStatus::idle) << state->failure.toStdString();
    EXPECT_EQ(state->ticker, QStringLiteral("SYNSPY"));
    ASSERT_TRUE(m.file().run.benchmark.has_value());
    EXPECT_EQ(m.file().benchmarkTickerNow(), std::optional<std::string>("SYNSPY"));
    const Project onDisk = Project::load(m.folder());
    EXPECT_EQ(onDisk.file.run.benchmark, m.file().run.benchmark);
    ASSERT_TRUE(m.runPanel().benchmark().has_value());
    EXPECT_EQ(m.runPanel().benchmark()->ticker, "SYNSPY");
    EXPECT_EQ(m.runPanel().benchmark()->id, *m.file().run.benchmark);
    const auto& inData = m.projectData().benchmarkInData();
    ASSERT_TRUE(inData.has_value());
    ASSERT_TRUE(m.projectData().openData().has_value());
    EXPECT_TRUE(inData->answers(m.projectData().openData()->fingerprint, "SYNSPY"));

    form.clearBenchmark();
    EXPECT_FALSE(m.file().run.benchmark.has_value());
    EXPECT_FALSE(m.file().benchmarkTickerNow().has_value());
    EXPECT_FALSE(Project::load(m.folder()).file.run.benchmark.has_value());
    EXPECT_FALSE(m.runPanel().settingsProblem().has_value());
}

TEST_F(RunPanelFlow, BenchmarkOnlyTheLatestReturnApplies) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    core::RunSettings none = m.file().run;
    none.benchmark.reset();
    app::saveRunSettings(m.contents(), m.runPanel(), none);
    auto state = std::make_shared<app::SettingsFormState>();
    app::RunSettingsSections form(app::RunSettingsModels{m.contents(), m.params(), m.projectData(), m.studies(), m.runPanel(),
                                                         m.engine(), m.home},
                                  state);
    // The known ticker's answer may come last: it must not store its security.
    form.resolveBenchmark("SYNSPY");
    form.resolveBenchmark("NOSUCHTICKER");
    ASSERT_TRUE(spinUntil([&] { return state->status != app::SettingsFormState::BenchmarkStatus::resolving; }));
    spinUntil([] { return false; }, 500);
    EXPECT_EQ(state->status, app::SettingsFormState::BenchmarkStatus::notFound);
    EXPECT_FALSE(m.file().run.benchmark.has_value());
    EXPECT_FALSE(m.runPanel().benchmark().has_value());
}

// entry_level is a whole-number parameter: its Step field shows the whole step its values go by,
// whatever fraction was typed, also when that step is the one already stored.
TEST_F(RunPanelFlow, AWholeNumberParametersStepFieldShowsTheStepItTakes) {
    ProjectModel& m = sample();
    auto p = panelIn(m, PanelMode::optimize);
    settle(*p);
    const auto entryStep = [&]() -> QLineEdit* {
        for (auto* f : p->findChildren<QLineEdit*>())
            if (f->accessibleName() == "Step" && f->isVisibleTo(p.get())) return f;  // entry_level's row comes first
        return nullptr;
    };
    struct Case {
        const char* typed;
        const char* shown;
        double stored;
        const char* summary;
    } cases[] = {
        {"0.01", "1", 1, "26 values"},
        {"0.4", "1", 1, "26 values"},  // already stored: nothing is rebuilt
        {"2.5", "3", 3, "9 values"},
        {"5", "5", 5, "6 values"},
    };
    for (const auto& c : cases) {
        typeInto(entryStep(), QString::fromUtf8(c.typed));
        settle(*p);
        auto* field = entryStep();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), c.shown) << "typed " << c.typed;
        const auto plan = m.studies().searchPlan();
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->axes.front().range.step, c.stored) << "typed " << c.typed;
        EXPECT_TRUE(shows(p.get(), QString::fromUtf8(c.summary))) << "typed " << c.typed;
    }
}

TEST_F(RunPanelFlow, OptimizeAndWalkForward) {
    ProjectModel& m = sample();
    auto p = panelIn(m, PanelMode::optimize);
    settle(*p);

    EXPECT_TRUE(shows(p.get(), QString::fromUtf8("6 \u00d7 7 = 42 trials")));
    EXPECT_EQ(p->actionBar()->noteLabel()->text().toStdString(), "42 trials, best by Sharpe\u00a0\u00b7 Ctrl+Alt+R");

    // A step of 0: the axis asks to check its range and the search cannot start.
    auto steps = p->findChildren<QLineEdit*>();
    QLineEdit* step = nullptr;
    for (auto* f : steps)
        if (f->accessibleName() == "Step") {
            step = f;
            break;
        }
    typeInto(step, "0");
    settle(*p);
    EXPECT_TRUE(shows(p.get(), "The step must be above zero."));
    EXPECT_TRUE(shows(p.get(), "check the range"));
    EXPECT_FALSE(p->actionBar()->button()->isEnabled());
    EXPECT_EQ(p->actionBar()->noteLabel()->text().toStdString(), "entry_level: The step must be above zero.");
    for (auto* f : p->findChildren<QLineEdit*>())
        if (f->accessibleName() == "Step") {
            typeInto(f, "5");
            break;
        }
    settle(*p);
    EXPECT_TRUE(p->actionBar()->button()->isEnabled());

    // A formula is checked a quarter of a second after typing and saved once its check is back.
    auto* rank = named<QComboBox>(p.get(), "Rank by");
    ASSERT_NE(rank, nullptr);
    rank->setCurrentIndex(rank->count() - 1);
    emit rank->activated(rank->count() - 1);
    settle(*p);
    auto* formula = named<QLineEdit>(p.get(), "Fitness formula");
    ASSERT_NE(formula, nullptr);
    formula->setFocus();
    formula->selectAll();
    QTest::keyClicks(formula, "cagr / max_drawdown");
    ASSERT_TRUE(spinUntil([&] { return m.runPanel().fitnessChecks().count("cagr / max_drawdown") > 0; }));
    ASSERT_TRUE(spinUntil([&] {
        auto plan = m.studies().searchPlan();
        return plan && plan->setup.fitness.text() == "cagr / max_drawdown";
    }));
    formula->clearFocus();
    settle(*p);
    EXPECT_TRUE(shows(p.get(), "Ranks trials by this formula, highest first."));
    EXPECT_EQ(p->actionBar()->noteLabel()->text().toStdString(), "42 trials, best by cagr / max_drawdown\u00a0\u00b7 Ctrl+Alt+R");

    // A bad formula shows the engine's sentence and blocks the search.
    formula = named<QLineEdit>(p.get(), "Fitness formula");
    formula->setFocus();
    formula->selectAll();
    QTest::keyClicks(formula, "cagr +");
    ASSERT_TRUE(spinUntil([&] { return m.runPanel().fitnessChecks().count("cagr +") > 0; }));
    ASSERT_TRUE(spinUntil([&] { return m.studies().searchPlan()->setup.fitness.text() == "cagr +"; }));
    formula->clearFocus();
    settle(*p, 300);
    const auto verdict = m.runPanel().fitnessChecks().at("cagr +");
    EXPECT_FALSE(verdict.ok);
    if (verdict.error) {
        EXPECT_TRUE(shows(p.get(), QString::fromStdString(*verdict.error)));
    }
    EXPECT_FALSE(p->actionBar()->button()->isEnabled());

    // A check overtaken by a preset never puts the formula back.
    formula = named<QLineEdit>(p.get(), "Fitness formula");
    formula->setFocus();
    QTest::keyClicks(formula, " 1");
    rank = named<QComboBox>(p.get(), "Rank by");
    rank->setCurrentIndex(0);
    emit rank->activated(0);
    formula->clearFocus();
    spinUntil([] { return false; }, 1500);
    EXPECT_FALSE(m.studies().searchPlan()->setup.fitness.isFormula());
    settle(*p);

    // Optimize starts the search.
    ASSERT_TRUE(p->actionBar()->button()->isEnabled());
    QTest::mouseClick(p->actionBar()->button(), Qt::LeftButton);
    ASSERT_TRUE(m.jobs().activeRun().has_value());
    EXPECT_EQ(m.jobs().activeRun()->kind, JobKind::search);
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 600000));

    // The study is listed on the navigator's Runs tab, and choosing it shows it.
    ASSERT_TRUE(spinUntil([&] { return !m.searches().empty(); }, 10000));
    {
        app::Navigator nav(m);
        nav.resize(260, 600);
        nav.show();
        m.tabs().showNavigator(NavigatorTab::runs);
        spinUntil([] { return false; }, 50);
        const std::string study = m.searches().front().id();
        auto* row = nav.row(QString::fromStdString("search:" + study));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(nav.list()->itemWidget(row, 0), nullptr) << "the study's own row";
        nav.choose(row);
        EXPECT_EQ(m.selection(), SidebarItem::search(study));
        m.setSelection(SidebarItem::script("rsi2_pullback.qlm"));
        settle(*p);
    }

    // Walk-forward: its folds, a day count below 1 stored as 1, and the button starts one.
    m.runPanel().setMode(PanelMode::walkForward);
    settle(*p);
    EXPECT_TRUE(labelStarting(p.get(), "trading days") != nullptr);
    EXPECT_NE(labelStarting(p.get(), QString()), nullptr);
    bool folds = false;
    for (auto* l : p->findChildren<QLabel*>()) folds = folds || l->text().endsWith(" folds") || l->text() == "1 fold";
    EXPECT_TRUE(folds);
    typeInto(named<QLineEdit>(p.get(), "Out-of-sample"), "0");
    settle(*p);
    EXPECT_EQ(m.studies().walkForwardSetup().outOfSampleDays, 1);
    EXPECT_TRUE(shows(p.get(), "Not enough data for these windows."));
    EXPECT_FALSE(p->actionBar()->button()->isEnabled());
    typeInto(named<QLineEdit>(p.get(), "Out-of-sample"), "252");
    settle(*p);
    EXPECT_EQ(m.studies().walkForwardSetup(), WalkForwardSetup{});
    EXPECT_FALSE(m.file().scripts.count("rsi2_pullback.qlm") && m.file().scripts.at("rsi2_pullback.qlm").walkForward);
    ASSERT_TRUE(p->actionBar()->button()->isEnabled()) << p->actionBar()->noteLabel()->text().toStdString();
    QTest::mouseClick(p->actionBar()->button(), Qt::LeftButton);
    ASSERT_TRUE(m.jobs().activeRun().has_value());
    EXPECT_EQ(m.jobs().activeRun()->kind, JobKind::walkForward);
    m.jobs().activeRun()->cancel();
    spinUntil([&] { return !m.jobs().activeRun(); }, 60000);
}

// The engine words its problems as phrases ("expected …", "unknown name …"); the Issues tab shows
// each as a sentence, its first letter a capital and a full stop at its end unless it ends in one
// of its own; a message that starts with a quoted word keeps it as written.
TEST_F(RunPanelFlow, TheIssuesTabShowsEachProblemAsASentence) {
    ProjectModel& m = sample();
    core::writeFileAtomically(m.folder() / "phrases.qlm", "language 1\nstrategy \"Phrases\" {\n  universe stocks\n}\n");
    m.contents().setScripts(m.project().scripts());
    (void)m.scriptChecks().ensureCheck(script(m, "phrases"));
    waitForCheck(m, "phrases");
    struct Case {
        std::string message, shown;
    };
    const std::vector<Case> cases = {
        {"expected a condition after `when`", "Expected a condition after `when`."},
        {"unknown name `clsoe`; did you mean `close`?", "Unknown name `clsoe`; did you mean `close`?"},
        {"`;` isn't used: put each statement on its own line", "`;` isn't used: put each statement on its own line."},
        {"Nothing closes a position.", "Nothing closes a position."},
    };
    auto check = m.scriptChecks().checks().at("phrases.qlm");
    check.diagnostics.clear();
    for (size_t i = 0; i < cases.size(); ++i)
        check.diagnostics.push_back(core::Diagnostic{core::Severity::error, "SYNTAX_ERROR", cases[i].message,
                                                     core::Span{0, 1, int64_t(i) + 1, 1}});
    m.scriptChecks().setCheck("phrases.qlm", check);

    app::Navigator nav(m);
    nav.resize(260, 600);
    nav.show();
    m.tabs().showNavigator(NavigatorTab::issues);
    std::vector<QTreeWidgetItem*> rows;
    ASSERT_TRUE(spinUntil([&] {
        rows.clear();
        for (QTreeWidgetItemIterator it(nav.list()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 1).toString().startsWith("issue:phrases.qlm#")) rows.push_back(*it);
        return rows.size() == cases.size();
    }, 30000));
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString expected = kit::TextMarks::quoted(QString::fromStdString(cases[i].shown));
        EXPECT_EQ(rows[i]->text(0), expected) << cases[i].message;
        EXPECT_EQ(rows[i]->toolTip(0), expected) << cases[i].message;
    }
}

TEST_F(RunPanelFlow, ScriptWithAnErrorAndTheIssuesTab) {
    ProjectModel& m = sample();
    const auto folder = m.folder();
    core::writeFileAtomically(folder / "broken.qlm", "language 1\nstrategy \"Broken\" {\n  universe stocks\n  enter long when nonsense >\n}\n");
    m.contents().setScripts(m.project().scripts());
    select(m, "broken");
    auto p = panel(m);
    waitForCheck(m, "broken");
    settle(*p);
    EXPECT_FALSE(p->actionBar()->button()->isEnabled());
    EXPECT_EQ(p->actionBar()->noteLabel()->text().toStdString(), "Fix the script to run it.");
    EXPECT_TRUE(shows(p.get(), "Fix the script to run it"));

    app::Navigator nav(m);
    nav.resize(260, 600);
    nav.show();
    m.tabs().showNavigator(NavigatorTab::issues);
    spinUntil([] { return false; }, 100);
    QTreeWidgetItem* issue = nullptr;
    for (QTreeWidgetItemIterator it(nav.list()); *it; ++it)
        if (!issue && (*it)->data(0, Qt::UserRole + 1).toString().startsWith("issue:broken.qlm#")) issue = *it;
    ASSERT_NE(issue, nullptr);
    const auto& d = m.scriptChecks().checks().at("broken.qlm").diagnostics.front();
    nav.choose(issue);
    ASSERT_TRUE(m.navigation().revealRequest().has_value());
    EXPECT_EQ(m.navigation().revealRequest()->script, "broken.qlm");
    EXPECT_EQ(m.navigation().revealRequest()->line, d.span.line);
    EXPECT_EQ(m.navigation().revealRequest()->column, d.span.col);

    // Coming back to the tab walks the scripts again: one added meanwhile is checked and listed
    // as its answer lands.
    const auto rowsOf = [&](const QString& path) {
        int n = 0;
        for (QTreeWidgetItemIterator it(nav.list()); *it; ++it)
            n += (*it)->data(0, Qt::UserRole + 1).toString().startsWith("issue:" + path + "#");
        return n;
    };
    m.tabs().showNavigator(NavigatorTab::project);
    spinUntil([] { return false; }, 50);
    core::writeFileAtomically(folder / "also_broken.qlm",
                              "language 1\nstrategy \"Also broken\" {\n  universe stocks\n  enter long when nothing >\n}\n");
    m.contents().setScripts(m.project().scripts());
    m.tabs().showNavigator(NavigatorTab::issues);
    ASSERT_TRUE(spinUntil([&] { return rowsOf("also_broken.qlm") > 0; }, 60000));
    // A check that lands while the tab shows, as the editor's do, replaces the script's rows.
    auto clean = m.scriptChecks().checks().at("also_broken.qlm");
    clean.diagnostics.clear();
    m.scriptChecks().setCheck("also_broken.qlm", clean);
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(rowsOf("also_broken.qlm"), 0);
    EXPECT_GT(rowsOf("broken.qlm"), 0);
}

// An issue acts when it becomes the picked row: picking the row already picked asks for nothing
// more, picking another and then it again reveals it again, and a redraw keeps the pick.
TEST_F(RunPanelFlow, TheIssuePickedAlreadyDoesNothingMore) {
    ProjectModel& m = sample();
    const auto folder = m.folder();
    for (const char* name : {"broken", "also_broken"})
        core::writeFileAtomically(folder / (std::string(name) + ".qlm"),
                                  "language 1\nstrategy \"Broken\" {\n  universe stocks\n  enter long when nonsense >\n}\n");
    m.contents().setScripts(m.project().scripts());
    app::Navigator nav(m);
    nav.resize(260, 600);
    nav.show();
    m.tabs().showNavigator(NavigatorTab::issues);
    const auto issueOf = [&](const QString& path) -> QTreeWidgetItem* {
        for (QTreeWidgetItemIterator it(nav.list()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 1).toString().startsWith("issue:" + path + "#")) return *it;
        return nullptr;
    };
    ASSERT_TRUE(spinUntil([&] { return issueOf("broken.qlm") && issueOf("also_broken.qlm"); }, 60000));
    nav.choose(issueOf("broken.qlm"));
    ASSERT_TRUE(m.navigation().revealRequest().has_value());
    EXPECT_EQ(m.navigation().revealRequest()->script, "broken.qlm");
    m.navigation().setRevealRequest(std::nullopt);
    nav.choose(issueOf("broken.qlm"));
    EXPECT_FALSE(m.navigation().revealRequest().has_value()) << "the picked row acted again";
    // A check landing redraws the list: the row stays picked.
    auto again = m.scriptChecks().checks().at("also_broken.qlm");
    m.scriptChecks().setCheck("also_broken.qlm", again);
    spinUntil([] { return false; }, 50);
    ASSERT_NE(issueOf("broken.qlm"), nullptr);
    EXPECT_EQ(nav.list()->currentItem(), issueOf("broken.qlm"));
    nav.choose(issueOf("broken.qlm"));
    EXPECT_FALSE(m.navigation().revealRequest().has_value()) << "the picked row acted again after a redraw";
    nav.choose(issueOf("also_broken.qlm"));
    ASSERT_TRUE(m.navigation().revealRequest().has_value());
    EXPECT_EQ(m.navigation().revealRequest()->script, "also_broken.qlm");
    nav.choose(issueOf("broken.qlm"));
    ASSERT_TRUE(m.navigation().revealRequest().has_value());
    EXPECT_EQ(m.navigation().revealRequest()->script, "broken.qlm");
    // Coming back to the tab, nothing is picked: the same row acts again.
    m.navigation().setRevealRequest(std::nullopt);
    m.tabs().showNavigator(NavigatorTab::project);
    spinUntil([] { return false; }, 50);
    m.tabs().showNavigator(NavigatorTab::issues);
    ASSERT_TRUE(spinUntil([&] { return issueOf("broken.qlm") != nullptr; }, 60000));
    nav.choose(issueOf("broken.qlm"));
    ASSERT_TRUE(m.navigation().revealRequest().has_value());
    EXPECT_EQ(m.navigation().revealRequest()->script, "broken.qlm");
}

namespace {

// The area of a row of the navigator's list right of its icon.
QRect rowText(QTreeWidget* list, QTreeWidgetItem* item) {
    QRect r = list->visualItemRect(item);
    r.setLeft(30);
    r.setRight(list->header()->sectionSize(0) - 1);
    return r;
}

// The lines of text a row of the navigator's list draws right of its icon.
test::DrawnLines drawnRow(const QImage& picture, QTreeWidget* list, QTreeWidgetItem* item) {
    return test::drawnLines(picture, rowText(list, item));
}

// Each band of pixel rows of `area` holding ink, with the columns its ink spans.
std::vector<QRect> inkBands(const QImage& picture, const QRect& area) {
    std::vector<QRect> bands;
    bool inText = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb bg = picture.pixel(area.right(), y);
        int left = -1, right = -1;
        for (int x = area.left(); x < area.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(bg)) + std::abs(qGreen(p) - qGreen(bg)) + std::abs(qBlue(p) - qBlue(bg)) > 60) {
                if (left < 0) left = x;
                right = x;
            }
        }
        if (left >= 0 && !inText) bands.emplace_back(left, y, right - left + 1, 1);
        else if (left >= 0) bands.back() = bands.back().united(QRect(left, y, right - left + 1, 1));
        inText = left >= 0;
    }
    return bands;
}

}  // namespace

// The Issues tab draws every message on as many lines as the sidebar's width needs, up to three,
// at a narrow and at a wide sidebar: a longer message stops at its third line, whole in the row's
// tooltip. The issue's line and column stand on a line of their own under the message, in smaller
// figures from where the message starts. With no issue, the tab shows the empty state every pane
// shows, its sentence drawn whole.
TEST_F(RunPanelFlow, TheIssuesListDrawsEveryMessageWhole) {
    ProjectModel& m = sample();
    const std::vector<std::string> messages = {
        "unknown name `entry_levle` in the entry rule: did you mean `entry_level`, the parameter declared above it?",
        "`stop_pct` is set but no exit rule reads it, so it changes nothing in this strategy",
        "the series `close` is read 400 bars back in the entry rule, further than the data before the run's first day "
        "holds for most of the universe, so the rule stays false until then and the run's first year places no trade; "
        "start the run later or read fewer bars back",
    };
    const std::string first = m.scripts().front().relativePath;
    auto checkAll = [&](bool withIssues) {
        for (const auto& s : m.scripts()) {
            core::ScriptCheck check;
            for (size_t i = 0; withIssues && s.relativePath == first && i < messages.size(); ++i) {
                core::Diagnostic d;
                d.severity = i == 0 ? core::Severity::error : core::Severity::warning;
                d.message = messages[i];
                d.span.line = int64_t(i) + 3;
                d.span.col = 5;
                check.diagnostics.push_back(d);
            }
            m.scriptChecks().setCheck(s.relativePath, check);
        }
    };
    checkAll(true);
    app::Navigator nav(m);
    nav.resize(240, 700);
    nav.show();
    m.tabs().showNavigator(NavigatorTab::issues);
    QTreeWidget* list = nav.list();
    // Every row that must be drawn whole, with the least number of lines its text can take in the
    // column's width.
    auto rowsToRead = [&](const std::function<bool(QTreeWidgetItem*)>& pick) {
        std::vector<QTreeWidgetItem*> out;
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            if (pick(*it)) out.push_back(*it);
        return out;
    };
    using Pick = std::function<bool(QTreeWidgetItem*)>;
    auto wholeAt = [&](int width, const Pick& pick, size_t count, std::string* why) {
        nav.resize(width, 700);
        const auto rows = rowsToRead(pick);
        if (rows.size() != count) return false;
        const QImage picture = list->viewport()->grab().toImage();
        const int column = list->header()->sectionSize(0);
        for (QTreeWidgetItem* row : rows) {
            const test::DrawnLines drawn = drawnRow(picture, list, row);
            const bool issueRow = row->data(0, Qt::UserRole + 1).toString().startsWith("issue:");
            const int needed = (list->fontMetrics().horizontalAdvance(row->text(0)) + column - 1) / column;
            // An issue's message takes three lines at most, its place one more under it.
            const int least = issueRow ? std::min(needed, 3) + 1 : needed;
            // A message longer than three lines stops at the third; its tooltip holds all of it.
            if (issueRow && drawn.lines > 4) {
                *why = row->text(0).toStdString() + ": " + std::to_string(drawn.lines) + " lines drawn, three and its place at most";
                return false;
            }
            if (issueRow) {
                // The last line is the place: under the message, from where the message starts,
                // shorter and in smaller figures than the message's lines.
                const auto bands = inkBands(picture, rowText(list, row));
                if (bands.size() < 2) {
                    *why = row->text(0).toStdString() + ": no place line under the message";
                    return false;
                }
                // The issue i of the fixture stands at line i + 3, column 5.
                const int i = row->data(0, Qt::UserRole + 1).toString().section(QLatin1Char('#'), -1).toInt();
                const QString place = QStringLiteral("%1:5").arg(i + 3);
                const int placeWidth =
                    QFontMetrics(app::Fonts::figures(app::Fonts::style(app::TextStyle::caption))).horizontalAdvance(place);
                const QRect message = bands.front(), at = bands.back();
                if (std::abs(at.left() - message.left()) > 2 || at.top() <= message.bottom() || at.width() > placeWidth + 2 ||
                    at.width() < placeWidth - 4 || at.height() >= message.height()) {
                    *why = row->text(0).toStdString() + ": the place " + place.toStdString() + " stands at (" +
                           std::to_string(at.left()) + ", " + std::to_string(at.top()) + ") " + std::to_string(at.width()) + "x" +
                           std::to_string(at.height()) + ", the message from (" + std::to_string(message.left()) + ", " +
                           std::to_string(message.top()) + ") " + std::to_string(message.height()) + " high";
                    return false;
                }
            }
            if (row->toolTip(0) != row->text(0)) {
                *why = row->text(0).toStdString() + ": the tooltip is " + row->toolTip(0).toStdString();
                return false;
            }
            // Laid out for this width: the row is as tall as the lines it draws, and no taller.
            const bool snug = list->visualItemRect(row).height() <= drawn.lines * list->fontMetrics().lineSpacing() + 12;
            if (drawn.lines < least || drawn.touchesEdge || !snug) {
                *why = row->text(0).toStdString() + ": " + std::to_string(drawn.lines) + " lines drawn, at least " +
                       std::to_string(least) + " needed" + (drawn.touchesEdge ? ", cut by the row's edge" : "") +
                       (snug ? "" : ", in a row taller than its lines");
                return false;
            }
        }
        return true;
    };
    const Pick issue = [](QTreeWidgetItem* it) { return it->data(0, Qt::UserRole + 1).toString().startsWith("issue:"); };
    const Pick longest = [](QTreeWidgetItem* it) { return it->data(0, Qt::UserRole + 1).toString().endsWith("#0"); };
    int narrow = 0;
    for (int width : {240, 420}) {
        SCOPED_TRACE(width);
        std::string why = "no issue rows";
        EXPECT_TRUE(spinUntil([&] { return wholeAt(width, issue, messages.size(), &why); }, 10000)) << why;
        // The wide sidebar takes fewer lines for the first message than the narrow one.
        const auto rows = rowsToRead(longest);
        ASSERT_EQ(rows.size(), 1u);
        const int height = list->visualItemRect(rows.front()).height();
        if (narrow) { EXPECT_LT(height, narrow); }
        narrow = height;
    }

    EXPECT_FALSE(nav.noIssues()->isVisible());

    checkAll(false);
    const QString sentence = QStringLiteral("Errors and warnings in the scripts, and the shown run\u2019s warnings, show here.");
    for (int width : {200, 420}) {
        SCOPED_TRACE(width);
        nav.resize(width, 700);
        ASSERT_TRUE(spinUntil([&] { return nav.noIssues()->isVisible() && nav.noIssues()->width() == list->viewport()->width(); }, 10000));
        EXPECT_EQ(test::emptyStateDiffers(&nav, QStringLiteral("No Issues"), sentence), "");
        // Every line of the sentence is drawn, inside the list.
        QLabel* words = test::shownLabel(&nav, sentence);
        ASSERT_NE(words, nullptr);
        EXPECT_GE(words->height(), words->heightForWidth(words->width()));
        const QRect inList(words->mapTo(list->viewport(), QPoint(0, 0)), words->size());
        EXPECT_TRUE(list->viewport()->rect().contains(inList)) << inList.x() << "," << inList.y() << " " << inList.width();
        // Two pixel rows round it: ink that reaches them is a line cut by the label's edge.
        const QImage around = nav.grab(QRect(words->mapTo(&nav, QPoint(0, 0)), words->size()).adjusted(0, -2, 0, 2)).toImage();
        const test::DrawnLines drawn = test::drawnLines(around, around.rect());
        EXPECT_GE(drawn.lines, (words->fontMetrics().horizontalAdvance(sentence) + words->width() - 1) / words->width());
        EXPECT_FALSE(drawn.touchesEdge);
    }
}

// The warning beside a live account whose replay failed stands out on the selected row as on
// the others, light and dark: drawn in the selection's ink, not the warning colour on the
// selection's fill.
TEST_F(RunPanelFlow, ASelectedRowsWarningStandsOutOnTheSelection) {
    ProjectModel& m = sample();
    test::inLightAndDark([&](bool dark) {
        SCOPED_TRACE(dark ? "dark" : "light");
        app::Navigator nav(m);
        nav.resize(240, 500);
        nav.show();
        m.tabs().showNavigator(NavigatorTab::project);
        m.live().setLiveAccounts({LiveAccountEntry{m.folder() / "live" / "my-broker", "My Broker"}});
        m.live().liveState().setProblems({{"my-broker", "The broker file has no fills."}});
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(selected ? "selected" : "not selected");
            m.setSelection(selected ? std::optional(SidebarItem::live("my-broker")) : std::optional(SidebarItem::script("ma_trend.qlm")));
            spinUntil([] { return false; }, 50);
            QTreeWidgetItem* row = nav.row("live:my-broker");
            ASSERT_NE(row, nullptr);
            ASSERT_EQ(row->isSelected(), selected);
            const QImage picture = nav.list()->viewport()->grab().toImage();
            const QRect rowBox = nav.list()->visualItemRect(row);
            const int column = nav.list()->header()->sectionPosition(1);
            const QRect mark(column, rowBox.top(), nav.list()->header()->sectionSize(1), rowBox.height());
            const QColor ground = test::groundOf(picture, rowBox);
            if (selected) EXPECT_EQ(ground, nav.list()->palette().color(QPalette::Highlight));
            // A symbol needs 3:1 against what it stands on.
            EXPECT_GE(test::strongestContrast(picture, mark, ground), 3.0);
        }
        m.live().setLiveAccounts({});
        m.live().liveState().setProblems({});
    });
}

// In a navigator as narrow as the least window gives it, a script's name too long for the row keeps
// its start and its end, so names of one family still tell apart; the row's tooltip holds it whole.
// A sparkline gives way to a name it would cut.
TEST_F(RunPanelFlow, ALongNameKeepsItsStartAndItsEnd) {
    ProjectModel& m = sample();
    core::writeFileAtomically(m.folder() / "down_days_overtuned_weekly.qlm", core::readFile(m.folder() / "ma_trend.qlm"));
    m.contents().setScripts(m.project().scripts());
    app::Navigator nav(m);
    nav.show();
    m.tabs().showNavigator(NavigatorTab::project);
    // The ink of the row's name, one column of counts a pixel column, from its first inked column.
    const auto inkOf = [&](int width) {
        nav.resize(width, 500);
        spinUntil([] { return false; }, 50);
        QTreeWidgetItem* row = nav.row("script:down_days_overtuned_weekly.qlm");
        EXPECT_NE(row, nullptr);
        if (!row) return std::vector<int>{};
        const QImage picture = nav.list()->viewport()->grab().toImage();
        QRect box = nav.list()->visualItemRect(row);
        box.setLeft(30);
        const QColor ground = test::groundOf(picture, box);
        std::vector<int> ink;
        for (int x = box.left(); x <= box.right(); ++x) {
            int n = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) n += test::contrast(picture.pixelColor(x, y), ground) > 2.0;
            ink.push_back(n);
        }
        while (!ink.empty() && ink.front() == 0) ink.erase(ink.begin());
        while (!ink.empty() && ink.back() == 0) ink.pop_back();
        return ink;
    };
    const std::vector<int> whole = inkOf(400), cut = inkOf(160);
    ASSERT_GT(whole.size(), cut.size() + 20) << "the name fits the narrow navigator: nothing to see";
    // The same columns of ink as the whole name's at its start and at its end, a pixel of slack.
    const auto sameInk = [](const std::vector<int>& a, const std::vector<int>& b) {
        int off = 0;
        for (size_t i = 0; i < a.size(); ++i) off += std::abs(a[i] - b[i]) > 1;
        return off <= int(a.size()) / 6;
    };
    const size_t part = 24;
    EXPECT_TRUE(sameInk(std::vector<int>(whole.begin(), whole.begin() + part), std::vector<int>(cut.begin(), cut.begin() + part)))
        << "the name's start is lost";
    EXPECT_TRUE(sameInk(std::vector<int>(whole.end() - part, whole.end()), std::vector<int>(cut.end() - part, cut.end())))
        << "the name's end is lost";
    EXPECT_TRUE(nav.row("script:down_days_overtuned_weekly.qlm")->toolTip(0).contains("down_days_overtuned_weekly"));

    // Once the script has a run, its sparkline stands beside a name that fits and gives way to one
    // that would be cut there; a short name keeps its sparkline in the narrow navigator.
    runToEnd(m, "down_days_overtuned_weekly");
    runToEnd(m, "ma_trend");
    const auto spark = [&](const char* key) {
        QTreeWidgetItem* row = nav.row(key);
        return row && nav.list()->itemWidget(row, 1) != nullptr;
    };
    nav.resize(400, 500);
    ASSERT_TRUE(spinUntil([&] { return spark("script:down_days_overtuned_weekly.qlm") && spark("script:ma_trend.qlm"); }));
    nav.resize(160, 500);
    ASSERT_TRUE(spinUntil([&] { return !spark("script:down_days_overtuned_weekly.qlm"); }, 5000)) << "the sparkline cuts the name";
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(spark("script:ma_trend.qlm"));
    QTreeWidgetItem* row = nav.row("script:down_days_overtuned_weekly.qlm");
    const QModelIndex index = nav.list()->indexFromItem(row);
    EXPECT_TRUE(nav.list()->isFirstColumnSpanned(index.row(), index.parent()));
    EXPECT_GE(inkOf(160).size(), cut.size()) << "the name has the sparkline's room";
    nav.resize(400, 500);
    EXPECT_TRUE(spinUntil([&] { return spark("script:down_days_overtuned_weekly.qlm"); }, 5000));
}

// The script's title takes two lines at most, the second ending in an ellipsis; a parameter's name
// takes one line, cut in its middle so that its start and its end show, and whole in its tooltip;
// the script's path is cut in its middle only where the header has no room for it.
TEST_F(RunPanelFlow, TheScriptsTitleAndItsParametersNamesKeepToTheirLines) {
    ProjectModel& m = sample();
    const QString title = QStringLiteral("A strategy whose name goes on much longer than two lines of the narrow panel column can hold");
    std::filesystem::create_directories(m.folder() / "strategies" / "trend_following" / "kept_for_the_weekly_review");
    core::writeFileAtomically(m.folder() / "strategies" / "trend_following" / "kept_for_the_weekly_review" / "long_names.qlm",
                              "language 1\nstrategy \"" + title.toStdString() +
                                  "\" {\n  universe stocks\n  enter long when close > sma(close, lookback_window_in_trading_days)\n"
                                  "  exit when close < sma(close, 5)\n  fill next_open\n"
                                  "  param lookback_window_in_trading_days = 20 in 10..50 step 5\n}\n");
    m.contents().setScripts(m.project().scripts());
    select(m, "long_names");
    auto p = panel(m);
    waitForCheck(m, "long_names");
    const std::string relative = "strategies/trend_following/kept_for_the_weekly_review/long_names.qlm";
    ASSERT_TRUE(m.scriptChecks().checks().at(relative).errors().empty());
    p->resize(300, 2400);
    settle(*p);

    QLabel* heading = nullptr;
    for (auto* l : p->findChildren<QLabel*>())
        if (l->isVisibleTo(p.get()) && TextMarks::plain(l->accessibleName()) == title) heading = l;
    ASSERT_NE(heading, nullptr) << "the script's title";
    const QFontMetrics fm(heading->font());
    EXPECT_LE(heading->height(), 2 * fm.lineSpacing() + 4) << "the title takes more than two lines";
    EXPECT_LE(TextMarks::plain(heading->text()).count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(heading->text().endsWith(QString::fromUtf8("\u2026")) ||
                TextMarks::plain(heading->text()).endsWith(QString::fromUtf8("\u2026")))
        << heading->text().toStdString();

    const QString name = QStringLiteral("lookback_window_in_trading_days");
    app::InspectorRow* row = nullptr;
    for (auto* r : p->findChildren<app::InspectorRow*>())
        if (r->isVisibleTo(p.get()) && r->label()->text().startsWith(QStringLiteral("look"))) row = r;
    ASSERT_NE(row, nullptr) << "the parameter's row";
    const QString shown = row->label()->text();
    EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("\u2026"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("days"))) << "the name's end is lost: " << shown.toStdString();
    EXPECT_EQ(row->label()->toolTip(), name);

    // The script's path: whole where the header has room for it, cut in its middle where it has not.
    const QString path = QString::fromStdString(relative);
    const auto pathShown = [&] {
        for (auto* l : p->findChildren<QLabel*>())
            if (l->isVisibleTo(p.get()) && l->toolTip() == path) {
                if (auto* e = qobject_cast<app::ElidedLabel*>(l)) return e->shownText();
                return l->text();
            }
        return QString();
    };
    p->resize(640, 2400);
    settle(*p);
    EXPECT_EQ(pathShown().toStdString(), path.toStdString()) << "the path is cut in a header with room for it";
    p->resize(220, 2400);
    settle(*p);
    const QString cut = pathShown();
    EXPECT_TRUE(cut.contains(QString::fromUtf8("\u2026")) && cut.startsWith(QStringLiteral("str")) && cut.endsWith(QStringLiteral(".qlm")))
        << cut.toStdString();
}

TEST_F(RunPanelFlow, NavigatorTabs) {
    ProjectModel& m = sample();
    runToEnd(m, "rsi2_pullback");
    app::Navigator nav(m);
    nav.resize(260, 600);
    nav.show();
    nav.confirmTrash = [](const QString&, const QString&) { return true; };
    m.tabs().showNavigator(NavigatorTab::project);
    spinUntil([] { return false; }, 100);
    ASSERT_NE(nav.row("script:rsi2_pullback.qlm"), nullptr);
    ASSERT_NE(nav.row("script:ma_trend.qlm"), nullptr);
    // Its latest run's sparkline arrives off the GUI thread.
    ASSERT_TRUE(spinUntil([&] { return nav.row("script:rsi2_pullback.qlm") && nav.list()->itemWidget(nav.row("script:rsi2_pullback.qlm"), 1); }));

    // The filter keeps matching rows, case-insensitively.
    nav.setFilter("RSI");
    spinUntil([] { return false; }, 50);
    EXPECT_NE(nav.row("script:rsi2_pullback.qlm"), nullptr);
    EXPECT_EQ(nav.row("script:ma_trend.qlm"), nullptr);
    nav.setFilter({});
    spinUntil([] { return false; }, 50);

    // Clicking a row selects it.
    nav.choose(nav.row("script:ma_trend.qlm"));
    EXPECT_EQ(m.selection(), SidebarItem::script("ma_trend.qlm"));

    // Runs tab: counts per folder; choosing a folder shows the history.
    m.tabs().showNavigator(NavigatorTab::runs);
    spinUntil([] { return false; }, 50);
    ASSERT_NE(nav.row("folder:all"), nullptr);
    EXPECT_EQ(nav.row("folder:all")->text(1), QString::number(m.runs().size()));
    ASSERT_NE(nav.row("folder:script:rsi2_pullback"), nullptr);
    nav.choose(nav.row("folder:script:rsi2_pullback"));
    EXPECT_EQ(m.selection(), SidebarItem::history());
    EXPECT_EQ(m.runsView().folder(), LibraryFolder::script("rsi2_pullback"));

    // Data tab: the entry's securities and the data library.
    m.tabs().showNavigator(NavigatorTab::data);
    spinUntil([] { return false; }, 50);
    ASSERT_NE(nav.row("data"), nullptr);
    // The count of securities is a line of its own under the data's name, not a figure beside it.
    EXPECT_TRUE(app::Navigator::secondLine(nav.row("data")).endsWith(" securities"));
    EXPECT_TRUE(nav.row("data")->text(1).isEmpty());
    int opened = 0;
    nav.openDataLibrary = [&] { ++opened; };
    nav.choose(nav.row("button:dataLibrary"));
    EXPECT_EQ(opened, 1);

    // The data row keeps the problem's sentence for the data page.
    EXPECT_TRUE(nav.row("data")->toolTip(0).isEmpty());

    // A live account's row: a spinner while its fills are replayed, then the problem of a failed replay.
    m.tabs().showNavigator(NavigatorTab::project);
    m.live().setLiveAccounts({LiveAccountEntry{m.folder() / "live" / "my-broker", "My Broker"}});
    m.live().liveState().setUpdating({"my-broker"});
    spinUntil([] { return false; }, 50);
    ASSERT_NE(nav.row("live:my-broker"), nullptr);
    auto* busy = qobject_cast<QProgressBar*>(nav.list()->itemWidget(nav.row("live:my-broker"), 1));
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->maximum(), 0) << "a spinner, not a measure";
    m.live().liveState().setUpdating({});
    m.live().liveState().setProblems({{"my-broker", "The broker file has no fills."}});
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(nav.row("live:my-broker")->icon(1).isNull()) << "no warning beside the account";
    EXPECT_EQ(nav.row("live:my-broker")->toolTip(1), "The broker file has no fills.");
    m.live().liveState().setProblems({});
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(nav.list()->itemWidget(nav.row("live:my-broker"), 1), nullptr);
    EXPECT_TRUE(nav.row("live:my-broker")->icon(1).isNull());
    m.live().setLiveAccounts({});

    // The filter box rests on the other tabs, its clear button too, and keeps its text.
    nav.setFilter("rsi");
    m.tabs().showNavigator(NavigatorTab::runs);
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(nav.filterField()->isEnabled());
    EXPECT_FALSE(nav.clearFilterButton()->isEnabled());
    EXPECT_EQ(nav.filterField()->text(), "rsi");
    m.tabs().showNavigator(NavigatorTab::project);
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(nav.clearFilterButton()->isEnabled());
    EXPECT_EQ(nav.row("script:ma_trend.qlm"), nullptr);
    QTest::mouseClick(nav.clearFilterButton(), Qt::LeftButton);
    spinUntil([] { return false; }, 50);
    EXPECT_NE(nav.row("script:ma_trend.qlm"), nullptr);

    // Delete moves the chosen script to the desktop's Trash (of a data folder made for this test,
    // not there yet) and offers to undo.
    const std::filesystem::path data = m.folder().parent_path() / "xdg-data";
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    m.undo().registrar = [](const std::string&, std::function<void()>) {};
    m.tabs().showNavigator(NavigatorTab::project);
    m.setSelection(SidebarItem::script("ma_trend.qlm"));
    spinUntil([] { return false; }, 50);
    nav.list()->setFocus();
    QTest::keyClick(nav.list(), Qt::Key_Delete);
    spinUntil([] { return false; }, 50);
    if (previous.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", previous);
    EXPECT_FALSE(std::filesystem::exists(m.folder() / "ma_trend.qlm"));
    EXPECT_TRUE(std::filesystem::exists(data / "Trash" / "files" / "ma_trend.qlm"));
    ASSERT_TRUE(m.undo().undoNotice().has_value());
    EXPECT_EQ(m.undo().undoNotice()->message, "Moved ma_trend to the Trash.");
    EXPECT_EQ(nav.row("script:ma_trend.qlm"), nullptr);
}

TEST_F(RunPanelFlow, NoticesAndModePicker) {
    ProjectModel& m = sample();
    app::RunFailureNotice failure(m.jobs(), m.runPanel(), m.selectionState(), m.tabs());
    app::SettingsProblemNotice problem(m.runPanel());
    EXPECT_FALSE(failure.isVisibleTo(nullptr) && failure.bar());
    m.runPanel().setSettingsProblem(std::string("Disk full."));
    ASSERT_NE(problem.bar(), nullptr);
    EXPECT_EQ(problem.bar()->messageLabel()->text().toStdString(), "The change wasn\u2019t saved: Disk full.");
    auto* dismiss = problem.bar()->findChild<QToolButton*>();
    ASSERT_NE(dismiss, nullptr);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_FALSE(m.runPanel().settingsProblem().has_value());

    select(m, "rsi2_pullback");
    auto p = panel(m);
    auto* picker = p->findChild<app::ModePicker*>();
    ASSERT_NE(picker, nullptr);
    picker->choice()->click(2);
    EXPECT_EQ(m.runPanel().mode(), PanelMode::walkForward);
    settle(*p);
    EXPECT_EQ(p->actionBar()->button()->text(), "Walk Forward");
    // Tabs: two with no run shown.
    m.setSelection(SidebarItem::history());
    EXPECT_EQ(p->visibleTabs().size(), 2u);
    EXPECT_EQ(RunPanel::tabHelp(InspectorTab::holdings).toStdString(), "Holdings (Alt+5)");
}

// A script's errors stopping its run: the failure notice names the script, its Show Issues selects
// the script and turns the navigator to its issues, and Dismiss clears the failure; a failure of
// another kind offers no Show Issues.
TEST_F(RunPanelFlow, TheFailureNoticeLeadsToTheFailedScriptsIssues) {
    ProjectModel& m = sample();
    m.setSelection(SidebarItem::history());
    const ScriptFile failed = script(m, "rsi2_pullback");
    app::RunFailureNotice notice(m.jobs(), m.runPanel(), m.selectionState(), m.tabs());
    EXPECT_EQ(notice.bar(), nullptr);
    const auto showIssues = [&]() -> QPushButton* {
        if (!notice.bar()) return nullptr;
        for (auto* b : notice.bar()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Show Issues")) return b;
        return nullptr;
    };

    m.runPanel().setFailedScript(failed);
    m.jobs().setRunFailure(EngineError::launchFailed("the engine did not greet within 30 seconds, so it was stopped."));
    ASSERT_NE(notice.bar(), nullptr);
    EXPECT_EQ(showIssues(), nullptr);

    m.jobs().setRunFailure(EngineError::failure(core::EngineFailure{core::EngineErrorCode::scriptError, "The script has errors.", std::nullopt}));
    ASSERT_NE(notice.bar(), nullptr);
    EXPECT_TRUE(notice.bar()->messageLabel()->text().contains(QStringLiteral("rsi2_pullback"))) << notice.bar()->messageLabel()->text().toStdString();
    QPushButton* issues = showIssues();
    ASSERT_NE(issues, nullptr);
    EXPECT_NE(m.tabs().navigator(), NavigatorTab::issues);
    QTest::mouseClick(issues, Qt::LeftButton);
    ASSERT_TRUE(m.selection().has_value());
    EXPECT_TRUE(*m.selection() == SidebarItem::script(failed.relativePath));
    EXPECT_EQ(m.tabs().navigator(), NavigatorTab::issues);

    auto* dismiss = notice.bar()->findChild<QToolButton*>();
    ASSERT_NE(dismiss, nullptr);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_FALSE(m.jobs().runFailure().has_value());
    EXPECT_EQ(notice.bar(), nullptr);
}

// Stacked under the tab bar as the results area stacks them, each notice with a one-line message
// is one line tall plus the band's padding and divider, whether its message can be selected (a
// failure's, an unsaved change's) or not (an undo's), at a common and at a narrow width; also a
// message longer than a wrapping label's guess of a line (the failure's, over 80 characters), made
// while its notice is not yet placed, as the results area makes them anew.
TEST_F(RunPanelFlow, EachNoticeOfOneLineIsOneLineTall) {
    ProjectModel& m = sample();
    m.undo().setUndoNotice(UndoNotice{"Moved ma_trend to the Trash.", "Move to Trash", QUuid::createUuid()});
    m.jobs().setRunFailure(EngineError::launchFailed("the engine did not greet within 30 seconds, so it was stopped."));
    m.runPanel().setSettingsProblem(std::string("Disk full."));
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const std::vector<app::ModelNotice*> notices = {new app::UndoNoticeBar(m.undo()),
                                                    new app::RunFailureNotice(m.jobs(), m.runPanel(), m.selectionState(), m.tabs()),
                                                    new app::SettingsProblemNotice(m.runPanel())};
    for (auto* notice : notices) column->addWidget(notice);
    column->addStretch(1);
    for (int width : {760, 1280}) {
        SCOPED_TRACE(width);
        host.resize(width, 240);
        host.show();
        spinUntil([] { return false; }, 50);
        for (auto* notice : notices) {
            ASSERT_NE(notice->bar(), nullptr);
            QLabel* message = notice->bar()->messageLabel();
            SCOPED_TRACE(message->text().toStdString());
            const int line = QFontMetrics(message->font()).height();
            ASSERT_LT(QFontMetrics(message->font()).horizontalAdvance(message->text()), message->width()) << "a one-line message";
            EXPECT_EQ(notice->height(), line + 6 + 6 + 1);
            EXPECT_EQ(message->height(), line);
        }
    }
}

TEST_F(RunPanelFlow, GuardsAgainstOddChecksAndDates) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");
    // The engine may list a parameter twice: the first declaration shows, once.
    auto check = m.scriptChecks().checks().at("rsi2_pullback.qlm");
    ASSERT_TRUE(check.params && !check.params->empty());
    auto twice = check.params->front();
    twice.lo = 1;
    twice.hi = 99;
    check.params->push_back(twice);
    m.scriptChecks().setCheck("rsi2_pullback.qlm", check);
    settle(*p);
    int rows = 0;
    for (auto* f : p->findChildren<QLineEdit*>())
        if (f->accessibleName() == QString::fromStdString(twice.name) && f->isVisibleTo(p.get())) ++rows;
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(labelStarting(p.get(), QString::fromUtf8("1\u202699")), nullptr);

    // A stored start after the stored end keeps each picker's limits in order.
    core::RunSettings turned = m.file().run;
    turned.start = core::Day{2020, 1, 2};
    turned.end = core::Day{2018, 1, 2};
    app::saveRunSettings(m.contents(), m.runPanel(), turned);
    settle(*p);
    int pickers = 0;
    for (auto* d : p->findChildren<QDateEdit*>()) {
        if (!d->isVisibleTo(p.get())) continue;
        ++pickers;
        EXPECT_LE(d->minimumDate(), d->maximumDate()) << d->accessibleName().toStdString();
    }
    EXPECT_EQ(pickers, 2);
}

// The period's pickers write their days in the user's locale, as every other view writes a day
// ("31. Dez. 2024" in German, not "Dez. 31, 2024"), and the whole text fits in the field.
TEST_F(RunPanelFlow, ThePeriodPickersWriteDaysInTheUsersLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const InLocale inGerman(german);
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    core::RunSettings period = m.file().run;
    period.start = core::Day{2015, 1, 2};
    period.end = core::Day{2024, 12, 31};
    app::saveRunSettings(m.contents(), m.runPanel(), period);
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");
    settle(*p);
    std::vector<std::string> shown;
    for (auto* d : p->findChildren<QDateEdit*>()) {
        if (!d->isVisibleTo(p.get())) continue;
        const QDate date = d->date();
        const std::string want = DateText::day(core::Day{date.year(), date.month(), date.day()}, german);
        EXPECT_EQ(d->text().toStdString(), want);
        shown.push_back(d->text().toStdString());
        auto* line = d->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        EXPECT_LE(line->fontMetrics().horizontalAdvance(d->text()), line->contentsRect().width()) << want;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"2. Jan. 2015", "31. Dez. 2024"}));
}

TEST_F(RunPanelFlow, TheInfoTabWithoutARunSaysHowToGetOne) {
    ProjectModel& m = sample();
    select(m, "ma_trend");
    m.tabs().setInspectorTab(InspectorTab::info);
    auto p = panel(m);
    EXPECT_TRUE(shows(p.get(), "No Run Shown"));
    EXPECT_TRUE(shows(p.get(), "Run (Ctrl+R), or pick a run in the results area, to see what it used."));
    EXPECT_EQ(p->actionBar(), nullptr) << "no run setup on this tab";
    // Drawn as every other pane's empty state: the title no bolder, the sentence in secondary ink.
    EXPECT_EQ(test::emptyStateDiffers(p.get(), QStringLiteral("No Run Shown"),
                                      QStringLiteral("Run (Ctrl+R), or pick a run in the results area, to see what it used.")),
              "");

    // Once the script has run, the tab shows that run's recipe.
    runToEnd(m, "ma_trend");
    ASSERT_TRUE(spinUntil([&] { return m.selectedRun().has_value(); }, 10000));
    settle(*p);
    EXPECT_FALSE(shows(p.get(), "No Run Shown"));
    auto* recipe = p->findChild<app::RunRecipePanel*>();
    ASSERT_NE(recipe, nullptr);
    EXPECT_TRUE(recipe->isVisibleTo(p.get()));
}

TEST_F(RunPanelFlow, AScanScriptShowsTheScanActionInEveryMode) {
    ProjectModel& m = sample();
    m.runPanel().setMode(PanelMode::optimize);
    select(m, "oversold_above_trend");
    auto p = panel(m);
    waitForCheck(m, "oversold_above_trend");
    settle(*p);

    // No mode picker and no settings form; the script's parameters and the Scan action.
    auto* picker = p->findChild<app::ModePicker*>();
    EXPECT_TRUE(!picker || !picker->isVisibleTo(p.get()));
    EXPECT_EQ(named<QLineEdit>(p.get(), "Initial cash"), nullptr);
    EXPECT_NE(named<QLineEdit>(p.get(), "level"), nullptr);
    auto* bar = p->actionBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->button()->text(), "Scan");
    EXPECT_EQ(bar->button()->toolTip(), "List what oversold_above_trend passes on the days the scan shows (Ctrl+R)");
    EXPECT_EQ(bar->noteLabel()->text().toStdString(), "On the days the scan shows\u00a0\u00b7 Ctrl+R");
    ASSERT_TRUE(bar->button()->isEnabled());

    // Pressing it scans; the button rests while the scan is in flight.
    const auto state = m.scans().scanState(script(m, "oversold_above_trend"));
    QTest::mouseClick(bar->button(), Qt::LeftButton);
    EXPECT_TRUE(state->running());
    EXPECT_TRUE(spinUntil([&] { return !p->actionBar()->button()->isEnabled(); }, 1000)) << "the panel follows the scan";
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    EXPECT_TRUE(state->result().has_value());
    EXPECT_TRUE(spinUntil([&] { return p->actionBar()->button()->isEnabled(); }, 1000));

    // The stored mode is kept for the next strategy.
    EXPECT_EQ(m.runPanel().mode(), PanelMode::optimize);
    select(m, "rsi2_pullback");
    settle(*p);
    EXPECT_EQ(p->actionBar()->button()->text(), "Optimize");
}

TEST_F(RunPanelFlow, TheTriedValuesStripFollowsRuns) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    const ScriptFile rsi2 = script(m, "rsi2_pullback");
    m.params().setParam("entry_level", 15, rsi2);
    runToEnd(m, "rsi2_pullback");
    m.params().setParam("entry_level", 20, rsi2);
    runToEnd(m, "rsi2_pullback");
    ASSERT_TRUE(spinUntil([&] { return m.runs().size() >= 2; }, 10000));
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");

    // A strip under entry_level with both values; stop_pct has one value and no strip.
    ASSERT_TRUE(spinUntil([&] {
        settle(*p, 20);
        return shows(p.get(), "2 values tried");
    }, 30000));
    std::vector<app::TriedStrip*> strips;
    for (auto* s : p->findChildren<app::TriedStrip*>())
        if (s->isVisibleTo(p.get())) strips.push_back(s);
    ASSERT_EQ(strips.size(), 1u);
    app::TriedStrip* strip = strips.front();
    const auto& tries = strip->tried().tries.tries;
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_EQ(tries[0].value, 15);
    EXPECT_EQ(tries[1].value, 20);
    const auto first = m.runEntry(tries[0].run);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(strip->description(tries[0]).rfind("entry_level 15 \u00b7 Run " + std::to_string(m.runNumber(*first)) + " \u00b7 Sharpe ", 0), 0u)
        << strip->description(tries[0]);

    // Clicking the dot of 15 shows that run.
    const QPoint dot(int(std::lround(strip->x(15))), int(std::lround(app::TriedStrip::y(tries[0].sharpe, tries))));
    QTest::mouseClick(strip, Qt::LeftButton, {}, dot);
    EXPECT_EQ(m.selection(), SidebarItem::run(tries[0].run));
}

// At the inspector column's least width the run form fits with a parameter moved off its default
// and tried at two values, one of another run that differs in more: the captions under the field
// wrap rather than push the form wider than its column.
TEST_F(RunPanelFlow, TheRunFormFitsTheNarrowestColumnWithItsParameterCaptions) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    const ScriptFile rsi2 = script(m, "rsi2_pullback");
    m.params().setParam("entry_level", 15, rsi2);
    runToEnd(m, "rsi2_pullback");
    m.params().setParam("stop_pct", 10, rsi2);
    runToEnd(m, "rsi2_pullback");
    m.params().setParam("stop_pct", 8, rsi2);
    m.params().setParam("entry_level", 20, rsi2);
    runToEnd(m, "rsi2_pullback");
    ASSERT_TRUE(spinUntil([&] { return m.runs().size() >= 3; }, 10000));
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");
    ASSERT_TRUE(spinUntil([&] {
        settle(*p, 20);
        return shows(p.get(), "2 values tried \u00b7 1 other run differs in more");
    }, 30000));
    QScrollArea* form = formAt(*p, app::ProjectView::inspectorLeastWidth);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(labelStarting(p.get(), QString::fromUtf8("5\u202630 step 5 \u00b7 default\u00a010")), nullptr);
    EXPECT_LE(form->widget()->minimumSizeHint().width(), form->viewport()->width())
        << "the form needs " << form->widget()->minimumSizeHint().width() << " of " << form->viewport()->width();
    EXPECT_EQ(form->horizontalScrollBar()->maximum(), 0) << "the form scrolls sideways by " << form->horizontalScrollBar()->maximum();
    // Every caption is inside the visible width, whole.
    for (const char* start : {"5\u202630 step 5", "2 values tried"}) {
        QLabel* caption = labelStarting(p.get(), QString::fromUtf8(start));
        ASSERT_NE(caption, nullptr) << start;
        const QRect at(caption->mapTo(form->viewport(), QPoint(0, 0)), caption->size());
        EXPECT_LE(at.right(), form->viewport()->width()) << start;
        EXPECT_GE(caption->height(), caption->heightForWidth(caption->width())) << start << " is cut";
    }
}

// Open, the Advanced fold fits the inspector column's least width as the rest of the form does:
// the form never scrolls sideways, and each of its controls is inside the visible width.
TEST_F(RunPanelFlow, TheAdvancedFoldFitsTheNarrowestColumn) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    m.runPanel().setShowsAdvanced(true);
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");
    for (int width : {app::ProjectView::inspectorLeastWidth, 300}) {
        SCOPED_TRACE(width);
        QScrollArea* form = formAt(*p, width);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(shows(p.get(), "Exposure limits"));
        EXPECT_LE(form->widget()->minimumSizeHint().width(), form->viewport()->width())
            << "the form needs " << form->widget()->minimumSizeHint().width() << " of " << form->viewport()->width();
        EXPECT_EQ(form->horizontalScrollBar()->maximum(), 0) << "the form scrolls sideways by " << form->horizontalScrollBar()->maximum();
        int controls = 0;
        for (auto* c : form->widget()->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(form) || !(qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QLineEdit*>(c)))
                continue;
            if (qobject_cast<QLineEdit*>(c) && qobject_cast<QComboBox*>(c->parentWidget())) continue;
            ++controls;
            const QRect at(c->mapTo(form->widget(), QPoint(0, 0)), c->size());
            EXPECT_LE(at.right(), form->viewport()->width()) << c->metaObject()->className() << " " << c->accessibleName().toStdString()
                                                             << " " << (qobject_cast<QAbstractButton*>(c) ? qobject_cast<QAbstractButton*>(c)->text().toStdString() : "");
        }
        EXPECT_GT(controls, 20);
    }
}

// The Advanced fold opens and closes on a click, and open it stands as flat on the panel as closed:
// beside its title the button's face is the panel's own colour, light and dark.
TEST_F(RunPanelFlow, TheAdvancedFoldOpensOnAClickAndStandsFlatOpen) {
    const test::InTheApplicationsStyle style;
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");
    p->resize(360, 900);
    settle(*p);
    const auto fold = [&]() -> QToolButton* {
        for (auto* b : p->findChildren<QToolButton*>())
            if (b->text() == "Advanced" && b->isVisibleTo(p.get())) return b;
        return nullptr;
    };
    ASSERT_NE(fold(), nullptr);
    ASSERT_FALSE(m.runPanel().showsAdvanced());
    EXPECT_FALSE(shows(p.get(), "Exposure limits"));
    QTest::mouseClick(fold(), Qt::LeftButton);
    settle(*p);
    ASSERT_TRUE(m.runPanel().showsAdvanced());
    EXPECT_TRUE(shows(p.get(), "Exposure limits"));
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? test::darkPalette() : light);
        settle(*p);
        QToolButton* button = fold();
        ASSERT_NE(button, nullptr);
        QWidget* under = button->parentWidget();
        const QImage picture = under->grab().toImage();
        const QPoint at = button->geometry().topLeft();
        // Inside the button, past its title, and just past the button's right edge.
        const QColor face = picture.pixelColor(at.x() + button->width() - 3, at.y() + button->height() / 2);
        const QColor ground = picture.pixelColor(std::min(picture.width() - 1, at.x() + button->width() + 6), at.y() + button->height() / 2);
        EXPECT_LE(std::abs(face.lightness() - ground.lightness()), 3)
            << "the open fold draws a box: " << face.name().toStdString() << " on " << ground.name().toStdString();
    }
    QApplication::setPalette(light);
    QTest::mouseClick(fold(), Qt::LeftButton);
    settle(*p);
    EXPECT_FALSE(m.runPanel().showsAdvanced());
    EXPECT_FALSE(shows(p.get(), "Exposure limits"));
}

TEST_F(RunPanelFlow, OpenQuickly) {
    ProjectModel& m = sample();
    runToEnd(m, "rsi2_pullback");
    select(m, "rsi2_pullback");
    std::vector<std::string> opened;
    kit::HelpModel reference(m.engine(), {});
    const QuickModels parts{m.contents(), m.scriptChecks(), m.live(), m.folders(), m.projectData(),
                            m.selectionState(), m.navigation(), m.tabs(), m.runsView()};
    app::OpenQuicklyPanel panel(parts, reference, [&](const std::string& topic, const std::string&, const std::string& anchor) {
        opened.push_back(topic + "#" + anchor);
    });
    m.navigation().setShowsOpenQuickly(true);
    panel.showOver(nullptr);
    ASSERT_TRUE(spinUntil([&] { return !reference.topics().empty(); }));

    // "rsi2" lists the script and its runs.
    panel.setQuery("rsi2");
    bool script = false, run = false;
    const auto items = QuickItems::build(parts, reference.topics(), {}, {});
    for (const auto& it : items) {
        if (it.target == QuickTarget::to(SidebarItem::script("rsi2_pullback.qlm"))) script = it.detail == "Script \u00b7 rsi2_pullback.qlm";
        if (it.target.kind == QuickTarget::Case::item && it.target.item.kind == SidebarItem::Case::run)
            run = run || it.detail.rfind("Run 1", 0) == 0;
    }
    EXPECT_TRUE(script);
    EXPECT_TRUE(run);
    ASSERT_GE(panel.rowCount(), 2);
    EXPECT_EQ(panel.rowTitle(0), "rsi2_pullback");

    // "trades" offers the Trades tab of the shown run; Return goes there and closes.
    panel.setQuery("trades");
    ASSERT_FALSE((panel.rowCount() == 0));
    EXPECT_EQ(panel.rowTitle(0), "Trades");
    QTest::keyClick(panel.field(), Qt::Key_Return);
    EXPECT_EQ(m.tabs().runTab(), RunTab::trades);
    EXPECT_FALSE(m.navigation().showsOpenQuickly());
    EXPECT_FALSE(panel.isVisible());

    // A heading opens help there.
    m.navigation().setShowsOpenQuickly(true);
    panel.showOver(nullptr);
    panel.setQuery("lockbox");
    ASSERT_FALSE((panel.rowCount() == 0));
    QTest::keyClick(panel.field(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);

    // Esc closes; the arrows keep the highlight within the rows as they shrink.
    m.navigation().setShowsOpenQuickly(true);
    panel.showOver(nullptr);
    for (int i = 0; i < 12; ++i) QTest::keyClick(panel.field(), Qt::Key_Down);
    EXPECT_EQ(panel.highlighted(), 12);
    EXPECT_EQ(panel.first(), 4);
    panel.setQuery("ma_trend");
    EXPECT_LT(panel.highlighted(), int(panel.rowCount()));
    EXPECT_LE(panel.first(), panel.highlighted());
    QTest::keyClick(panel.field(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(m.navigation().showsOpenQuickly());

    // Choosing a script while the Trades tab fills the view shows the Summary.
    m.tabs().setRunTab(RunTab::trades);
    QuickItems::go(parts, QuickTarget::to(SidebarItem::script("ma_trend.qlm")), {});
    EXPECT_EQ(m.tabs().runTab(), RunTab::overview);
    // The Runs item resets the runs pane's folder.
    m.runsView().setFolder(LibraryFolder::flagged());
    QuickItems::go(parts, QuickTarget::to(SidebarItem::history()), {});
    EXPECT_EQ(m.runsView().folder(), LibraryFolder::all());
}

// The panel draws itself again when any part it follows announces a change (the window's own
// announcement of its kept studies among them), and not for the members it never shows.
TEST_F(RunPanelFlow, EachFollowedPartsAnnouncementDrawsThePanelAgain) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");
    settle(*p, 300);
    struct Case {
        const char* what;
        std::function<void()> announce;
        bool redraws;
    };
    const std::vector<Case> cases{
        {"the selection", [&] { emit m.selectionState().changed("chosenResults"); }, true},
        {"the tabs", [&] { emit m.tabs().changed("inspectorTab"); }, true},
        {"the comparisons", [&] { emit m.comparisons().changed("timelines"); }, true},
        {"the scripts' checks", [&] { emit m.scriptChecks().changed("checks"); }, true},
        {"the scans", [&] { emit m.scans().changed("scans"); }, true},
        {"the window's start", [&] { emit m.startup().changed("engineStatus"); }, true},
        {"the project's contents", [&] { emit m.contents().changed("portfolioRunIDs"); }, true},
        {"the folders", [&] { emit m.folders().changed("studyCache"); }, true},
        {"the open data", [&] { emit m.projectData().changed("dataProblem"); }, true},
        {"the window's job", [&] { emit m.jobs().changed("lastFinished"); }, true},
        {"the navigation", [&] { emit m.navigation().changed("showsOpenQuickly"); }, true},
        {"the undo", [&] { emit m.undo().changed("undoNotice"); }, true},
        {"the visible editor", [&] { emit m.editor().changed("activeEditor"); }, true},
        {"the run checks", [&] { emit m.runChecks().changed("lookAhead"); }, true},
        {"the run library", [&] { emit m.runLibrary().changed("selectedRunIDs"); }, true},
        {"the live accounts", [&] { emit m.live().changed("liveAccounts"); }, true},
        {"the unsaved edits", [&] { emit m.unsaved().changed("unsavedText"); }, true},
        {"the previews", [&] { emit m.previews().changed(); }, true},
        {"the window's kept studies", [&] { emit m.changed("studyCache"); }, true},
        {"the split condition", [&] { emit m.tabs().changed("splitCondition"); }, false},
        {"the places visited", [&] { emit m.navigation().changed("visited"); }, false},
        {"the run folders reloaded", [&] { emit m.folders().changed("runFolderReloads"); }, false},
        {"the job's progress", [&] { emit m.jobs().changed("activeProgress"); }, false},
        {"the day picks", [&] { emit m.comparisons().changed("dayPicks"); }, false},
    };
    for (const auto& c : cases) {
        settle(*p, 50);
        // A redraw makes a new tab bar while the old one still lives.
        QPointer<QWidget> before = p->tabBar();
        c.announce();
        spinUntil([] { return false; }, 50);
        EXPECT_EQ(p->tabBar() != before.data(), c.redraws) << c.what;
    }
}

}  // namespace

// The search's Method and Rank by pickers lie inside the form's visible width; a picker narrower
// than its natural width takes all of its row's content column.
static void expectPickersWhole(QScrollArea* form) {
    int pickers = 0;
    for (auto* c : form->widget()->findChildren<QComboBox*>()) {
        if (!c->isVisibleTo(form) || (c->accessibleName() != "Method" && c->accessibleName() != "Rank by")) continue;
        ++pickers;
        const QRect at(c->mapTo(form->viewport(), QPoint(0, 0)), c->size());
        EXPECT_LE(at.right(), form->viewport()->width()) << c->accessibleName().toStdString();
        if (c->width() < c->sizeHint().width()) {
            QWidget* row = c->parentWidget();
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(c->geometry().right(), row->width() - 1) << c->accessibleName().toStdString() << " is cut short of the room it has";
        }
    }
    EXPECT_EQ(pickers, 2);
}

// At the inspector column's least width the optimize form fits: nothing to scroll sideways to,
// and each axis's From, To and Step fields are inside the form's visible width.
TEST_F(RunPanelFlow, TheOptimizeFormFitsTheNarrowestColumn) {
    ProjectModel& m = sample();
    auto p = panelIn(m, PanelMode::optimize);
    // As narrow as the project window lets its inspector column be.
    QScrollArea* form = formAt(*p, app::ProjectView::inspectorLeastWidth);
    ASSERT_NE(form, nullptr);
    // Taller than the panel, so the vertical scroll bar takes its share of the width too.
    ASSERT_TRUE(form->verticalScrollBar()->isVisible());
    EXPECT_EQ(form->horizontalScrollBar()->maximum(), 0) << "the form scrolls sideways by " << form->horizontalScrollBar()->maximum();
    int fields = 0;
    for (auto* f : form->widget()->findChildren<QLineEdit*>()) {
        const QString name = f->accessibleName();
        if (name != "From" && name != "To" && name != "Step") continue;
        ++fields;
        const QRect at(f->mapTo(form->viewport(), QPoint(0, 0)), f->size());
        EXPECT_LE(at.right(), form->viewport()->width()) << name.toStdString();
        EXPECT_GE(f->width(), 36) << name.toStdString();
    }
    EXPECT_EQ(fields, 6);  // two axes
    expectPickersWhole(form);
}

// Every labelled row of the trials section (Method, Samples, Seed, Rank by) and of the walk-forward
// section (Windows, In-sample, Out-of-sample) keeps one layout at every width, the inspector's
// narrowest among them: its caption in the 96-point column, right against the 8-point gap before
// its control, on the control's line, and the control, every button of it whole, inside the form's
// visible width.
TEST_F(RunPanelFlow, TheSearchRowsKeepTheirCaptionsBesideTheirControlsAtEveryWidth) {
    struct Section {
        PanelMode mode;
        const char* name;
        std::vector<std::string> captions;
    };
    const Section sections[] = {
        {PanelMode::optimize, "trials", {"Method", "Samples", "Seed", "Rank by"}},
        {PanelMode::walkForward, "walkForward", {"Windows", "In-sample", "Out-of-sample"}},
    };
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    SearchSetup random;
    random.kind = SearchSetup::Kind::random;
    for (const auto& s : sections) {
        SCOPED_TRACE(s.name);
        m.runPanel().setMode(s.mode);
        auto p = panel(m);
        waitForCheck(m, "rsi2_pullback");
        m.studies().setSearchSetup(random, *m.studies().searchSubject());
        for (int width : {app::ProjectView::inspectorLeastWidth, 300, 360, 480}) {
            SCOPED_TRACE(width);
            QScrollArea* form = formAt(*p, width);
            ASSERT_NE(form, nullptr);
            QWidget* section = form->widget()->findChild<QWidget*>(QString::fromUtf8(s.name));
            ASSERT_NE(section, nullptr);
            std::vector<std::string> captions;
            std::optional<int> column;
            for (auto* row : section->findChildren<app::InspectorRow*>()) {
                if (!row->isVisibleTo(form) || row->shownLabel().isEmpty()) continue;
                const std::string name = row->shownLabel().toStdString();
                captions.push_back(name);
                const QRect label(row->label()->mapTo(form->widget(), QPoint(0, 0)), row->label()->size());
                const QRect control(row->content()->mapTo(form->widget(), QPoint(0, 0)), row->content()->size());
                EXPECT_EQ(label.width(), app::InspectorRow::labelWidth) << name;
                EXPECT_EQ(control.left() - label.right() - 1, app::InspectorRow::gap) << name << ": caption ends at " << label.right()
                                                                                     << ", control starts at " << control.left();
                // The caption's text stands within the control's height, not on a line above it.
                const int text = label.top() + row->label()->contentsMargins().top();
                EXPECT_GE(text, control.top()) << name << " stands above its control";
                EXPECT_LT(text, control.bottom()) << name << " stands below its control";
                EXPECT_LE(control.right(), form->viewport()->width()) << name;
                for (auto* b : row->content()->findChildren<QAbstractButton*>()) {
                    if (!b->isVisibleTo(form) || b->text().isEmpty()) continue;
                    const QRect at(b->mapTo(form->widget(), QPoint(0, 0)), b->size());
                    EXPECT_LE(at.right(), form->viewport()->width()) << name << ": " << b->text().toStdString();
                    EXPECT_GE(b->width(), b->sizeHint().width()) << name << ": " << b->text().toStdString() << " is cut";
                }
                if (!column) column = label.left();
                EXPECT_EQ(label.left(), *column) << name << " leaves the label column";
            }
            EXPECT_EQ(captions, s.captions);
        }
    }
}

// A form drawn again while the panel is on screen shows at once as it will stay: its scroll bar
// beside it and the place it was scrolled to, the middle or the foot, with no turn of the event
// loop between.
TEST_F(RunPanelFlow, AFormDrawnAgainShowsItsScrollBarAndPlaceAtOnce) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");
    p->resize(360, 500);
    settle(*p);
    spinUntil([] { return false; }, 200);
    QScrollArea* form = p->form();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->verticalScrollBar()->isVisible());
    const int most = form->verticalScrollBar()->maximum();
    ASSERT_GT(most, 0);
    for (int place : {most / 2, most}) {
        SCOPED_TRACE(place);
        p->form()->verticalScrollBar()->setValue(place);
        p->redraw();
        form = p->form();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->verticalScrollBar()->isVisible());
        EXPECT_EQ(form->widget()->width(), form->viewport()->width());
        EXPECT_EQ(form->verticalScrollBar()->maximum(), most);
        EXPECT_EQ(form->verticalScrollBar()->value(), place);
    }
}

// The walk-forward form at the panel's least width (the width the project window lets the
// inspector narrow to) has nothing to scroll sideways to: its least width fits, the Rolling and
// Anchored segments show whole inside the visible width, and the day fields with their buttons
// too. Widened again, the picker stands beside its caption.
TEST_F(RunPanelFlow, TheWalkForwardFormFitsTheNarrowestColumn) {
    ProjectModel& m = sample();
    auto p = panelIn(m, PanelMode::walkForward);
    // As narrow as the project window lets its inspector column be.
    QScrollArea* form = formAt(*p, app::ProjectView::inspectorLeastWidth);
    ASSERT_NE(form, nullptr);
    // Taller than the panel, so the vertical scroll bar takes its share of the width too.
    ASSERT_TRUE(form->verticalScrollBar()->isVisible());
    EXPECT_LE(form->widget()->minimumSizeHint().width(), form->viewport()->width())
        << "the form needs " << form->widget()->minimumSizeHint().width() << " of " << form->viewport()->width();
    EXPECT_EQ(form->horizontalScrollBar()->maximum(), 0) << "the form scrolls sideways by " << form->horizontalScrollBar()->maximum();
    const auto inside = [&](QWidget* w, const QString& what) {
        ASSERT_NE(w, nullptr) << what.toStdString();
        const QRect at(w->mapTo(form->viewport(), QPoint(0, 0)), w->size());
        EXPECT_GE(at.left(), 0) << what.toStdString();
        EXPECT_LE(at.right(), form->viewport()->width()) << what.toStdString();
    };
    const auto picker = [&] {
        for (auto* c : form->widget()->findChildren<app::SegmentedChoice*>())
            if (c->segment(0) && c->segment(0)->text() == "Rolling") return c;
        return static_cast<app::SegmentedChoice*>(nullptr);
    };
    auto* windows = picker();
    ASSERT_NE(windows, nullptr);
    for (int i = 0; i < 2; ++i) {
        QAbstractButton* segment = windows->segment(i);
        ASSERT_NE(segment, nullptr);
        inside(segment, segment->text());
        EXPECT_GE(segment->width(), segment->fontMetrics().horizontalAdvance(segment->text())) << segment->text().toStdString() << " is cut";
    }
    for (const QString name : {"In-sample", "Out-of-sample"}) inside(named<QLineEdit>(form->widget(), name), name);
    int steppers = 0;
    for (auto* b : form->widget()->findChildren<app::Stepper*>()) {
        const QString name = b->accessibleName();
        if (!b->isVisibleTo(form) || (name != "Step In-sample" && name != "Step Out-of-sample")) continue;
        ++steppers;
        inside(b, b->accessibleName());
    }
    EXPECT_EQ(steppers, 2);
    expectPickersWhole(form);
    // With room beside it the picker stands on its caption's line again.
    p->resize(360, 500);
    settle(*p);
    spinUntil([] { return false; }, 200);
    form = p->form();
    windows = picker();
    ASSERT_NE(windows, nullptr);
    QLabel* caption = labelStarting(form->widget(), "Windows");
    ASSERT_NE(caption, nullptr);
    const int captionTop = caption->mapTo(form->widget(), QPoint(0, 0)).y();
    const int pickerTop = windows->mapTo(form->widget(), QPoint(0, 0)).y();
    EXPECT_LT(std::abs(captionTop - pickerTop), windows->height()) << "caption at " << captionTop << ", picker at " << pickerTop;
    EXPECT_LT(caption->mapTo(form->widget(), QPoint(caption->width(), 0)).x(), windows->mapTo(form->widget(), QPoint(0, 0)).x());
}

// A walk-forward's window lengths step as a parameter's field does: one stepper beside the field,
// its arrows drawn one above the other in the same place as a parameter's, the upper half adding a
// month of trading days and the lower half taking one away.
TEST_F(RunPanelFlow, TheWindowLengthsStepWithTheParametersStepper) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    // The ink of a stepper's arrows: the rows and columns of its picture far from its ground.
    struct Ink {
        int top = -1, bottom = -1, left = -1, right = -1, rows = 0;
    };
    const auto inkOf = [](app::Stepper* stepper) {
        // Drawn on the row's ground, as it shows.
        QWidget* row = stepper->parentWidget();
        const QImage picture = row->grab(QRect(stepper->mapTo(row, QPoint(0, 0)), stepper->size())).toImage();
        const QColor ground = picture.pixelColor(0, 0);
        Ink ink;
        for (int y = 0; y < picture.height(); ++y) {
            bool any = false;
            for (int x = 0; x < picture.width(); ++x) {
                if (std::abs(picture.pixelColor(x, y).lightness() - ground.lightness()) < 40) continue;
                any = true;
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
            ink.rows += any;
        }
        return ink;
    };
    const auto stepperNamed = [](QWidget* in, const QString& name) -> app::Stepper* {
        for (auto* s : in->findChildren<app::Stepper*>())
            if (s->accessibleName() == name && s->isVisibleTo(in)) return s;
        return nullptr;
    };
    Ink parameter;
    {
        // The panel asks for the script's check, which gives the form its parameters.
        auto p = panel(m);
        waitForCheck(m, "rsi2_pullback");
        settle(*p);
        spinUntil([] { return false; }, 200);  // the form drawn last is laid out
        app::Stepper* stepper = stepperNamed(p.get(), "Step entry_level");
        ASSERT_NE(stepper, nullptr);
        parameter = inkOf(stepper);
        ASSERT_GE(parameter.top, 0);
    }
    m.runPanel().setMode(PanelMode::walkForward);
    auto p = panel(m);
    settle(*p);
    spinUntil([] { return false; }, 200);
    const int64_t days = m.studies().walkForwardSetup().inSampleDays;
    app::Stepper* stepper = stepperNamed(p.get(), "Step In-sample");
    ASSERT_NE(stepper, nullptr);
    const Ink window = inkOf(stepper);
    ASSERT_GE(window.top, 0);
    // Two arrows stacked in one narrow column, as the parameter's are: the same box of ink.
    EXPECT_EQ(window.right - window.left, parameter.right - parameter.left);
    EXPECT_EQ(window.bottom - window.top, parameter.bottom - parameter.top);
    EXPECT_EQ(window.rows, parameter.rows);
    EXPECT_LT(window.right - window.left, window.bottom - window.top + 4) << "the arrows stand side by side";

    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, stepper->height() / 4));
    ASSERT_TRUE(spinUntil([&] { return m.studies().walkForwardSetup().inSampleDays == days + 21; }, 5000))
        << m.studies().walkForwardSetup().inSampleDays;
    settle(*p);
    spinUntil([] { return false; }, 200);
    stepper = stepperNamed(p.get(), "Step In-sample");
    ASSERT_NE(stepper, nullptr);
    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, stepper->height() * 3 / 4));
    ASSERT_TRUE(spinUntil([&] { return m.studies().walkForwardSetup().inSampleDays == days; }, 5000))
        << m.studies().walkForwardSetup().inSampleDays;
}

// A setting changed and left with Tab saves and draws the panel anew; the keyboard focus goes on to
// the next field of the new panel, as Tab asked, instead of falling out of the panel.
TEST_F(RunPanelFlow, TabFromAChangedDateGoesOnToTheNextFieldOfTheNewForm) {
    ProjectModel& m = sample();
    select(m, "rsi2_pullback");
    auto p = panel(m);
    waitForCheck(m, "rsi2_pullback");
    settle(*p);
    // Something outside the panel that could take the focus when the panel loses it.
    QLineEdit outside;
    outside.show();
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.get()));
    auto dateNamed = [&](const QString& name) -> QDateEdit* {
        for (auto* d : p->findChildren<QDateEdit*>())
            if (d->accessibleName() == name && d->isVisibleTo(p.get())) return d;
        return nullptr;
    };
    QDateEdit* start = dateNamed(QStringLiteral("Start"));
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(spinUntil([&] { return start->hasFocus(); }, 2000));
    // The year, the picker's last part, a year later: Tab then leaves the picker.
    start->setCurrentSection(QDateTimeEdit::YearSection);
    const int year = start->date().year() + 1;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_EQ(start->date().year(), year);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Saved, and the panel drawn anew with the new start.
    ASSERT_TRUE(spinUntil([&] { return m.file().run.start && m.file().run.start->year == year; }, 5000));
    spinUntil([] { return false; }, 300);
    QDateEdit* end = dateNamed(QStringLiteral("End"));
    ASSERT_NE(end, nullptr);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == end || end->isAncestorOf(focus))
        << focus->metaObject()->className() << " " << focus->accessibleName().toStdString() << " in "
        << (focus->parentWidget() ? focus->parentWidget()->accessibleName().toStdString() : "");
}

// A day the month doesn't have, typed into a period field, stays as typed and in the loss colour,
// a sentence under the field says why, and nothing is saved, not even on leaving the field; the
// day it was meant to be, typed over it, is saved as typed.
TEST_F(RunPanelFlow, AnImpossibleDateTypedIntoThePeriodStaysAsTypedAndIsNotSaved) {
    ProjectModel& m = sample();
    auto p = panelStartingOn(m, core::Day{2019, 1, 30});
    settle(*p);
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.get()));
    const auto startField = [&] { return named<app::DateField>(p.get(), QStringLiteral("Start")); };
    app::DateField* start = startField();
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(spinUntil([&] { return start->hasFocus(); }, 2000));
    const auto typeOver = [&](const QString& text) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
    };
    typeOver(QStringLiteral("Feb 30, 2019"));
    const QString said = QStringLiteral("Not a date: February 2019 has 28 days.");
    EXPECT_EQ(start->text(), QStringLiteral("Feb 30, 2019"));
    EXPECT_EQ(start->problem(), said);
    QLabel* why = labelStarting(p.get(), said);
    ASSERT_NE(why, nullptr) << "no sentence says why";
    // Under the field, within the form, in the loss colour as the text is.
    const QRect field(start->mapTo(p.get(), QPoint(0, 0)), start->size());
    const QRect sentence(why->mapTo(p.get(), QPoint(0, 0)), why->size());
    EXPECT_GE(sentence.top(), field.bottom());
    EXPECT_EQ(sentence.left(), field.left());
    EXPECT_LE(sentence.right(), p->form()->viewport()->mapTo(p.get(), QPoint(p->form()->viewport()->width(), 0)).x());
    QLineEdit* line = start->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->palette().color(QPalette::Text), app::Palette::lossInk(p->palette()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    spinUntil([] { return false; }, 300);
    EXPECT_FALSE(start->hasFocus());
    EXPECT_EQ(m.file().run.start, (core::Day{2019, 1, 30})) << "another day was saved";
    EXPECT_EQ(start->text(), QStringLiteral("Feb 30, 2019")) << "the typed text was replaced";

    // Escape in the field brings back the day held before, and says nothing more.
    start->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(spinUntil([&] { return start->hasFocus(); }, 2000));
    typeOver(QStringLiteral("Feb 31, 2019"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(start->text(), QStringLiteral("Jan 30, 2019"));
    EXPECT_EQ(start->problem(), QString());
    typeOver(QStringLiteral("Feb 30, 2019"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(m.file().run.start, (core::Day{2019, 1, 30})) << "another day was saved";
    EXPECT_EQ(start->text(), QStringLiteral("Feb 30, 2019")) << "the typed text was replaced";

    // Back in the field, the day meant is typed over it and taken with Return.
    start->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(spinUntil([&] { return start->hasFocus(); }, 2000));
    typeOver(QStringLiteral("Feb 28, 2019"));
    EXPECT_EQ(start->problem(), QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return m.file().run.start == core::Day{2019, 2, 28}; }, 5000)) << start->text().toStdString();
    settle(*p);
    start = startField();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), QStringLiteral("Feb 28, 2019"));
    EXPECT_EQ(labelStarting(p.get(), QStringLiteral("Not a date")), nullptr);
}

// The period's note in German ("Data: 2. Jan. 2015 – 31. Dez. 2024") wraps, where it must, after
// the dash: each day stays whole on one line, and no line holds one word or number alone.
TEST_F(RunPanelFlow, ThePeriodNoteKeepsEachDayOnOneLine) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const InLocale inGerman(german);
    ProjectModel& m = sample();
    auto p = panelStartingOn(m, core::Day{2016, 1, 4});
    const auto span = kit::RunPeriod::days(*m.projectData().openData(), m.studies().subjectMarkets());
    ASSERT_TRUE(span);
    const QString first = QString::fromStdString(DateText::day(span->lower, german));
    const QString last = QString::fromStdString(DateText::day(span->upper, german));
    p->setMinimumWidth(app::ProjectView::inspectorLeastWidth);
    bool wrapped = false;
    for (int width = app::ProjectView::inspectorLeastWidth; width <= 420; width += 4) {
        SCOPED_TRACE(width);
        p->resize(width, 600);
        settle(*p);
        QLabel* note = labelStarting(p.get(), QStringLiteral("Data:"));
        ASSERT_NE(note, nullptr);
        const QStringList lines = wrappedLines(note);
        wrapped = wrapped || lines.size() > 1;
        const QString shown = lines.join(QLatin1Char('|')).replace(QChar(0x00A0), QLatin1Char(' '));
        EXPECT_TRUE(shown.contains(first) && shown.contains(last)) << shown.toStdString() << " splits a day";
        EXPECT_FALSE(aWordAlone(lines)) << shown.toStdString() << ": a word alone on a line";
    }
    EXPECT_TRUE(wrapped) << "the note never wrapped";
}

// The walk-forward section's fold preview ("1,760 trading days out of sample, of 2,516.") wraps in
// a narrow column without leaving the run's day count alone on its last line.
TEST_F(RunPanelFlow, TheFoldPreviewNeverLeavesANumberAloneOnALine) {
    ProjectModel& m = sample();
    auto p = panelIn(m, PanelMode::walkForward);
    p->setMinimumWidth(app::ProjectView::inspectorLeastWidth);
    bool wrapped = false;
    for (int width = app::ProjectView::inspectorLeastWidth; width <= 400; width += 4) {
        SCOPED_TRACE(width);
        p->resize(width, 600);
        settle(*p);
        QLabel* line = nullptr;
        for (QLabel* l : p->findChildren<QLabel*>())
            if (l->isVisibleTo(p.get()) && l->text().contains(QStringLiteral("trading days out of sample"))) line = l;
        ASSERT_NE(line, nullptr);
        const QStringList lines = wrappedLines(line);
        wrapped = wrapped || lines.size() > 1;
        EXPECT_FALSE(aWordAlone(lines)) << lines.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(wrapped) << "the line never wrapped";
}

// An engine that can't be launched never reads the parameters: once its start fails, the panel
// draws itself again on its own and says why where the parameters would be, instead of reading
// them for ever.
TEST_F(RunPanelFlow, AnEngineThatCannotStartShowsWhyInsteadOfTheParameters) {
    const fs::path folder = freshFolder();
    makeSample(folder);
    const fs::path notRunnable = folder.parent_path() / "qlm";
    core::writeFileAtomically(notRunnable, "#!/bin/sh\n");
    fs::permissions(notRunnable, fs::perms::owner_read | fs::perms::owner_write);
    EngineClient client(QString::fromStdString(notRunnable.string()),
                        QString::fromStdString((home() / "Logs" / "engine-unrunnable.log").string()));
    ProjectModel m(Project::load(folder), library(), client);
    m.home = home();
    select(m, "rsi2_pullback");
    auto p = std::make_unique<RunPanel>(app::runPanelModelsOf(m));
    p->resize(360, 2400);
    p->show();
    spinUntil([] { return false; }, 100);
    const auto engineNote = [&]() -> QLabel* {
        for (QLabel* l : p->findChildren<QLabel*>(QStringLiteral("paramsEngineProblem")))
            if (l->isVisibleTo(p.get())) return l;
        return nullptr;
    };
    EXPECT_EQ(engineNote(), nullptr) << "the engine has not failed yet";

    const auto started = m.start();
    ASSERT_TRUE(spinUntil([&] { return started.isFinished(); }, 60000));
    ASSERT_EQ(m.startup().engineStatus().state, EngineStatus::State::failed);
    ASSERT_TRUE(spinUntil([&] { return engineNote() != nullptr; }, 10000)) << "the panel never said why";
    EXPECT_EQ(engineNote()->text(), m.startup().engineStatus().message);
    EXPECT_FALSE(shows(p.get(), "Reading parameters\u2026"));
}
