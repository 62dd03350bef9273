// The benchmark follows its ticker from data to data in the real window: runs made with Ctrl+R on
// data without the benchmark's security go without one and the run panel says so; on data that
// has it under another id they run against it; and "Use This Run’s ▸ Run Settings" of such a run
// keeps the ticker, so back on the sample the sample's own benchmark is used again.
#include <QLabel>

#include "core/run/RunFolder.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/SampleProject.h"
#include "support/ImportFolderWriter.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

class BenchmarkData : public DriveTest {
protected:
    // Runs the selected script with Ctrl+R; the settings the engine recorded in the new run.
    std::optional<core::RunSettings> runByHand() {
        kit::ProjectModel& m = project();
        std::set<std::string> before;
        for (const auto& r : m.runs()) before.insert(r.id());
        press("Ctrl+R");
        std::optional<kit::RunEntry> made;
        const bool ran = waitUntil(
            [&] {
                if (m.jobs().activeRun()) return false;
                for (const auto& r : m.runs())
                    if (!before.count(r.id())) made = r;
                return made.has_value() && m.selection() == kit::SidebarItem::run(made->id());
            },
            300000);
        EXPECT_TRUE(ran) << "Ctrl+R made no run";
        if (!ran) return std::nullopt;
        return core::RunFolder::read(made->url).config.run;
    }
    // Whether a shown label of the window reads a text that starts with `text`.
    bool windowShows(const QString& text) {
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->isVisible() && l->text().startsWith(text)) return true;
        return false;
    }
    // The texts of the shown run recipe's benchmark row: its value, and its note when it has one.
    QStringList benchmarkRecipe() {
        QStringList texts;
        for (QWidget* section : window->findChildren<QWidget*>(QStringLiteral("recipeSection"))) {
            if (!section->isVisible()) continue;
            const auto values = section->findChildren<QLabel*>(QStringLiteral("recipeValue"));
            const auto title = section->findChildren<QLabel*>();
            bool benchmark = false;
            for (QLabel* l : title) benchmark = benchmark || l->text() == QStringLiteral("Benchmark");
            if (!benchmark) continue;
            for (QLabel* l : values) texts << l->text();
            for (QLabel* l : section->findChildren<QLabel*>(QStringLiteral("recipeNote"))) texts << l->text();
        }
        return texts;
    }
    void openData(const std::string& name) {
        kit::ProjectModel& m = project();
        const kit::SidebarItem back = kit::SidebarItem::script("rsi2_pullback.qlm");
        openDataFromMenu(window, name, back);
        m.setSelection(back);
        ASSERT_TRUE(activate(window));
    }
};

TEST_F(BenchmarkData, SwitchingDataFollowsTheBenchmarksTicker) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    const auto sampleBenchmark = m.file().run.benchmark;
    ASSERT_TRUE(sampleBenchmark);
    ASSERT_EQ(m.file().benchmarkTickerNow(), std::optional<std::string>("SYNSPY"));
    const QDate from(2015, 1, 2), to(2016, 12, 30);

    // Four securities, none of them SYNSPY, the first with the id SYNSPY has in the sample.
    const fs::path mine = scratch / "exports" / "My Stocks";
    test::writeImportFolder(mine, test::fourStocksFrom(sampleBenchmark->rawValue), from, to);
    const auto stocks = imported(mine);
    ASSERT_TRUE(stocks);
    openData(stocks->name);
    if (HasFatalFailure()) return;
    auto ran = runByHand();
    ASSERT_TRUE(ran);
    EXPECT_FALSE(ran->benchmark) << "the run was benchmarked against ACME";
    m.tabs().setShowsInspector(true);
    m.tabs().setInspectorTab(kit::InspectorTab::settings);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    EXPECT_TRUE(waitUntil([&] { return windowShows(QStringLiteral("No SYNSPY in My Stocks")); }, 30000))
        << "the run panel does not say the data lacks the benchmark";
    // Its recipe: no benchmark, as the project would run on this data now.
    m.setSelection(kit::SidebarItem::run(m.runs().front().id()));
    m.tabs().setInspectorTab(kit::InspectorTab::info);
    EXPECT_TRUE(waitUntil([&] { return benchmarkRecipe() == QStringList{QStringLiteral("None")}; }, 30000))
        << benchmarkRecipe().join(QStringLiteral(" / ")).toStdString();
    m.tabs().setInspectorTab(kit::InspectorTab::settings);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));

    // SYNSPY under another id: the run goes against it.
    const fs::path other = scratch / "exports" / "With Index";
    const int64_t indexID = sampleBenchmark->rawValue + 7;
    test::writeImportFolder(other, {{sampleBenchmark->rawValue, "ACME", 50}, {indexID, "SYNSPY", 90}}, from, to);
    const auto withIndex = imported(other);
    ASSERT_TRUE(withIndex);
    openData(withIndex->name);
    if (HasFatalFailure()) return;
    ran = runByHand();
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->benchmark, std::optional(core::SecurityID{indexID}));
    EXPECT_FALSE(windowShows(QStringLiteral("No SYNSPY in")));

    // Its recipe: the benchmark the project runs with on this data now, under the same id.
    m.tabs().setInspectorTab(kit::InspectorTab::info);
    EXPECT_TRUE(waitUntil([&] { return benchmarkRecipe() == QStringList{QStringLiteral("SYNSPY")}; }, 30000))
        << benchmarkRecipe().join(QStringLiteral(" / ")).toStdString();

    // Its settings taken with "Use This Run’s ▸ Run Settings" (the project's cash changed since)
    // keep the ticker beside the id.
    kit::ProjectFile changed = m.file();
    changed.run.initialCash = core::Money{50'000'000'000};
    kit::Project{m.folder(), changed}.save();
    m.contents().setFile(changed);
    QAccessibleInterface* use = waitFor(QStringLiteral("Use This Run\u2019s"), QAccessible::NoRole, window, 30000);
    ASSERT_NE(use, nullptr);
    bool chose = false;
    whenPopupShows([&](QWidget* menu) { chose = click(QStringLiteral("Run Settings"), QAccessible::MenuItem, menu); });
    ASSERT_TRUE(click(use));
    ASSERT_TRUE(waitUntil([&] { return chose; }, 10000)) << "the menu offers no Run Settings";
    ASSERT_TRUE(waitUntil([&] { return m.file().run.benchmark == core::SecurityID{indexID}; }, 10000));
    EXPECT_EQ(m.file().benchmarkTickerNow(), std::optional<std::string>("SYNSPY"));

    // Back on the sample: its own SYNSPY, not whatever has the other data's id.
    openData(kit::SampleProject::dataName);
    if (HasFatalFailure()) return;
    ran = runByHand();
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->benchmark, sampleBenchmark);
}

}  // namespace
}  // namespace qm::drive
