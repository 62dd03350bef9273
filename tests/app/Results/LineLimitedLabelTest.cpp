// The "What happened" cells of the day's choices: a compact close view wraps a long outcome onto two
// lines at most and ends it with an ellipsis, never cutting a line in half by height; the full view
// keeps one line.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/Orders/ChoicesCloseView.h"

using namespace qm;
using qm::app::LineLimitedLabel;

TEST(LineLimitedLabelTest, WrapsUpToItsLinesThenElides) {
    const QString text = QStringLiteral("No slot left after the higher ranked candidates took them all, so it was never ordered");
    struct Case {
        int lines;
        double share;  // the width offered, as a share of the text's width on one line
        int shownLines;
        bool cut;
    };
    for (const Case& c : {Case{2, 1.2, 1, false}, Case{2, 0.65, 2, false}, Case{2, 0.3, 2, true}, Case{1, 0.5, 1, true},
                          Case{3, 0.45, 3, false}}) {
        LineLimitedLabel label(text, c.lines);
        const int width = int(label.fontMetrics().horizontalAdvance(text) * c.share);
        label.resize(width, label.heightForWidth(width));
        label.show();
        QCoreApplication::processEvents();
        const QStringList shown = label.text().split('\n');
        EXPECT_EQ(int(shown.size()), c.shownLines) << c.lines << " " << c.share << ": " << label.text().toStdString();
        EXPECT_EQ(label.heightForWidth(width), c.shownLines * label.fontMetrics().lineSpacing());
        for (const QString& line : shown) EXPECT_LE(label.fontMetrics().horizontalAdvance(line), width) << line.toStdString();
        EXPECT_EQ(shown.back().endsWith(QChar(0x2026)), c.cut);
        EXPECT_EQ(label.toolTip(), c.cut ? text : QString());
        if (!c.cut) { EXPECT_EQ(shown.join(' '), text); }
        EXPECT_EQ(label.accessibleName(), text);
    }
}

TEST(LineLimitedLabelTest, CompactCloseViewShowsEveryWordOfShortOutcomes) {
    core::DayChoices::Close close;
    close.ranked = 2;
    for (int i = 0; i < 2; ++i) {
        core::DayChoices::Candidate k;
        k.ticker = "T" + std::to_string(i);
        k.position = i + 1;
        k.outcome = i == 0 ? core::ChoiceOutcome::ordered : core::ChoiceOutcome::noSlot;
        close.candidates.push_back(k);
    }
    for (bool compact : {true, false}) {
        app::ChoicesCloseView view(close, 1, compact);
        view.resize(compact ? 260 : 600, 400);
        view.show();
        QCoreApplication::processEvents();
        const auto cells = view.findChildren<LineLimitedLabel*>(QStringLiteral("choiceWhat"));
        ASSERT_EQ(cells.size(), 2);
        for (auto* cell : cells) {
            EXPECT_EQ(cell->text(), cell->fullText());  // short words are never cut
            EXPECT_GE(cell->height(), cell->fontMetrics().lineSpacing());
        }
    }
}
