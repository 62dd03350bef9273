// Index and ticker names of example scripts, and fitting them to the data; overlay placement.
#include <gtest/gtest.h>

#include "EditorPrint.h"
#include "kit/Editor/ExampleNames.h"
#include "kit/Editor/OverlayPlacement.h"

using namespace qm::kit;

TEST(ExampleNames, FindsQuotedNamesInCode) {
    const QString text = "universe members(\"sp500\")\n"
                         "filter close(\"SPY\") > sma(close(\"SPY\"), 200) // close(\"QQQ\")\n"
                         "x = symbols(\"AAPL\", \"MSFT\")\ny = close(\"AAPL\", \"MSFT\")\n"
                         "z = sma(close, 20)\nw = close(\"a//b\")\n";
    ExampleNames names = ExampleNames::of(text);
    EXPECT_EQ(names.indexes, QStringList{"sp500"});
    EXPECT_EQ(names.tickers, (QStringList{"SPY", "AAPL", "MSFT", "a//b"}));
    EXPECT_TRUE(ExampleNames::of("z = sma(close, 20)\n").isEmpty());
    auto calls = ExampleNames::calls("a = close(\"X\")");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].range, (TextRange{11, 1}));
    EXPECT_EQ(calls[0].call, (TextRange{4, 10}));
}

TEST(ExampleNames, FitsChosenNames) {
    const QString text = "universe members(\"sp500\")\nfilter close(\"SPY\") > sma(close(\"SPY\"), 200)\n";
    EXPECT_EQ(ExampleNames::fit(text, {{"sp500", std::nullopt}}, {}),
              "universe all\nfilter close(\"SPY\") > sma(close(\"SPY\"), 200)\n");
    EXPECT_EQ(ExampleNames::fit(text, {{"sp500", QString("nasdaq100")}}, {{"SPY", "QQQ"}}),
              "universe members(\"nasdaq100\")\nfilter close(\"QQQ\") > sma(close(\"QQQ\"), 200)\n");
    EXPECT_EQ(ExampleNames::fit(text, {}, {{"sp500", "X"}}), text) << "an index is not a ticker";
    EXPECT_EQ(ExampleNames::fit("x = 1\n", {}, {{"SPY", "QQQ"}}), "x = 1\n");
}

// A chosen name that cannot stand between quotes would break the script: it is never written.
TEST(ExampleNames, NeverWritesANameThatBreaksItsQuotes) {
    const QString text = "universe members(\"sp500\")\nfilter close(\"SPY\") > 1\n";
    for (const QString& bad : {QString("Q\"Q"), QString("Q\nQ"), QString("Q\rQ")}) {
        EXPECT_FALSE(ExampleNames::quotable(bad));
        EXPECT_EQ(ExampleNames::fit(text, {{"sp500", bad}}, {{"SPY", bad}}), text);
    }
    EXPECT_TRUE(ExampleNames::quotable("BRK.B"));
}

TEST(OverlayPlacement, SidesAndEdges) {
    const QRectF bounds(0, 0, 400, 300);
    const QSizeF size(100, 50);
    // Ample room: the preferred side, `gap` away.
    EXPECT_EQ(OverlayPlacement::frame(size, QRectF(10, 100, 30, 10), bounds, true), QRectF(10, 48, 100, 50));
    EXPECT_EQ(OverlayPlacement::frame(size, QRectF(10, 100, 30, 10), bounds, false), QRectF(10, 112, 100, 50));
    // No room above but more below: below.
    EXPECT_EQ(OverlayPlacement::frame(size, QRectF(10, 20, 30, 10), bounds, true), QRectF(10, 32, 100, 50));
    // No room below and more above: above.
    EXPECT_EQ(OverlayPlacement::frame(size, QRectF(10, 260, 30, 10), bounds, false).top(), 208);
    // Equal rooms, neither fits: stays on the preferred side.
    EXPECT_EQ(OverlayPlacement::frame(QSizeF(10, 200), QRectF(0, 145, 10, 10), bounds, false).top(), 157);
    // Near the right edge: moved left; wider than the bounds: at the left edge.
    EXPECT_EQ(OverlayPlacement::frame(size, QRectF(380, 100, 10, 10), bounds, true).left(), 300);
    EXPECT_EQ(OverlayPlacement::frame(QSizeF(500, 10), QRectF(380, 100, 10, 10), bounds, true).left(), 0);
}
