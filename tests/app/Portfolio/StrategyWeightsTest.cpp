// The run panel's lines of a portfolio's strategies and weights, laid out at the widths the panel
// takes: every name stands in the inspector's label column, a long one cut in its middle, and never
// runs under its weight.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include "app/Design/ElidedLabel.h"
#include "app/Design/Inspector.h"
#include "app/Portfolio/PortfolioRunPanel.h"

using qm::app::StrategyWeights;

namespace {

const std::vector<std::pair<std::string, std::string>> kLines = {
    {"Capital", "Shared cash"}, {"1. rsi2_pullback", "40%"}, {"2. ma_trend", "30%"}, {"3. momentum_rotation", "30%"}};

struct Shown {
    QString label;  // as drawn
    int labelTextWidth;
    QRect labelRect, valueRect;
    int valueTextWidth;
};

std::vector<Shown> layOut(StrategyWeights& lines, int width) {
    lines.resize(width, lines.sizeHint().height());
    lines.show();
    QApplication::processEvents();
    std::vector<Shown> out;
    for (int i = 0; i < lines.count(); ++i) {
        auto* label = lines.label(i);
        auto* value = lines.value(i);
        out.push_back({label->shownText(), label->fontMetrics().horizontalAdvance(label->shownText()), label->geometry(),
                       value->geometry(), value->fontMetrics().horizontalAdvance(value->text())});
    }
    return out;
}

}  // namespace

TEST(StrategyWeights, EveryLabelTakesTheInspectorsColumnAndALongNameIsCutInTheMiddle) {
    // Wide, as the panel at 1280 and at its narrowest, and as narrow as the lines allow.
    const int least = StrategyWeights(kLines).minimumSizeHint().width();
    EXPECT_LE(least, 200);
    for (const int width : {300, 260, 200, least}) {
        StrategyWeights lines(kLines);
        const auto shown = layOut(lines, width);
        SCOPED_TRACE(width);
        for (size_t i = 0; i < shown.size(); ++i) {
            const Shown& s = shown[i];
            const QString full = QString::fromStdString(kLines[i].first);
            const bool fits = lines.label(i)->fontMetrics().horizontalAdvance(full) <= qm::app::InspectorRow::labelWidth;
            if (fits) {
                EXPECT_EQ(s.label, full);
            } else {
                // Cut in its middle: the strategy's number and the name's end both still read.
                EXPECT_TRUE(s.label.contains(QChar(0x2026))) << s.label.toStdString();
                EXPECT_TRUE(s.label.startsWith(full.left(3))) << s.label.toStdString();
                EXPECT_EQ(s.label.back(), full.back()) << s.label.toStdString();
            }
            // The label column is the inspector's, whatever the names, so the values stand where
            // the values of the run settings below stand.
            EXPECT_EQ(s.labelRect.left(), 0);
            EXPECT_EQ(s.labelRect.width(), qm::app::InspectorRow::labelWidth);
            EXPECT_LE(s.labelTextWidth, s.labelRect.width());
            EXPECT_EQ(s.valueRect.left(), qm::app::InspectorRow::labelWidth + qm::app::InspectorRow::gap);
            EXPECT_GE(s.valueRect.width(), s.valueTextWidth);
            EXPECT_LE(s.valueRect.right(), width);
        }
    }
}

// Short names keep the inspector's label column, so the lines' values stand where the values of
// the sections below stand.
TEST(StrategyWeights, ShortNamesKeepTheInspectorsLabelColumn) {
    StrategyWeights lines({{"Capital", "Shared cash"}, {"1. a", "50%"}, {"2. b", "50%"}});
    const auto shown = layOut(lines, 300);
    for (const Shown& s : shown)
        EXPECT_EQ(s.valueRect.left(), qm::app::InspectorRow::labelWidth + qm::app::InspectorRow::gap);
}
