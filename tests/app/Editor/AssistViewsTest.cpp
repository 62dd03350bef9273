// The completion list and the call tip as a screen reader and the eye meet them: each row speaks
// its label, kind and detail, and the tip keeps its margins.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>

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
