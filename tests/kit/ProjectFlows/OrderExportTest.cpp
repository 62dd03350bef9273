// A run's next-session orders written for a broker by a real engine: the order list, the basket
// and a template of the user's own land at the chosen path; a bad template or a folder for a path
// fails with the engine's sentence and writes nothing.
#include <fstream>
#include <sstream>

#include "ProjectFlowsSupport.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/LockboxDraft.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Results/OrderExport.h"
#include "kit/Results/OrderWords.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

template <class T>
T exportAwaited(QFuture<T> f) {
    EXPECT_TRUE(spinUntil([&] { return f.isFinished(); }, 300000));
    return f.result();
}

std::string exportRead(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The error sentence of a failed future, or "" when it did not fail.
template <class T>
std::string exportFailure(QFuture<T> f) {
    EXPECT_TRUE(spinUntil([&] { return f.isFinished(); }, 300000));
    try {
        f.waitForFinished();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST_F(ProjectFlowTest, OrdersAreWrittenForABrokerByTheEngine) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    runToEnd(m, "rsi2_pullback");
    ASSERT_EQ(m.runs().size(), 1u);
    const fs::path run = m.runs()[0].url;
    const fs::path out = folder.parent_path() / "Exports";

    // What the Copy button would put on the clipboard: the engine's list with no file.
    const core::NextOrders shown = exportAwaited(m.engine().orders(QString::fromStdString(run.string()), core::OrderTemplate::list()));
    ASSERT_TRUE(shown.text);
    const auto panel = OrderExport::savePanel("rsi2_pullback", shown.after, core::OrderTemplate::list());
    EXPECT_EQ(panel.fileName, "rsi2_pullback orders " + shown.after + ".csv");

    // The list: the file holds exactly the engine's list; folders on the way are made.
    const fs::path list = out / "new" / panel.fileName;
    const core::NextOrders written = exportAwaited(m.live().writeOrders(run, core::OrderTemplate::list(), list));
    ASSERT_TRUE(written.written);
    EXPECT_EQ(written.written->path, list.string());
    EXPECT_EQ(written.after, shown.after);
    EXPECT_EQ(exportRead(list), *shown.text);
    EXPECT_EQ(written.orders.size(), shown.orders.size());

    // The basket: BasketTrader's columns, one line per order it keeps.
    const fs::path basket = out / OrderExport::savePanel("rsi2_pullback", shown.after, core::OrderTemplate::ibkrBasket()).fileName;
    EXPECT_EQ(basket.filename().string(), "rsi2_pullback basket " + shown.after + ".csv");
    exportAwaited(m.live().writeOrders(run, core::OrderTemplate::ibkrBasket(), basket));
    const std::string basketText = exportRead(basket);
    EXPECT_EQ(basketText.substr(0, basketText.find('\n')),
              "Action,Quantity,Symbol,SecType,Exchange,Currency,TimeInForce,OrderType,LmtPrice,AuxPrice");
    const auto left = OrderExport::leftOut(shown);
    EXPECT_EQ(std::count(basketText.begin(), basketText.end(), '\n'),
              1 + int64_t(shown.orders.size()) - left.coins - left.futures - left.forex);

    // A template of the user's own: one ticker a line.
    const fs::path tmpl = out / "tickers.txt";
    { std::ofstream(tmpl) << "after {{after}}\n{{#orders}}\n{{ticker}}\n{{/orders}}\n"; }
    const fs::path mine = out / "mine.csv";
    exportAwaited(m.live().writeOrders(run, core::OrderTemplate::fromFile(tmpl.string()), mine));
    std::string expected = "after " + shown.after + "\n";
    for (const auto& o : shown.orders) expected += o.ticker + "\n";
    EXPECT_EQ(exportRead(mine), expected);

    // Failures: the engine's sentence, and no file.
    { std::ofstream(tmpl) << "{{#orders}}{{ticker\n"; }
    const fs::path bad = out / "bad.csv";
    EXPECT_NE(exportFailure(m.live().writeOrders(run, core::OrderTemplate::fromFile(tmpl.string()), bad)).find("can’t be used"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_NE(exportFailure(m.live().writeOrders(run, core::OrderTemplate::list(), out)).find("names a folder, not a file"),
              std::string::npos);
    const fs::path missing = out / "no such template.txt";
    EXPECT_FALSE(exportFailure(m.live().writeOrders(run, core::OrderTemplate::fromFile(missing.string()), bad)).empty());
    EXPECT_FALSE(fs::exists(bad));
    // A failed export leaves an earlier file as it was.
    EXPECT_FALSE(exportFailure(m.live().writeOrders(run, core::OrderTemplate::fromFile(missing.string()), list)).empty());
    EXPECT_EQ(exportRead(list), *shown.text);
}

// A run made on all the data, then the lockbox sealed before its last day: the Orders tab's answer
// from the real engine says the orders are behind the lockbox, with its note; nothing of them is
// due, so the export row is off, and an export asked for all the same writes nothing.
TEST_F(ProjectFlowTest, AnOlderRunsOrdersBehindASealedLockboxAreNotDue) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    runToEnd(m, "rsi2_pullback");
    ASSERT_EQ(m.runs().size(), 1u);
    const fs::path run = m.runs()[0].url;
    const QString dir = QString::fromStdString(run.string());
    const core::NextOrders before = exportAwaited(m.engine().orders(dir, std::nullopt));
    EXPECT_EQ(before.status, core::NextOrders::Status::current);

    ASSERT_TRUE(m.projectData().dataEntry() && m.projectData().dataEntry()->lastDate);
    const core::LockboxSetting setting{*LockboxDraft::defaultStart(m.projectData().dataEntry()->lastDate), 0};
    auto sealing = m.lockbox().sealLockbox(setting);
    EXPECT_TRUE(spinUntil([&] { return sealing.isFinished(); }, 120000));
    ASSERT_EQ(exportFailure(sealing), "");
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->lockbox);

    const core::NextOrders sealed = exportAwaited(m.engine().orders(dir, std::nullopt));
    EXPECT_EQ(sealed.status, core::NextOrders::Status::sealed);
    EXPECT_EQ(sealed.after, before.after);
    EXPECT_FALSE(sealed.isDue()) << "the tab's export row is enabled only for orders that are due";
    for (const auto& o : sealed.orders) EXPECT_FALSE(o.isMarket() && o.value) << o.ticker << " priced behind the lockbox";
    const auto note = OrderWords::statusNote(sealed);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, "Behind the lockbox");
    EXPECT_FALSE(note->runAgain);

    const fs::path list = folder.parent_path() / "Exports" / "sealed.csv";
    EXPECT_NE(exportFailure(m.live().writeOrders(run, core::OrderTemplate::list(), list)), "");
    EXPECT_FALSE(fs::exists(list));
}
