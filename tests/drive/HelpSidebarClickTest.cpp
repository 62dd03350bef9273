// The help window's sidebar clicked with the pointer: a row low in the list, clicked in a large
// window, is the row chosen and highlighted, and the page shows its section, even though the list
// then moves to centre it.
#include <QListWidget>
#include <QScrollBar>

#include "drive/DriveFixture.h"
#include "drive/HelpShown.h"

namespace qm::drive {
namespace {

class HelpSidebarClick : public DriveTest {};

constexpr int itemRole = Qt::UserRole;  // the sidebar's rows carry their item there

TEST_F(HelpSidebarClick, ALowRowClickedIsTheRowChosen) {
    ASSERT_TRUE(sampleOnScreen());
    press("F1");
    app::HelpWindow* help = activeHelpWindow();
    ASSERT_NE(help, nullptr) << "the help window never became the active window";
    help->resize(1500, 950);
    QListWidget* list = help->sidebar();
    ASSERT_TRUE(waitUntil(
        [&] {
            return help->width() == 1500 && help->height() == 950 && list->count() > 40 && help->model().selection() &&
                   list->currentItem() != nullptr;
        },
        30000));
    settle(500);
    ASSERT_EQ(list->verticalScrollBar()->value(), 0) << "the list starts at its top, the first section chosen";

    // The last section row wholly in view, in the lowest quarter of the list (a section's page
    // starts with its own heading; a topic's overview has none).
    const QRect view = list->viewport()->rect();
    QListWidgetItem* low = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const QRect r = list->visualItemRect(item);
        const QString key = item->data(itemRole).toString();
        if (!key.isEmpty() && !key.endsWith(QStringLiteral("-intro")) && view.contains(r) &&
            r.center().y() > view.height() * 3 / 4)
            low = item;
    }
    ASSERT_NE(low, nullptr) << "no row stands low in the list";
    const QString wanted = low->data(itemRole).toString();
    const QStringList parts = wanted.split(u'\n');
    ASSERT_EQ(parts.size(), 3);

    clickAt(list->viewport()->mapToGlobal(list->visualItemRect(low).center()));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& s = help->model().selection();
            return s && QString::fromStdString(s->id) == parts[2] && QString::fromStdString(s->topic) == parts[1];
        },
        10000))
        << "the click chose " << wanted.toStdString();
    settle(500);

    // The row clicked is the one current and the one highlighted, and nothing else is.
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->data(itemRole).toString().toStdString(), wanted.toStdString());
    const QList<QListWidgetItem*> highlighted = list->selectedItems();
    ASSERT_EQ(highlighted.size(), 1);
    EXPECT_EQ(highlighted.front()->data(itemRole).toString().toStdString(), wanted.toStdString());
    // The model kept the clicked row's section.
    EXPECT_EQ(QString::fromStdString(help->model().selection()->id), parts[2]);
    // The page shows that section: its own heading is among the page's blocks.
    ASSERT_TRUE(waitUntil([&] { return help->blocks() && help->blocks()->complete(); }, 10000));
    EXPECT_NE(help->blocks()->heading(parts[2].toStdString()), nullptr) << "the page shows another section";
    // And the list has moved to centre the chosen row.
    const QRect shown = list->visualItemRect(list->currentItem());
    EXPECT_LT(std::abs(shown.center().y() - view.center().y()), shown.height() + 2)
        << "the chosen row stands at " << shown.center().y() << " of " << view.height();
}

}  // namespace
}  // namespace qm::drive
