// The completion list and the call tip as a screen reader and the eye meet them: each row speaks
// its label, kind and detail, and the tip keeps its margins.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QLayout>

#include "app/Design/ElidedLabel.h"
#include "app/Editor/AssistViews.h"
#include "kit/Editor/CompletionModel.h"

using namespace qm;

namespace {

core::CompletionItem item(std::string label, core::CompletionKind kind, std::string detail) {
    return {label, kind, detail, label, ""};
}

// The rows of a list, as a screen reader names them, top to bottom.
std::vector<QString> rowNames(const app::CompletionListView& view) {
    std::vector<QString> out;
    for (int i = 0; i < view.rowCount(); ++i) out.push_back(view.row(i)->accessibleName());
    return out;
}

TEST(CompletionListViewTest, EachRowSpeaksItsLabelItsKindAndItsDetail) {
    using K = core::CompletionKind;
    kit::ShownList list;
    list.completion.prefix = "s";
    list.completion.items = {item("sma", K::function, "sma(x, n)"), item("sum", K::function, ""),
                             item("SPY", K::ticker, "SPDR S&P 500"), item("slow", K::param, "20"),
                             item("mine", K::userSeries, "")};
    list.text = "s";
    list.replace = {0, 1};
    list.selected = 0;
    app::CompletionListView view(list, {0, 1, 2, 3, 4}, [](int64_t) {});
    EXPECT_EQ(rowNames(view), (std::vector<QString>{"sma, function, sma(x, n)", "sum, function", "SPY, ticker, SPDR S&P 500",
                                                    "slow, param, 20", "mine, your series"}));
}

TEST(CallTipViewTest, TheUsageStandsEightPointsInAndFiveDown) {
    core::CallTip tip;
    tip.usage = "sma(x, n)";
    tip.args = {{"x", "a series", 4, 5}, {"n", "a whole number of bars", 7, 8}};
    tip.active = 1;
    app::CallTipView view(tip);
    const QMargins m = view.layout()->contentsMargins();
    EXPECT_EQ(m, QMargins(8, 5, 8, 5));
    EXPECT_EQ(view.accessibleName(), "sma(x, n), n: a whole number of bars");
}

}  // namespace

namespace {

TEST(CompletionListViewTest, ADetailTooLongForItsRowEndsInAnEllipsisAndTheLabelStaysWhole) {
    using K = core::CompletionKind;
    kit::ShownList list;
    list.completion.prefix = "c";
    std::vector<int64_t> shown;
    // More than eight items: the list scrolls, and its bar takes some of each row's width.
    for (int i = 0; i < 12; ++i) {
        list.completion.items.push_back(item("correlation_" + std::to_string(i), K::function,
                                             "correl(x, y, n) \u2192 Number from \u22121 to 1 over the last n bars"));
        shown.push_back(i);
    }
    list.text = "c";
    list.replace = {0, 1};
    list.selected = 0;
    app::CompletionListView view(list, shown, [](int64_t) {});
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QApplication::processEvents();
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        QWidget* row = view.row(i);
        // The detail is the row's rightmost text.
        QLabel* detail = nullptr;
        for (auto* l : row->findChildren<QLabel*>())
            if (!detail || l->x() > detail->x()) detail = l;
        ASSERT_NE(detail, nullptr);
        auto* elided = qobject_cast<app::ElidedLabel*>(detail);
        const QString drawn = elided ? elided->shownText() : QTextDocumentFragment::fromHtml(detail->text()).toPlainText();
        EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
        EXPECT_LE(detail->fontMetrics().horizontalAdvance(drawn), detail->contentsRect().width()) << drawn.toStdString();
        EXPECT_LE(detail->geometry().right(), row->contentsRect().right());
        // The label keeps its room: drawn whole, left of the detail.
        for (auto* l : row->findChildren<QLabel*>())
            if (l != detail && l->text().contains("orrelation_")) {
                EXPECT_LE(l->geometry().right(), detail->x());
                EXPECT_GE(l->width(), l->sizeHint().width());
            }
    }
}

}  // namespace
