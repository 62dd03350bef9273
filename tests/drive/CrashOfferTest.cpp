// The crash offered on the welcome window: closing its report sheet with the window manager's
// close (Alt+F4) only puts the sheet away, and the welcome window goes on offering the report;
// Escape in the sheet is Don't Send, and the offer is gone.
#include <QApplication>
#include <QPushButton>
#include <fstream>

#include "app/Shell/WelcomeWindow.h"
#include "app/Support/CrashReportSheet.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class CrashOffer : public DriveTest {
protected:
    // The report sheet of the offered crash, opened by a click on the welcome window's line and in
    // front with the keyboard.
    app::CrashReportSheet* openSheet(app::WelcomeWindow* welcome) {
        QPushButton* line = welcome->crashLine();
        if (!line || !line->isVisible()) return nullptr;
        clickAt(line->mapToGlobal(line->rect().center()));
        app::CrashReportSheet* sheet = nullptr;
        waitUntil(
            [&] {
                sheet = app->crashSheet();
                return sheet && sheet->isVisible() && sheet->isActiveWindow();
            },
            10000);
        return sheet && sheet->isActiveWindow() ? sheet : nullptr;
    }
};

TEST_F(CrashOffer, ClosingTheSheetsWindowKeepsTheOfferAndEscapeDeclinesIt) {
    std::filesystem::create_directories(home() / "Logs");
    std::ofstream(home() / "Logs" / "engine-app.log") << "--- qlm serve, launch 1\nqlm: panicked at src/sim.rs:10:5\n";
    settings->setValue("CrashesSeenUntil", "2020-01-01T00:00:00.000Z");
    settings->sync();
    // The logs are looked through as the application starts.
    test::ShellTest::TearDown();
    SetUp();
    ASSERT_TRUE(waitUntil([&] { return app->model().crashChecked().isFinished(); }, 10000));

    app::WelcomeWindow* welcome = app->showWelcome();
    ASSERT_TRUE(activate(welcome));
    ASSERT_FALSE(welcome->crashText().isEmpty()) << "no crash offered";

    app::CrashReportSheet* sheet = openSheet(welcome);
    ASSERT_NE(sheet, nullptr) << "the line opened no report sheet";
    press("Alt+F4");
    ASSERT_TRUE(waitUntil([&] { return app->crashSheet() == nullptr || !app->crashSheet()->isVisible(); }, 10000))
        << "Alt+F4 left the sheet open";
    settle(200);
    EXPECT_TRUE(app->model().crash().has_value()) << "closing the window declined the report";
    EXPECT_FALSE(welcome->crashText().isEmpty()) << "the welcome window no longer offers the report";

    // The offer is still there to open; Escape is Don't Send.
    ASSERT_TRUE(activate(welcome));
    sheet = openSheet(welcome);
    ASSERT_NE(sheet, nullptr) << "the report can't be opened again";
    press("Escape");
    EXPECT_TRUE(waitUntil([&] { return !app->model().crash().has_value(); }, 10000)) << "Escape kept the offer";
    EXPECT_TRUE(waitUntil([&] { return welcome->crashText().isEmpty(); }, 10000));
}

}  // namespace
}  // namespace qm::drive
