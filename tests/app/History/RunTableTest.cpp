// The runs table over rows handed to it: sections and the runs under them in the order given,
// the cell texts following each new input, the selection kept across inputs and reported back,
// and the painted cells showing each run's own content.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include "app/Design/Palette.h"
#include "app/Design/TableStyle.h"
#include "app/History/RunTable.h"
#include "support/DrawnText.h"
#include "support/SampleRun.h"
#include "support/TableLook.h"
#include "kit/History/RunListing.h"
#include "kit/Design/Format.h"
#include "kit/Design/PaletteValues.h"
#include "kit/History/RunTableText.h"

using namespace qm;
using app::RunTable;

namespace {

kit::HistoryRow row(const std::string& name, const std::string& script, double cagr, std::vector<std::string> tags = {},
                    int day = 1) {
    kit::HistoryRow r;
    r.entry = kit::RunEntry{"/p/runs/" + name, std::chrono::system_clock::from_time_t(1700000000 + day * 86400), script};
    kit::RunDigest d;
    core::Metrics m;
    m.cagr = cagr;
    m.sharpe = 1.25;
    m.maxDrawdown = -0.125;
    m.closedTrades = 40;
    d.metrics = m;
    d.params = std::map<std::string, double>{{"entry_level", cagr * 100}};
    d.manifest.dataFingerprint = "fp-" + name;
    r.digest = d;
    r.marks.tags = std::move(tags);
    return r;
}

// The row as made on the data of `fingerprint`.
kit::HistoryRow onData(kit::HistoryRow r, const std::string& fingerprint) {
    kit::RunDigest d = *r.digest;
    d.manifest.dataFingerprint = fingerprint;
    r.digest = d;
    return r;
}

// The contrast ratio of two colours, from their relative luminance.
double contrast(const QColor& a, const QColor& b) {
    auto lum = [](const QColor& c) { return kit::Rgb::of(uint32_t(c.rgb() & 0xffffff)).luminance(); };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString cell(RunTable& t, const std::string& run, const std::string& column) {
    return t.indexOf(run).siblingAtColumn(t.column(column)).data().toString();
}

}  // namespace

TEST(RunTable, GroupedRowsMapToTheirRuns) {
    RunTable table;
    RunTable::Input input;
    input.rows = {row("a", "rsi2", 0.10, {"keep"}), row("b", "ma", -0.02), row("c", "rsi2", 0.05, {"keep"}),
                  row("d", "ma", 0.01, {"try"})};
    input.grouping = kit::RunGrouping::tag;
    input.selection = {"c", "d"};
    table.setInput(input);

    // Sections sorted by title, runs under each in the order given.
    ASSERT_EQ(table.groupCount(), 3);
    auto* model = table.model();
    EXPECT_EQ(model->index(0, 0).data().toString(), "keep  (2)");
    EXPECT_EQ(model->index(1, 0).data().toString(), "No Tag  (1)");
    EXPECT_EQ(model->index(2, 0).data().toString(), "try  (1)");
    EXPECT_TRUE(model->index(1, 0).data(RunTable::titleRole).toBool());
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsSelectable);
    EXPECT_EQ(table.shownIds(), (std::vector<std::string>{"a", "c", "b", "d"}));
    // Every run's index leads back to it, its cells to its own figures.
    for (const auto& r : input.rows) {
        const QModelIndex at = table.indexOf(r.id());
        ASSERT_TRUE(at.isValid()) << r.id();
        ASSERT_NE(table.rowAt(at), nullptr);
        EXPECT_EQ(table.rowAt(at)->id(), r.id());
        EXPECT_EQ(at.data(RunTable::idRole).toString().toStdString(), r.id());
        EXPECT_EQ(at.parent().data().toString().section("  (", 0, 0).toStdString(), kit::RunTableText::groupKey(r, input.grouping));
    }
    EXPECT_EQ(table.rowAt(model->index(0, 0)), nullptr);
    // Runs under a section are not indented: the narrow flag column keeps its whole width.
    table.resize(900, 300);
    table.show();
    const QModelIndex flag = table.indexOf("a").siblingAtColumn(table.column("flag"));
    EXPECT_EQ(table.visualRect(flag).width(), table.columnWidth(table.column("flag")));
    EXPECT_EQ(table.visualRect(flag).left(), table.columnViewportPosition(table.column("flag")));
    auto percent = [](double v) { return QString::fromStdString(kit::Format::signedPercent(v, 1)); };
    EXPECT_EQ(cell(table, "b", "cagr"), percent(-0.02));
    EXPECT_EQ(cell(table, "d", "cagr"), percent(0.01));
    EXPECT_EQ(cell(table, "d", "script"), "ma");
    EXPECT_EQ(cell(table, "d", "params"), "entry_level 1");
    EXPECT_TRUE(table.indexOf("c").siblingAtColumn(table.column("cagr")).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // The selection given is shown, across sections.
    std::set<std::string> shownSelected;
    for (const auto& i : table.selectionModel()->selectedRows()) shownSelected.insert(i.data(RunTable::idRole).toString().toStdString());
    EXPECT_EQ(shownSelected, input.selection);

    // A user's selection goes back as run names.
    std::set<std::string> edited;
    QObject::connect(&table, &RunTable::selectionEdited, [&](const std::set<std::string>& s) { edited = s; });
    table.selectionModel()->select(table.indexOf("b"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(edited, std::set<std::string>{"b"});

    // A new input with changed figures and no grouping: no text of the last input stays.
    input.grouping = kit::RunGrouping::none;
    input.rows = {row("d", "ma", 0.30), row("a", "rsi2", -0.5)};
    input.selection = {"a"};
    table.setInput(input);
    EXPECT_EQ(table.groupCount(), 0);
    EXPECT_EQ(table.shownIds(), (std::vector<std::string>{"d", "a"}));
    EXPECT_EQ(cell(table, "d", "cagr"), percent(0.30));
    EXPECT_EQ(cell(table, "a", "cagr"), percent(-0.5));
    EXPECT_FALSE(table.indexOf("c").isValid());
    ASSERT_EQ(table.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table.selectionModel()->selectedRows().front().data(RunTable::idRole).toString(), "a");
}

// Painted cells come from pictures kept by what they show: a run whose figures change paints its
// new figures, and two inputs differing in one run's text paint different pixels.
TEST(RunTable, PaintsEachInputsOwnContent) {
    RunTable table;
    table.resize(900, 200);
    RunTable::Input input;
    std::map<std::string, std::vector<double>> lines{{"a", {1, 1.1, 1.3}}, {"b", {1, 0.9, 0.8}}};
    input.rows = {row("a", "rsi2", 0.10), row("b", "ma", -0.02)};
    input.sparklines = &lines;
    auto paint = [&] {
        QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        table.render(&image);
        return image;
    };
    table.setInput(input);
    const QImage first = paint();
    EXPECT_EQ(paint(), first);  // painted again from the kept pictures, the same
    input.rows[1] = row("b", "ma", 0.07);
    table.setInput(input);
    const QImage changed = paint();
    EXPECT_NE(changed, first);
    // Only the second run's row differs.
    auto band = [&](const std::string& run) {
        const QRect r = table.visualRect(table.indexOf(run)).translated(table.viewport()->pos());
        return QRect(0, r.top(), table.width(), r.height());
    };
    ASSERT_FALSE(band("a").isEmpty());
    EXPECT_EQ(changed.copy(band("a")), first.copy(band("a")));
    EXPECT_NE(changed.copy(band("b")), first.copy(band("b")));
    // The equity line shows once it is there.
    lines.erase("b");
    const QImage withoutLine = paint();
    EXPECT_NE(withoutLine, changed);
}

// A run's tag dot of the selection's own hue stays visible on its selected row: the dot's pixels
// there are not all the selection's colour.
TEST(RunTable, ATagDotStaysVisibleOnASelectedRow) {
    std::string blue;
    for (int i = 0; i < 100 && blue.empty(); ++i)
        if (kit::RunListing::tagColor("tag" + std::to_string(i)) == kit::RunListing::TagColor::blue) blue = "tag" + std::to_string(i);
    ASSERT_FALSE(blue.empty());
    RunTable table;
    table.resize(600, 120);
    QPalette pal = table.palette();
    const QColor selection = app::Palette::tag(blue, pal);
    pal.setColor(QPalette::Highlight, selection);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    table.setPalette(pal);
    auto paint = [&](std::vector<std::string> tags) {
        RunTable::Input input;
        input.rows = {row("a", "rsi2", 0.10, std::move(tags))};
        input.selection = {"a"};
        table.setInput(input);
        QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        table.render(&image);
        return image;
    };
    const QImage plain = paint({}), tagged = paint({blue});
    const QRect r = table.visualRect(table.indexOf("a")).translated(table.viewport()->pos());
    ASSERT_FALSE(r.isEmpty());
    int dot = 0, apart = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = 0; x < table.width(); ++x) {
            if (plain.pixel(x, y) == tagged.pixel(x, y)) continue;
            ++dot;
            const QColor c = tagged.pixelColor(x, y);
            const int distance = std::abs(c.red() - selection.red()) + std::abs(c.green() - selection.green()) +
                                 std::abs(c.blue() - selection.blue());
            if (distance > 150) ++apart;
        }
    EXPECT_GT(dot, 0);          // the dot is drawn
    EXPECT_GE(apart, 8);        // and a ring of it stands out from the selection
}

// The header's titles keep apart, in the style the window draws in: a right-aligned title
// ("Trades") and the left-aligned one after it ("Equity") leave a clear gap between their letters.
TEST(RunTable, HeaderTitlesKeepAGapBetweenThem) {
    test::InTheApplicationsStyle style;
    RunTable table;
    table.resize(900, 200);
    RunTable::Input input;
    input.rows = {row("a", "rsi2", 0.10)};
    table.setInput(input);
    table.show();
    QHeaderView* header = table.header();
    const int trades = table.column("trades"), equity = table.column("equity");
    // Side by side: every column between them starts hidden.
    for (int v = header->visualIndex(trades) + 1; v < header->visualIndex(equity); ++v)
        ASSERT_TRUE(header->isSectionHidden(header->logicalIndex(v)));
    const QColor background = header->palette().color(QPalette::Button);
    QImage image(header->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    header->render(&image);
    // Columns of ink inside a section, leaving out its edges where the dividers are drawn.
    auto inkColumns = [&](int section) {
        std::vector<int> xs;
        const int left = header->sectionViewportPosition(section), right = left + header->sectionSize(section) - 1;
        for (int x = left + 2; x <= right - 2; ++x)
            for (int y = 2; y < image.height() - 2; ++y)
                if (std::abs(image.pixelColor(x, y).lightness() - background.lightness()) > 80) {
                    xs.push_back(x);
                    break;
                }
        return xs;
    };
    const auto a = inkColumns(trades), b = inkColumns(equity);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_GE(b.front() - a.back() - 1, 10) << "blank pixels between \"Trades\" and \"Equity\"";
}

// The narrow first column is the flags' own: its title is a flag drawn whole inside it, in the
// quiet colour of secondary text, over the column where the rows' flags stand.
// The flag column's title is the flag, drawn whole and alone: the column sorts nothing, so no sort
// mark is drawn over it, not while the rows keep no order, nor after a click on its title, which
// leaves the mark on the column that sorts the rows.
TEST(RunTable, TheFlagColumnIsTitledByAFlag) {
    test::InTheApplicationsStyle style;
    RunTable table;
    table.resize(900, 200);
    RunTable::Input input;
    input.rows = {row("a", "rsi2", 0.10), row("b", "rsi2", 0.20, {}, 2)};
    table.setInput(input);
    table.show();
    QHeaderView* header = table.header();
    const int flag = table.column("flag");
    ASSERT_EQ(header->visualIndex(flag), 0);
    const QColor background = header->palette().color(QPalette::Button);
    // The flag's quiet ink as it lands on the header.
    const QColor quiet = app::Palette::secondary(header->palette());
    const auto over = [&](int ink, int under) { return int(std::lround(ink * quiet.alphaF() + under * (1 - quiet.alphaF()))); };
    const QColor ink(over(quiet.red(), background.red()), over(quiet.green(), background.green()),
                     over(quiet.blue(), background.blue()));
    const auto expectFlagTitle = [&] {
        QImage image(header->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        header->render(&image);
        const int left = header->sectionViewportPosition(flag), right = left + header->sectionSize(flag) - 1;
        // Ink inside the section, clear of its edges where the dividers are drawn; some of it in the
        // flag's own colour, none darker (a sort mark is drawn in the text's full ink).
        QRect drawn;
        int closest = 1000, darker = 0;
        for (int x = left + 1; x <= right - 1; ++x)
            for (int y = 2; y < image.height() - 2; ++y) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.lightness() - background.lightness()) <= 30) continue;
                drawn |= QRect(x, y, 1, 1);
                closest = std::min(closest, std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                                                std::abs(c.blue() - ink.blue()));
                darker += c.lightness() < ink.lightness() - 40;
            }
        ASSERT_FALSE(drawn.isEmpty()) << "no flag in the flag column's title";
        EXPECT_LT(closest, 40);
        EXPECT_EQ(darker, 0) << "a sort mark over the flag";
        // Whole: it ends before the section's last pixels, where a cut mark would run into the divider.
        EXPECT_LE(drawn.right(), right - 2);
        EXPECT_GE(drawn.height(), 10);  // pole and cloth, not a stray dot
        EXPECT_GE(drawn.width(), 5);
    };
    {
        SCOPED_TRACE("rows in no order");
        expectFlagTitle();
    }
    EXPECT_FALSE(header->model()->headerData(flag, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty());

    input.sortOrder = {kit::RunSortKey{kit::RunSortKey::Column::created, true}};
    table.setInput(input);
    const int created = table.column("created");
    ASSERT_EQ(header->sortIndicatorSection(), created);
    int asked = 0;
    QObject::connect(&table, &RunTable::sortRequested, [&] { ++asked; });
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(flag) + header->sectionSize(flag) / 2, header->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(header->sortIndicatorSection(), created);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    {
        SCOPED_TRACE("after a click on the flag's title");
        expectFlagTitle();
    }
}

// A run's flag stands where the column's title draws its flag: the pole of each in the same place,
// within a third of a pixel, in both appearances.
TEST(RunTable, TheRowsFlagsStandUnderTheTitlesFlag) {
    test::InTheApplicationsStyle style;
    // The application's own style in both appearances.
    for (const bool dark : {false, true}) {
        const QPalette saved = QApplication::palette();
        if (dark) QApplication::setPalette(qm::test::darkPalette());
        RunTable table;
        table.resize(900, 200);
        RunTable::Input input;
        auto flagged = row("a", "rsi2", 0.10);
        flagged.marks.flagged = true;
        input.rows = {flagged, row("b", "rsi2", 0.20, {}, 2)};
        table.setInput(input);
        table.show();
        QApplication::processEvents();
        QHeaderView* header = table.header();
        const int flag = table.column("flag");
        const int left = header->sectionViewportPosition(flag), width = header->sectionSize(flag);
        // Where the pole stands: the ink-weighted middle of the ink under the cloth (the lower part
        // of the flag's height), inside the flag's column, clear of its edges.
        const auto reach = [&](const QImage& image, int top, int bottom) {
            // The ground of each pixel row: its colour at the column's leading edge, clear of the flag.
            const auto ink = [&](int x, int y) {
                return std::max(0, std::abs(image.pixelColor(x, y).lightness() - image.pixelColor(left + 1, y).lightness()) - 14);
            };
            int high = -1, low = -1;
            for (int y = top; y < bottom; ++y)
                for (int x = left + 2; x < left + width - 2; ++x)
                    if (ink(x, y) > 0) {
                        if (high < 0) high = y;
                        low = y;
                    }
            double sum = 0, weighted = 0;
            for (int y = high + (low - high) * 2 / 3; y <= low && high >= 0; ++y)
                for (int x = left + 2; x < left + width - 2; ++x) {
                    sum += ink(x, y);
                    weighted += ink(x, y) * (x + 0.5);
                }
            return sum > 0 ? weighted / sum : -1.0;
        };
        QImage titles(header->size(), QImage::Format_ARGB32_Premultiplied);
        titles.fill(header->palette().color(QPalette::Button));
        header->render(&titles);
        const auto title = reach(titles, 2, titles.height() - 2);
        const QImage rows = table.viewport()->grab().toImage();
        const QRect cell = table.visualRect(table.indexOf("a").siblingAtColumn(flag));
        const auto mark = reach(rows, cell.top() + 1, cell.bottom());
        ASSERT_GE(title, 0) << "no flag drawn in the title" << (dark ? " (dark)" : "");
        ASSERT_GE(mark, 0) << "no flag drawn in the flagged row" << (dark ? " (dark)" : "");
        EXPECT_NEAR(mark, title, 0.34) << (dark ? "dark" : "light");
        QApplication::setPalette(saved);
    }
}

// In a pane narrower than its columns the table shares the width: no sideways scrolling, every
// figure drawn whole, the text columns cut (each cell whole in its tooltip); with room again each
// column takes its own width back, and the remembered widths are the columns' own, never the shares.
TEST(RunTable, ANarrowPaneSharesItsWidthAmongTheColumns) {
    test::InTheApplicationsStyle style;
    RunTable table;
    RunTable::Input input;
    input.rows = {row("a", "rsi2_pullback_with_a_long_name", 0.153, {"keep"}), row("b", "ma_trend", -0.066), row("c", "rsi2", 1.2345)};
    table.resize(1600, 300);
    table.setInput(input);
    table.show();
    QApplication::processEvents();
    const int script = table.column("script"), params = table.column("params");
    const int wideScript = table.header()->sectionSize(script);
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
    for (const int width : {1000, 900, 730}) {
        table.resize(width, 300);
        QApplication::processEvents();
        const std::string what = "at " + std::to_string(width);
        EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0) << what;
        int sum = 0;
        for (int c = 0; c < table.header()->count(); ++c)
            if (!table.header()->isSectionHidden(c)) sum += table.header()->sectionSize(c);
        EXPECT_LE(sum, table.viewport()->width()) << what;
        // Every figure as drawn fits its cell, inside the cell's room either side.
        for (const std::string column : {"cagr", "sharpe", "maxDrawdown", "trades"}) {
            const int c = table.column(column);
            for (const char* run : {"a", "b", "c"}) {
                const QString text = cell(table, run, column);
                EXPECT_LE(table.fontMetrics().horizontalAdvance(text) + 2 * app::TableStyle::cellMargin,
                          table.header()->sectionSize(c))
                    << what << " " << column << " " << text.toStdString();
            }
        }
        // The blank beside other columns' text goes first; the narrowest pane cuts the name too.
        EXPECT_LE(table.header()->sectionSize(script), wideScript) << what;
        if (width == 730) EXPECT_LT(table.header()->sectionSize(script), wideScript) << what;
        EXPECT_EQ(table.arrangement().at("script").width, wideScript) << what;
        // A cut name leaves its tag's dot whole inside the cell.
        {
            const QImage image = table.viewport()->grab().toImage();
            const QRect box = table.visualRect(table.indexOf("a").siblingAtColumn(script));
            const QColor dot = app::Palette::tag("keep", table.palette());
            bool found = false;
            for (int x = box.left(); x <= box.right() && !found; ++x)
                for (int y = box.top(); y <= box.bottom() && !found; ++y) {
                    const QColor c = image.pixelColor(x, y);
                    found = std::abs(c.red() - dot.red()) + std::abs(c.green() - dot.green()) + std::abs(c.blue() - dot.blue()) < 30;
                }
            EXPECT_TRUE(found) << what << ": the tag's dot is not drawn in the script's cell";
        }
        const QModelIndex at = table.model()->index(0, params);
        EXPECT_FALSE(at.data(Qt::ToolTipRole).toString().isEmpty()) << what;
    }
    table.resize(1600, 300);
    QApplication::processEvents();
    EXPECT_EQ(table.header()->sectionSize(script), wideScript);
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
}

// As the pane narrows, the text columns give up the blank beside their text before any text is
// cut: at no width is one text column cut while another keeps blank beside its text. Then the
// params (and the data) are cut, and the script's name, which says which run a row is, only once
// the params are down to their least; neither goes below its least width (the script's 110).
TEST(RunTable, TextColumnsGiveTheirBlankFirstThenTheParamsGiveWayBeforeTheScript) {
    test::InTheApplicationsStyle style;
    RunTable table;
    RunTable::Input input;
    auto a = row("a", "mean_reversion_with_filter", 0.153);
    kit::RunDigest d = *a.digest;
    d.params = std::map<std::string, double>{{"entry_level", 20}, {"stop_pct", 8}, {"lookback", 120}};
    a.digest = d;
    input.rows = {onData(a, "fp"), onData(row("b", "ma_trend", -0.066), "fp")};
    input.dataNames = {{"fp", "Sample"}};
    input.openFingerprint = "fp";
    table.resize(1600, 200);
    table.setInput(input);
    table.show();
    QApplication::processEvents();

    const int margin = app::TableStyle::cellMargin;
    QFont medium = table.font();
    medium.setWeight(QFont::Medium);
    QFont tag = table.font();
    tag.setPointSizeF(tag.pointSizeF() * 0.9);
    // What each text column's widest cell takes drawn whole (the script's name and the gap after it).
    const std::map<std::string, int> need{
        {"script", 2 * margin + QFontMetrics(medium).horizontalAdvance(cell(table, "a", "script")) + 9},
        {"params", 2 * margin + table.fontMetrics().horizontalAdvance(cell(table, "a", "params"))},
        {"data", 2 * margin + QFontMetrics(tag).horizontalAdvance(QStringLiteral("Sample")) + 8}};
    ASSERT_EQ(cell(table, "a", "params"), QStringLiteral("entry_level 20, lookback 120, stop_pct 8"));
    // The params give way down to their title, and no less than a few letters.
    const int paramsLeast = std::max(72, table.header()->fontMetrics().horizontalAdvance(QStringLiteral("Params")) + 2 * margin + 4);
    bool paramsCut = false, scriptCut = false;
    for (int width = 1400; width >= 730; width -= 10) {
        table.resize(width, 200);
        QApplication::processEvents();
        const std::string what = "at " + std::to_string(width);
        ASSERT_EQ(table.horizontalScrollBar()->maximum(), 0) << what;
        std::map<std::string, int> spare;
        for (const auto& [id, n] : need) spare[id] = table.header()->sectionSize(table.column(id)) - n;
        bool cut = false, blank = false;
        for (const auto& [id, left] : spare) {
            cut = cut || left < 0;
            blank = blank || left > 12;
        }
        EXPECT_FALSE(cut && blank) << what << ": script " << spare["script"] << ", params " << spare["params"]
                                   << ", data " << spare["data"];
        const int scriptWidth = table.header()->sectionSize(table.column("script"));
        const int paramsWidth = table.header()->sectionSize(table.column("params"));
        paramsCut = paramsCut || spare["params"] < -6;
        if (spare["script"] < 0) {
            scriptCut = true;
            EXPECT_LE(paramsWidth, paramsLeast + 1) << what << ": the script is cut while the params can give way";
        }
        EXPECT_GE(scriptWidth, RunTable::scriptLeastWidth) << what;
        EXPECT_GE(paramsWidth, paramsLeast) << what;
        // The date a run was made stays whole.
        EXPECT_GE(table.header()->sectionSize(table.column("created")),
                  table.fontMetrics().horizontalAdvance(cell(table, "a", "created")) + 2 * margin)
            << what;
    }
    EXPECT_TRUE(paramsCut) << "the narrowest pane should cut the params";
    EXPECT_TRUE(scriptCut) << "the narrowest pane should cut the script's name too";
}

// A selected run's equity line reads against the selection's fill, in both appearances: its
// strongest pixel stands at least 3:1 from the fill behind it.
TEST(RunTable, ASelectedRunsEquityLineReadsOnTheSelection) {
    qm::test::inLightAndDark([](bool dark) {
        RunTable table;
        table.resize(900, 120);
        std::map<std::string, std::vector<double>> lines{{"a", {1, 1.1, 0.95, 1.3}}, {"b", {1, 0.9, 0.95, 0.8}}};
        for (const char* run : {"a", "b"}) {
            RunTable::Input input;
            input.rows = {row(run, "rsi2", 0.10)};
            input.selection = {run};
            input.sparklines = &lines;
            table.setInput(input);
            QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            table.render(&image);
            const QRect r = table.visualRect(table.indexOf(run).siblingAtColumn(table.column("equity")))
                                .translated(table.viewport()->pos());
            ASSERT_FALSE(r.isEmpty());
            const QColor fill = table.palette().color(QPalette::Highlight);
            double best = 1;
            for (int y = r.top() + 1; y < r.bottom(); ++y)
                for (int x = r.left() + 1; x < r.right(); ++x) best = std::max(best, contrast(image.pixelColor(x, y), fill));
            EXPECT_GE(best, 3.0) << run << (dark ? " dark" : " light");
        }
    });
}

// The library's names change under a listed run (its entry renamed, trashed or put back) while
// nothing else of the table's input does: the view is told, so the tag drawn is drawn again, and
// the Data cell reads the new name.
TEST(RunTable, DataFollowsTheLibrarysNamesWhenOnlyTheyChange) {
    const std::string print = "2e5c4411f7681a4c667c9969494b5b0c130aaf8a63acf9703a29438e4fc19650";
    RunTable table;
    table.resize(1200, 160);
    RunTable::Input input;
    input.rows = {onData(row("a", "rsi2", 0.10), print)};
    input.openFingerprint = print;
    input.dataNames = {{print, "Sample"}};
    table.setInput(input);
    auto cell = [&] { return table.indexOf("a").siblingAtColumn(table.column("data")).data(Qt::AccessibleTextRole).toString(); };
    ASSERT_EQ(cell(), "Data: Sample");
    const std::vector<std::pair<std::map<std::string, std::string>, QString>> steps = {
        {{{print, "US Stocks"}}, "Data: US Stocks"},
        {{}, "Data: Not in the library"},
        {{{print, "Sample"}}, "Data: Sample"},
    };
    for (const auto& [names, spoken] : steps) {
        QSignalSpy reset(table.model(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(table.model(), &QAbstractItemModel::dataChanged);
        input.dataNames = names;
        table.setInput(input);
        EXPECT_GT(reset.count() + changed.count(), 0) << spoken.toStdString() << ": the view was not told";
        EXPECT_EQ(cell(), spoken);
    }
}

// The Data column names the library entry holding a run's data, or says in words that none holds
// it; the fingerprint waits in the tooltip. The tag drawn is as wide as the name, and Copy puts the
// name on the clipboard, never the fingerprint.
TEST(RunTable, DataShowsTheEntrysNameAndKeepsTheFingerprintInTheTooltip) {
    const std::string print = "2e5c4411f7681a4c667c9969494b5b0c130aaf8a63acf9703a29438e4fc19650";
    RunTable table;
    table.resize(1200, 160);
    RunTable::Input input;
    input.rows = {onData(row("a", "rsi2", 0.10), print), onData(row("b", "ma", -0.02), "9f00aa17" + print.substr(8))};
    input.dataNames = {{print, "Sample"}};
    input.openFingerprint = print;
    table.setInput(input);
    table.setColumnWidth(table.column("data"), 220);
    table.show();
    QApplication::processEvents();

    auto data = [&](const std::string& run, int role) {
        return table.indexOf(run).siblingAtColumn(table.column("data")).data(role).toString();
    };
    EXPECT_EQ(data("a", Qt::AccessibleTextRole), "Data: Sample");
    EXPECT_EQ(data("a", Qt::ToolTipRole), QString::fromStdString("Sample\nData fingerprint: " + print));
    EXPECT_EQ(data("b", Qt::AccessibleTextRole), "Data: Not in the library, not the data open now");
    EXPECT_EQ(data("b", Qt::ToolTipRole),
              QString::fromUtf8("No entry of the data library holds this run\u2019s data now.\nData fingerprint: 9f00aa17"));

    // What is drawn: a tag as wide as its words and the tag's margins.
    QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    table.render(&image);
    QFont tagFont = table.font();
    tagFont.setPointSizeF(tagFont.pointSizeF() * 0.9);
    for (const auto& [run, words] : std::vector<std::pair<std::string, QString>>{{"a", "Sample"}, {"b", "Not in the library"}}) {
        const QRect r = table.visualRect(table.indexOf(run).siblingAtColumn(table.column("data")))
                            .translated(table.viewport()->pos());
        ASSERT_FALSE(r.isEmpty());
        // A line through the tag above its text: the tag's tint against the row behind it.
        const int y = r.center().y() - 6;
        const QColor behind = image.pixelColor(r.right() - 2, y);
        int tinted = 0;
        for (int x = r.left(); x < r.right(); ++x) tinted += image.pixelColor(x, y) != behind ? 1 : 0;
        const int expected = QFontMetrics(tagFont).horizontalAdvance(words) + 8;
        EXPECT_NEAR(tinted, expected, 2) << run;
    }

    // Copy: the Data field holds the name, or the words; no fingerprint.
    table.selectionModel()->select(table.indexOf("a"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table.selectionModel()->select(table.indexOf("b"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.copy();
    const QString copied = QApplication::clipboard()->text();
    const QStringList lines = copied.split('\n');
    ASSERT_EQ(lines.size(), 3) << copied.toStdString();
    const int at = int(lines[0].split('\t').indexOf("Data"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines[1].split('\t')[at], "Sample");
    EXPECT_EQ(lines[2].split('\t')[at], "Not in the library");
    EXPECT_FALSE(copied.contains("2e5c4411")) << copied.toStdString();
    EXPECT_FALSE(copied.contains("9f00aa17")) << copied.toStdString();
}

// On a selected row the Data tag's name reads against the tag behind it, in both appearances,
// whether the run's data is the data open now or not: at least the 4.5:1 text wants.
TEST(RunTable, ASelectedRunsDataTagReads) {
    qm::test::inLightAndDark([](bool dark) {
        const std::string open = "2e5c4411f7681a4c667c9969494b5b0c130aaf8a63acf9703a29438e4fc19650";
        for (const bool differs : {false, true}) {
            const std::string print = differs ? "9f00aa17" + open.substr(8) : open;
            RunTable table;
            table.resize(900, 120);
            RunTable::Input input;
            input.rows = {onData(row("a", "rsi2", 0.10), print)};
            input.dataNames = {{print, "Sample"}};
            input.openFingerprint = open;
            input.selection = {"a"};
            table.setInput(input);
            table.setColumnWidth(table.column("data"), 200);
            QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            table.render(&image);
            const QRect cellBox = table.visualRect(table.indexOf("a").siblingAtColumn(table.column("data")))
                                      .translated(table.viewport()->pos());
            ASSERT_FALSE(cellBox.isEmpty());
            // Inside the tag, on its words: the tag's own fill is the colour most pixels have.
            QFont tagFont = table.font();
            tagFont.setPointSizeF(tagFont.pointSizeF() * 0.9);
            const int wide = QFontMetrics(tagFont).horizontalAdvance(QStringLiteral("Sample"));
            const QRect words(cellBox.left() + 4, cellBox.center().y() - 6, wide, 12);
            const QColor ground = test::groundOf(image, words);
            const QString what = QString(dark ? "dark" : "light") + (differs ? ", other data" : ", open data");
            EXPECT_GE(test::strongestContrast(image, words, ground), 4.5) << what.toStdString();
            // The tag still stands apart from the selection it sits on.
            EXPECT_GT(test::strongestContrast(image, cellBox.adjusted(1, 1, -1, -1), table.palette().color(QPalette::Highlight)), 1.0)
                << what.toStdString();
        }
    });
}

// The runs table looks as every other table does, in the style the window draws in: rows and
// header of the shared heights, titles in the regular weight, a column of figures with its title
// and figures set to the right a cell's margin from the edge, text columns starting a margin in,
// the figures whole however wide, and the last column running to the pane's edge.
TEST(RunTable, HasTheLookEveryTableShares) {
    test::InTheApplicationsStyle style;
    QStandardItemModel plain(2, 3);
    QTableView reference;
    reference.setModel(&plain);
    app::TableStyle::apply(&reference);

    RunTable table;
    table.resize(1200, 240);
    RunTable::Input input;
    input.rows = {row("a", "rsi2", -0.7364), row("b", "ma", 12.5)};
    for (auto& r : input.rows) {
        kit::RunDigest d = *r.digest;
        d.metrics->closedTrades = 1234567;
        d.metrics->sharpe = -12.34;
        r.digest = d;
    }
    table.setInput(input);
    table.show();
    QApplication::processEvents();

    const QHeaderView* header = table.header();
    EXPECT_EQ(table.visualRect(table.indexOf("a")).height(), app::TableStyle::rowHeight(table.font()));
    EXPECT_EQ(header->height(), reference.horizontalHeader()->sizeHint().height());
    EXPECT_FALSE(header->font().bold());
    EXPECT_TRUE(table.alternatingRowColors());
    int end = 0;
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c)) end = std::max(end, header->sectionViewportPosition(c) + header->sectionSize(c));
    EXPECT_EQ(end, table.viewport()->width());

    // Every figure and figure title whole in its column.
    for (const char* column : {"cagr", "sharpe", "maxDrawdown", "trades"}) {
        const int c = table.column(column);
        const int room = table.columnWidth(c) - 2 * app::TableStyle::cellMargin;
        const QString title = table.model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_LE(QFontMetrics(header->font()).horizontalAdvance(title), room) << column;
        for (const char* run : {"a", "b"})
            EXPECT_LE(QFontMetrics(table.font()).horizontalAdvance(cell(table, run, column)), room) << column << " " << run;
    }

    QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    table.render(&image);
    // The first and last columns of ink in a rectangle, against the colour at its top-left corner.
    auto inkSpan = [&](const QRect& r) {
        const QColor behind = image.pixelColor(r.left() + 1, r.top() + 1);
        int first = -1, last = -1;
        for (int x = r.left() + 1; x < r.right(); ++x)
            for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
                if (std::abs(image.pixelColor(x, y).lightness() - behind.lightness()) > 80) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return std::pair{first, last};
    };
    const int margin = app::TableStyle::cellMargin;
    const QPoint viewport = table.viewport()->pos();
    for (const char* column : {"cagr", "sharpe", "trades"}) {
        const int c = table.column(column);
        // The title over the figures' edge.
        const QRect title(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height());
        const auto [titleFirst, titleLast] = inkSpan(title.translated(header->pos()));
        ASSERT_GE(titleLast, 0) << column;
        EXPECT_NEAR(titleLast, header->pos().x() + title.right() - margin, 2) << column;
        // Each figure a margin from its cell's right edge.
        const QRect figure = table.visualRect(table.indexOf("a").siblingAtColumn(c)).translated(viewport);
        const auto [first, last] = inkSpan(figure);
        ASSERT_GE(last, 0) << column;
        EXPECT_NEAR(last, figure.right() - margin, 2) << column;
    }
    // Text a margin in from its cell's left edge, under its title's first letter.
    const int params = table.column("params");
    const QRect text = table.visualRect(table.indexOf("a").siblingAtColumn(params)).translated(viewport);
    const QRect title(header->sectionViewportPosition(params), 0, header->sectionSize(params), header->height());
    EXPECT_NEAR(inkSpan(text).first, text.left() + margin, 2);
    EXPECT_NEAR(inkSpan(title.translated(header->pos())).first, text.left() + margin, 2);
}

// Column widths kept from an arrangement saved while the runs' figures were narrower, or from a
// figure column dragged narrow, never cut a figure: each figure column opens to its widest figure
// as drawn, and a narrow pane takes the room from the text columns instead.
TEST(RunTable, RememberedWidthsNeverCutAFigure) {
    test::InTheApplicationsStyle style;
    RunTable table;
    table.resize(1280, 240);
    RunTable::Input narrow;
    narrow.rows = {row("a", "ma_trend", -0.066), row("b", "ma_trend", 0.012)};
    table.setInput(narrow);
    table.show();
    QApplication::processEvents();
    const app::RunColumns::Arrangement saved = table.arrangement();
    ASSERT_TRUE(saved.at("cagr").width.has_value());

    app::RunColumns::Arrangement dragged = saved;
    for (const char* column : {"cagr", "sharpe", "maxDrawdown", "trades"}) dragged[column].width = 30;
    struct Case {
        const char* what;
        app::RunColumns::Arrangement columns;
    };
    for (const Case& c : {Case{"saved over narrower figures", saved}, Case{"dragged narrow", dragged}}) {
        RunTable::Input wide;
        wide.rows = {row("c", "rsi2_pullback", 12.345), row("d", "rsi2_pullback", -0.7364)};
        for (auto& r : wide.rows) {
            kit::RunDigest d = *r.digest;
            d.metrics->sharpe = -12.34;
            d.metrics->closedTrades = 1234567;
            r.digest = d;
        }
        wide.columns = c.columns;
        for (const int width : {1280, 760}) {
            table.resize(width, 240);
            table.setInput(wide);
            QApplication::processEvents();
            const std::string what = std::string(c.what) + " at " + std::to_string(width);
            EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0) << what;
            QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            table.render(&image);
            const QPoint viewport = table.viewport()->pos();
            for (const char* column : {"cagr", "sharpe", "maxDrawdown", "trades"}) {
                for (const char* run : {"c", "d"}) {
                    const QRect box = table.visualRect(table.indexOf(run).siblingAtColumn(table.column(column))).translated(viewport);
                    const QColor behind = image.pixelColor(box.left() + 1, box.top() + 1);
                    // The first column of ink in the cell: a figure drawn whole and set to the
                    // right starts its whole width in from the cell's right margin.
                    int first = -1;
                    for (int x = box.left(); x <= box.right() && first < 0; ++x)
                        for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
                            if (std::abs(image.pixelColor(x, y).lightness() - behind.lightness()) > 80) {
                                first = x;
                                break;
                            }
                    const QString text = cell(table, run, column);
                    ASSERT_GE(first, 0) << what << " " << column << " " << run << ": nothing drawn";
                    EXPECT_NEAR(first, box.right() - app::TableStyle::cellMargin - table.fontMetrics().horizontalAdvance(text), 3)
                        << what << " " << column << " " << text.toStdString() << " is not drawn whole";
                }
            }
        }
        // The narrow pane found the room in the text column: the params are cut, not the figures.
        const int params = table.column("params");
        EXPECT_LT(table.header()->sectionSize(params),
                  2 * app::TableStyle::cellMargin + table.fontMetrics().horizontalAdvance(cell(table, "c", "params")))
            << c.what;
    }
}
