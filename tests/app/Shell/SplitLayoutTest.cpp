// The editor over the results: the two panes never lie over each other, also when the window
// replaces its split (a new script shown, the results first appearing) and the old one goes later.
#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>

#include "app/Design/VerticalSplit.h"

using qm::app::VerticalSplit;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(SplitLayout, AReplacedSplitLeavesThePanesWhereTheNewOneLaidThem) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* editor = new QWidget;
    auto* results = new QWidget;
    auto* first = new VerticalSplit(editor, results, 300);
    column->addWidget(first);
    host.resize(800, 700);
    host.show();
    settle();
    ASSERT_EQ(results->geometry(), QRect(0, 700 - 300, 800, 300));

    // The window takes the panes into a new split, and the old one is only hidden until it goes.
    auto* second = new VerticalSplit(editor, results, 340);
    column->removeWidget(first);
    first->hide();
    first->setParent(nullptr);
    column->addWidget(second);
    settle();
    // The old split is laid out once more on its way out (a size of its own, a new height).
    first->resize(640, 480);
    first->setBottomHeight(330);
    settle();
    EXPECT_EQ(results->parentWidget(), second);
    EXPECT_EQ(editor->geometry(), QRect(0, 0, 800, 700 - 340 - 1));
    EXPECT_EQ(results->geometry(), QRect(0, 700 - 340, 800, 340));
    EXPECT_FALSE(editor->geometry().intersects(results->geometry()));
    delete first;
}

}  // namespace
