// The runs table worked from the keyboard and the mouse: the arrow keys move on from the run
// chosen, a double click opens a run not chosen before, Escape empties the search field once its
// suggestions are closed, a column hidden and shown again is as wide as its title, and after
// "Compare Latest Two" the keys act on the two runs it chose.
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/History/HistoryPane.h"
#include "app/History/RunSearchField.h"
#include "app/History/RunTable.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class RunsTableKeys : public DriveTest {
protected:
    app::RunTable* table = nullptr;

    void openTable() {
        press("Ctrl+Alt+2");
        auto* pane = waitShown<app::HistoryPane>();
        ASSERT_NE(pane, nullptr) << "Ctrl+Alt+2 showed no Runs pane";
        table = pane->table();
        settle(300);
    }
    void clickRun(const std::string& id, bool twice = false) {
        const QModelIndex at = table->indexOf(id);
        ASSERT_TRUE(at.isValid()) << id << " is not listed";
        clickAt(table->viewport()->mapToGlobal(table->visualRect(at).center()), Qt::NoModifier, twice);
    }
    const std::set<std::string>& chosen() { return project().runLibrary().selectedRunIDs(); }
};

TEST_F(RunsTableKeys, ArrowsMoveOnFromTheChosenRunAndADoubleClickOpensARun) {
    ASSERT_TRUE(sampleOnScreen());
    for (const char* script : {"rsi2_pullback.qlm", "ma_trend.qlm", "momentum_rotation.qlm"}) runThroughModel(script);
    openTable();
    ASSERT_TRUE(waitUntil([&] { return table->shownIds().size() == 3; }, 30000));
    const auto order = table->shownIds();

    clickRun(order[0]);
    ASSERT_TRUE(waitUntil([&] { return chosen() == std::set<std::string>{order[0]}; }, 5000));
    for (size_t next : {1u, 2u}) {
        press("Down");
        EXPECT_TRUE(waitUntil([&] { return chosen() == std::set<std::string>{order[next]}; }, 5000))
            << "Down chose " << (chosen().empty() ? "nothing" : *chosen().begin()) << ", not the row below";
    }
    press("Up");
    EXPECT_TRUE(waitUntil([&] { return chosen() == std::set<std::string>{order[1]}; }, 5000)) << "Up didn't go back one row";

    // A double click on a run not chosen yet opens it.
    clickRun(order[0], true);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& s = project().selection();
            return s && s->kind == kit::SidebarItem::Case::run && s->payload == order[0];
        },
        10000))
        << "the double click on " << order[0] << " opened "
        << (project().selection() ? project().selection()->payload : std::string("nothing"));
}

TEST_F(RunsTableKeys, EscapeEmptiesTheSearchFieldAndAColumnShownAgainFitsItsTitle) {
    ASSERT_TRUE(sampleOnScreen());
    runThroughModel("rsi2_pullback.qlm");
    openTable();
    ASSERT_TRUE(waitUntil([&] { return table->shownIds().size() == 1; }, 30000));

    auto* search = window->findChild<app::RunSearchField*>();
    ASSERT_NE(search, nullptr);
    QLineEdit* field = search->lineEdit();
    clickAt(field->mapToGlobal(field->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, 5000));
    type("rsi");
    ASSERT_EQ(field->text(), QStringLiteral("rsi"));
    // The first Escape may close the suggestions; at most a second one empties the field.
    press("Escape");
    if (!field->text().isEmpty()) press("Escape");
    EXPECT_EQ(field->text(), QString()) << "Escape left the typed text";
    EXPECT_EQ(project().runsView().searchText(), "");

    // The CAGR column hidden and shown again through the header's menu.
    const int cagr = table->column("cagr");
    ASSERT_GE(cagr, 0);
    QHeaderView* header = table->header();
    const QPoint title = header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(cagr) + 8, header->height() / 2));
    whenPopupShows([](QWidget* popup) {
        QAccessibleInterface* item = find(QStringLiteral("CAGR"), QAccessible::MenuItem, popup);
        if (item) click(item);
    });
    rightClickAt(title);
    ASSERT_TRUE(waitUntil([&] { return header->isSectionHidden(cagr); }, 5000)) << "the menu didn't hide CAGR";
    // Shown again from the menu over another column's title.
    const int script = table->column("script");
    whenPopupShows([](QWidget* popup) {
        QAccessibleInterface* item = find(QStringLiteral("CAGR"), QAccessible::MenuItem, popup);
        if (item) click(item);
    });
    rightClickAt(header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(script) + 8, header->height() / 2)));
    ASSERT_TRUE(waitUntil([&] { return !header->isSectionHidden(cagr); }, 5000)) << "the menu didn't show CAGR again";
    EXPECT_GE(header->sectionSize(cagr), header->sectionSizeHint(cagr)) << "the title doesn't fit its column";
}

TEST_F(RunsTableKeys, AfterCompareLatestTwoDeleteAsksAboutTheTwoRuns) {
    ASSERT_TRUE(sampleOnScreen());
    keepTrashInScratch();
    const std::string first = runThroughModel("rsi2_pullback.qlm");
    const std::string second = runThroughModel("ma_trend.qlm");
    openTable();
    ASSERT_TRUE(waitUntil([&] { return table->shownIds().size() == 2; }, 30000));
    project().runLibrary().setSelectedRunIDs({});
    auto* pane = window->findChild<app::HistoryPane*>();
    ASSERT_NE(pane, nullptr);
    QPushButton* button = pane->compareLatestButton();
    ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }, 10000)) << "no Compare Latest Two with nothing chosen";
    clickAt(button->mapToGlobal(button->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return chosen() == std::set<std::string>{first, second}; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !button->isVisible(); }, 10000));
    settle(200);
    // The button is gone; the keys now go to the table that shows the two chosen, not to the next
    // control in the pane.
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == table || (focus && table->isAncestorOf(focus)))
        << "the keys went to " << (focus ? focus->metaObject()->className() : "nothing");
    answerWhenAsked(QStringLiteral("Move to Trash"));
    press("Delete");
    EXPECT_TRUE(waitUntil([&] { return !project().runEntry(first) && !project().runEntry(second); }, 60000))
        << "Delete didn't move the two compared runs to the Trash";
    EXPECT_TRUE(std::filesystem::exists(trash / first));
    EXPECT_TRUE(std::filesystem::exists(trash / second));
}

}  // namespace
}  // namespace qm::drive
