// A live account's Fills tab over match rows made by hand: the rows last line first, the status
// filter and its row count, the status words and price gaps, the context menu's Remove item over
// the fills behind the rows (also rows the filter hides), and the removed fills' menu.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QBrush>
#include <QTableView>
#include <QToolButton>

#include "app/Design/Palette.h"
#include "app/Live/LiveFillsTab.h"
#include "kit/Model/LiveState.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/FillsTexts.h"
#include "support/ScratchDir.h"
#include "support/TableLook.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;
using Status = core::MatchRow::Status;

namespace {

// Builds one hand-made row with the model's side fixed at 100 shares for 1,234,000,000 micros, so
// its price always reads $12.34. The account's own value is qty times 12,300,000 micros, so its
// price reads $12.30 at any nonzero qty, and a qty of 0 gives a value of 0. The day must be a
// valid ISO date, because the parsed result is dereferenced unchecked.
core::MatchRow matchRow(int64_t line, const char* day, int64_t security, bool buy, Status status, int64_t qty,
                        int64_t matched, int64_t gapMicros, int64_t late = 0) {
    core::MatchRow r;
    r.line = line;
    r.day = *core::Day::fromIso(day);
    r.security = core::SecurityID{security};
    r.buySide = buy;
    r.status = status;
    r.late = late;
    r.modelQty = core::Quantity{100, 0};
    r.modelValue = core::Money{1'234'000'000};
    r.qty = core::Quantity{qty, 0};
    r.value = core::Money{qty * 12'300'000};
    r.matched = core::Quantity{matched, 0};
    r.priceGap = core::Money{gapMicros};
    return r;
}

// GoogleTest makes a fresh fixture for each test, so a test may change loaded_ before it builds a
// tab without affecting the others.
class LiveFillsTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts, such as "$12.34" and "Mar 2, 2025", are in US English form, so the
        // default locale is pinned rather than taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        folder_ = dir_.path() / "Project";
        fs::create_directories(folder_);
        // The project is created on disk first because the model below is built from what
        // Project::load reads back. The client also has to exist before the model, which is given
        // a reference to it.
        kit::Project::create(folder_, kit::ProjectFile{});
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), QString::fromStdString((dir_.path() / "engine.log").string()));
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(folder_), kit::DataLibrary::inHome(dir_.path()), *client_);
        // Lines ascend here from 2 to 5, so the tab's last-line-first order is a real reversal.
        // There is no row with the extra status, which gives the filter an empty case.
        loaded_.matches = {
            matchRow(2, "2025-03-03", 7, true, Status::matched, 100, 100, 5'000'000),
            matchRow(3, "2025-03-03", 9, false, Status::missed, 0, 0, 0),
            matchRow(4, "2025-03-04", 7, false, Status::late, 100, 100, -2'000'000, 1),
            matchRow(5, "2025-03-05", 11, true, Status::late, 50, 50, 0, 2),
        };
        loaded_.fillSeqs[{*core::Day::fromIso("2025-03-03"), core::SecurityID{7}, true}] = {11};
        loaded_.fillSeqs[{*core::Day::fromIso("2025-03-04"), core::SecurityID{7}, false}] = {12, 13};
        core::LiveShow show;
        // The second date has month 13 on purpose, to exercise the text for a date that can't be
        // parsed.
        show.removed = {core::RemovedFill{21, "2025-03-02", "AAA", "SELL", "10", core::Money{5'500'000}},
                        core::RemovedFill{22, "2025-13-02", "BBB", "BUY", "3", core::Money{1'000'000}}};
        loaded_.show = show;
    }
    void TearDown() override {
        // The model goes before the client it refers to. The default locale is process-wide, so it
        // is set back for whatever test runs next.
        model_.reset();
        client_.reset();
        QLocale::setDefault(QLocale::c());
    }
    // These helpers read through the table's own model, so row numbers and counts are those on
    // display after sorting and filtering.
    static QModelIndex at(const LiveFillsTab& tab, int row, int column) { return tab.table()->model()->index(row, column); }
    static QString cell(const LiveFillsTab& tab, int row, int column) { return at(tab, row, column).data().toString(); }
    static int rows(const LiveFillsTab& tab) { return tab.table()->model()->rowCount(); }

    // Declared first, so it is destroyed last, after the client and model that were given paths
    // inside it.
    test::ScratchDir dir_{"live-fills-tab"};
    fs::path folder_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::ProjectModel> model_;
    kit::LiveLoaded loaded_;
    kit::LiveAccountEntry entry_{fs::path("/accounts/ira"), "IRA"};
};

}  // namespace

TEST_F(LiveFillsTabTest, RowsComeLastLineFirstWithTheirWordsAndFilterByStatus) {
    LiveFillsTab tab(loaded_, entry_, model_->live(), model_->tabs());
    ASSERT_EQ(rows(tab), 4);
    EXPECT_EQ(tab.countLabel()->text(), "4 rows");
    std::vector<int64_t> lines;
    for (const auto* r : tab.shownRows()) lines.push_back(r->line);
    EXPECT_EQ(lines, (std::vector<int64_t>{5, 4, 3, 2}));
    // No replay: tickers are the security ids.
    EXPECT_EQ(cell(tab, 0, 1), "#11");
    EXPECT_EQ(cell(tab, 0, 3), "Late 2 sessions");
    EXPECT_EQ(cell(tab, 1, 3), "Late 1 session");
    EXPECT_EQ(cell(tab, 1, 2), "Sell");
    EXPECT_EQ(cell(tab, 2, 5), "\u2014");  // nothing of yours on the missed row
    // The price is value over quantity: 1,234,000,000 micros / 100 is $12.34 for the model, and
    // 1,230,000,000 / 100 is $12.30 for the account.
    EXPECT_EQ(cell(tab, 3, 4), "100 @ $12.34");
    EXPECT_EQ(cell(tab, 3, 5), "100 @ $12.30");
    auto gap = [&](int row) { return at(tab, row, 6); };
    // The tone travels as an int in the role after Qt::UserRole, apart from the ink colour, so
    // both are checked.
    auto tone = [&](int row) { return kit::Tone(gap(row).data(Qt::UserRole + 1).toInt()); };
    // A gap of 5,000,000 micros is $5.00, and a positive gap counts as a loss.
    EXPECT_EQ(gap(3).data().toString(), "$5.00");
    EXPECT_EQ(tone(3), kit::Tone::loss);
    EXPECT_EQ(gap(3).data(Qt::ForegroundRole).value<QBrush>().color(), Palette::lossInk(tab.palette()));
    EXPECT_EQ(tone(1), kit::Tone::neutral);  // a negative gap is no loss
    EXPECT_EQ(gap(2).data().toString(), "\u2014");  // nothing matched
    // A late status is written in the warning's ink.
    EXPECT_EQ(at(tab, 0, 3).data(Qt::ForegroundRole).value<QBrush>().color(), Palette::warningInk(tab.palette()));

    struct Case {
        Status status;
        int rows;
        const char* count;
    };
    for (const auto& c : {Case{Status::missed, 1, "1 row"}, Case{Status::extra, 0, "0 rows"}, Case{Status::late, 2, "2 rows"}}) {
        // Each item carries its status as an int. The extra status must be on offer even though no
        // row has it.
        const int index = tab.filterPicker()->findData(int(c.status));
        ASSERT_GE(index, 0);
        tab.filterPicker()->setCurrentIndex(index);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
        // emits it by hand.
        emit tab.filterPicker()->activated(index);
        EXPECT_EQ(rows(tab), c.rows);
        EXPECT_EQ(tab.countLabel()->text(), c.count);
    }
}

TEST_F(LiveFillsTabTest, RemoveSendsTheFillsBehindTheRowsEvenWhenTheFilterHidesThem) {
    LiveFillsTab tab(loaded_, entry_, model_->live(), model_->tabs());
    const int missed = tab.filterPicker()->findData(int(Status::missed));
    tab.filterPicker()->setCurrentIndex(missed);
    emit tab.filterPicker()->activated(missed);
    ASSERT_EQ(rows(tab), 1);

    struct Case {
        std::vector<int64_t> lines;
        const char* title;
        bool enabled;
    };
    for (const auto& c : {Case{{2, 4}, "Remove Your 3 Fills", true}, Case{{4}, "Remove Your 2 Fills", true},
                          Case{{2}, "Remove Your Fill", true}, Case{{3}, "Remove Your 0 Fills", false}}) {
        // The caller owns the menu that menuFor returns.
        std::unique_ptr<QMenu> menu(tab.menuFor(c.lines));
        const auto actions = menu->actions();
        ASSERT_EQ(actions.size(), 1);  // no replay: no "Show on Chart"
        EXPECT_EQ(actions[0]->text(), c.title);
        EXPECT_EQ(actions[0]->isEnabled(), c.enabled) << c.title;
    }
    // While the account replays, Remove and the removed fills' menu wait.
    model_->live().liveState().setUpdating({entry_.id()});
    std::unique_ptr<QMenu> menu(tab.menuFor({2}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    ASSERT_NE(tab.removedButton(), nullptr);
    EXPECT_FALSE(tab.removedButton()->isEnabled());
    // The same tab's button must come back on when the update ends, without the tab being rebuilt.
    model_->live().liveState().setUpdating({});
    EXPECT_TRUE(tab.removedButton()->isEnabled());
}

TEST_F(LiveFillsTabTest, RemovedFillsReadAsPutBackItems) {
    LiveFillsTab tab(loaded_, entry_, model_->live(), model_->tabs());
    ASSERT_NE(tab.removedButton(), nullptr);
    EXPECT_EQ(tab.removedButton()->text(), "Removed (2)");
    const auto items = tab.removedButton()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    // 5,500,000 micros reads as $5.50, and the stored "SELL" as "Sell".
    EXPECT_EQ(items[0]->text(), "Put Back: Sell 10 AAA at $5.50, Mar 2, 2025");
    EXPECT_EQ(items[1]->text(), "Put Back: Buy 3 BBB at $1.00, 2025-13-02");  // a date that doesn't read stays
    EXPECT_EQ(kit::FillsTexts::putBack(core::RemovedFill{1, "2025-03-02", "C", "buy", "1", core::Money{1'000'000}},
                                       core::Currency::usd()),
              "Put Back: Sell 1 C at $1.00, Mar 2, 2025");  // only "BUY" buys

    // show itself stays set with an empty list, and a tab built from that has no button at all
    // rather than a disabled one.
    loaded_.show->removed.clear();
    LiveFillsTab none(loaded_, entry_, model_->live(), model_->tabs());
    EXPECT_EQ(none.removedButton(), nullptr);
}

// In the window's style, with a large fill beside the small ones: every cell and title is drawn
// whole (the Side title too, in its fixed column), the rows run to the pane's edge and the
// table has the shared look.
TEST_F(LiveFillsTabTest, EveryCellAndTitleIsDrawnWholeAndTheColumnsFillThePane) {
    // Declared before the tab, so it outlives it.
    test::InTheApplicationsStyle style;
    // The wide texts come from a seven-digit quantity and a gap of $123,456.78. As the highest
    // line, this row is shown first.
    loaded_.matches.push_back(matchRow(6, "2025-03-26", 12, false, Status::matched, 1'234'567, 1'234'567, 123'456'780'000));
    LiveFillsTab tab(loaded_, entry_, model_->live(), model_->tabs());
    tab.resize(1280, 500);
    tab.show();
    // Pending layout and resize events must run before the table's columns and rows are measured.
    QCoreApplication::processEvents();
    const QTableView* table = tab.table();
    const auto cut = test::cutTexts(*table);
    EXPECT_TRUE(cut.empty()) << test::joined(cut);
    EXPECT_TRUE(test::rowsReachThePanesEdge(*table));
    EXPECT_TRUE(test::hasTheTableLook(*table));
}
