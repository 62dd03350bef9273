// The run panel's lines of a portfolio's strategies and weights, laid out at the widths the panel
// takes: every name stands in the inspector's label column, a long one cut in its middle, and never
// runs under its weight.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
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

TEST(StrategyWeights, ALongNameShowsWholeWhereTheLinesHaveRoomAndIsCutInTheMiddleOnlyWhereNot) {
    // Wide, as the panel at 1280 and at its narrowest, and as narrow as the lines allow.
    const int least = StrategyWeights(kLines).minimumSizeHint().width();
    EXPECT_LE(least, 200);
    for (const int width : {300, 260, 200, least}) {
        StrategyWeights lines(kLines);
        const auto shown = layOut(lines, width);
        SCOPED_TRACE(width);
        // The widest value's room after the labels.
        int valueRoom = 0;
        for (const Shown& s : shown) valueRoom = std::max(valueRoom, s.valueTextWidth);
        for (size_t i = 0; i < shown.size(); ++i) {
            const Shown& s = shown[i];
            const QString full = QString::fromStdString(kLines[i].first);
            const int whole = lines.label(i)->fontMetrics().horizontalAdvance(full);
            // A name shows whole when it fits beside the widest value, else it is cut in its
            // middle: the strategy's number and the name's end both still read.
            if (whole <= qm::app::InspectorRow::labelWidth || whole + qm::app::InspectorRow::gap + valueRoom <= width) {
                EXPECT_EQ(s.label, full);
            } else {
                EXPECT_TRUE(s.label.contains(QChar(0x2026))) << s.label.toStdString();
                EXPECT_TRUE(s.label.startsWith(full.left(3))) << s.label.toStdString();
                EXPECT_EQ(s.label.back(), full.back()) << s.label.toStdString();
            }
            // Never narrower than the inspector's label column, every label of one width, and the
            // value after it, whole, inside the lines.
            EXPECT_EQ(s.labelRect.left(), 0);
            EXPECT_GE(s.labelRect.width(), qm::app::InspectorRow::labelWidth);
            EXPECT_EQ(s.labelRect.width(), shown.front().labelRect.width());
            EXPECT_LE(s.labelTextWidth, s.labelRect.width());
            EXPECT_GE(s.valueRect.left(), s.labelRect.right() + qm::app::InspectorRow::gap);
            EXPECT_GE(s.valueRect.width(), s.valueTextWidth);
            EXPECT_LE(s.valueRect.right(), width);
        }
    }
    // At the panel's width the longest name, momentum_rotation's, reads whole.
    StrategyWeights wide(kLines);
    EXPECT_EQ(layOut(wide, 300).back().label, QString::fromStdString(kLines.back().first));
}

// Short names keep the inspector's label column, so the lines' values stand where the values of
// the sections below stand.
TEST(StrategyWeights, ShortNamesKeepTheInspectorsLabelColumn) {
    StrategyWeights lines({{"Capital", "Shared cash"}, {"1. a", "50%"}, {"2. b", "50%"}});
    const auto shown = layOut(lines, 300);
    for (const Shown& s : shown)
        EXPECT_EQ(s.valueRect.left(), qm::app::InspectorRow::labelWidth + qm::app::InspectorRow::gap);
}
