// A portfolio's strategy script renamed, moved to the Trash from its navigator row and put back with
// Ctrl+Z, in the real window, with the portfolio's last run shown and then its editor: the portfolio
// follows the new name, names the script it lacks while it is away, and Ctrl+R runs it again once
// the script is back.
#include <QComboBox>

#include "app/Portfolio/PortfolioEditor.h"
#include "app/Portfolio/PortfolioMenu.h"
#include "core/io/Files.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectScripts.h"

namespace qm::drive {
namespace {

class PortfolioStrategyTrash : public DriveTest {
protected:
    // The first strategy's script as the editor's picker shows it ("" when no editor shows).
    QString firstPicked() {
        auto* editor = shown<app::PortfolioEditor>();
        return editor && editor->scriptPicker(0) ? editor->scriptPicker(0)->currentText() : QString();
    }
};

TEST_F(PortfolioStrategyTrash, RenamedTrashedAndPutBackTheStrategyRunsAgain) {
    ASSERT_TRUE(sampleOnScreen());
    keepTrashInScratch();
    kit::ProjectModel& m = project();
    app::PortfolioMenu::newPortfolio(m.portfolioActions(), window);
    ASSERT_TRUE(waitUntil([&] { return !firstPicked().isEmpty(); }, 30000)) << "the new portfolio's editor never showed";
    const kit::PortfolioFile portfolio = shown<app::PortfolioEditor>()->portfolio();
    const std::string first = portfolio.read().strategies.at(0).script;
    kit::ScriptFile script;
    for (const auto& s : m.scripts())
        if (s.relativePath == first) script = s;
    ASSERT_EQ(script.relativePath, first);
    ASSERT_TRUE(waitUntil([&] { return m.canRunSelection(); }, 120000));
    ASSERT_TRUE(runWithCtrlR()) << "Ctrl+R made no portfolio run";
    ASSERT_TRUE(waitUntil([&] { return paneShows(window); }, 60000));

    // Renamed while its run shows: the portfolio runs it under the new name.
    m.scriptActions().renameScript(script, "dip_buyer");
    settle(200);
    EXPECT_EQ(portfolio.read().strategies.at(0).script, "dip_buyer.qlm");

    // Delete on its navigator row, confirmed: the portfolio keeps naming it and says it is missing.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("dip_buyer")));
    settle(200);
    answer = 0;  // Move to Trash
    press("Delete");
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(m.folder() / "dip_buyer.qlm"); }, 30000));
    EXPECT_EQ(portfolio.read().strategies.at(0).script, "dip_buyer.qlm");
    ASSERT_TRUE(clickNavigatorItem(QString::fromStdString(portfolio.name())));
    EXPECT_TRUE(waitUntil([&] { return firstPicked() == "dip_buyer.qlm (missing)"; }, 10000)) << firstPicked().toStdString();
    EXPECT_FALSE(m.canRunSelection()) << "a portfolio without its script runs";

    // Ctrl+Z puts it back; the portfolio, picked again, shows it and runs with Ctrl+R.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 10000));
    press("Ctrl+Z");
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(m.folder() / "dip_buyer.qlm"); }, 30000));
    ASSERT_TRUE(clickNavigatorItem(QString::fromStdString(portfolio.name())));
    EXPECT_TRUE(waitUntil([&] { return firstPicked() == "dip_buyer"; }, 10000)) << firstPicked().toStdString();
    ASSERT_TRUE(waitUntil([&] { return m.canRunSelection(); }, 120000)) << "the portfolio can't run with its script back";
    ASSERT_TRUE(runWithCtrlR()) << "Ctrl+R made no run once the script was back";
    ASSERT_TRUE(m.selectedRun());
    EXPECT_NE(core::readFile(m.selectedRun()->url / "portfolio.json").find("dip_buyer"), std::string::npos);
}

}  // namespace
}  // namespace qm::drive
