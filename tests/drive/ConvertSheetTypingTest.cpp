// The convert sheet in its real window, typed into with real keys: listing forex pairs brings the
// note on rates under the caveats and emptying the field takes it away; an exchange code the
// check refuses shows its sentence in a warning callout and holds back "Convert and Import".
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/Data/ConvertSheet.h"
#include "app/Design/Callout.h"
#include "app/Shell/DataLibraryWindow.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ConversionSetup.h"

namespace qm::drive {
namespace {

class ConvertSheetTyping : public DriveTest {};

TEST_F(ConvertSheetTyping, PairsBringTheRatesNoteAndABadExchangeIsWarnedOf) {
    auto* library = app->showDataLibrary();
    ASSERT_TRUE(activate(library));
    // A folder of per-symbol files dropped on the window.
    library->offer(std::filesystem::path(QM_FIXTURES_DIR) / "data" / "ohlcv-ambiguous");
    app::ConvertSheet* sheet = library->convertSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible() && sheet->windowHandle() && sheet->windowHandle()->isExposed(); }, 10000));
    settle(200);
    QLabel* rates = sheet->ratesNote();
    ASSERT_NE(rates, nullptr);
    EXPECT_FALSE(rates->isVisible());

    clickAt(sheet->forexField()->mapToGlobal(sheet->forexField()->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return sheet->forexField()->hasFocus(); }, 5000));
    type(QStringLiteral("eurusd"));
    ASSERT_TRUE(waitUntil([&] { return rates->isVisible(); }, 5000)) << "no note on rates for the pairs typed";
    for (int i = 0; i < 6; ++i) press(QStringLiteral("BackSpace"));
    ASSERT_TRUE(waitUntil([&] { return sheet->forexField()->text().isEmpty(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !rates->isVisible(); }, 5000)) << "the note stayed with no pair listed";

    QWidget* warning = sheet->codeProblemCallout();
    EXPECT_FALSE(warning->isVisible());
    clickAt(sheet->exchangeField()->mapToGlobal(sheet->exchangeField()->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return sheet->exchangeField()->hasFocus(); }, 5000));
    type(QStringLiteral("1X"));
    ASSERT_TRUE(waitUntil([&] { return warning->isVisible(); }, 5000)) << "no warning for the exchange 1X";
    EXPECT_EQ(sheet->codeProblem()->text().toStdString(), kit::ConversionSetup::exchangeProblem);
    EXPECT_FALSE(sheet->convertButton()->isEnabled());
    press(QStringLiteral("BackSpace"));
    press(QStringLiteral("BackSpace"));
    EXPECT_TRUE(waitUntil([&] { return !warning->isVisible() && sheet->convertButton()->isEnabled(); }, 5000));

    press(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !app->model().dataLibraryModel().conversion(); }, 5000));
}

}  // namespace
}  // namespace qm::drive
