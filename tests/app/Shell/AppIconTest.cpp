// The application's icon at the sizes desktops ask for, as set on the application and as
// installed into the hicolor theme.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>

#include "app/App/AppIcon.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::app;

namespace {

// Writes the icon set into a scratch folder and reads each file back as a PNG, then checks the
// error for a blocked folder and the sizes held by the in-memory icon. AppIcon::sizes drives the
// expectations throughout.
TEST(AppIcon, EverySizeIsWrittenWhereTheHicolorThemeLooksForIt) {
    test::ScratchDir scratch("icons");
    auto written = AppIcon::writeHicolor(scratch / "hicolor");
    // Stops here on a mismatch, because the loop uses one index for both lists: written[i] must be
    // the file for sizes[i].
    ASSERT_EQ(written.size(), AppIcon::sizes.size());
    for (size_t i = 0; i < written.size(); ++i) {
        const int n = AppIcon::sizes[i];
        const std::string edge = std::to_string(n);
        SCOPED_TRACE(edge);
        EXPECT_EQ(written[i], scratch / "hicolor" / (edge + "x" + edge) / "apps" / "quillmar.png");
        QImage png(QString::fromStdString(written[i].string()), "PNG");
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.size(), QSize(n, n));
        // The drawing: a rounded tile inset from transparent corners, not an empty square.
        EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(png.pixel(n / 2, n / 2)), 255);
        EXPECT_FALSE(std::filesystem::exists(written[i].string() + ".part"));
    }
    EXPECT_EQ(AppIcon::sizes.front(), 16);
    EXPECT_EQ(AppIcon::sizes.back(), 512);
}

TEST(AppIcon, AFolderThatCantBeMadeIsNamed) {
    test::ScratchDir scratch("icons-blocked");
    // The temporary stream closes at the end of this statement, so a regular file already stands
    // where writeHicolor needs a folder.
    std::ofstream(scratch / "hicolor") << "a file, not a folder";
    try {
        AppIcon::writeHicolor(scratch / "hicolor");
        FAIL() << "nothing can be written under a file";
    } catch (const std::runtime_error& e) {
        // 16 is the first size, so its path is the one expected in the message.
        EXPECT_NE(std::string(e.what()).find((scratch / "hicolor" / "16x16" / "apps" / "quillmar.png").string()),
                  std::string::npos)
            << e.what();
    }
}

TEST(AppIcon, TheApplicationsIconHoldsEverySize) {
    // A theme's icon may offer other sizes, so the check below would depend on the machine.
    if (QIcon::hasThemeIcon("quillmar")) GTEST_SKIP() << "an installed theme icon is used as it stands";
    const auto sizes = AppIcon::icon().availableSizes();
    for (int n : AppIcon::sizes) EXPECT_TRUE(sizes.contains(QSize(n, n))) << n;
}

}  // namespace
