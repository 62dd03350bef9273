// The question before runs go to the Trash: its icon sits beside its words, and Return (the
// default button) cancels rather than deletes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>

#include "app/Design/DesignStyle.h"
#include "app/Design/Palette.h"
#include "app/History/HistoryPane.h"
#include "support/SampleRun.h"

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

// Asked in the application's own style, light and dark: the title bar doesn't repeat the question,
// the warning's symbol is drawn in the design's warning colour (not the platform's bitmap), and
// neither button carries an icon where the other has none.
TEST(DeletionQuestion, AskedInTheDesignsAlertLook) {
    const kit::RunTableText::DeletionPrompt prompt{"Delete 2 runs?",
                                                   "\u201crsi2_pullback\u201d, \u201ctrend\u201d move to the Trash."};
    const QPalette saved = QApplication::palette();
    for (bool dark : {false, true}) {
        const std::string theme = dark ? "dark" : "light";
        QApplication::setStyle(new app::DesignStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        if (dark) QApplication::setPalette(test::darkPalette());
        {
            auto box = app::HistoryPane::deletionQuestion(prompt, nullptr);
            box->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get())) << theme;
            EXPECT_EQ(box->text(), QString::fromStdString(prompt.title)) << theme;
            EXPECT_FALSE(box->windowTitle().contains(QString::fromStdString(prompt.title))) << theme;

            auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
            ASSERT_NE(icon, nullptr) << theme;
            const QImage drawn = icon->grab().toImage();
            const QColor ground = box->palette().color(QPalette::Window);
            const QColor warning = app::Palette::warning(box->palette());
            int inked = 0, warm = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    const auto far = [](const QColor& a, const QColor& b) {
                        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                    };
                    if (far(c, ground) < 40) continue;
                    ++inked;
                    if (far(c, warning) <= 12) ++warm;
                }
            ASSERT_GT(inked, 100) << theme;
            EXPECT_GT(warm, inked / 2) << theme << ": " << warm << " of " << inked << " inked pixels in the warning colour";

            const auto buttons = box->findChildren<QPushButton*>();
            ASSERT_EQ(buttons.size(), 2) << theme;
            for (QPushButton* b : buttons) EXPECT_TRUE(b->icon().isNull()) << theme << " " << b->text().toStdString();
        }
        QApplication::setPalette(saved);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
}
