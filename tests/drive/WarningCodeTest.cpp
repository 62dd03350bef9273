// A run of a script without `rank by` that takes more signals than it has slots gets the engine's
// warning, which names the missing line as code. On the Assumptions tab (Ctrl+6) the sentence
// shows that code in the code face, and in the Issues list (Ctrl+Alt+3) between quotation marks:
// a bare backtick shows nowhere.
#include <QLabel>
#include <QTreeWidget>
#include <fstream>

#include "app/Editor/EditorStyle.h"
#include "app/Results/AssumptionsTab.h"
#include "app/Shell/Navigator.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class WarningCode : public DriveTest {};

TEST_F(WarningCode, TheMissingRankByReadsAsCodeOnTheAssumptionsTabAndInTheIssues) {
    ASSERT_TRUE(sampleOnScreen());
    // rsi2_pullback without its ranking line.
    {
        std::ifstream in(project().folder() / "rsi2_pullback.qlm");
        std::ofstream out(project().folder() / "no_rank.qlm");
        for (std::string line; std::getline(in, line);)
            if (line.find("rank by") == std::string::npos) out << line << "\n";
    }
    ASSERT_TRUE(waitUntil([&] { return listed("no_rank.qlm"); }, 20000)) << "the new script was never listed";
    ASSERT_FALSE(runThroughModel("no_rank.qlm").empty());

    ASSERT_TRUE(activate(window));
    press("Ctrl+6");
    QLabel* message = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* tab : window->findChildren<app::AssumptionsTab*>())
                if (tab->isVisible())
                    for (auto* l : tab->findChildren<QLabel*>())
                        if (l->text().contains("rank by")) message = l;
            return message != nullptr;
        },
        30000))
        << "Ctrl+6 showed no warning about the missing ranking";
    EXPECT_FALSE(message->text().contains('`')) << message->text().toStdString();
    EXPECT_TRUE(message->text().contains("font-family:'" + app::EditorStyle::font().family() + "'\">rank by</span>"))
        << message->text().toStdString();
    // The person reads the sentence without the engine's marks.
    QAccessibleInterface* read = waitFor(message->accessibleName(), QAccessible::StaticText, window, 5000);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->text(QAccessible::Name).contains('`'));

    press("Ctrl+Alt+3");
    auto* navigator = waitShown<app::Navigator>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidgetItem* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QTreeWidgetItemIterator it(navigator->list()); *it; ++it)
                if ((*it)->toolTip(0).contains("rank by")) row = *it;
            return row != nullptr;
        },
        30000))
        << "the Issues list holds no row of the warning";
    EXPECT_FALSE(row->text(0).contains('`')) << row->text(0).toStdString();
    EXPECT_TRUE(row->toolTip(0).contains("\u201crank by\u201d")) << row->toolTip(0).toStdString();
}

}  // namespace
}  // namespace qm::drive
