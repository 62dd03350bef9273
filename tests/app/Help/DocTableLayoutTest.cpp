// A reference table as drawn: whatever font or lines its cells take once it is on screen, every
// row shows whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>

#include "app/Design/Palette.h"
#include "app/Help/DocViews.h"

using namespace qm;
using namespace qm::app;
using core::DocBlock;

namespace {

void settle() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

TEST(DocTableLayout, RowsStayWholeWhenTheCellsGrowAfterTheTableIsShown) {
    DocBlock table;
    table.type = DocBlock::Type::table;
    table.header = {"Function", "What it gives"};
    for (const char* name : {"sma(x, n)", "ema(x, n)", "wma(x, n)", "rsi(x = close, n = 14)", "roc(x, n)"})
        table.rows.push_back({name, "The moving average of the last n values, seeded with their mean."});
    QWidget page;
    DocBlocksView* view = new DocBlocksView({table}, &page);
    view->resize(700, 400);
    page.resize(700, 600);
    page.show();
    settle();
    // The page's text grows once it is shown (a larger font given to the page).
    QFont larger = page.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.6);
    page.setFont(larger);
    view->adjustSize();
    settle();
    view->adjustSize();
    settle();
    const auto cells = view->findChildren<QLabel*>(QStringLiteral("docCell"));
    ASSERT_EQ(cells.size(), 10);
    for (QLabel* cell : cells) {
        // The cell is as tall as its text, and the table shows it all: nothing is cut at its foot.
        EXPECT_GE(cell->height(), cell->fontMetrics().height()) << cell->text().toStdString();
        QWidget* viewport = cell->parentWidget()->parentWidget();
        const QRect inViewport(cell->mapTo(viewport, QPoint(0, 0)), cell->size());
        EXPECT_LE(inViewport.bottom(), viewport->height()) << cell->text().toStdString() << " is cut";
    }
}


// A dark desktop's palette whose frame colour lies a step from its window, as common dark themes
// have it.
QPalette tableDarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x34));
    return p;
}

// The line under a table's header, as drawn: the strongest contrast with the window found on the
// rows between the header's text and the first cell's, across the header's width.
TEST(DocTableLayout, TheHeaderRuleReadsInLightAndDark) {
    DocBlock table;
    table.type = DocBlock::Type::table;
    table.header = {"File", "Columns"};
    table.rows = {{"bars.csv", "id,date,open,high,low,close,volume"}, {"rates.csv", "currency,date,rate"}};
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Mid, QColor(0xb8, 0xb8, 0xb8));
    for (const auto& [name, palette] : {std::pair{"light", light}, std::pair{"dark", tableDarkPalette()}}) {
        SCOPED_TRACE(name);
        QWidget page;
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        DocBlocksView* view = new DocBlocksView({table}, &page);
        page.resize(600, 300);
        view->resize(600, 300);
        page.show();
        settle();
        QLabel* header = nullptr;
        QLabel* cell = nullptr;
        for (QLabel* l : view->findChildren<QLabel*>()) {
            if (l->text() == QStringLiteral("File")) header = l;
            if (l->objectName() == QStringLiteral("docCell") && l->text() == QStringLiteral("bars.csv")) cell = l;
        }
        ASSERT_TRUE(header && cell);
        const QImage image = page.grab().toImage();
        const QColor window = palette.color(QPalette::Window);
        const int top = header->mapTo(&page, QPoint(0, header->height())).y();
        const int bottom = cell->mapTo(&page, QPoint(0, 0)).y();
        ASSERT_LT(top, bottom);
        const int left = header->mapTo(&page, QPoint(0, 0)).x();
        double best = 1;
        for (int y = top; y < bottom; ++y)
            best = std::max(best, Palette::contrast(image.pixelColor(left + 20, y), window));
        EXPECT_GE(best, 1.5) << "the rule under the header is lost in the window";
    }
}

}  // namespace
