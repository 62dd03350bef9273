// The settings a job takes to the engine when the benchmark was chosen by a ticker: the open data's
// security of that ticker, or no benchmark, never the id of other data.
#include <gtest/gtest.h>

#include "kit/Run/BenchmarkInData.h"

using namespace qm;
using namespace qm::kit;

namespace {

// Builds ticker lookup results by hand and checks which benchmark id ends up in the settings sent.
// `answer` makes a resolution with a single match, `BenchmarkInData::of` ties it to a data key and
// a ticker, and `applied` weighs both against the job's own before it replaces the id. A match
// without an id plays the ticker that the data does not hold.
core::TickerResolution answer(std::optional<int64_t> id) {
    core::TickerResolution r;
    core::TickerResolution::Match m;
    m.ticker = "SYNSPY";
    if (id) m.id = core::SecurityID{*id};
    m.name = "Synthetic Market Fund";
    r.results.push_back(m);
    return r;
}

}  // namespace

TEST(BenchmarkInData, JobsBenchmarkAgainstTheOpenDatasSecurityOfTheTicker) {
    core::RunSettings settings;
    // The saved id 1 differs from the looked-up 9, so a stale id that slips through fails the
    // case.
    settings.benchmark = core::SecurityID{1};
    settings.slippage = core::Ppm{500};
    const auto has = BenchmarkInData::of("open", "SYNSPY", answer(9));
    const auto lacks = BenchmarkInData::of("open", "SYNSPY", answer(std::nullopt));
    struct Case {
        const char* name;
        std::optional<std::string> ticker;
        std::optional<BenchmarkInData> lookedUp;
        std::optional<int64_t> sent;
    };
    // A lookup counts when its data key and its ticker both equal the job's; otherwise the
    // benchmark is dropped. With no ticker the lookup is ignored and id 1 stays.
    const std::vector<Case> cases = {
        {"the data has the ticker under another id", "SYNSPY", has, 9},
        {"the data has no such security", "SYNSPY", lacks, std::nullopt},
        {"not looked up in this data", "SYNSPY", BenchmarkInData::of("other", "SYNSPY", answer(9)), std::nullopt},
        {"looked up for another ticker", "SPY", has, std::nullopt},
        {"not looked up at all", "SYNSPY", std::nullopt, std::nullopt},
        {"chosen without a ticker: by id, as before", std::nullopt, lacks, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = BenchmarkInData::applied(settings, c.ticker, c.lookedUp, "open");
        EXPECT_EQ(sent.benchmark, c.sent ? std::optional(core::SecurityID{*c.sent}) : std::nullopt);
        EXPECT_EQ(sent.slippage, settings.slippage) << "the other settings go as they are";
    }
    // Settings without a benchmark stay without one.
    EXPECT_FALSE(BenchmarkInData::applied(core::RunSettings{}, "SYNSPY", has, "open").benchmark);
    // Must stop the test when empty, because the next line dereferences it.
    ASSERT_TRUE(has.found);
    EXPECT_EQ(has.found->name, "Synthetic Market Fund");
    EXPECT_EQ(BenchmarkInData::missingLine("SYNSPY", "My Stocks"), "No SYNSPY in My Stocks: runs show no benchmark comparison.");
}
