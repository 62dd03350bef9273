/*
 * Pins the exact figures, colours and strings that the design kit's small rule types give for
 * fixed inputs, so a change to a threshold, a gap or a wording fails here. The checks call the
 * rules directly with plain values, and no widget is created. Where many inputs share one rule, a
 * local Case table is looped over, with the input often streamed into the message so that a
 * failure names its row. Text with dates is given an explicit United States English locale, which
 * keeps the expected strings independent of the machine's settings.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>

#include "kit/Design/ColumnGrid.h"
#include "kit/Design/MetricRow.h"
#include "kit/Design/PaletteValues.h"
#include "kit/Design/SplitRule.h"
#include "kit/Design/TagText.h"

using namespace qm::kit;
using qm::core::Day;

namespace {
// Packs the channels as 0xRRGGBB, the form packed() is compared in: rgb(217, 61, 66) gives
// 0xD93D42. Each channel must lie in 0 to 255, since nothing is masked and a larger one would
// spill into its neighbour.
uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
}  // namespace

TEST(PaletteValues, DivergingFillsAndInks) {
    struct Case {
        double x;
        uint32_t light;
        bool lightWhite;
        uint32_t dark;
        bool darkWhite;
    };
    // The sign picks the hue and the size picks the strength. Inputs beyond 1 or -1 clamp, so 5
    // gives the colours of 1, and -0.0 must read as plain zero. The ink follows the fill, not the
    // theme: in dark mode it is white up to 0.5, but no longer at 0.75, where the fill has grown
    // lighter.
    const Case cases[] = {
        {0, rgb(240, 239, 236), false, rgb(56, 56, 53), true},
        {-0.0, rgb(240, 239, 236), false, rgb(56, 56, 53), true},
        {0.25, rgb(191, 212, 204), false, rgb(59, 81, 76), true},
        {0.5, rgb(141, 186, 174), false, rgb(56, 108, 99), true},
        {0.75, rgb(88, 159, 144), false, rgb(45, 135, 124), false},
        {1, rgb(0, 133, 115), false, rgb(0, 163, 150), false},
        {5, rgb(0, 133, 115), false, rgb(0, 163, 150), false},
        {-0.25, rgb(241, 198, 192), false, rgb(99, 64, 60), true},
        {-0.5, rgb(237, 157, 150), false, rgb(141, 70, 67), true},
        {-1, rgb(217, 61, 66), false, rgb(229, 72, 79), false},
        {-5, rgb(217, 61, 66), false, rgb(229, 72, 79), false},
    };
    for (const auto& c : cases) {
        const auto light = PaletteValues::diverging(c.x, false);
        const auto dark = PaletteValues::diverging(c.x, true);
        EXPECT_EQ(light.fill.packed(), c.light) << c.x;
        EXPECT_EQ(light.whiteInk, c.lightWhite) << c.x;
        EXPECT_EQ(dark.fill.packed(), c.dark) << c.x;
        EXPECT_EQ(dark.whiteInk, c.darkWhite) << c.x;
    }
}

TEST(PaletteValues, SeriesColoursAndInks) {
    // Indices wrap after eight colours, so 13 lands on 13 - 8 = 5.
    EXPECT_EQ(PaletteValues::series(8), PaletteValues::series(0));
    EXPECT_EQ(PaletteValues::series(13), PaletteValues::series(5));
    EXPECT_EQ(PaletteValues::series(2), (ColorPair{0x2A78D6, 0x3987E5}));
    for (int i = 0; i < 8; ++i) {
        // Light and dark fills differ, so one index can need different ink in each: colour 6 takes
        // white ink in light mode but not in dark.
        EXPECT_EQ(PaletteValues::seriesInkIsWhite(i, false), i == 5 || i == 6) << i;
        EXPECT_EQ(PaletteValues::seriesInkIsWhite(i, true), i == 5) << i;
    }
    EXPECT_EQ(PaletteValues::gainInk, PaletteValues::accentInk);
    EXPECT_EQ(PaletteValues::warningInk.dark, PaletteValues::warning.dark);
    // The ink turns at a luminance of about 0.1791.
    EXPECT_TRUE(Rgb::of(0x757575).takesWhiteInk());
    // These two neighbouring greys lie on either side of the turn, at luminances of about 0.178
    // and 0.181, so even a small shift of the threshold fails one of them.
    EXPECT_FALSE(Rgb::of(0x767676).takesWhiteInk());
    // Oklab goes and comes back.
    const Rgb c = Rgb::of(0xEB6834);
    const auto lab = c.oklab();
    // Compared after packing: the floating-point round trip must land on the same 8-bit channels,
    // not merely close to them.
    EXPECT_EQ(Rgb::fromOklab(lab[0], lab[1], lab[2]).packed(), 0xEB6834u);
}

TEST(ColumnGrid, WorkedExamples) {
    struct Case {
        double width;
        int items;
        bool balanced;
        int columns;
        double columnWidth;
        std::vector<int> rowSizes;
    };
    // Columns that fit are floor((width + 12) / (220 + 12)), at least one and no more than the
    // items. At 700 that is floor(712 / 232) = 3, each (700 - 2 × 12) / 3 = 225.333 wide. Balanced
    // grids step down to a count that divides the items evenly: 6 items go from 4 columns to 3,
    // while 5 items fall to 1. A width of 100 still gives one column, narrower than the minimum.
    const Case cases[] = {
        {700, 5, false, 3, 225.333, {3, 2}},  {700, 5, true, 1, 700, {1, 1, 1, 1, 1}}, {1000, 6, false, 4, 241, {4, 2}},
        {1000, 6, true, 3, 325.333, {3, 3}}, {100, 4, false, 1, 100, {1, 1, 1, 1}},    {464, 2, false, 2, 226, {2}},
        // Exactly (220 + 12) × 3 − 12 holds 3 columns; a point less holds 2.
        {684, 9, false, 3, 220, {3, 3, 3}},   {683, 9, false, 2, 335.5, {2, 2, 2, 2, 1}},
    };
    for (const auto& c : cases) {
        const ColumnGrid grid{220, 12, 12, c.balanced};
        const auto rows = grid.rows(c.items, c.width, [](int, double) { return 10.0; });
        EXPECT_EQ(rows.columns, c.columns) << c.width << " " << c.items;
        EXPECT_NEAR(rows.columnWidth, c.columnWidth, 0.01) << c.width << " " << c.items;
        std::vector<int> sizes;
        // Row sizes are worked out from the number of heights and the column count; the last row
        // takes what is left. With 5 items in 3 columns, the second row holds min(5 - 3, 3) = 2. A
        // surplus row would add a size of zero or less and fail the comparison.
        for (size_t r = 0; r < rows.heights.size(); ++r)
            sizes.push_back(std::min(c.items - int(r) * rows.columns, rows.columns));
        EXPECT_EQ(sizes, c.rowSizes) << c.width << " " << c.items;
    }
}

TEST(ColumnGrid, SizesAndPlacement) {
    const ColumnGrid grid{220, 12, 12, false};
    // Unspecified width: one column of the minimum.
    const auto tall = [](int i, double) { return i == 1 ? 50.0 : 20.0; };
    EXPECT_EQ(grid.sizeThatFits(3, ColumnGrid::unlimited, tall), QSizeF(220, 20 + 12 + 50 + 12 + 20));
    // Without items there is no height and no gap, yet the offered width is still taken.
    EXPECT_EQ(grid.sizeThatFits(0, 500, tall), QSizeF(500, 0));
    EXPECT_EQ(grid.sizeThatFits(0, ColumnGrid::unlimited, tall), QSizeF(220, 0));
    // A tall item makes only its own row tall.
    const auto cells = grid.place(5, QRectF(10, 20, 464, 400), tall);
    // Stops the test on a wrong count, because the lines below index into the cells.
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0], QRectF(10, 20, 226, 50));
    EXPECT_EQ(cells[1], QRectF(248, 20, 226, 50));
    // The second row starts below the tallest cell of the first: 20 + 50 + 12 = 82. The
    // rectangle's spare height is not shared out among the rows.
    EXPECT_EQ(cells[2], QRectF(10, 82, 226, 20));
    EXPECT_EQ(cells[4], QRectF(10, 114, 226, 20));
    // Items are measured at the column's width.
    double seen = 0;
    // Four columns would fit in 1000, but two items use just two, so the measuring callback must
    // receive 494 rather than 241.
    grid.rows(2, 1000, [&](int, double w) { return seen = w, 1.0; });
    EXPECT_DOUBLE_EQ(seen, (1000 - 12) / 2.0);
}

TEST(SplitRule, ShownAndDragged) {
    const SplitRule rule{120, 200};
    EXPECT_EQ(rule.shown(600, 150), 200);
    EXPECT_EQ(rule.shown(600, 300), 300);
    // The upper limit leaves the other side its 120 and the divider 1: 600 - 1 - 120 = 479.
    EXPECT_EQ(rule.shown(600, 700), 479);
    // When both minimums can't fit, the 200 wins over the upper limit of 250 - 1 - 120 = 129, and
    // the other side shrinks to 49.
    EXPECT_EQ(rule.shown(250, 300), 200);
    EXPECT_EQ(250 - 1 - rule.shown(250, 300), 49);
    // A negative drag widens the pane: 300 - (-40) = 340. The result is then held to the same
    // limits as a shown width.
    EXPECT_EQ(rule.dragged(600, 300, -40), 340);
    EXPECT_EQ(rule.dragged(600, 300, 500), 200);
    EXPECT_EQ(rule.dragged(600, 300, -900), 479);
}

TEST(MetricRow, WidthAndCopyText) {
    EXPECT_EQ(MetricRow::tableWidth(false, false), 220);
    EXPECT_EQ(MetricRow::tableWidth(true, false), 303);
    EXPECT_EQ(MetricRow::tableWidth(false, true), 305);
    // The optional columns add 83 and 85 independently, so both together give 220 + 83 + 85 = 388.
    EXPECT_EQ(MetricRow::tableWidth(true, true), 388);
    const std::vector<MetricRow> rows = {
        {"CAGR", "12.3%", Tone::gain, std::nullopt, Tone::neutral, std::nullopt, std::nullopt},
        {"Sharpe", "1.10", Tone::neutral, "+0.20", Tone::gain, "0.80", "Risk-adjusted return"},
        {"Max drawdown", "-20.0%", Tone::loss, std::nullopt, Tone::neutral, std::nullopt, std::nullopt},
    };
    // Table order, whatever order the labels come in; empty fields for none; no trailing line feed.
    EXPECT_EQ(MetricRow::copyText(rows, {"Max drawdown", "CAGR"}), "CAGR\t12.3%\t\t\nMax drawdown\t-20.0%\t\t");
    EXPECT_EQ(MetricRow::copyText(rows, {"Sharpe"}), "Sharpe\t1.10\t+0.20\t0.80");
    EXPECT_EQ(MetricRow::copyText(rows, {}), "");
    // Labels that match no row are skipped without leaving an empty line.
    EXPECT_EQ(MetricRow::copyText(rows, {"Unknown"}), "");
}

TEST(TagText, DataGoesByItsLibraryEntrysName) {
    const std::string print = "2e5c4411f7681a4c667c9969494b5b0c";
    const std::map<std::string, std::string> names{{print, "Sample"}};
    struct Case {
        bool differs;
        std::map<std::string, std::string> names;
        std::string text, help, accessibility;
        bool warning;
    };
    // The name is looked up by the full fingerprint. A named entry shows the whole fingerprint in
    // its help, an unnamed one just the first eight characters. Having no name is not a warning in
    // itself; differing from the open data is.
    for (const auto& c : std::vector<Case>{
             {false, names, "Sample", "Data fingerprint: " + print, "Data: Sample", false},
             {true, names, "Sample", "Made with other data than the project\u2019s open data.\nData fingerprint: " + print,
              "Other data: Sample", true},
             {false, {}, "Not in the library",
              "No entry of the data library holds this data now.\nData fingerprint: 2e5c4411",
              "Data: Not in the library", false},
         }) {
        const auto t = TagText::data(print, c.differs, c.names);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.help, c.help);
        EXPECT_EQ(t.accessibility, c.accessibility);
        EXPECT_EQ(t.warning, c.warning);
        EXPECT_EQ(t.symbol.empty(), !c.differs);
    }
}

TEST(TagText, FingerprintAndLockbox) {
    const std::string long64(64, 'a');
    const auto plain = TagText::fingerprint("0123456789abcdef", false);
    EXPECT_EQ(plain.text, "01234567");
    EXPECT_EQ(plain.help, "Data fingerprint 0123456789abcdef");
    EXPECT_EQ(plain.accessibility, "Data fingerprint 01234567");
    EXPECT_FALSE(plain.warning);
    EXPECT_TRUE(plain.symbol.empty());
    const auto other = TagText::fingerprint("abcde", true);
    // A fingerprint shorter than eight characters is shown whole, without padding.
    EXPECT_EQ(other.text, "abcde");
    EXPECT_EQ(other.symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(other.help, "Made with other data than the project\u2019s open data (abcde)");
    EXPECT_EQ(other.accessibility, "Other data, fingerprint abcde");
    EXPECT_EQ(TagText::fingerprint(long64, false).text, std::string(8, 'a'));

    const QLocale us("en_US");
    // One stamp is changed step by step below, so the order of the checks matters: start and
    // embargoDays set here still feed the later texts.
    qm::core::LockboxStamp s;
    s.state = qm::core::LockboxState::sealed;
    s.start = Day{2024, 7, 1};
    s.embargoDays = 30;
    s.dataThrough = Day{2024, 5, 17};
    const auto sealed = TagText::lockbox(s, us);
    EXPECT_EQ(sealed.text, "Through May 17, 2024");
    EXPECT_EQ(sealed.symbol, "lock.fill");
    EXPECT_FALSE(sealed.warning);
    EXPECT_EQ(sealed.help,
              "Made behind the lockbox: the data from Jul 1, 2024, and the 30 trading days before it, were held back");
    EXPECT_EQ(sealed.accessibility, "Behind the lockbox, data through May 17, 2024");
    // Once revealed, the tag turns into a warning and its text no longer gives the last data day,
    // though dataThrough is still set.
    s.state = qm::core::LockboxState::revealed;
    const auto revealed = TagText::lockbox(s, us);
    EXPECT_EQ(revealed.text, "Lockbox used");
    EXPECT_TRUE(revealed.warning);
    EXPECT_EQ(revealed.help, "Made on the data the lockbox held back from Jul 1, 2024");
    // The reveal day is optional: the help above ends without it, and setting it appends one
    // clause.
    s.revealedAt = Day{2024, 9, 2};
    EXPECT_EQ(TagText::lockbox(s, us).help, "Made on the data the lockbox held back from Jul 1, 2024, revealed Sep 2, 2024");
}
