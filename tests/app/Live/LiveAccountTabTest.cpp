// A live account's "Your Account" tab over a replay the engine wrote (a replay is an ordinary run
// folder, so an engine-made run stands in): six tabs offered in order, the project's run tab
// followed both ways, and notes in place of Robustness and Orders.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include "RunProjectTest.h"
#include "app/Design/MetricTable.h"
#include "app/Design/Symbols.h"
#include "app/Live/LiveAccountTab.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "core/run/RunFolder.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm;
using namespace qm::app;

namespace {

class LiveAccountTabTest : public test::RunProjectTest {
protected:
    static void SetUpTestSuite() { makeRun("live-account-tab"); }
    std::shared_ptr<const core::RunFolder> replay() const {
        return std::make_shared<core::RunFolder>(core::RunFolder::read(dir_->path() / "run"));
    }
    LiveAccountTabModels models() const {
        return {model_->projectData(), model_->navigation(), model_->engine(), model_->tabs()};
    }
};

}  // namespace

TEST_F(LiveAccountTabTest, OffersSixTabsAndFollowsTheProjectsRunTab) {
    using T = kit::RunTab;
    EXPECT_EQ(LiveAccountTab::tabs(),
              (std::vector<T>{T::overview, T::timeline, T::returns, T::trades, T::chart, T::assumptions}));
    model_->tabs().setRunTab(T::returns);
    LiveAccountTab tab(replay(), models());
    tab.resize(1000, 700);
    tab.show();
    EXPECT_EQ(tab.picker()->offered(), LiveAccountTab::tabs());
    EXPECT_EQ(tab.picker()->findChildren<QToolButton*>().size(), 6);
    EXPECT_EQ(tab.picker()->findChildren<QToolButton*>("runTabRobustness").size(), 0);
    // It opens on the tab last chosen anywhere in the window.
    EXPECT_EQ(tab.pane()->tab(), T::returns);
    EXPECT_EQ(tab.pane()->folder(), dir_->path() / "run");
    EXPECT_TRUE(tab.noteTitle().isEmpty());

    // A choice here is the window's choice.
    tab.picker()->findChild<QToolButton*>("runTabSummary")->click();
    EXPECT_EQ(model_->tabs().runTab(), T::overview);
    EXPECT_EQ(tab.pane()->tab(), T::overview);
    EXPECT_TRUE(test::spinFor([&] { return !tab.pane()->loading(); }, 60000));
    EXPECT_NE(tab.pane()->tabWidget(), nullptr);
    // The Summary's figures are the account's, named so beside the Tracking tab's "You".
    MetricTable* figures = nullptr;
    ASSERT_TRUE(test::spinFor([&] { return (figures = tab.pane()->findChild<MetricTable*>()) != nullptr; }, 60000));
    EXPECT_EQ(figures->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Your account"));
}

TEST_F(LiveAccountTabTest, RobustnessAndOrdersSayWhereToLook) {
    struct Case {
        kit::RunTab tab;
        const char* title;
        const char* symbol;
    };
    for (const Case& c : {Case{kit::RunTab::robustness, "Not for an Account", "die.face.5"},
                          Case{kit::RunTab::orders, "On the Live Page", "dot.radiowaves.left.and.right"}}) {
        model_->tabs().setRunTab(c.tab);
        LiveAccountTab tab(replay(), models());
        tab.show();
        EXPECT_EQ(tab.noteTitle(), c.title);
        EXPECT_FALSE(tab.pane()->isVisible());
        bool shown = false, symbol = false;
        for (auto* label : tab.findChildren<QLabel*>()) {
            shown |= label->isVisible() && label->text() == c.title;
            symbol |= label->isVisible() && !label->pixmap().isNull();
        }
        EXPECT_TRUE(shown) << c.title;
        // Its symbol stands above it, where the design system draws it.
        EXPECT_EQ(symbol, Symbols::known(QString::fromLatin1(c.symbol))) << c.title;
        // Neither button is on; choosing Timeline replaces the note with the results.
        for (auto* b : tab.picker()->findChildren<QToolButton*>()) EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
        model_->tabs().setRunTab(kit::RunTab::timeline);
        EXPECT_TRUE(tab.noteTitle().isEmpty());
        EXPECT_TRUE(tab.pane()->isVisible());
        EXPECT_EQ(tab.pane()->tab(), kit::RunTab::timeline);
    }
}
