// A reference table as drawn: whatever font or lines its cells take once it is on screen, every
// row shows whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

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

}  // namespace
