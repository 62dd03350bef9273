// The progress bar drawn over the application's icon.
#include <gtest/gtest.h>

#include <QImage>

#include "app/Support/DockTile.h"

using namespace qm::app;

// Checks the geometry of a progress bar in the tile's coordinates and then the pixels painted from
// it, so that the bar, its inset fill and the drawn picture agree.
TEST(DockTile, TheBarSitsLowInTheMiddleOfTheTile) {
    QRectF bar = DockTile::barRect({100, 100});
    EXPECT_DOUBLE_EQ(bar.left(), 20);
    EXPECT_DOUBLE_EQ(bar.width(), 60);
    EXPECT_DOUBLE_EQ(bar.height(), 7.5);
    EXPECT_DOUBLE_EQ(bar.bottom(), 82);  // 0.18 of the height above the bottom edge
    EXPECT_DOUBLE_EQ(DockTile::barRect({32, 32}).height(), 6) << "never thinner than 6";
}

TEST(DockTile, TheFillGrowsWithTheFractionFromARoundEnd) {
    EXPECT_TRUE(DockTile::fillRect({100, 100}, 0).isEmpty());
    QRectF half = DockTile::fillRect({100, 100}, 0.5);
    EXPECT_DOUBLE_EQ(half.left(), 21.5);
    EXPECT_DOUBLE_EQ(half.width(), 28.5);  // half of the inset width 57
    QRectF tiny = DockTile::fillRect({100, 100}, 0.01);
    EXPECT_DOUBLE_EQ(tiny.width(), tiny.height()) << "at least a round end";
    QRectF full = DockTile::fillRect({100, 100}, 1.0);
    EXPECT_DOUBLE_EQ(full.right(), 78.5);
}

// The fill runs from 21.5 to 50 across a tile of 100, so x 30 falls in it and x 70 in the bare
// track; y 78 lies within the bar's 74.5 to 82.
TEST(DockTile, TheDrawnTileShowsTheFill) {
    QImage tile = DockTile::pixmap(100, 0.5).toImage();
    QColor filled = tile.pixelColor(30, 78);
    QColor track = tile.pixelColor(70, 78);
    EXPECT_GT(filled.lightness(), 200) << "white fill in the first half";
    EXPECT_LT(track.lightness(), 150) << "dark track in the second half";
}
