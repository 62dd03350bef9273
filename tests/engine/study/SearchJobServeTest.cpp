// A search and a walk-forward through a real `qlm serve`: progress phases, the replies and the
// study folders they name.
#include <gtest/gtest.h>

#include "core/json/Json.h"
#include "core/messages/SearchSummary.h"
#include "core/messages/WalkForwardSummary.h"
#include "core/messages/params/WalkForwardParams.h"
#include "core/run/RunFolder.h"
#include "support/ServeProcess.h"
#include "tests/engine/study/StudyJobTestSupport.h"

using namespace studyjobtest;

namespace {

// Lists the phases in the order they came, folding repeats that follow each other: trials, trials,
// statistics becomes trials, statistics. A phase that came back after another would be listed
// again, so comparing the list also checks the order.
std::vector<std::string> phasesOf(const std::vector<core::Json>& lines) {
    std::vector<std::string> phases;
    for (const auto& l : lines)
        if (l.contains("event") && l["event"] == "progress") {
            std::string ph = l["data"]["phase"];
            if (phases.empty() || phases.back() != ph) phases.push_back(ph);
        }
    return phases;
}

}  // namespace

TEST(SearchJobServe, SearchAndWalkForwardThroughServe) {
    qm::test::ServeProcess s;
    const fs::path root = jobTempDir("serve");
    // The store has to be open before a search can run. Each request has its own id, and `until`
    // collects the lines up to that id's reply, which is therefore the last one.
    s.send({{"v", 1}, {"id", "1"}, {"method", "data.open"}, {"params", {{"store", smallStore().string()}}}});
    auto opened = s.until("1");
    ASSERT_FALSE(opened.empty());
    ASSERT_TRUE(opened.back().contains("result")) << opened.back().dump();

    // The folder must be new, as the second request below shows.
    const core::SearchParams search = gridSearch(root / "searches" / "grid");
    s.send({{"v", 1}, {"id", "2"}, {"method", "search"}, {"params", search.toJson()}});
    auto lines = s.until("2");
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.back().contains("result")) << lines.back().dump();
    const auto summary = core::JsonIn(lines.back()["result"]).as<core::SearchSummary>();
    EXPECT_EQ(summary.outDir, search.outDir);
    EXPECT_EQ(summary.trials, 12);
    EXPECT_TRUE(fs::exists(root / "searches" / "grid" / "manifest.json"));
    // The progress lines arrive before the reply, so the same batch of lines holds both.
    EXPECT_EQ(phasesOf(lines), (std::vector<std::string>{"trials", "statistics"}));

    // The same folder again is refused, and the study stays as it was.
    const std::string before = core::readFile(root / "searches" / "grid" / "trials.csv");
    s.send({{"v", 1}, {"id", "3"}, {"method", "search"}, {"params", search.toJson()}});
    auto again = s.until("3");
    ASSERT_TRUE(again.back().contains("error")) << again.back().dump();
    EXPECT_EQ(again.back()["error"]["code"], "BAD_REQUEST");
    EXPECT_EQ(core::readFile(root / "searches" / "grid" / "trials.csv"), before);

    core::WalkForwardParams wf;
    // Uses a folder of its own, since "grid" is now taken and would be refused.
    wf.search = gridSearch(root / "searches" / "wf");
    wf.isDays = 250;
    wf.oosDays = 60;
    s.send({{"v", 1}, {"id", "4"}, {"method", "walkforward"}, {"params", wf.toJson()}});
    auto wlines = s.until("4");
    ASSERT_FALSE(wlines.empty());
    ASSERT_TRUE(wlines.back().contains("result")) << wlines.back().dump();
    const auto wsummary = core::JsonIn(wlines.back()["result"]).as<core::WalkForwardSummary>();
    // Two folds at least, so the walk-forward really moves along the data and doesn't stop after
    // one window.
    EXPECT_GE(wsummary.folds, 2);
    EXPECT_EQ(phasesOf(wlines), (std::vector<std::string>{"trials", "simulate"}));
    // The out-of-sample result is a run folder like any other, so the ordinary reader must accept
    // it.
    const auto oos = core::RunFolder::read(root / "searches" / "wf" / "oos");
    EXPECT_FALSE(oos.daily.empty());
}
