// The benchmark follows its ticker from data to data, in the sample's window with the real engine:
// other data without the benchmark's security runs without a benchmark and the run panel says so;
// data that has it under another id runs against that security; back on the sample, the sample's
// benchmark again. Never against whatever security has the id the settings hold.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/Run/RunPanel.h"
#include "app/Shell/ShellFixture.h"
#include "core/run/RunFolder.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/SampleProject.h"
#include "kit/Model/ProjectRunning.h"
#include "support/ImportFolderWriter.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

class BenchmarkDataFlows : public test::ShellTest {
protected:
    // Whether a shown label of the window's run panel reads `text`.
    static bool panelShows(app::ProjectWindow* w, const QString& text) {
        for (auto* panel : w->findChildren<app::RunPanel*>()) {
            panel->redraw();
            for (QLabel* l : panel->findChildren<QLabel*>())
                if (l->text().contains(text) && l->isVisibleTo(w)) return true;
        }
        return false;
    }
    // Runs rsi2_pullback; the settings the engine recorded in the new run's folder.
    core::RunSettings runAndRead(kit::ProjectModel& m) {
        std::set<std::string> before;
        for (const auto& r : m.runs()) before.insert(r.id());
        m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
        m.running().runCurrent(*m.selectedScript(), m.file().run);
        std::optional<kit::RunEntry> made;
        EXPECT_TRUE(test::spinUntil(
            [&] {
                if (m.jobs().activeRun()) return false;
                for (const auto& r : m.runs())
                    if (!before.count(r.id())) made = r;
                return made.has_value();
            },
            300000))
            << "no run was made";
        if (!made) return {};
        return core::RunFolder::read(made->url).config.run;
    }
};

TEST_F(BenchmarkDataFlows, OtherDataRunsAgainstTheBenchmarksTickerOrWithoutIt) {
    app::ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    const auto sampleBenchmark = m.file().run.benchmark;
    ASSERT_TRUE(sampleBenchmark);
    ASSERT_EQ(m.file().benchmarkTickerNow(), std::optional<std::string>("SYNSPY"));
    const kit::SidebarItem back = *m.selection();
    const QDate from(2015, 1, 2), to(2016, 12, 30);

    // Four securities, none of them SYNSPY, and the first has the id SYNSPY has in the sample.
    const fs::path mine = scratch / "exports" / "My Stocks";
    test::writeImportFolder(mine, test::fourStocksFrom(sampleBenchmark->rawValue), from, to);
    const auto stocks = imported(mine);
    ASSERT_TRUE(stocks);
    openDataFromMenu(w, stocks->name, back);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m.projectData().benchmarkInData());
    EXPECT_FALSE(m.projectData().benchmarkInData()->found) << "the data has no SYNSPY";
    // The run goes without a benchmark, never against ACME, and the panel says why.
    EXPECT_FALSE(runAndRead(m).benchmark.has_value());
    EXPECT_EQ(m.file().run.benchmark, sampleBenchmark) << "the settings keep the benchmark for data that has it";
    m.tabs().setShowsInspector(true);
    m.tabs().setInspectorTab(kit::InspectorTab::settings);
    EXPECT_TRUE(test::spinUntil([&] { return panelShows(w, QStringLiteral("No SYNSPY in My Stocks")); }, 10000))
        << "the run panel does not say the data lacks the benchmark";

    // Data where SYNSPY has another id: the run benchmarks against that security.
    const fs::path other = scratch / "exports" / "With Index";
    const int64_t indexID = sampleBenchmark->rawValue + 7;
    test::writeImportFolder(other, {{sampleBenchmark->rawValue, "ACME", 50}, {indexID, "SYNSPY", 90}}, from, to);
    const auto withIndex = imported(other);
    ASSERT_TRUE(withIndex);
    openDataFromMenu(w, withIndex->name, back);
    if (HasFatalFailure()) return;
    EXPECT_EQ(runAndRead(m).benchmark, std::optional(core::SecurityID{indexID}));
    EXPECT_FALSE(panelShows(w, QStringLiteral("No SYNSPY in")));

    // Back on the sample's data: the sample's own SYNSPY.
    openDataFromMenu(w, kit::SampleProject::dataName, back);
    if (HasFatalFailure()) return;
    EXPECT_EQ(runAndRead(m).benchmark, sampleBenchmark);
}

}  // namespace

TEST_F(BenchmarkDataFlows, WithNoDataOpenTheBenchmarkIsItsTickerAlone) {
    app::ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    ASSERT_EQ(m.file().benchmarkTickerNow(), std::optional<std::string>("SYNSPY"));
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    m.tabs().setShowsInspector(true);
    m.tabs().setInspectorTab(kit::InspectorTab::settings);
    EXPECT_TRUE(test::spinUntil([&] { return panelShows(w, QStringLiteral("Synthetic Market Fund")); }, 30000));

    // The data closes (its entry went, say): the id names no security of any data open.
    m.projectData().setOpenData(std::nullopt);
    const auto statusLine = [&] {
        for (auto* panel : w->findChildren<app::RunPanel*>()) {
            panel->redraw();
            for (QLabel* l : panel->findChildren<QLabel*>())
                if (l->text() == QStringLiteral("SYNSPY") && l->isVisibleTo(w)) return true;
        }
        return false;
    };
    EXPECT_TRUE(test::spinUntil(statusLine, 10000)) << "the benchmark is not named by its ticker";
    EXPECT_FALSE(panelShows(w, QStringLiteral("Security ")));
    EXPECT_FALSE(panelShows(w, QStringLiteral("Synthetic Market Fund")));
}
