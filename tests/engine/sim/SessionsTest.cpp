// The exchange's sessions as runs read them: a date on which only one of twelve securities trades
// (a stray Saturday) is no session, so orders wait for the next one and weeks end on Friday; a
// security that misses a week's last day sees the finished week only after it; and a run whose
// entry rules never hold says so.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/values/Day.h"
#include "engine/data/DataService.h"
#include "engine/lang/Checker.h"
#include "engine/sim/SignalsInputs.h"
#include "SimTestSupport.h"

using namespace simtest;
namespace data = qm::engine::data;
namespace core = qm::core;
namespace lang = qm::engine::lang;

namespace {

const DayNumber kSaturday = kDay0 + 5;  // 2024-01-06

// Twelve securities on the weekdays of three weeks from Monday 2024-01-01, flat at 10; S1 also has
// a bar on Saturday 2024-01-06; S2 closes at 11 on Friday 2024-01-05 and opens Monday at 12; S3
// misses Friday 2024-01-12.
data::MarketData twelve() {
    data::MarketData d;
    for (int64_t id = 1; id <= 12; ++id) {
        data::SecurityData s;
        s.id = id;
        s.name = "S" + std::to_string(id) + " Inc";
        s.exchange = "NYSE";
        s.tickers.push_back({"S" + std::to_string(id), kDay0, std::nullopt});
        for (DayNumber day = kDay0; day < kDay0 + 21; ++day) {
            const bool weekday = (day - kDay0) % 7 < 5;
            if (!weekday && !(id == 1 && day == kSaturday)) continue;
            if (id == 3 && day == kDay0 + 11) continue;
            double o = 10, c = 10 + 0.01 * double(day - kDay0);
            if (id == 2 && day == kDay0 + 4) o = c = 11;
            if (id == 2 && day == kDay0 + 7) o = 12;
            s.addBar(day, px(o), px(std::max(o, c)), px(std::min(o, c)), px(c), 1'000'000);
        }
        d.securities.push_back(std::move(s));
    }
    return d;
}

std::string iso(DayNumber d) { return data::dayOf(d).iso(); }

}  // namespace

TEST(SimSessions, AThinDateIsNoSessionOfTheExchange) {
    auto store = makeStore(twelve(), "thin");
    // The calendar leaves the Saturday out; the security keeps its bar, and the quality check
    // still reports the date.
    auto cal = store->store()->calendar("NYSE");
    EXPECT_EQ(std::count(cal.begin(), cal.end(), kSaturday), 0);
    EXPECT_EQ(std::count(cal.begin(), cal.end(), kDay0 + 4), 1);
    const auto bars = store->visibleBars(0);
    EXPECT_EQ(std::count(bars.date.begin(), bars.date.end(), kSaturday), 1);
    const auto report = data::qualityOf(*store, std::nullopt);
    bool reported = false;
    for (const auto& f : report.findings) reported |= f.code == "THIN_DATE" && f.date && *f.date == data::dayOf(kSaturday);
    EXPECT_TRUE(reported);
    // A view of the store as it stood on an earlier day builds its calendar the same way.
    auto view = store->store()->through(kDay0 + 9);
    auto viewCal = view->calendar("NYSE");
    EXPECT_EQ(std::count(viewCal.begin(), viewCal.end(), kSaturday), 0);
    EXPECT_EQ(viewCal.back(), kDay0 + 9);

    // S2's Friday signal is ordered for the next session, Monday, and fills at its open.
    auto r = runScript(store, strategy("  enter when close == 11\n  size 100 shares\n  max bars 1"), {}, "thin");
    for (const auto& d : r.folder.daily) EXPECT_NE(d.day.iso(), iso(kSaturday));
    ASSERT_EQ(r.folder.trades.size(), 1u);
    EXPECT_EQ(r.folder.trades[0].entry.day.iso(), iso(kDay0 + 7));
    EXPECT_EQ(r.folder.trades[0].entryPrice.micros, px(12));
    for (const auto& o : r.folder.orders) EXPECT_NE(o.status, core::OrderStatus::cancelled);
}

// On a small exchange one security's bar is a session of it.
TEST(SimSessions, FewSecuritiesKeepEveryDayWithABar) {
    data::MarketData d = twelve();
    d.securities.resize(3);
    auto store = makeStore(d, "few");
    auto cal = store->store()->calendar("NYSE");
    EXPECT_EQ(std::count(cal.begin(), cal.end(), kSaturday), 1);
}

TEST(SimSessions, WeeksCompleteOnTheExchangesLastDayOfTheWeek) {
    auto store = makeStore(twelve(), "weeks");
    lang::Analysis a = lang::analyse("strategy \"T\" {\n  universe all\n  enter when close > 0\n  exit when close < 0\n"
                                     "  size 5%\n  w = weekly(close)\n}\n");
    ASSERT_TRUE(a.check.ok);
    lang::Plan plan = lang::Plan::compile(a, {});
    auto in = qm::engine::sim::StoreInputs::build(*store, a);
    lang::Evaluation ev = plan.evaluate(in.plan());
    const int w = plan.output(lang::Role::Binding);
    auto valueOn = [&](int64_t id, DayNumber day) {
        for (size_t s = 0; s < in.size(); ++s) {
            if (in.id(s) != id) continue;
            for (size_t t = 0; t < in.bars(s).size(); ++t)
                if (in.day(s, t) == day) return ev.column(w, s)[t];
        }
        return -1.0;
    };
    const double friday1 = 10 + 0.04, thursday2 = 10 + 0.10, friday2 = 10 + 0.11;
    // S1's Saturday bar counts with the next week: its week ends on Friday with Friday's close.
    EXPECT_DOUBLE_EQ(valueOn(1, kDay0 + 4), friday1);
    EXPECT_DOUBLE_EQ(valueOn(1, kSaturday), friday1);
    // S3 misses the second Friday: on Thursday the week isn't over; from Monday it is, ending Thursday.
    EXPECT_DOUBLE_EQ(valueOn(3, kDay0 + 10), friday1);
    EXPECT_DOUBLE_EQ(valueOn(3, kDay0 + 14), thursday2);
    EXPECT_DOUBLE_EQ(valueOn(4, kDay0 + 11), friday2);
}

TEST(SimSessions, ARunWhoseEntryRulesNeverHoldSaysSo) {
    auto store = makeStore(twelve(), "nosignals");
    auto codes = [](const core::RunFolder& f) {
        std::vector<std::string> out;
        for (const auto& w : f.warnings) out.push_back(w.code);
        return out;
    };
    auto never = runScript(store, strategy("  enter when close > 1000\n  size 10%\n  max bars 2"), {}, "never");
    const auto neverCodes = codes(never.folder);
    ASSERT_EQ(std::count(neverCodes.begin(), neverCodes.end(), "NO_SIGNALS"), 1);
    for (const auto& w : never.folder.warnings)
        if (w.code == "NO_SIGNALS") { EXPECT_EQ(w.message, "the entry rules never held on a member: the run made no trades."); }
    // Rules that hold, even when the orders they make can't be placed, are no such run.
    for (const std::string body : {"  enter when close == 11\n  size 100 shares\n  max bars 1",
                                   "  enter when close == 11\n  size 100 shares\n  flat at close\n  fill next_close"}) {
        SCOPED_TRACE(body);
        auto held = runScript(store, strategy(body), {}, "held");
        const auto heldCodes = codes(held.folder);
        EXPECT_EQ(std::count(heldCodes.begin(), heldCodes.end(), "NO_SIGNALS"), 0);
    }
}

// Ticker T names S20 in the first week and S21 (till then U) from the second: a rule on close("T")
// reads S20's price in the first week and S21's from the second, never S21's before it took T up.
TEST(SimSessions, NamedTickersAreReadFromTheirHolderOfTheDay) {
    data::MarketData d = twelve();
    for (int64_t id : {20, 21}) {
        data::SecurityData s;
        s.id = id;
        s.name = "Holder " + std::to_string(id);
        s.exchange = "NYSE";
        if (id == 20) {
            s.tickers.push_back({"T", kDay0, kDay0 + 4});
        } else {
            s.tickers.push_back({"U", kDay0, kDay0 + 6});
            s.tickers.push_back({"T", kDay0 + 7, std::nullopt});
        }
        for (DayNumber day = kDay0; day < kDay0 + 21; ++day) {
            if ((day - kDay0) % 7 >= 5 || (id == 20 && day > kDay0 + 4)) continue;
            const double c = id == 20 ? 50 : 200;
            s.addBar(day, px(c), px(c), px(c), px(c), 1'000'000);
        }
        d.securities.push_back(std::move(s));
    }
    auto store = makeStore(d, "holders");
    auto r = runScript(store, strategy("  enter when close(\"T\") > 100\n  size 1 shares\n  max bars 1"), {}, "holders");
    ASSERT_FALSE(r.folder.trades.empty());
    std::string first = r.folder.trades.front().entry.day.iso();
    for (const auto& t : r.folder.trades) first = std::min(first, t.entry.day.iso());
    // The first signal is Monday of the second week's close; it fills on Tuesday.
    EXPECT_EQ(first, iso(kDay0 + 8));
}
