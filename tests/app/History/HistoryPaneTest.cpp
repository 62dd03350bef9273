// The Runs pane as a user works it, over runs the engine made: counts, flagging from the bar,
// sorting from the header, the search field's tokens, moving runs to the Trash after the question
// with the undo notice, the empty states, the table's height and the remembered columns.
#include <QScrollBar>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/Unavailable.h"
#include "app/History/ComparisonView.h"
#include "app/Results/RunChart.h"
#include "app/History/HistoryPane.h"
#include "app/History/RunColumns.h"
#include "app/History/RunSearchField.h"
#include "app/History/RunTable.h"
#include "app/Shell/UndoBridge.h"
#include "core/io/Files.h"
#include "support/RestampRun.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRuns.h"
#include "support/SampleRun.h"
#include "support/ScratchDir.h"

using namespace qm;
using app::HistoryPane;
using app::RunColumns;
using app::RunTable;
namespace fs = std::filesystem;

namespace {

bool spin(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &down);
}

// One engine run, made once, copied into projects under run folder names.
const fs::path& engineRun() {
    static test::ScratchDir dir("history-pane-run");
    static fs::path run = [] {
        const fs::path out = dir / "run";
        EXPECT_TRUE(test::synthSmallStore(dir / "store"));
        EXPECT_TRUE(test::runRsi2Pullback(dir / "store", out));
        return out;
    }();
    return run;
}

struct PaneProject {
    test::ScratchDir dir{"history-pane"};
    fs::path root = dir / "P";
    kit::EngineClient client{QString(QM_QLM_PATH), QString::fromStdString((dir / "engine.log").string())};
    std::unique_ptr<kit::ProjectModel> model;
    std::unique_ptr<HistoryPane> pane;

    // `prepare` may change the copied run folders before the project is opened.
    explicit PaneProject(const std::vector<std::string>& runs, const std::function<void(const fs::path&)>& prepare = {}) {
        kit::Project::create(root, kit::ProjectFile{});
        fs::create_directories(root / "runs");
        for (const auto& name : runs) fs::copy(engineRun(), root / "runs" / name, fs::copy_options::recursive);
        if (prepare) {
            // Folders edited by hand are stamped again, as if the engine had written them so.
            prepare(root / "runs");
            for (const auto& name : runs) test::restampRunFolder(root / "runs" / name);
        }
        model = std::make_unique<kit::ProjectModel>(kit::Project::load(root), kit::DataLibrary::inHome(dir / "home"), client);
        model->setSelection(kit::SidebarItem::history());
        pane = std::make_unique<HistoryPane>(app::HistoryPaneModels::of(*model));
        pane->resize(1000, 600);
        pane->show();
        spin([&] { return pane->model().digests().size() == runs.size() && !pane->model().isLoading(); });
        QApplication::processEvents();
    }
    ~PaneProject() {
        pane.reset();
        model.reset();
    }
};


// The lines of a text file, and the file written from lines.
std::vector<std::string> fileLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::trunc);
    for (const auto& l : lines) out << l << "\n";
}

// Gives the run's manifest the data fingerprint `print`; the fingerprint it had, empty when it had none.
std::string giveDataFingerprint(const fs::path& run, const std::string& print) {
    std::string manifest;
    for (const auto& l : fileLines(run / "manifest.json")) manifest += l + "\n";
    std::smatch m;
    if (!std::regex_search(manifest, m, std::regex("\"data_fingerprint\"\\s*:\\s*\"([^\"]*)\""))) return {};
    const std::string had = m[1].str();
    manifest = std::regex_replace(manifest, std::regex("\"data_fingerprint\"\\s*:\\s*\"[^\"]*\""),
                                  "\"data_fingerprint\": \"" + print + "\"");
    writeLines(run / "manifest.json", {manifest});
    return had;
}

// Sets the equity of a "daily.csv" data line (1 is the first after the header).
void setEquity(const fs::path& run, size_t line, const std::string& equity) {
    auto lines = fileLines(run / "daily.csv");
    ASSERT_LT(line, lines.size());
    std::vector<std::string> cells;
    std::stringstream row(lines[line]);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    ASSERT_GT(cells.size(), 5u);
    cells[5] = equity;
    std::string joined;
    for (size_t i = 0; i < cells.size(); ++i) joined += (i ? "," : "") + cells[i];
    lines[line] = joined;
    writeLines(run / "daily.csv", lines);
}

const std::vector<std::string> threeRuns = {"20240101-090000-alpha-0001", "20240102-090000-alpha-0001",
                                            "20240103-090000-beta-0001"};

}  // namespace

TEST(HistoryPane, BarCountsFlagsAndSorts) {
    PaneProject p(threeRuns);
    RunTable* table = p.pane->table();
    EXPECT_EQ(p.pane->contentState(), "table");
    EXPECT_EQ(p.pane->countText(), "3 runs");
    // Newest first.
    EXPECT_EQ(table->shownIds(), (std::vector<std::string>{threeRuns[2], threeRuns[1], threeRuns[0]}));
    EXPECT_FALSE(p.pane->flagButton()->isEnabled());

    // Selecting two rows in the table selects them in the project.
    table->selectionModel()->select(table->indexOf(threeRuns[0]), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->indexOf(threeRuns[2]), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(p.model->runLibrary().selectedRunIDs(), (std::set<std::string>{threeRuns[0], threeRuns[2]}));
    QApplication::processEvents();
    EXPECT_EQ(p.pane->countText(), "3 runs, 2 selected");
    ASSERT_TRUE(p.pane->flagButton()->isEnabled());
    EXPECT_FALSE(p.pane->runAgainButton()->isEnabled());  // two runs: no single script

    p.pane->flagButton()->click();
    EXPECT_TRUE(p.model->runsView().library().marks(threeRuns[0]).flagged);
    EXPECT_TRUE(p.model->runsView().library().marks(threeRuns[2]).flagged);
    EXPECT_TRUE(fs::exists(p.root / "library.json"));
    QApplication::processEvents();
    EXPECT_EQ(p.pane->flagButton()->text(), "Unflag");

    // A click on the Script header sorts by script; a second turns the direction.
    table->header()->sectionClicked(table->column("script"));
    QApplication::processEvents();
    ASSERT_FALSE(p.pane->model().sortOrder().empty());
    EXPECT_EQ(p.pane->model().sortOrder().front().column, kit::RunSortKey::Column::script);
    EXPECT_FALSE(p.pane->model().sortOrder().front().reverse);
    EXPECT_EQ(table->shownIds().back(), threeRuns[2]);  // beta after alpha
    table->header()->sectionClicked(table->column("script"));
    QApplication::processEvents();
    EXPECT_EQ(table->shownIds().front(), threeRuns[2]);

    // Grouping by tag puts the untagged runs under "No Tag".
    p.model->runsView().setGrouping(kit::RunGrouping::tag);
    QApplication::processEvents();
    EXPECT_EQ(table->model()->index(0, 0).data(RunTable::titleRole).toBool(), true);
    EXPECT_TRUE(table->model()->index(0, 0).data().toString().startsWith("No Tag"));
}

// The count beside the folder's name is the secondary text, its digits all of one width; the hint
// under the table, while the chosen runs are read, is a busy bar over "Reading runs…" in the same ink.
TEST(HistoryPane, TheCountAndTheReadingHintAreSecondaryText) {
    PaneProject p(threeRuns);
    const QColor secondary = app::Palette::secondary(p.pane->palette());
    auto* count = p.pane->findChild<QLabel*>("runsCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->palette().color(QPalette::WindowText), secondary);
    EXPECT_TRUE(app::Fonts::digitsShareAdvance(count->font()));

    // The hint as it is drawn the moment a comparison starts reading, before any read can finish.
    QWidget* hint = p.pane->compareHint();
    bool sawReading = false;
    QObject::connect(&p.pane->model(), &kit::HistoryModel::comparisonChanged, p.pane.get(), [&] {
        if (sawReading || !p.pane->model().isComparing() || p.pane->model().comparison()) return;
        sawReading = true;
        QApplication::processEvents();
        auto* busy = hint->findChild<QProgressBar*>();
        ASSERT_NE(busy, nullptr);
        EXPECT_TRUE(busy->isVisibleTo(hint));
        QStringList shown;
        for (auto* l : hint->findChildren<QLabel*>())
            if (l->isVisibleTo(hint)) {
                shown << l->text();
                EXPECT_EQ(l->palette().color(QPalette::WindowText), secondary) << l->text().toStdString();
            }
        EXPECT_EQ(shown, QStringList{"Reading runs\u2026"});
    });
    p.model->runLibrary().setSelectedRunIDs({threeRuns[0], threeRuns[1]});
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison().has_value(); }));
    EXPECT_TRUE(sawReading);

    // Back to nothing chosen: the hint asks for a run, its title a headline.
    p.model->runLibrary().setSelectedRunIDs({});
    ASSERT_TRUE(spin([&] { return !p.pane->model().comparison(); }));
    QApplication::processEvents();
    EXPECT_FALSE(hint->findChild<QProgressBar*>()->isVisibleTo(hint));
    QLabel* title = nullptr;
    for (auto* l : hint->findChildren<QLabel*>())
        if (l->isVisibleTo(hint) && l->text() == "Select a Run") title = l;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pointSizeF(), app::Fonts::sectionTitle().pointSizeF());
    EXPECT_EQ(title->font().weight(), app::Fonts::sectionTitle().weight());
}

TEST(HistoryPane, SearchTokensFilterTheRows) {
    PaneProject p(threeRuns);
    QLineEdit* edit = p.pane->searchField()->lineEdit();
    EXPECT_EQ(edit->placeholderText(), "Search Runs");
    edit->setText("script:beta");
    edit->textEdited(edit->text());
    QApplication::processEvents();
    EXPECT_EQ(p.pane->table()->shownIds(), std::vector<std::string>{threeRuns[2]});
    press(edit, Qt::Key_Return);  // commits the suggestion as a chip
    ASSERT_EQ(p.model->runsView().searchTokens().size(), 1u);
    EXPECT_EQ(p.model->runsView().searchTokens()[0].label(), "Script: beta");
    EXPECT_EQ(edit->text(), "");
    // Backspace at the start removes the last chip.
    press(edit, Qt::Key_Backspace);
    EXPECT_TRUE(p.model->runsView().searchTokens().empty());
    QApplication::processEvents();
    EXPECT_EQ(p.pane->table()->shownIds().size(), 3u);

    edit->setText("nothing like this");
    edit->textEdited(edit->text());
    QApplication::processEvents();
    EXPECT_EQ(p.pane->contentState(), "noRuns");
    EXPECT_EQ(p.pane->emptyDescription(), "No run here matches the search.");
    edit->setText("   ");
    edit->textEdited(edit->text());
    p.model->runsView().setFolder(kit::LibraryFolder::flagged());
    QApplication::processEvents();
    EXPECT_EQ(p.pane->emptyDescription(), "No run is in Flagged.");
}

// What the pane shows in place of the table, as a person sees it: a symbol over the title and the
// sentence, in the look every pane's empty state has.
struct ShownEmpty {
    QString title, description;
    bool symbol = false;
};

ShownEmpty shownEmpty(HistoryPane& pane) {
    QApplication::processEvents();
    app::Unavailable* empty = pane.emptyState();
    if (!empty || !empty->isVisible()) return {};
    ShownEmpty shown{empty->title(), empty->description()};
    for (auto* l : empty->findChildren<QLabel*>())
        shown.symbol = shown.symbol || (l->isVisibleTo(empty) && !l->pixmap().isNull());
    return shown;
}

TEST(HistoryPane, TheEmptyStatesShowASymbolTheTitleAndTheSentence) {
    {
        PaneProject p({});
        const ShownEmpty none = shownEmpty(*p.pane);
        EXPECT_EQ(none.title, "No Runs Yet");
        EXPECT_EQ(none.description, "Run a script with Ctrl+R. Every run is kept here, newest first, to review and compare.");
        EXPECT_TRUE(none.symbol);
    }
    PaneProject p(threeRuns);
    EXPECT_EQ(p.pane->emptyState(), nullptr);  // the table shows
    p.model->runsView().setFolder(kit::LibraryFolder::flagged());
    ShownEmpty flagged = shownEmpty(*p.pane);
    EXPECT_EQ(flagged.title, "No Runs");
    EXPECT_EQ(flagged.description, "No run is in Flagged.");
    EXPECT_TRUE(flagged.symbol);
    // A search that hides every run says so in the same place.
    QLineEdit* edit = p.pane->searchField()->lineEdit();
    edit->setText("nothing like this");
    edit->textEdited(edit->text());
    EXPECT_EQ(shownEmpty(*p.pane).description, "No run here matches the search.");
    EXPECT_TRUE(shownEmpty(*p.pane).symbol);
}

TEST(HistoryPane, DeleteAsksThenMovesToTheTrashWithAnUndoNotice) {
    PaneProject p(threeRuns);
    test::ScratchDir trash("history-pane-trash");
    p.model->moveToTrash = [&](const fs::path& item) {
        const fs::path to = trash / item.filename();
        fs::rename(item, to);
        return to;
    };
    std::vector<kit::RunTableText::DeletionPrompt> asked;
    bool answer = false;
    p.pane->confirm = [&](const kit::RunTableText::DeletionPrompt& prompt) {
        asked.push_back(prompt);
        return answer;
    };
    QUndoStack stack;
    app::bridgeUndo(*p.model, stack);
    p.pane->setUndoStack(&stack);
    RunTable* table = p.pane->table();
    table->selectionModel()->select(table->indexOf(threeRuns[1]), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    press(table, Qt::Key_Delete);
    spin([&] { return !asked.empty(); }, 2000);
    ASSERT_EQ(asked.size(), 1u);
    // The newer of alpha's two runs is its second, named as the windows name it.
    EXPECT_EQ(asked[0].title, "Delete Run 2 of alpha?");
    EXPECT_EQ(asked[0].message, "Its folder moves to the Trash. It still counts as a try of its script.");
    EXPECT_EQ(p.model->runs().size(), 3u);  // Cancel changes nothing

    answer = true;
    p.pane->confirmDeletion({threeRuns[1], "not a run"});
    EXPECT_EQ(p.model->runs().size(), 2u);
    EXPECT_TRUE(fs::exists(trash / threeRuns[1]));
    ASSERT_TRUE(p.model->undo().undoNotice());
    EXPECT_EQ(p.model->undo().undoNotice()->message, "Moved a run of alpha to the Trash.");
    QApplication::processEvents();
    EXPECT_EQ(p.pane->countText(), "2 runs");

    // Undo on the window's stack brings the run back; Redo moves it again.
    EXPECT_EQ(stack.undoText(), "Move to Trash");
    stack.undo();
    EXPECT_EQ(p.model->runs().size(), 3u);
    EXPECT_TRUE(fs::exists(p.root / "runs" / threeRuns[1] / "manifest.json"));
    stack.redo();
    EXPECT_EQ(p.model->runs().size(), 2u);
    stack.undo();
    EXPECT_EQ(p.model->runs().size(), 3u);

    asked.clear();
    p.pane->confirmDeletion({"not a run"});
    EXPECT_TRUE(asked.empty());  // nothing to ask about
}

// The offer to undo a move to the Trash reads as the results area's: its message, a flat "Undo"
// that puts the run back, and the notices' one closing button, an icon-only "Dismiss".
TEST(HistoryPane, TheUndoNoticeOffersUndoAndTheNoticesOwnDismiss) {
    PaneProject p(threeRuns);
    test::ScratchDir trash("history-pane-undo-notice");
    p.model->moveToTrash = [&](const fs::path& item) {
        const fs::path to = trash / item.filename();
        fs::rename(item, to);
        return to;
    };
    p.pane->confirm = [](const kit::RunTableText::DeletionPrompt&) { return true; };
    QUndoStack stack;
    app::bridgeUndo(*p.model, stack);
    p.pane->setUndoStack(&stack);
    const auto shownBar = [&]() -> app::NoticeBar* {
        for (auto* bar : p.pane->findChildren<app::NoticeBar*>())
            if (bar->isVisible() && bar->messageLabel()->text().contains(QStringLiteral("to the Trash"))) return bar;
        return nullptr;
    };
    const auto button = [](app::NoticeBar* bar, const QString& name) -> QAbstractButton* {
        for (auto* b : bar->findChildren<QAbstractButton*>())
            if (b->isVisible() && (b->text() == name || b->accessibleName() == name)) return b;
        return nullptr;
    };

    p.pane->confirmDeletion({threeRuns[1]});
    ASSERT_TRUE(spin([&] { return shownBar() != nullptr; }, 5000)) << "no notice offers the undo";
    app::NoticeBar* bar = shownBar();
    EXPECT_EQ(bar->messageLabel()->text(), QStringLiteral("Moved a run of alpha to the Trash."));
    auto* dismiss = qobject_cast<QToolButton*>(button(bar, QStringLiteral("Dismiss")));
    ASSERT_NE(dismiss, nullptr) << "the notice has no Dismiss button of the notices' kind";
    EXPECT_EQ(dismiss->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(dismiss->icon().isNull());
    EXPECT_EQ(dismiss->toolTip(), QStringLiteral("Dismiss"));
    QAbstractButton* undo = button(bar, QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    undo->click();
    EXPECT_EQ(p.model->runs().size(), 3u) << "Undo didn't put the run back";
    EXPECT_TRUE(fs::exists(p.root / "runs" / threeRuns[1] / "manifest.json"));
    ASSERT_TRUE(spin([&] { return shownBar() == nullptr; }, 5000)) << "the notice stayed after Undo";

    p.pane->confirmDeletion({threeRuns[0]});
    ASSERT_TRUE(spin([&] { return shownBar() != nullptr; }, 5000));
    auto* close = button(shownBar(), QStringLiteral("Dismiss"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(p.model->undo().undoNotice());
    ASSERT_TRUE(spin([&] { return shownBar() == nullptr; }, 5000)) << "Dismiss left the notice";
    EXPECT_EQ(p.model->runs().size(), 2u) << "Dismiss undid the move";
}

TEST(HistoryPane, SelectingTwoRunsComparesThem) {
    PaneProject p(threeRuns);
    RunTable* table = p.pane->table();
    table->selectionModel()->select(table->indexOf(threeRuns[0]), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->indexOf(threeRuns[1]), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison() && p.pane->model().comparison()->runs.size() == 2; }));
    QApplication::processEvents();
    auto* view = p.pane->comparisonView();
    ASSERT_TRUE(view->isVisible());
    EXPECT_FALSE(p.pane->compareLatestButton()->isVisible());
    EXPECT_EQ(view->metricTable()->columnCount(), 3);  // the row titles, then one column per run
    EXPECT_GE(view->metricTable()->rowCount(), 10);
    ASSERT_FALSE(view->rowTitles().isEmpty());
    EXPECT_EQ(view->rowTitles().front(), "Total return");
    // Under the headings' rule, no rule above the first metric row.
    ASSERT_GE(view->rowTitles(true).size(), 2);
    EXPECT_EQ(view->rowTitles(true)[0], "");
    EXPECT_EQ(view->rowTitles(true)[1], "Total return");
    EXPECT_TRUE(view->bestCaption()->isVisibleTo(view));
    view->scaleControl()->click(1);
    EXPECT_TRUE(p.pane->model().logScale());
    EXPECT_TRUE(view->chartIsLog());
    // Copies of one run on the same data: no callout.
    EXPECT_EQ(view->likeForLikeNotice(), nullptr);
    p.model->runLibrary().setSelectedRunIDs({});
    ASSERT_TRUE(spin([&] { return !p.pane->model().comparison(); }));
}

TEST(HistoryPane, TheComparisonSaysHowManySelectedRunsItShows) {
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("2024010" + std::to_string(i) + "-090000-alpha-0001");
    PaneProject p(ten);
    p.model->runLibrary().setSelectedRunIDs(std::set<std::string>(ten.begin(), ten.end()));
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison() && !p.pane->model().comparison()->runs.empty(); }));
    QApplication::processEvents();
    auto* view = p.pane->comparisonView();
    EXPECT_EQ(p.pane->model().comparison()->runs.size(), 8u);
    EXPECT_TRUE(view->selectionNote()->isVisibleTo(view));
    EXPECT_EQ(view->selectionNote()->text(), "Comparing the first 8 of 10 selected runs.");
    EXPECT_FALSE(view->compareHint()->isVisibleTo(view));

    // One run: its note, then the hint to compare it with another.
    p.model->runsView().mark([&](kit::RunLibrary& library) { library.setNote("Kept for the 2020 fall", ten[3]); });
    p.model->runLibrary().setSelectedRunIDs({ten[3]});
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison() && p.pane->model().comparison()->runs.size() == 1; }));
    QApplication::processEvents();
    EXPECT_FALSE(view->selectionNote()->isVisibleTo(view));
    EXPECT_TRUE(view->runNote()->isVisibleTo(view));
    EXPECT_EQ(view->runNote()->text(), "Kept for the 2020 fall");
    EXPECT_TRUE(view->compareHint()->isVisibleTo(view));
    EXPECT_EQ(view->compareHint()->text(), "Ctrl+click another run to compare the two.");
    EXPECT_FALSE(view->bestCaption()->isVisibleTo(view));
    for (const QString& title : view->rowTitles()) EXPECT_FALSE(view->isBest(title, 0)) << title.toStdString();
    EXPECT_EQ(view->legendTexts().size(), 1);
}

// Runs on two versions of one library entry: the Data row and the callout's line name each version
// by the last day its data holds, not by its fingerprint, which the cell's tooltip and the line's
// keep whole.
TEST(ComparisonView, TwoVersionsOfOneEntryGoByTheLastDayTheirDataHolds) {
    const std::vector<std::string> two = {"20240101-090000-alpha-0001", "20240102-090000-alpha-0001"};
    std::string firstPrint;
    PaneProject p(two, [&](const fs::path& runs) {
        const fs::path second = runs / two[1];
        firstPrint = giveDataFingerprint(second, "77be20aa55e1");
        ASSERT_FALSE(firstPrint.empty());
    });
    // The library's entry holds the first run's data now; its store extends the second's.
    const kit::DataLibrary library = kit::DataLibrary::inHome(p.dir / "home");
    kit::DataEntry entry;
    entry.name = "My Stocks";
    entry.fingerprint = firstPrint;
    entry.lastDate = core::Day{2023, 1, 6};
    fs::create_directories(library.store("My Stocks"));
    library.write(entry);
    core::writeFileAtomically(library.store("My Stocks") / "lineage.json",
                              R"({"extends": [{"fingerprint": "77be20aa55e1", "through": "2022-05-16"}]})");
    p.model->runLibrary().setSelectedRunIDs({two[0], two[1]});
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison() && p.pane->model().comparison()->runs.size() == 2; }));
    QApplication::processEvents();
    auto* view = p.pane->comparisonView();
    const auto& compared = p.pane->model().comparison()->runs;
    const QString now = "My Stocks (to " + QString::fromStdString(kit::DateText::day(core::Day{2023, 1, 6})) + ")";
    const QString before = "My Stocks (to " + QString::fromStdString(kit::DateText::day(core::Day{2022, 5, 16})) + ")";
    for (int i = 0; i < 2; ++i) {
        const bool first = compared[size_t(i)].entry.id() == two[0];
        EXPECT_EQ(view->cellText("Data", i), first ? now : before);
        EXPECT_EQ(view->cellToolTip("Data", i), "Data fingerprint: " + QString::fromStdString(first ? firstPrint : "77be20aa55e1"));
    }
    ASSERT_EQ(view->noticeLines().size(), 1);
    EXPECT_FALSE(view->noticeLines()[0].contains("77be20aa")) << view->noticeLines()[0].toStdString();
    EXPECT_TRUE(view->noticeLines()[0].contains(now) && view->noticeLines()[0].contains(before))
        << view->noticeLines()[0].toStdString();
    QLabel* line = nullptr;
    for (auto* l : view->likeForLikeNotice()->findChildren<QLabel*>())
        if (l->text().contains("My Stocks")) line = l;
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->toolTip().contains("77be20aa55e1")) << line->toolTip().toStdString();
    // The runs' own names in the comparison tell them apart the same way.
    EXPECT_NE(compared[0].label, compared[1].label);
    for (const auto& run : compared)
        EXPECT_EQ(run.label.find(run.digest.manifest.dataFingerprint.substr(0, 8)), std::string::npos) << run.label;
}

TEST(ComparisonView, RunsOnOtherDataGetTheCalloutTheDataRowAndGroupedMetrics) {
    const std::vector<std::string> two = {"20240101-090000-alpha-0001", "20240102-090000-alpha-0001"};
    std::string firstPrint;
    PaneProject p(two, [&](const fs::path& runs) {
        // The second run on other data, starting 30 days later.
        const fs::path second = runs / two[1];
        firstPrint = giveDataFingerprint(second, "77be20aa55e1");
        ASSERT_FALSE(firstPrint.empty());
        auto daily = fileLines(second / "daily.csv");
        ASSERT_GT(daily.size(), 60u);
        daily.erase(daily.begin() + 1, daily.begin() + 31);
        writeLines(second / "daily.csv", daily);
    });
    p.model->runLibrary().setSelectedRunIDs({two[0], two[1]});
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison() && p.pane->model().comparison()->runs.size() == 2; }));
    QApplication::processEvents();
    auto* view = p.pane->comparisonView();

    // The callout: its title, its sentence and one line for the data.
    ASSERT_NE(view->likeForLikeNotice(), nullptr);
    ASSERT_NE(view->likeForLikeNotice()->titleLabel(), nullptr);
    EXPECT_EQ(view->likeForLikeNotice()->titleLabel()->text(), "Not like-for-like");
    // Runs are compared newest first: the second run's fingerprint comes first.
    const auto& compared = p.pane->model().comparison()->runs;
    const int older = compared[0].entry.id() == two[0] ? 0 : 1, newer = 1 - older;
    // Neither run's data is in the library: said in words, told apart by the fingerprints' starts.
    const QString first = "not in the library (" + QString::fromStdString(firstPrint.substr(0, 8)) + ")";
    const QString second = "not in the library (77be20aa)";
    const QString expected = "Different data: " + (older == 0 ? first + ", " + second : second + ", " + first);
    EXPECT_EQ(view->noticeLines(), QStringList{expected});

    // The grid: the Data row and a rule, then the metrics, a rule above each group but the first.
    const QStringList rows = view->rowTitles(true);
    ASSERT_GE(rows.size(), 5);
    EXPECT_EQ(rows[0], "");  // under the headings
    EXPECT_EQ(rows[1], "Data");
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(rows[3], "Total return");
    for (const char* opens : {"Max drawdown", "Exposure", "Win rate", "Benchmark CAGR"}) {
        const int at = rows.indexOf(opens);
        if (at < 0) continue;
        EXPECT_EQ(rows[at - 1], "") << opens;
    }
    for (int i = 1; i < rows.size(); ++i)
        if (rows[i].isEmpty()) {
            EXPECT_FALSE(rows[i - 1].isEmpty()) << "two rules in a row at " << i;
        }
    EXPECT_EQ(view->cellText("Data", older), "N" + first.mid(1));
    EXPECT_EQ(view->cellText("Data", newer), "N" + second.mid(1));
    EXPECT_EQ(view->cellToolTip("Data", older), QString::fromStdString("Data fingerprint: " + firstPrint));
    EXPECT_EQ(view->cellToolTip("Data", newer), "Data fingerprint: 77be20aa55e1");
    ASSERT_TRUE(rows.contains("Longest drawdown"));
    const QString longest = view->cellText("Longest drawdown", 0);
    EXPECT_TRUE(longest.endsWith(" days") || longest == "1 day") << longest.toStdString();
    EXPECT_TRUE(view->bestCaption()->isVisibleTo(view));

    // Chart, legend and Scale: dollars for runs in US dollars.
    ASSERT_NE(view->chart(), nullptr);
    EXPECT_EQ(view->chart()->accessibleName(), "Growth of $1 for 2 runs");
    EXPECT_TRUE(view->scaleControl()->isEnabled());
    EXPECT_EQ(view->scaleControl()->toolTip(), "Vertical scale");
    const QStringList legend = view->legendTexts();
    ASSERT_EQ(legend.size(), 2);
    for (const QString& entry : legend) EXPECT_TRUE(entry.contains(" $")) << entry.toStdString();
    for (const QString& label : view->chart()->plainValueLabels()) EXPECT_TRUE(label.startsWith("$")) << label.toStdString();

    // Hover: the dates of the longer curve; the run that starts later has no dot and reads "—".
    ASSERT_FALSE(view->hoverDates().empty());
    EXPECT_EQ(view->dotsAt(0), QStringList{QString::fromStdString(two[0])});
    const QStringList early = view->readoutTexts(0);
    ASSERT_EQ(early.size(), 5);  // the date, then a label and a value per run
    EXPECT_TRUE(early[2 + 2 * older].startsWith("$"));
    EXPECT_EQ(early[2 + 2 * newer], QString::fromUtf8("\u2014"));
    const int64_t last = int64_t(view->hoverDates().size()) - 1;
    EXPECT_EQ(view->dotsAt(last).size(), 2);
    EXPECT_NE(view->readoutTexts(last)[2 + 2 * newer], QString::fromUtf8("\u2014"));
}

// Two Sharpe ratios that both round to 1.20: the row shows the digit that tells them apart, so the
// one marked best reads higher; rows whose values are alike keep their usual digits and no mark.
TEST(ComparisonView, ABestValueReadsApartFromTheOtherValues) {
    const std::vector<std::string> two = {"20240101-090000-alpha-0001", "20240102-090000-alpha-0001"};
    const std::map<std::string, std::string> sharpe = {{two[0], "1.2041"}, {two[1], "1.1979"}};
    PaneProject p(two, [&](const fs::path& runs) {
        for (const auto& [name, value] : sharpe) {
            std::string summary;
            for (const auto& l : fileLines(runs / name / "summary.json")) summary += l + "\n";
            ASSERT_TRUE(std::regex_search(summary, std::regex("\"sharpe\":[-0-9.e]+")));
            summary = std::regex_replace(summary, std::regex("\"sharpe\":[-0-9.e]+"), "\"sharpe\":" + value);
            writeLines(runs / name / "summary.json", {summary});
        }
    });
    p.model->runLibrary().setSelectedRunIDs({two[0], two[1]});
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison() && p.pane->model().comparison()->runs.size() == 2; }));
    QApplication::processEvents();
    auto* view = p.pane->comparisonView();
    const auto& compared = p.pane->model().comparison()->runs;
    const int higher = compared[0].entry.id() == two[0] ? 0 : 1, lower = 1 - higher;

    EXPECT_EQ(view->cellText("Sharpe", higher).toStdString(), kit::Format::ratio(1.2041, 3));
    EXPECT_EQ(view->cellText("Sharpe", lower).toStdString(), kit::Format::ratio(1.1979, 3));
    EXPECT_NE(view->cellText("Sharpe", higher), view->cellText("Sharpe", lower));
    EXPECT_TRUE(view->isBest("Sharpe", higher));
    EXPECT_FALSE(view->isBest("Sharpe", lower));
    // The same run twice elsewhere: its usual two digits, and neither marked.
    const QString sortino = view->cellText("Sortino", 0);
    EXPECT_EQ(sortino, view->cellText("Sortino", 1));
    EXPECT_EQ(sortino.size() - sortino.indexOf(QLocale().decimalPoint()) - 1, 2) << sortino.toStdString();
    EXPECT_FALSE(view->isBest("Sortino", 0));
    EXPECT_FALSE(view->isBest("Sortino", 1));
}

TEST(ComparisonView, ALogScaleNeedsEquityAboveZeroAndAFailedComparisonShowsOnlyWhy) {
    const std::vector<std::string> two = {"20240101-090000-alpha-0001", "20240102-090000-alpha-0001"};
    PaneProject p(two, [&](const fs::path& runs) { setEquity(runs / two[1], 10, "0"); });
    p.pane->model().setLogScale(true);
    p.model->runLibrary().setSelectedRunIDs({two[0], two[1]});
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison() && p.pane->model().comparison()->runs.size() == 2; }));
    QApplication::processEvents();
    auto* view = p.pane->comparisonView();
    EXPECT_FALSE(view->scaleControl()->isEnabled());
    EXPECT_EQ(view->scaleControl()->toolTip(), "A log scale needs equity above zero throughout");
    EXPECT_EQ(view->scaleControl()->chosen(), 1);  // "Log" still shows
    EXPECT_FALSE(view->chartIsLog());              // but the chart is linear
    EXPECT_TRUE(p.pane->model().logScale());       // and the stored choice stays

    // A run whose daily records went missing: the comparison fails and shows only why.
    fs::remove(p.root / "runs" / two[1] / "daily.csv");
    p.model->runLibrary().setSelectedRunIDs({two[1]});
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison() && p.pane->model().comparison()->failure; }));
    QApplication::processEvents();
    EXPECT_TRUE(view->failureLabel()->isVisibleTo(view));
    EXPECT_FALSE(view->failureLabel()->text().isEmpty());
    EXPECT_FALSE(view->metricTable()->isVisibleTo(view));
    EXPECT_FALSE(view->scaleControl()->isVisibleTo(view));
    EXPECT_FALSE(view->compareHint()->isVisibleTo(view));
}

TEST(HistoryPane, TheNewTagPromptSaysWhatItDoes) {
    QInputDialog dialog;
    HistoryPane::prepareTagDialog(dialog);
    EXPECT_EQ(dialog.windowTitle(), "New Tag");
    EXPECT_EQ(dialog.labelText(), "Tags the selected runs.");
    EXPECT_EQ(dialog.okButtonText(), "Add");
    EXPECT_EQ(dialog.cancelButtonText(), "Cancel");
    EXPECT_TRUE(dialog.textValue().isEmpty());
    auto* field = dialog.findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "Name");
}

TEST(HistoryPane, EmptyProjectAndTableHeights) {
    PaneProject p({});
    EXPECT_EQ(p.pane->contentState(), "noRunsYet");
    EXPECT_EQ(p.pane->countText(), "0 runs");
    struct Case {
        int area, rows;
        bool comparing;
        int height;
    };
    for (const Case& c : {Case{600, 3, false, 112}, Case{600, 100, false, 420}, Case{600, 3, true, 112},
                          Case{600, 1, true, 104}, Case{600, 100, true, 200}, Case{200, 100, false, 56}})
        EXPECT_EQ(HistoryPane::tableHeight(c.area, c.rows, c.comparing), c.height) << c.area << " " << c.rows;
}

// A pane too narrow for every column scrolls the table sideways: the scroll bar that brings takes
// its own room, and every row still shows whole without a scroll bar beside them.
TEST(HistoryPane, ATableScrolledSidewaysStillShowsEveryRowWhole) {
    PaneProject p({threeRuns[0], threeRuns[1]});
    RunTable* table = p.pane->table();
    // The header as tall as the application draws it (about 30 points).
    QFont titles = table->header()->font();
    titles.setPointSizeF(titles.pointSizeF() * 1.6);
    table->header()->setFont(titles);
    ASSERT_GE(table->header()->sizeHint().height(), 26);
    for (int width : {1000, 560}) {
        SCOPED_TRACE(width);
        p.pane->resize(width, 600);
        QApplication::processEvents();
        QApplication::processEvents();
        const bool sideways = table->horizontalScrollBar()->isVisible();
        EXPECT_EQ(sideways, width < 1000) << "the columns' widths moved: the case no longer tests what it says";
        ASSERT_EQ(table->model()->rowCount(), 2);
        const QRect last = table->visualRect(table->model()->index(1, 0));
        EXPECT_LE(last.bottom(), table->viewport()->height() - 1) << "the last row is cut";
        EXPECT_FALSE(table->verticalScrollBar()->isVisible()) << "two rows scroll up and down";
    }
}

TEST(RunColumnsMemory, KeysAndArrangementsRoundTrip) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    const fs::path one = "/home/u/My Projects/Überlegung", other = "/home/u/Other";
    EXPECT_EQ(RunColumns::key(one), QStringLiteral("runs columns /home/u/My Projects/Überlegung"));
    EXPECT_EQ(RunColumns::key("/home/u/x/../My Projects/./Überlegung/"), RunColumns::key(one));
    RunColumns::Arrangement hidden{{"params", {false, 2, 120}}, {"figure.sortino", {true, std::nullopt, 80}}};
    RunColumns::save(hidden, one, settings);
    settings.sync();
    QSettings again(dir.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(RunColumns::load(one, again), hidden);
    EXPECT_TRUE(RunColumns::load(other, again).empty());
    again.setValue(RunColumns::key(other), QByteArray("{not json"));
    EXPECT_TRUE(RunColumns::load(other, again).empty());
    EXPECT_EQ(RunColumns::width("a"), 60);
    EXPECT_EQ(RunColumns::figure(kit::RunColumnFigure::endEquity), "figure.endEquity");
}

// A column heading breaks into lines that each fit its width and keep the name's start: a word
// wider than the column breaks inside, and past three lines the last is cut at its end.
TEST(ComparisonView, AHeadingKeepsTheStartOfEveryRunsName) {
    QFont font = QApplication::font();
    const QFontMetrics fm(font);
    const struct {
        QString text;
        bool cut;
    } cases[] = {
        {"Run 2", false},
        {"Run 12 · momentum_rotation", false},
        {"Run 3 · rsi2_pullback_with_its_long_name", false},
        {"Run 4 · entry_level 10, stop_pct 8, exit_after 12, hold_days 20, size_pct 5, use_filter 1", true},
    };
    for (const auto& c : cases) {
        const QString heading = app::ComparisonView::headingText(c.text, font, 120, 3);
        const QStringList lines = heading.split('\n');
        EXPECT_LE(lines.size(), 3) << heading.toStdString();
        for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), 120) << line.toStdString();
        QString joined = lines.join("");
        EXPECT_TRUE(joined.startsWith("Run ")) << heading.toStdString();
        EXPECT_EQ(joined.endsWith(QChar(0x2026)), c.cut) << heading.toStdString();
        if (!c.cut) { EXPECT_EQ(joined.remove(' '), QString(c.text).remove(' ')) << heading.toStdString(); }
    }
}

// The comparison uses the pane's room: where the pane is wide enough the metrics stand at its right
// edge beside the chart, which takes the rest of the width and grows to the bottom of the view's
// first screen; a narrow pane stacks them, the chart at its least height. Nothing scrolls sideways.
TEST(ComparisonView, TheChartAndMetricsTakeThePanesRoom) {
    PaneProject p(threeRuns);
    p.model->runLibrary().setSelectedRunIDs({threeRuns[0], threeRuns[2]});
    ASSERT_TRUE(spin([&] { return p.pane->model().comparison() && p.pane->model().comparison()->runs.size() == 2; }));
    auto* view = p.pane->comparisonView();
    auto* scroll = p.pane->comparisonScroll();
    QWidget* viewport = scroll->viewport();
    auto placed = [&](QWidget* w) { return QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()); };
    // A resize is laid out over a few turns (the table, then the view's height, then the chart):
    // the turns go on until the chart and the metrics keep their places for a few turns running.
    auto settle = [&] {
        QRect chart, metrics;
        int still = 0;
        for (int turn = 0; turn < 200 && still < 5; ++turn) {
            QApplication::processEvents();
            const QRect c = view->chart() ? placed(view->chart()) : QRect(), m = placed(view->metricTable());
            still = c == chart && m == metrics ? still + 1 : 0;
            chart = c;
            metrics = m;
        }
    };
    int shorter = 0;
    for (const QSize size : {QSize(1280, 760), QSize(1920, 1040)}) {
        SCOPED_TRACE(size.width());
        p.pane->resize(size);
        settle();
        ASSERT_NE(view->chart(), nullptr);
        const QRect chart = placed(view->chart()), metrics = placed(view->metricTable());
        EXPECT_TRUE(view->metricsBeside());
        // The metrics at the right edge, inside the margin; the chart up to them.
        EXPECT_NEAR(metrics.right(), viewport->width() - 1 - 24, 3);
        EXPECT_GE(metrics.left(), chart.right() + 12);
        EXPECT_LE(metrics.left(), chart.right() + 40);
        EXPECT_LT(std::abs(metrics.top() - chart.top()), chart.height() / 4) << "the metrics start where the chart does";
        // The chart down to the foot of the view, not past it.
        EXPECT_LE(chart.bottom(), viewport->height() - 1);
        EXPECT_GE(chart.bottom(), viewport->height() - 1 - 16 - 4);
        EXPECT_GT(chart.height(), shorter) << "a taller pane gives a taller chart";
        shorter = chart.height();
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(view->metricTable()->horizontalScrollBar()->isVisible());
        const int lastColumn = view->metricTable()->columnCount() - 1;
        EXPECT_LE(view->metricTable()->columnViewportPosition(lastColumn) + view->metricTable()->columnWidth(lastColumn),
                  view->metricTable()->viewport()->width())
            << "the last run's column is cut";
    }
    EXPECT_GT(shorter, app::ComparisonView::chartMinimumHeight + 200);
    // The small print under and over the metrics is still read whole.
    EXPECT_GE(view->bestCaption()->font().pointSizeF(), app::Fonts::minimumPoints);
    for (int col = 1; col < view->metricTable()->columnCount(); ++col)
        for (auto* heading : view->metricTable()->cellWidget(0, col)->findChildren<QLabel*>())
            EXPECT_GE(heading->font().pointSizeF(), app::Fonts::minimumPoints) << heading->text().toStdString();

    p.pane->resize(720, 760);
    settle();
    const QRect chart = placed(view->chart()), metrics = placed(view->metricTable());
    EXPECT_FALSE(view->metricsBeside());
    EXPECT_EQ(chart.height(), app::ComparisonView::chartMinimumHeight);
    EXPECT_GT(metrics.top(), chart.bottom());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}
