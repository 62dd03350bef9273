// The question before runs go to the Trash: its icon sits beside its words, and Return (the
// default button) cancels rather than deletes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/History/HistoryPane.h"

using namespace qm;

TEST(DeletionQuestion, IconBesideTheWordsAndCancelTheDefault) {
    const kit::RunTableText::DeletionPrompt prompt{"Move 2 runs to the Trash?",
                                                   "Their folders move to the Trash. Marks and notes are kept."};
    QPushButton* move = nullptr;
    auto box = app::HistoryPane::deletionQuestion(prompt, nullptr, &move);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->text(), "Move to Trash");

    auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(icon && text && info);
    // The words keep a readable width; the icon keeps its own and sits right beside them.
    EXPECT_GE(text->width(), 380);
    EXPECT_LT(icon->width(), 100);
    const int gap = text->mapTo(box.get(), QPoint(0, 0)).x() - icon->mapTo(box.get(), QPoint(icon->width(), 0)).x();
    EXPECT_GE(gap, 0);
    EXPECT_LT(gap, 40) << "icon " << icon->geometry().x() << "+" << icon->width() << ", words at " << text->geometry().x();

    // Return presses Cancel: nothing is deleted.
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->buttonRole(box->defaultButton()), QMessageBox::RejectRole);
    EXPECT_NE(box->defaultButton(), move);
    QTest::keyClick(box.get(), Qt::Key_Return);
    EXPECT_NE(box->clickedButton(), move);
    EXPECT_EQ(box->clickedButton(), box->defaultButton());
}
