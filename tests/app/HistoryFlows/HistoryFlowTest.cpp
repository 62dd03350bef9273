// The runs history as a new user works it on the sample project, with the window's model talking to
// a real `qlm serve`: runs made one after another are listed newest first and narrowed by the
// search's tokens; marks, a note and a baseline survive reopening the project; five runs, one with
// another initial cash, are compared with a callout; a run of another engine version raises the
// notice until the runs are checked.
#include <ctime>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <QToolButton>
#include <algorithm>
#include <fstream>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "app/Design/Callout.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/SegmentedChoice.h"
#include "app/History/ComparisonView.h"
#include "app/History/HistoryPane.h"
#include "app/History/ReproAllSheet.h"
#include "app/History/RunSearchField.h"
#include "app/History/RunTable.h"
#include "app/Shell/UndoBridge.h"
#include "app/Run/RunNoteField.h"
#include "app/Run/RunRecipePanel.h"
#include "app/Support/Desktop.h"
#include "kit/History/RunTableText.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Run/RunSettingsField.h"
#include "kit/Model/ProjectRuns.h"
#include "kit/Model/ProjectStartup.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using app::HistoryPane;
using app::RunTable;

namespace {

class HistoryFlow : public ProjectFlowTest {
protected:
    // The sample project with its engine started; previews kept out of the way of the runs.
    ProjectModel& sample() {
        ProjectModel& m = openSample(freshFolder());
        m.previews().previewDelay = std::chrono::hours(1);
        return m;
    }
    // A run folder's name holds the second it was made in, and the runs list newest first by name:
    // runs made within one second would list in name order. Each run of these flows starts in a
    // second of its own, so "newest first" is the order they were made in.
    static void runInItsOwnSecond(ProjectModel& m, const std::string& name) {
        const std::time_t start = std::time(nullptr);
        while (std::time(nullptr) == start) QApplication::processEvents(QEventLoop::AllEvents, 20);
        runToEnd(m, name);
    }
    // Runs rsi2_pullback with this entry level saved for it.
    static void runRsi2(ProjectModel& m, double entryLevel) {
        m.params().setParam("entry_level", entryLevel, script(m, "rsi2_pullback"));
        runInItsOwnSecond(m, "rsi2_pullback");
    }
    HistoryPane& pane(ProjectModel& m) {
        m.setSelection(SidebarItem::history());
        pane_ = std::make_unique<HistoryPane>(app::HistoryPaneModels::of(m));
        pane_->resize(1100, 700);
        pane_->show();
        EXPECT_TRUE(spinUntil([&] {
            return pane_->model().digests().size() == m.runs().size() && !pane_->model().isLoading();
        }, 60000));
        QApplication::processEvents();
        return *pane_;
    }
    // The text of one cell of the run's row.
    static QString cell(RunTable* table, const std::string& run, const std::string& column, int role = Qt::DisplayRole) {
        const QModelIndex row = table->indexOf(run);
        return table->model()->index(row.row(), table->column(column), row.parent()).data(role).toString();
    }
    // Types into the search field and commits the first suggestion as a chip.
    static void commitToken(HistoryPane& p, const QString& typed) {
        QLineEdit* edit = p.searchField()->lineEdit();
        edit->setFocus();
        edit->setText(typed);
        edit->textEdited(typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
    }
    static std::vector<std::string> ids(const std::vector<RunEntry>& runs) {
        std::vector<std::string> out;
        for (const auto& r : runs) out.push_back(r.id());
        return out;
    }
    void TearDown() override {
        pane_.reset();
        ProjectFlowTest::TearDown();
    }
    std::unique_ptr<HistoryPane> pane_;
};

TEST_F(HistoryFlow, RunsAreListedNewestFirstSearchedSortedAndComparedWithAnotherCash) {
    ProjectModel& m = sample();
    for (double level : {5.0, 10.0, 20.0}) runRsi2(m, level);
    runInItsOwnSecond(m, "ma_trend");
    ASSERT_EQ(m.runs().size(), 4u);
    const std::string maTrend = m.runs().front().id();
    ASSERT_EQ(m.runs().front().script, "ma_trend");

    HistoryPane& p = pane(m);
    RunTable* table = p.table();
    // Newest first: the ma_trend run, then the rsi2 runs from the last made.
    std::vector<std::string> shown = table->shownIds();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.front(), maTrend);
    std::vector<TimePoint> times;
    for (const auto& id : shown)
        for (const auto& r : m.runs())
            if (r.id() == id) times.push_back(*r.created);
    EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
    // Each row carries its figures, sparkline, data tag and date.
    ASSERT_TRUE(spinUntil([&] { return p.model().sparklines().size() == 4; }, 30000));
    for (const auto& id : shown) {
        const RunDigest* d = p.model().digest(id);
        ASSERT_TRUE(d && d->metrics) << id;
        EXPECT_EQ(cell(table, id, "cagr").toStdString(), Format::signedPercent(d->metrics->cagr, 1)) << id;
        EXPECT_NE(cell(table, id, "cagr"), QString::fromUtf8("\u2014")) << id;
        EXPECT_GE(p.model().sparklines().at(id).size(), 2u) << id;
        // The data tag is drawn from the run's data fingerprint.
        EXPECT_EQ(cell(table, id, "data", RunTable::fingerprintRole).toStdString(), d->manifest.dataFingerprint) << id;
        EXPECT_FALSE(d->manifest.dataFingerprint.empty()) << id;
        EXPECT_FALSE(cell(table, id, "created").isEmpty()) << id;
    }
    // The rsi2 runs tell their params apart.
    EXPECT_NE(cell(table, shown[1], "params"), cell(table, shown[2], "params"));

    // "script:rsi2_pullback" keeps the three rsi2 runs; "sharpe > 0.5" keeps those above it.
    commitToken(p, "script:rsi2_pullback");
    ASSERT_EQ(m.runsView().searchTokens().size(), 1u);
    EXPECT_EQ(table->shownIds(), (std::vector<std::string>{shown[1], shown[2], shown[3]}));
    m.runsView().setSearchTokens({});
    commitToken(p, "sharpe > 0.5");
    ASSERT_EQ(m.runsView().searchTokens().size(), 1u);
    std::vector<std::string> sharp;
    for (const auto& id : shown)
        if (p.model().digest(id)->metrics->sharpe.value_or(-1e9) > 0.5) sharp.push_back(id);
    EXPECT_EQ(table->shownIds(), sharp);
    // On the sample data the ma_trend run falls below it: the list narrows.
    EXPECT_FALSE(sharp.empty());
    EXPECT_LT(sharp.size(), shown.size());
    m.runsView().setSearchTokens({});
    QApplication::processEvents();
    ASSERT_EQ(table->shownIds().size(), 4u);

    // The CAGR header sorts by CAGR; a second click turns the order.
    auto cagrs = [&] {
        std::vector<double> out;
        for (const auto& id : table->shownIds()) out.push_back(*p.model().digest(id)->metrics->cagr);
        return out;
    };
    table->header()->sectionClicked(table->column("cagr"));
    QApplication::processEvents();
    const auto first = cagrs();
    const bool ascending = std::is_sorted(first.begin(), first.end());
    EXPECT_TRUE(ascending || std::is_sorted(first.rbegin(), first.rend()));
    table->header()->sectionClicked(table->column("cagr"));
    QApplication::processEvents();
    const auto second = cagrs();
    if (ascending) EXPECT_TRUE(std::is_sorted(second.rbegin(), second.rend()));
    else EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));

    // A fifth run with another initial cash: five labels apart, the callout, the log scale.
    m.params().setRunSetting(RunSettingsField::initialCash, core::Decimal::fromInt(250000));
    runToEnd(m, "rsi2_pullback");
    ASSERT_EQ(m.runs().size(), 5u);
    ASSERT_TRUE(spinUntil([&] { return p.model().digests().size() == 5 && !p.model().isLoading(); }, 60000));
    std::set<std::string> all;
    for (const auto& r : m.runs()) all.insert(r.id());
    m.runLibrary().setSelectedRunIDs(all);
    ASSERT_TRUE(spinUntil([&] { return p.model().comparison() && p.model().comparison()->runs.size() == 5; }, 60000));
    QApplication::processEvents();
    std::set<std::string> labels;
    for (const auto& r : p.model().comparison()->runs) labels.insert(r.label);
    EXPECT_EQ(labels.size(), 5u);
    app::ComparisonView* view = p.comparisonView();
    EXPECT_EQ(view->legendTexts().size(), 5);
    ASSERT_NE(view->likeForLikeNotice(), nullptr);
    EXPECT_TRUE(view->likeForLikeNotice()->isVisibleTo(view));
    const QString notice = view->noticeLines().join("\n");
    EXPECT_TRUE(notice.contains("Different settings")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("initial cash")) << notice.toStdString();
    EXPECT_TRUE(view->rowTitles().contains("CAGR"));
    ASSERT_TRUE(view->scaleControl()->isEnabled());
    view->scaleControl()->click(1);
    EXPECT_TRUE(p.model().logScale());
    EXPECT_TRUE(view->chartIsLog());
}

TEST_F(HistoryFlow, MarksANoteAndABaselineSurviveReopeningAndCopyGivesTheRows) {
    ProjectModel& m = sample();
    runRsi2(m, 5);
    runRsi2(m, 15);
    runInItsOwnSecond(m, "ma_trend");
    ASSERT_EQ(m.runs().size(), 3u);
    const RunEntry newest = m.runs()[0], middle = m.runs()[1], oldest = m.runs()[2];
    HistoryPane& p = pane(m);
    RunTable* table = p.table();

    // Flag one run from the bar.
    table->selectionModel()->select(table->indexOf(oldest.id()), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    ASSERT_TRUE(p.flagButton()->isEnabled());
    p.flagButton()->click();
    EXPECT_TRUE(m.runsView().library().marks(oldest.id()).flagged);
    // Tag two runs "keep", as the Tags menu's new tag does.
    p.askTagName = [] { return std::optional<std::string>("keep"); };
    m.runLibrary().setSelectedRunIDs({oldest.id(), middle.id()});
    m.runsView().toggleTag("keep", {oldest.id(), middle.id()});
    // A note written in the run's recipe panel, saved as the panel closes.
    {
        app::RunRecipePanel recipe(app::RunRecipeModels{m.contents(), m.folders(), m.previews(), m.params(), m.scriptChecks(),
                                                        m.unsaved(), m.projectData(), m.jobs(), m.reproChecks(), m.runPanel(),
                                                        m.runsView(), m.library()},
                                   middle);
        recipe.resize(380, 900);
        recipe.show();
        ASSERT_TRUE(spinUntil([&] { return !recipe.isLoading(); }, 60000));
        ASSERT_NE(recipe.noteField(), nullptr);
        recipe.noteField()->editor()->setPlainText("Tighter entry");
    }
    EXPECT_EQ(m.runsView().library().marks(middle.id()).note, "Tighter entry");
    m.comparisons().setBaseline(oldest, "rsi2_pullback");

    // Grouped by tag: the "keep" section holds the two tagged runs.
    m.runsView().setGrouping(RunGrouping::tag);
    QApplication::processEvents();
    QStringList titles;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        const QModelIndex i = table->model()->index(r, 0);
        if (i.data(RunTable::titleRole).toBool()) titles << i.data().toString();
    }
    ASSERT_EQ(titles.size(), 2) << titles.join("|").toStdString();
    EXPECT_TRUE(titles[0].startsWith("keep")) << titles[0].toStdString();
    EXPECT_TRUE(titles[1].startsWith("No Tag")) << titles[1].toStdString();

    // Copy gives a header and one tab-separated line per selected run, the note last.
    const std::string copied = table->copiedText({oldest.id(), middle.id()});
    std::vector<std::string> lines;
    for (size_t at = 0; at < copied.size();) {
        const size_t end = copied.find('\n', at);
        lines.push_back(copied.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? copied.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 3u) << copied;
    EXPECT_EQ(lines[0].rfind("Script\t", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].rfind('\t') + 1), "Note");
    const auto columns = std::count(lines[0].begin(), lines[0].end(), '\t');
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), columns) << lines[i];
        EXPECT_EQ(lines[i].rfind("rsi2_pullback\t", 0), 0u) << lines[i];
    }
    EXPECT_NE(copied.find("\tTighter entry"), std::string::npos) << copied;

    // The project opened again holds the same marks and baseline.
    ProjectModel& again = open(m.folder());
    const RunLibrary& library = again.runsView().library();
    EXPECT_TRUE(library.marks(oldest.id()).flagged);
    EXPECT_FALSE(library.marks(middle.id()).flagged);
    EXPECT_EQ(library.marks(oldest.id()).tags, (std::vector<std::string>{"keep"}));
    EXPECT_EQ(library.marks(middle.id()).tags, (std::vector<std::string>{"keep"}));
    EXPECT_TRUE(library.marks(newest.id()).tags.empty());
    EXPECT_EQ(library.marks(middle.id()).note, "Tighter entry");
    ASSERT_TRUE(again.comparisons().baseline("rsi2_pullback"));
    EXPECT_EQ(again.comparisons().baseline("rsi2_pullback")->id(), oldest.id());
}

TEST_F(HistoryFlow, TwoRunsGoToTheDesktopsTrashAndComeBackWithTheirMarks) {
    ProjectModel& m = sample();
    runRsi2(m, 5);
    runRsi2(m, 15);
    runInItsOwnSecond(m, "ma_trend");
    ASSERT_EQ(m.runs().size(), 3u);
    // The desktop's Trash of a home made for this test.
    const fs::path data = fs::path(m.folder()).parent_path() / "xdg-data";
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    m.moveToTrash = [](const fs::path& item) { return app::Desktop::moveToTrash(item); };
    const RunEntry later = m.runs()[1], earlier = m.runs()[2];
    m.runsView().toggleFlag({earlier.id()});
    m.runsView().toggleTag("keep", {earlier.id(), later.id()});
    m.comparisons().setBaseline(earlier, "rsi2_pullback");

    HistoryPane& p = pane(m);
    QUndoStack stack;
    app::bridgeUndo(m, stack);
    p.setUndoStack(&stack);
    std::vector<RunTableText::DeletionPrompt> asked;
    p.confirm = [&](const RunTableText::DeletionPrompt& prompt) {
        asked.push_back(prompt);
        return true;
    };
    RunTable* table = p.table();
    table->selectionModel()->select(table->indexOf(later.id()), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->indexOf(earlier.id()), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::string named = "Run " + std::to_string(m.runNumber(later)) + " of rsi2_pullback and Run " +
                              std::to_string(m.runNumber(earlier)) + " of rsi2_pullback move";
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(spinUntil([&] { return m.runs().size() == 1; }, 10000));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Delete 2 runs?");
    EXPECT_NE(asked[0].message.find("move to the Trash. They still count as tries of their scripts."), std::string::npos)
        << asked[0].message;
    // Both runs are named as the windows name them, newest first.
    EXPECT_EQ(asked[0].message.rfind(named, 0), 0u) << asked[0].message;
    for (const auto& run : {earlier, later}) {
        EXPECT_TRUE(fs::exists(data / "Trash" / "files" / run.id() / "manifest.json")) << run.id();
        EXPECT_TRUE(fs::exists(data / "Trash" / "info" / (run.id() + ".trashinfo"))) << run.id();
        EXPECT_FALSE(fs::exists(run.url)) << run.id();
    }
    ASSERT_TRUE(m.undo().undoNotice());
    EXPECT_EQ(m.undo().undoNotice()->message, "Moved 2 runs to the Trash.");

    // Undo puts both back with their flag, tags and baseline, and leaves no ghost in the Trash.
    ASSERT_EQ(stack.undoText(), "Move to Trash");
    stack.undo();
    ASSERT_EQ(m.runs().size(), 3u);
    for (const auto& run : {earlier, later}) {
        EXPECT_TRUE(fs::exists(run.url / "manifest.json")) << run.id();
        EXPECT_FALSE(fs::exists(data / "Trash" / "info" / (run.id() + ".trashinfo"))) << run.id();
    }
    const RunLibrary& library = m.runsView().library();
    EXPECT_TRUE(library.marks(earlier.id()).flagged);
    EXPECT_EQ(library.marks(earlier.id()).tags, (std::vector<std::string>{"keep"}));
    EXPECT_EQ(library.marks(later.id()).tags, (std::vector<std::string>{"keep"}));
    ASSERT_TRUE(m.comparisons().baseline("rsi2_pullback"));
    EXPECT_EQ(m.comparisons().baseline("rsi2_pullback")->id(), earlier.id());

    // Redo moves them again.
    stack.redo();
    EXPECT_EQ(m.runs().size(), 1u);
    EXPECT_TRUE(fs::exists(data / "Trash" / "files" / later.id()));
    if (previous.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", previous);
}

TEST_F(HistoryFlow, AnotherEnginesRunRaisesTheNoticeUntilTheRunsAreChecked) {
    ProjectModel& m = sample();
    runRsi2(m, 5);
    runRsi2(m, 15);
    ASSERT_EQ(m.runs().size(), 2u);
    ASSERT_TRUE(m.startup().engineStatus().hello);
    const std::string engine = m.startup().engineStatus().hello->engine;
    // The older run's manifest names another engine version.
    const RunEntry older = m.runs().back();
    const fs::path manifest = older.url / "manifest.json";
    // Only the version's value changes, byte for byte the rest of the file stays.
    std::string text;
    {
        std::ifstream in(manifest, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string stamp = "\"" + engine + "\"";
    const size_t at = text.find(stamp, text.find("\"engine_version\""));
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, stamp.size(), "\"0.0.1\"");
    std::ofstream(manifest, std::ios::binary | std::ios::trunc) << text;
    m.forgetRunFolder(older.id());

    HistoryPane& p = pane(m);
    auto engineNotice = [&]() -> QString {
        for (auto* bar : p.findChildren<app::NoticeBar*>())
            if (bar->isVisibleTo(&p) && bar->messageLabel()->text().contains("made by engine"))
                return bar->messageLabel()->text();
        return {};
    };
    ASSERT_TRUE(spinUntil([&] { return !engineNotice().isEmpty(); }, 10000));
    EXPECT_EQ(engineNotice().toStdString(), "A run was made by engine 0.0.1; this is " + engine +
                                                ". Check whether it still gives the same results.");

    // The notice's "Check Runs Reproduce…" judges both runs; the notice goes.
    QPushButton* check = nullptr;
    for (auto* b : p.findChildren<QPushButton*>("checkRunsReproduce"))
        if (b->isVisibleTo(&p)) check = b;
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->isEnabled());
    QWidget window;
    app::ReproAllSheet::follow(m.reproChecks(), m.contents(), m.runLibrary(), &window);
    check->click();
    ASSERT_TRUE(m.reproChecks().reproAll());
    auto* sheet = window.findChild<app::ReproAllSheet*>();
    ASSERT_NE(sheet, nullptr);
    // While it runs the sheet counts the runs checked.
    QStringList counts;
    ASSERT_TRUE(spinUntil([&] {
        const QString label = app::ReproAllSheet::progressLabel(*m.reproChecks().reproAll());
        if (!label.isEmpty() && !counts.contains(label)) counts << label;
        return !m.reproChecks().reproAll()->running();
    }, 300000));
    for (const QString& c : counts) EXPECT_TRUE(c.endsWith(" of 2 checked")) << c.toStdString();
    ASSERT_TRUE(m.reproChecks().reproAll()->result()) << m.reproChecks().reproAll()->problem().value_or("");
    // Made again, both runs give the same files (the older one all but its engine's stamp):
    // every run reproduces.
    QApplication::processEvents();
    ASSERT_TRUE(sheet->list());
    EXPECT_EQ(sheet->list()->findChild<QLabel*>("reproAllTitle")->text(), "Every run reproduces");
    EXPECT_EQ(sheet->button()->text(), "Done");
    EXPECT_TRUE(m.reproChecks().reproChecked().count(older.id()));
    ASSERT_TRUE(spinUntil([&] { return engineNotice().isEmpty(); }, 10000));
}

}  // namespace
