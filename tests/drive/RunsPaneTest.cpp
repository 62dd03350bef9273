// The Runs pane driven by hand: two runs chosen in the table stay chosen while the search field
// or a library folder narrows the list and after it widens again, so Compare, Flag and Tag act on
// both; the engine notice's "What Changed" opens the help at its section.
#include <QTreeView>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/History/HistoryPane.h"
#include "app/History/RunTable.h"
#include "app/Shell/HelpWindow.h"
#include "drive/DriveFixture.h"
#include "kit/App/HelpModel.h"
#include "kit/History/RunDigestCache.h"

namespace qm::drive {
namespace {

class RunsPane : public DriveTest {
protected:
    app::HistoryPane* pane = nullptr;
    app::RunTable* table = nullptr;

    void openPane() {
        press("Ctrl+Alt+2");
        pane = waitShown<app::HistoryPane>();
        ASSERT_NE(pane, nullptr) << "Ctrl+Alt+2 showed no Runs pane";
        table = pane->table();
        settle(300);
    }
    size_t listed() const { return table->shownIds().size(); }
    const std::set<std::string>& chosen() { return project().runLibrary().selectedRunIDs(); }
    void clickRun(const std::string& id, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QModelIndex at = table->indexOf(id);
        ASSERT_TRUE(at.isValid()) << id << " is not listed";
        clickAt(table->viewport()->mapToGlobal(table->visualRect(at).center()), modifiers);
    }
    // Both runs chosen, and the comparison below the table shows both.
    void expectBothChosen(const std::set<std::string>& both, const char* when) {
        EXPECT_EQ(chosen(), both) << when;
        EXPECT_NE(waitFor(QStringLiteral("Growth of $1 for 2 runs"), QAccessible::NoRole, window, 30000), nullptr)
            << "the comparison does not show both runs " << when;
    }
};

TEST_F(RunsPane, TwoChosenRunsStayChosenWhileTheListNarrowsAndFlagAndTagActOnBoth) {
    ASSERT_TRUE(sampleOnScreen());
    const std::string a = runThroughModel("rsi2_pullback.qlm");
    const std::string b = runThroughModel("ma_trend.qlm");
    // A tag that one of the two carries already.
    project().runsView().mark([&](kit::RunLibrary& l) { l.addTag("keep", {a}); });
    openPane();
    ASSERT_TRUE(waitUntil([&] { return listed() == 2; }, 30000));

    clickRun(a);
    clickRun(b, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return chosen().size() == 2; }, 5000)) << "Ctrl+click did not add the second run";
    const std::set<std::string> both{a, b};
    expectBothChosen(both, "after choosing");

    // Narrowed by the search field, then widened again.
    ASSERT_TRUE(click(QStringLiteral("Search Runs"), QAccessible::EditableText, window)) << "no search field";
    type(QStringLiteral("ma_trend"));
    ASSERT_TRUE(waitUntil([&] { return listed() == 1; }, 10000)) << "the search did not narrow the list";
    expectBothChosen(both, "while the search hides one");
    press("Ctrl+a");
    press("BackSpace");
    ASSERT_TRUE(waitUntil([&] { return listed() == 2; }, 10000)) << "clearing the search did not widen the list";
    expectBothChosen(both, "after the search was cleared");
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2) << "the table no longer shows both as chosen";

    // Narrowed by a library folder: Flag and Tag act on both, the hidden one too.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("ma_trend")));
    ASSERT_TRUE(waitUntil([&] { return listed() == 1; }, 10000)) << "the folder did not narrow the list";
    expectBothChosen(both, "while the folder hides one");

    ASSERT_TRUE(click(QStringLiteral("Flag"), QAccessible::NoRole, pane));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& library = project().runsView().library();
            return library.marks(a).flagged && library.marks(b).flagged;
        },
        5000))
        << "Flag did not flag both chosen runs";

    bool chose = false;
    whenPopupShows([&](QWidget* menu) { chose = click(QStringLiteral("keep"), QAccessible::MenuItem, menu); });
    ASSERT_TRUE(click(QStringLiteral("Tags"), QAccessible::NoRole, pane));
    ASSERT_TRUE(waitUntil([&] { return chose; }, 10000)) << "the Tags menu offered no tag keep";
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& library = project().runsView().library();
            auto has = [&](const std::string& id) {
                const auto tags = library.marks(id).tags;
                return std::find(tags.begin(), tags.end(), "keep") != tags.end();
            };
            return has(a) && has(b);
        },
        5000))
        << "the tag was not put on both chosen runs";

    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("All Runs")));
    ASSERT_TRUE(waitUntil([&] { return listed() == 2; }, 10000));
    expectBothChosen(both, "after the folder widened again");
}

TEST_F(RunsPane, WhatChangedOpensTheHelpAtGoldenReplays) {
    ASSERT_TRUE(sampleOnScreen());
    const std::string id = runThroughModel("rsi2_pullback.qlm");
    ASSERT_FALSE(id.empty());
    // The run says another engine made it.
    std::filesystem::path manifest;
    for (const auto& r : project().runs())
        if (r.id() == id) manifest = r.url / "manifest.json";
    ASSERT_TRUE(std::filesystem::exists(manifest)) << manifest;
    auto json = nlohmann::json::parse(std::ifstream(manifest));
    json["engine_version"] = "0.0.1";
    std::ofstream(manifest) << json.dump();
    // A run folder is written once, by the engine, and the application keeps what it read of it
    // (the run panel read this one as it finished). The hand edit stands for a run another engine
    // wrote, read afresh as when the project is opened.
    // A read of the folder already under way (the navigator's sparkline, the folder watch) may
    // store what it read before the edit after the eviction: the edited digest is read now, and
    // read again until it is the one kept.
    auto& digests = kit::RunDigestCache::shared();
    const auto folder = manifest.parent_path();
    int edited = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto kept = digests.cached(folder);
            if (kept && kept->manifest.engineVersion == "0.0.1") return ++edited >= 20;
            edited = 0;
            digests.evict({folder});
            digests.readDigest(folder);
            settle(100);
            return false;
        },
        10000))
        << "the edited manifest was never read";
    openPane();

    auto* button = waitFor(QStringLiteral("What Changed"), QAccessible::Button, window, 30000);
    ASSERT_NE(button, nullptr) << "no engine notice with What Changed";
    click(button);
    app::HelpWindow* help = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* h = qobject_cast<app::HelpWindow*>(w); h && h->isVisible()) help = h;
            return help && help->isVisible();
        },
        10000))
        << "What Changed opened no help window";
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& s = help->model().selection();
            const auto& target = help->model().scrollTarget();
            return s && (s->id == "golden-replays" || (target && *target == "golden-replays"));
        },
        60000))
        << "the help does not show the golden replays section";
}

}  // namespace
}  // namespace qm::drive
