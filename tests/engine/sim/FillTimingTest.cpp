// Fill moments, and what a round trip leaves in cash, positions and the trade row.
#include <gtest/gtest.h>

#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;

TEST(SimFills, SmokeRuns) {
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(10, 10)));
    auto store = makeStore(d, "smoke");
    auto r = runScript(store, strategy("  enter when close > 0\n  size 100 shares\n  max bars 2\n  fill next_open"), {}, "smoke");
    EXPECT_EQ(r.folder.daily.size(), 10u);
}
