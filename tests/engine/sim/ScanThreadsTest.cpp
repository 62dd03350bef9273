// The close's scan of entry candidates reads its entry bits and rank scores from a table by day
// written as the columns are evaluated, or (where that table would be too large) from each
// security's columns, one way on one thread and another on several: the eligible counts, orders,
// fills and trades must be the same every way, with filters, both sides, a ranking, universe
// membership (an index's members, and all but them), late signals and random entries.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <utility>
#include <vector>

#include "core/messages/SynthPreset.h"
#include "engine/data/DataService.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/sim/MemoryReuse.h"
#include "engine/sim/SharedBars.h"
#include "engine/sim/Simulation.h"
#include "engine/sim/WorkThreads.h"
#include "tests/engine/sim/SimTestSupport.h"

namespace sim = qm::engine::sim;
namespace data = qm::engine::data;
namespace lang = qm::engine::lang;

namespace {

// A small store of its own, made in the temporary folder `name`.
std::shared_ptr<const data::OpenStore> scanOwnSmallStore(const std::string& name) {
    const auto folder = simtest::tempDir(name) / "store";
    data::synthData(folder.string(), qm::core::SynthPreset::small);
    return data::OpenStore::open(folder.string(), std::nullopt);
}

// A ranked strategy entering above a level that is its param `lvl`, with `rules` added.
std::string scanRankedLevels(const std::string& rules = "") {
    return "language 1\nstrategy \"R\" {\n  universe all\n" + rules +
           "  enter long when close > sma(close, 20) and roc(close, 5) > lvl\n"
           "  exit when close < sma(close, 10)\n  rank by roc(close, 10)\n"
           "  size equal weight, max 5 positions\n  max bars 8\n  param lvl = 0.01 in 0..0.1 step 0.01\n}\n";
}

}  // namespace

TEST(SimScanThreads, OneThreadAndSeveralMakeTheSameRun) {
    const auto folder = simtest::tempDir("scan_threads") / "store";
    data::synthData(folder.string(), qm::core::SynthPreset::small);
    auto open = data::OpenStore::open(folder.string(), std::nullopt);
    struct Case {
        const char* name;
        std::string universe;
        int64_t delay;
        bool random = false;  // random entries in place of the script's
    };
    const Case cases[] = {
        {"every stock", "stocks", 0},
        {"members of an index", "members(\"SYN500\")", 0},
        {"securities outside an index", "all except members(\"SYN500\")", 0},
        {"late signals", "stocks", 2},
        {"random entries", "stocks", 0, true},
    };
    for (const Case& c : cases) {
        const std::string script = "language 1\nstrategy \"Both\" {\n  universe " + c.universe +
                                   "\n  filter close > $5\n  enter long when close > sma(close, 20)\n"
                                   "  enter short when close < sma(close, 20) and roc(close, 5) < -0.02\n"
                                   "  exit when close < sma(close, 10) and close > sma(close, 30)\n"
                                   "  rank by roc(close, 10)\n  size equal weight, max 7 positions\n  max bars 12\n}\n";
        auto analysis = lang::analyse(script);
        for (const auto& e : analysis.check.errors()) ADD_FAILURE() << c.name << ": " << e.message;
        auto plan = lang::Plan::compile(analysis, {});
        sim::SimOptions options;
        options.signalDelay = c.delay;
        options.randomEntries = c.random;
        options.longRate = options.shortRate = 0.05;
        std::vector<sim::SimResult> runs;
        std::vector<std::string> ways;
        // The evaluation also starts part way through the securities, as a study's trials do.
        for (bool byDay : {false, true})
            for (auto [threads, from] : {std::pair{1, 0.0}, std::pair{4, 0.0}, std::pair{1, 0.6}, std::pair{4, 0.35}}) {
                sim::SimControl control;
                control.threads = threads;
                control.scanByDay = byDay;
                control.evaluateFrom = from;
                runs.push_back(sim::simulate(*open, analysis, plan, qm::core::RunSettings{}, control, options));
                ways.push_back(std::string(c.name) + (byDay ? ", by day, " : ", by security, ") + std::to_string(threads) +
                               " threads, from " + std::to_string(from));
            }
        const auto& a = runs[0];
        EXPECT_GT(a.eligibleLong, 0) << c.name;
        EXPECT_GT(a.eligibleShort, 0) << c.name;
        EXPECT_GT(a.fills.size(), 10u) << c.name;
        for (size_t w = 1; w < runs.size(); ++w) {
            const auto& b = runs[w];
            EXPECT_EQ(a.eligibleLong, b.eligibleLong) << ways[w];
            EXPECT_EQ(a.eligibleShort, b.eligibleShort) << ways[w];
            EXPECT_TRUE(a.fills == b.fills) << ways[w];
            EXPECT_TRUE(a.trades == b.trades) << ways[w];
            EXPECT_TRUE(a.orders == b.orders) << ways[w];
            ASSERT_EQ(a.daily.size(), b.daily.size()) << ways[w];
            for (size_t k = 0; k < a.daily.size(); ++k)
                EXPECT_EQ(a.daily[k].equity.micros, b.daily[k].equity.micros) << ways[w] << " " << k;
        }
    }
}

// The table by day places a security's bars by the day buckets' lines where its bars fall one a
// day on consecutive run days, and day by day otherwise: securities with a gap, listed late,
// delisted early, trading every other day or with no bar in the run make the very run the scan by
// security makes, each of them signalling on its own days.
TEST(SimScanThreads, SecuritiesOnAndOffLinesOfRunDaysScanAsBySecurity) {
    constexpr int kDays = 80;
    // Closes that swing around a rising level, so that `close > sma(close, 3)` holds on some days.
    auto closeOn = [](int64_t id, int i) { return 20.0 + 0.05 * i + static_cast<double>((i * 7 + id * 3) % 5); };
    struct Sec {
        int64_t id;
        const char* ticker;
        std::function<bool(int)> has;  // whether it has a bar on day i
    };
    const std::vector<Sec> secs = {
        {1, "ALL", [](int) { return true; }},
        {2, "GAP", [](int i) { return i != 31 && i != 32; }},
        {3, "LATE", [](int i) { return i >= 25; }},
        {4, "EARLY", [](int i) { return i < 50; }},
        {5, "ODD", [](int i) { return i % 2 == 1; }},
        {6, "BOTH", [](int i) { return i >= 10 && i < 70; }},
        {7, "ALSO", [](int) { return true; }},
    };
    data::MarketData d;
    for (const Sec& c : secs) {
        data::SecurityData s;
        s.id = c.id;
        s.name = std::string(c.ticker) + " Inc";
        s.exchange = "NYSE";
        s.tickers.push_back({c.ticker, simtest::kDay0, std::nullopt});
        for (int i = 0; i < kDays; ++i)
            if (c.has(i)) {
                const double px = closeOn(c.id, i);
                s.addBar(simtest::kDay0 + i, simtest::px(px), simtest::px(px + 0.5), simtest::px(px - 0.5), simtest::px(px), 1'000'000);
            }
        d.securities.push_back(std::move(s));
    }
    auto open = simtest::makeStore(d, "scan_lines");
    const std::string script = "language 1\nstrategy \"L\" {\n  universe all\n  enter long when close > sma(close, 3)\n"
                               "  exit when close < sma(close, 2)\n  rank by roc(close, 2)\n"
                               "  size equal weight, max 3 positions\n  max bars 4\n}\n";
    auto analysis = lang::analyse(script);
    for (const auto& e : analysis.check.errors()) ADD_FAILURE() << e.message;
    auto plan = lang::Plan::compile(analysis, {});
    for (int64_t delay : {0, 1}) {
        SCOPED_TRACE(delay);
        sim::SimOptions options;
        options.signalDelay = delay;
        auto run = [&](bool byDay, bool lineStats = false) {
            sim::SimControl control;
            control.threads = 1;
            control.scanByDay = byDay;
            control.lineStats = lineStats;
            return sim::simulate(*open, analysis, plan, qm::core::RunSettings{}, control, options);
        };
        const sim::SimResult bySec = run(false), byDay = run(true);
        // The statements' figures read the filters' and entries' flags after the day loop: the
        // table by day keeps them for those.
        const sim::SimResult bySecLines = run(false, true), byDayLines = run(true, true);
        ASSERT_TRUE(bySecLines.lines && byDayLines.lines);
        ASSERT_FALSE(bySecLines.lines->lines.empty());
        EXPECT_TRUE(byDayLines.lines->lines == bySecLines.lines->lines);
        EXPECT_TRUE(byDayLines.fills == bySec.fills);
        ASSERT_GT(bySec.eligibleLong, 0);
        // Every security but the one trading every other day (whose sma(close, 3) spans its own
        // bars) enters at least once, so each one's placement counts.
        std::set<int64_t> entered;
        for (const auto& f : bySec.fills) entered.insert(f.security.rawValue);
        EXPECT_GE(entered.size(), 5u);
        EXPECT_EQ(byDay.eligibleLong, bySec.eligibleLong);
        EXPECT_TRUE(byDay.fills == bySec.fills);
        EXPECT_TRUE(byDay.trades == bySec.trades);
        EXPECT_TRUE(byDay.orders == bySec.orders);
        ASSERT_EQ(byDay.daily.size(), bySec.daily.size());
        for (size_t k = 0; k < byDay.daily.size(); ++k) EXPECT_EQ(byDay.daily[k].equity.micros, bySec.daily[k].equity.micros) << k;
    }
}

// A run's large table is taken again by the thread's next run when it is large enough (a study's
// trials one after another), never handed to another thread, and the larger of two is kept.
TEST(SimScanThreads, ARunsBufferIsTakenAgainByTheThreadsNextRun) {
    // On a thread of its own, which has kept no buffer yet.
    std::thread([] {
        const sim::RunBuffer first = sim::takeRunBuffer(4096);
        ASSERT_NE(first.data, nullptr);
        EXPECT_GE(first.bytes, 4096u);
        std::memset(first.data, 7, 4096);
        sim::giveRunBuffer(first);
        const sim::RunBuffer again = sim::takeRunBuffer(1000);
        EXPECT_EQ(again.data, first.data);
        EXPECT_EQ(again.bytes, first.bytes);
        const sim::RunBuffer larger = sim::takeRunBuffer(1 << 16);
        EXPECT_NE(larger.data, again.data);
        EXPECT_GE(larger.bytes, size_t{1} << 16);
        std::thread([&] {
            const sim::RunBuffer other = sim::takeRunBuffer(100);
            EXPECT_NE(other.data, again.data);
            EXPECT_NE(other.data, larger.data);
            sim::giveRunBuffer(other);
        }).join();
        sim::giveRunBuffer(again);
        sim::giveRunBuffer(larger);
        const sim::RunBuffer kept = sim::takeRunBuffer(50'000);
        EXPECT_EQ(kept.data, larger.data);
        sim::giveRunBuffer(kept);
    }).join();
}

// A study's trials one after another on a thread: a trial done with its result gives its rows back,
// the thread's next run records into their room, and records the very rows it records on a thread of
// its own; another thread never gets them.
TEST(SimScanThreads, ARunsRowsAreRecordedIntoTheRoomTheThreadsLastRunGaveBack) {
    const auto folder = simtest::tempDir("kept_rows") / "store";
    data::synthData(folder.string(), qm::core::SynthPreset::small);
    auto open = data::OpenStore::open(folder.string(), std::nullopt);
    auto script = [](int positions) {
        return "language 1\nstrategy \"Both\" {\n  universe stocks\n  enter long when close > sma(close, 20)\n"
               "  enter short when close < sma(close, 20)\n  exit when close < sma(close, 10) and close > sma(close, 30)\n"
               "  rank by roc(close, 10)\n  size equal weight, max " + std::to_string(positions) + " positions\n  max bars 12\n}\n";
    };
    const auto manyAnalysis = lang::analyse(script(9)), fewAnalysis = lang::analyse(script(3));
    const auto manyPlan = lang::Plan::compile(manyAnalysis, {}), fewPlan = lang::Plan::compile(fewAnalysis, {});
    auto run = [&](const lang::Analysis& a, const lang::Plan& p) {
        sim::SimControl control;
        control.threads = 1;
        return sim::simulate(*open, a, p, qm::core::RunSettings{}, control);
    };
    sim::SimResult alone;
    std::thread([&] { alone = run(fewAnalysis, fewPlan); }).join();

    std::thread([&] {
        sim::SimResult many = run(manyAnalysis, manyPlan);
        ASSERT_GT(many.fills.size(), alone.fills.size());
        ASSERT_GT(many.trades.size(), alone.trades.size());
        ASSERT_GT(many.orders.size(), alone.orders.size());
        const void* rooms[] = {many.daily.data(), many.flows.data(), many.orders.data(), many.fills.data(), many.trades.data()};
        sim::giveRunRows(many);
        EXPECT_TRUE(many.daily.empty() && many.flows.empty() && many.orders.empty() && many.fills.empty() &&
                    many.trades.empty() && many.events.empty());
        EXPECT_EQ(many.fills.capacity(), 0u);

        std::thread([&] {
            const sim::SimResult other = run(fewAnalysis, fewPlan);
            for (const void* room : rooms) {
                EXPECT_NE(other.fills.data(), room);
                EXPECT_NE(other.trades.data(), room);
            }
        }).join();

        const sim::SimResult next = run(fewAnalysis, fewPlan);
        const void* taken[] = {next.daily.data(), next.flows.data(), next.orders.data(), next.fills.data(), next.trades.data()};
        for (size_t i = 0; i < std::size(rooms); ++i) EXPECT_EQ(taken[i], rooms[i]) << "rows " << i;
        EXPECT_TRUE(next.daily == alone.daily);
        EXPECT_TRUE(next.flows == alone.flows);
        EXPECT_TRUE(next.orders == alone.orders);
        EXPECT_TRUE(next.fills == alone.fills);
        EXPECT_TRUE(next.trades == alone.trades);
        EXPECT_TRUE(next.events == alone.events);
    }).join();
}

// Backing a buffer's pages ahead of its writer never changes a byte of it: not what was written
// before, not what the writer writes meanwhile on its own thread, and a buffer given several ranges
// (unaligned, empty, overlapping) ends with every byte as its writer left it.
TEST(SimScanThreads, PagesBackedAheadKeepEveryByteTheirWriterWrites) {
    constexpr size_t kBytes = size_t{24} << 20;
    std::vector<unsigned char> buffer;
    buffer.reserve(kBytes);
    buffer.resize(12345, 0x5a);
    {
        sim::PagesAhead ahead;
        ahead.add(buffer.data() + 1, kBytes - 2);
        ahead.add(buffer.data() + 100, 0);
        ahead.add(buffer.data() + (size_t{3} << 20) + 17, size_t{5} << 20);
        ahead.start();
        // The writer goes on meanwhile, as the day loop does, into the room being backed.
        for (size_t i = buffer.size(); i < kBytes; ++i) buffer.push_back(static_cast<unsigned char>(i * 31 + 7));
        ahead.wait();
        ahead.add(buffer.data(), kBytes);
        ahead.start();
    }  // the last ranges are waited for as it goes
    ASSERT_EQ(buffer.size(), kBytes);
    for (size_t i = 0; i < 12345; ++i) ASSERT_EQ(buffer[i], 0x5a) << i;
    for (size_t i = 12345; i < kBytes; ++i) ASSERT_EQ(buffer[i], static_cast<unsigned char>(i * 31 + 7)) << i;
}

// Which pages of a range are backed already: from the first page never written on, whole pages
// only; a run's rows grow into room an earlier run wrote, which needs no backing ahead.
TEST(SimScanThreads, PagesBackedAlreadyAreToldFromTheRest) {
    constexpr size_t kPage = 4096, kPages = 64;
    void* mapped = ::mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* const p = static_cast<unsigned char*>(mapped);
    EXPECT_EQ(sim::unbackedFrom(p, kPages * kPage), p) << "nothing written yet";
    for (size_t i = 0; i < 10 * kPage; i += 512) p[i] = 1;
    struct Case {
        size_t from, bytes;
        size_t want;  // offset of the answer
    } cases[] = {
        {0, kPages * kPage, 10 * kPage},       // the pages written, then the rest
        {100, 5 * kPage, 5 * kPage},           // whole pages inside, every one backed: the end of the last
        {3 * kPage, 20 * kPage, 10 * kPage},   // starting among the written ones
        {12 * kPage, 8 * kPage, 12 * kPage},   // starting past them
        {9 * kPage + 1, 3 * kPage, 10 * kPage},  // the first whole page inside is the first unwritten
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::unbackedFrom(p + c.from, c.bytes), p + c.want) << c.from << " + " << c.bytes;
    for (size_t i = 0; i < kPages * kPage; i += kPage) p[i] = 2;
    EXPECT_EQ(sim::unbackedFrom(p, kPages * kPage), p + kPages * kPage) << "every page written";
    ::munmap(mapped, kPages * kPage);
}

// The scan's table by day is taken again from the buffer the thread's last run gave back, holding
// that run's bytes: a run whose entries are rare, made after one that signals on every bar, makes
// the very run it makes on a thread of its own.
TEST(SimScanThreads, ARunAfterAnotherOnItsThreadReadsNoneOfItsTable) {
    const auto folder = simtest::tempDir("scan_table_again") / "store";
    data::synthData(folder.string(), qm::core::SynthPreset::small);
    auto open = data::OpenStore::open(folder.string(), std::nullopt);
    auto script = [](const std::string& enter) {
        return "language 1\nstrategy \"S\" {\n  universe stocks\n  enter long when " + enter +
               "\n  exit when close < sma(close, 10)\n  rank by roc(close, 10)\n  size equal weight, max 5 positions\n  max bars 8\n}\n";
    };
    const auto busyAnalysis = lang::analyse(script("close > 0")),
               rareAnalysis = lang::analyse(script("close > sma(close, 20) and roc(close, 5) > 0.06"));
    for (const auto* a : {&busyAnalysis, &rareAnalysis})
        for (const auto& e : a->check.errors()) ADD_FAILURE() << e.message;
    const auto busyPlan = lang::Plan::compile(busyAnalysis, {}), rarePlan = lang::Plan::compile(rareAnalysis, {});
    auto run = [&](const lang::Analysis& a, const lang::Plan& p) {
        sim::SimControl control;
        control.threads = 1;
        control.scanByDay = true;
        return sim::simulate(*open, a, p, qm::core::RunSettings{}, control);
    };
    sim::SimResult alone, busy, after;
    std::thread([&] { alone = run(rareAnalysis, rarePlan); }).join();
    std::thread([&] {
        busy = run(busyAnalysis, busyPlan);
        after = run(rareAnalysis, rarePlan);
    }).join();
    // The rare rule does enter, and far less often than the busy one.
    ASSERT_GT(alone.fills.size(), 4u);
    ASSERT_GT(busy.eligibleLong, 0);
    ASSERT_GT(busy.fills.size(), alone.fills.size());
    EXPECT_EQ(after.eligibleLong, alone.eligibleLong);
    EXPECT_TRUE(after.fills == alone.fills);
    EXPECT_TRUE(after.trades == alone.trades);
    EXPECT_TRUE(after.orders == alone.orders);
    ASSERT_EQ(after.daily.size(), alone.daily.size());
    for (size_t k = 0; k < after.daily.size(); ++k) EXPECT_EQ(after.daily[k].equity.micros, alone.daily[k].equity.micros) << k;
}

// Whether an entry rule ever held on a member is read from the table by day: after a run that
// signals on every bar, in the table's room that run gave back, a run on the same thread whose
// rule never holds (over every stock, or over an index's members) still says that it never
// signalled, as it does on a thread of their own; one whose rule holds says nothing.
TEST(SimScanThreads, ARunAfterAnotherOnItsThreadSaysWhetherItsRulesEverHeld) {
    const auto folder = simtest::tempDir("scan_never_again") / "store";
    data::synthData(folder.string(), qm::core::SynthPreset::small);
    auto open = data::OpenStore::open(folder.string(), std::nullopt);
    auto script = [](const std::string& universe, const std::string& enter) {
        return "language 1\nstrategy \"S\" {\n  universe " + universe + "\n  enter long when " + enter +
               "\n  exit when close < sma(close, 10)\n  rank by roc(close, 10)\n  size equal weight, max 5 positions\n  max bars 8\n}\n";
    };
    struct Case {
        const char* name;
        std::string universe, enter;
        bool signals;
    };
    const Case cases[] = {
        {"never holds", "stocks", "close > 1000000", false},
        {"never holds on an index's members", "members(\"SYN500\")", "close > 1000000", false},
        {"holds", "stocks", "close > sma(close, 20) and roc(close, 5) > 0.06", true},
    };
    const auto busyAnalysis = lang::analyse(script("stocks", "close > 0"));
    for (const auto& e : busyAnalysis.check.errors()) ADD_FAILURE() << e.message;
    const auto busyPlan = lang::Plan::compile(busyAnalysis, {});
    auto run = [&](const lang::Analysis& a, const lang::Plan& p) {
        sim::SimControl control;
        control.threads = 1;
        control.scanByDay = true;
        return sim::simulate(*open, a, p, qm::core::RunSettings{}, control);
    };
    auto said = [](const sim::SimResult& r) {
        return std::count_if(r.warnings.begin(), r.warnings.end(), [](const auto& w) { return w.code == "NO_SIGNALS"; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto analysis = lang::analyse(script(c.universe, c.enter));
        for (const auto& e : analysis.check.errors()) ADD_FAILURE() << e.message;
        const auto plan = lang::Plan::compile(analysis, {});
        sim::SimResult alone, busy, after;
        std::thread([&] { alone = run(analysis, plan); }).join();
        std::thread([&] {
            busy = run(busyAnalysis, busyPlan);
            after = run(analysis, plan);
        }).join();
        ASSERT_GT(busy.fills.size(), 0u);
        EXPECT_EQ(said(busy), 0);
        EXPECT_EQ(said(alone), c.signals ? 0 : 1);
        EXPECT_EQ(said(after), said(alone));
        EXPECT_EQ(alone.fills.empty(), !c.signals);
        EXPECT_TRUE(after.fills == alone.fills);
    }
}

// Runs of one script over the same data (a study's trials) share what they read alike: the rank
// score rows of a score that depends on no param are kept by the first run that writes them and
// read by the runs after it. Each run is the very run it makes alone, also where a run over
// other securities, with its signals late, or ranked by another score or by one with a param,
// shares the same stores; those keep rows of their own, while another entry level or fewer
// members of the same securities keep nothing.
TEST(SimScanThreads, RunsReadTheScoreRowsAnEarlierRunKept) {
    const auto folder = simtest::tempDir("scan_score_rows") / "store";
    data::synthData(folder.string(), qm::core::SynthPreset::small);
    auto open = data::OpenStore::open(folder.string(), std::nullopt);
    struct Case {
        const char* name;
        std::string universe, rank;
        double level;
        int64_t delay;
        bool keepsNew;  // rows of its own kept beside those before
    };
    const Case cases[] = {
        {"the first run", "stocks", "roc(close, 10)", 0.01, 0, true},
        {"another entry level", "stocks", "roc(close, 10)", 0.04, 0, false},
        {"members of an index (the same securities)", "members(\"SYN500\")", "roc(close, 10)", 0.01, 0, false},
        {"every security", "all", "roc(close, 10)", 0.01, 0, true},
        {"late signals", "stocks", "roc(close, 10)", 0.01, 2, true},
        {"another score", "stocks", "-roc(close, 10)", 0.01, 0, true},
        {"a score with a param", "stocks", "roc(close, n)", 0.01, 0, false},
    };
    sim::SharedBars sharedBars;
    lang::SharedColumns sharedColumns;
    for (const Case& c : cases) {
        const std::string script = "language 1\nstrategy \"R\" {\n  universe " + c.universe +
                                   "\n  enter long when close > sma(close, 20) and roc(close, 5) > lvl\n"
                                   "  exit when close < sma(close, 10)\n  rank by " + c.rank +
                                   "\n  size equal weight, max 5 positions\n  max bars 8\n"
                                   "  param lvl = 0.01 in 0..0.1 step 0.01\n  param n = 12 in 5..20 step 1\n}\n";
        auto analysis = lang::analyse(script);
        for (const auto& e : analysis.check.errors()) ADD_FAILURE() << c.name << ": " << e.message;
        const auto plan = lang::Plan::compile(analysis, {{"lvl", c.level}, {"n", 12}});
        sim::SimOptions options;
        options.signalDelay = c.delay;
        sim::SimControl control;
        control.threads = 2;
        const sim::SimResult alone = sim::simulate(*open, analysis, plan, qm::core::RunSettings{}, control, options);
        options.sharedBars = &sharedBars;
        options.sharedColumns = &sharedColumns;
        const size_t before = sharedBars.bytes();
        const sim::SimResult shared = sim::simulate(*open, analysis, plan, qm::core::RunSettings{}, control, options);
        if (c.keepsNew) EXPECT_GT(sharedBars.bytes(), before) << c.name;
        else EXPECT_EQ(sharedBars.bytes(), before) << c.name;
        ASSERT_GT(alone.fills.size(), 4u) << c.name;
        EXPECT_EQ(shared.eligibleLong, alone.eligibleLong) << c.name;
        EXPECT_TRUE(shared.fills == alone.fills) << c.name;
        EXPECT_TRUE(shared.trades == alone.trades) << c.name;
        EXPECT_TRUE(shared.orders == alone.orders) << c.name;
        ASSERT_EQ(shared.daily.size(), alone.daily.size()) << c.name;
        for (size_t k = 0; k < shared.daily.size(); ++k) EXPECT_EQ(shared.daily[k].equity.micros, alone.daily[k].equity.micros) << c.name << " " << k;
    }
}

// Trials side by side with no score rows kept yet write the shared rows together, each part by
// the first trial to reach it: every trial is still the very run it makes alone, and the stores
// end up holding what one trial alone leaves. A trial cancelled while the rows are being written
// leaves the parts it didn't write to the next trial, which completes them rather than waiting.
TEST(SimScanThreads, TrialsSideBySideWriteTheSharedScoreRowsOnce) {
    auto open = scanOwnSmallStore("scan_score_rows_together");
    const auto analysis = lang::analyse(scanRankedLevels());
    for (const auto& e : analysis.check.errors()) ADD_FAILURE() << e.message;
    const std::vector<double> levels{0.0, 0.01, 0.02, 0.03, 0.04, 0.05};
    std::vector<lang::Plan> plans;
    for (double lvl : levels) plans.push_back(lang::Plan::compile(analysis, {{"lvl", lvl}}));
    auto simulate = [&](size_t i, sim::SharedBars* bars, lang::SharedColumns* columns, double from,
                        std::function<bool()> cancelled = {}) {
        sim::SimOptions options;
        options.sharedBars = bars;
        options.sharedColumns = columns;
        sim::SimControl control;
        control.threads = 1;
        control.evaluateFrom = from;
        control.sharedThreads = bars ? 3 : 0;  // the day buckets, shared, made on the study's threads
        control.cancelled = std::move(cancelled);
        return sim::simulate(*open, analysis, plans[i], qm::core::RunSettings{}, control, options);
    };
    auto sameRun = [](const sim::SimResult& got, const sim::SimResult& want, const std::string& what) {
        EXPECT_EQ(got.eligibleLong, want.eligibleLong) << what;
        EXPECT_TRUE(got.fills == want.fills) << what;
        EXPECT_TRUE(got.trades == want.trades) << what;
        EXPECT_TRUE(got.orders == want.orders) << what;
        ASSERT_EQ(got.daily.size(), want.daily.size()) << what;
        for (size_t k = 0; k < got.daily.size(); ++k) EXPECT_EQ(got.daily[k].equity.micros, want.daily[k].equity.micros) << what << " " << k;
    };
    std::vector<sim::SimResult> alone;
    for (size_t i = 0; i < plans.size(); ++i) alone.push_back(simulate(i, nullptr, nullptr, 0));
    ASSERT_GT(alone.front().fills.size(), alone.back().fills.size()) << "the levels trade differently";

    // What one trial leaves in the stores.
    sim::SharedBars oneBars;
    lang::SharedColumns oneColumns;
    sameRun(simulate(0, &oneBars, &oneColumns, 0), alone[0], "one trial");
    ASSERT_GT(oneBars.bytes(), 0u);

    for (int round = 0; round < 3; ++round) {
        sim::SharedBars bars;
        lang::SharedColumns columns;
        std::vector<sim::SimResult> got(plans.size());
        std::latch start(static_cast<std::ptrdiff_t>(plans.size()));
        std::vector<std::thread> pool;
        for (size_t i = 0; i < plans.size(); ++i)
            pool.emplace_back([&, i] {
                start.arrive_and_wait();
                got[i] = simulate(i, &bars, &columns, static_cast<double>(i) / static_cast<double>(plans.size()));
            });
        for (auto& t : pool) t.join();
        for (size_t i = 0; i < plans.size(); ++i) sameRun(got[i], alone[i], "round " + std::to_string(round) + ", level " + std::to_string(i));
        EXPECT_EQ(bars.bytes(), oneBars.bytes()) << "round " << round << ": the trials kept more than one trial does";
        EXPECT_EQ(columns.size(), oneColumns.size()) << "round " << round;
    }

    // Cancelled after a few of its parts (or before any): the next trial on the same stores
    // writes the rest and is the run alone.
    for (int parts = 0; parts < 4; ++parts) {
        sim::SharedBars bars;
        lang::SharedColumns columns;
        int asked = 0;
        try {
            simulate(1, &bars, &columns, 0.5, [&] { return ++asked > parts; });
        } catch (const sim::SimCancelled&) {
        }
        ASSERT_GT(asked, 0) << "the run never asked whether it was cancelled";
        sameRun(simulate(2, &bars, &columns, 0), alone[2], "after a trial cancelled at " + std::to_string(parts));
        sameRun(simulate(3, &bars, &columns, 0.25), alone[3], "and the next, after one cancelled at " + std::to_string(parts));
        EXPECT_EQ(bars.bytes(), oneBars.bytes()) << "cancelled at " << parts;
    }
}

// A run set up and left before its first day, its evaluation shared with the process's kept
// threads, keeps in the stores what a whole run keeps: the trials after it read everything they
// share and are each the run alone. Set up side by side from inside work that keeps every kept
// thread busy (a study's trials), each finds no thread to help it and does its evaluation alone.
TEST(SimScanThreads, ARunSetUpOnSeveralThreadsKeepsWhatAWholeRunKeeps) {
    auto open = scanOwnSmallStore("scan_set_up_threads");
    const auto analysis = lang::analyse(scanRankedLevels("  filter close > $5\n"));
    for (const auto& e : analysis.check.errors()) ADD_FAILURE() << e.message;
    const std::vector<double> levels{0.0, 0.02, 0.05};
    std::vector<lang::Plan> plans;
    for (double lvl : levels) plans.push_back(lang::Plan::compile(analysis, {{"lvl", lvl}}));
    auto control = [](int threads) {
        sim::SimControl c;
        c.threads = threads;
        c.sharedThreads = threads;
        return c;
    };
    auto options = [](sim::SharedBars* bars, lang::SharedColumns* columns) {
        sim::SimOptions o;
        o.sharedBars = bars;
        o.sharedColumns = columns;
        return o;
    };
    auto sameRun = [](const sim::SimResult& got, const sim::SimResult& want, const std::string& what) {
        EXPECT_EQ(got.eligibleLong, want.eligibleLong) << what;
        EXPECT_TRUE(got.fills == want.fills) << what;
        EXPECT_TRUE(got.trades == want.trades) << what;
        ASSERT_EQ(got.daily.size(), want.daily.size()) << what;
        for (size_t k = 0; k < got.daily.size(); ++k) EXPECT_EQ(got.daily[k].equity.micros, want.daily[k].equity.micros) << what << " " << k;
    };
    std::vector<sim::SimResult> alone;
    for (const auto& plan : plans) alone.push_back(sim::simulate(*open, analysis, plan, qm::core::RunSettings{}, control(1)));
    ASSERT_GT(alone.front().fills.size(), alone.back().fills.size()) << "the levels trade differently";
    sim::SharedBars oneBars;
    lang::SharedColumns oneColumns;
    sameRun(sim::simulate(*open, analysis, plans[0], qm::core::RunSettings{}, control(1), options(&oneBars, &oneColumns)), alone[0], "one run");
    ASSERT_GT(oneColumns.size(), 0u);

    for (int threads : {1, 2, 4, 8}) {
        const std::string what = std::to_string(threads) + " threads";
        sim::SharedBars bars;
        lang::SharedColumns columns;
        { const sim::SimStepper setUp(*open, analysis, plans[1], qm::core::RunSettings{}, control(threads), options(&bars, &columns)); }
        EXPECT_EQ(columns.size(), oneColumns.size()) << what;
        EXPECT_EQ(bars.bytes(), oneBars.bytes()) << what;
        for (size_t i = 0; i < plans.size(); ++i)
            sameRun(sim::simulate(*open, analysis, plans[i], qm::core::RunSettings{}, control(1), options(&bars, &columns)), alone[i],
                    what + ", level " + std::to_string(i));
        EXPECT_EQ(columns.size(), oneColumns.size()) << what << ": the runs after it made more";
        EXPECT_EQ(bars.bytes(), oneBars.bytes()) << what << ": the runs after it made more";
    }

    // Twelve set up at once on kept threads, each over stores of its own, each asking for four.
    constexpr size_t kSetUps = 12;
    std::vector<sim::SharedBars> bars(kSetUps);
    std::vector<lang::SharedColumns> columns(kSetUps);
    std::atomic<size_t> next{0};
    sim::WorkPool::shared().share(kSetUps - 1, [&] {
        for (size_t i = next++; i < kSetUps; i = next++)
            const sim::SimStepper setUp(*open, analysis, plans[i % plans.size()], qm::core::RunSettings{}, control(4), options(&bars[i], &columns[i]));
    });
    for (size_t i = 0; i < kSetUps; ++i) {
        EXPECT_EQ(columns[i].size(), oneColumns.size()) << "set-up " << i;
        EXPECT_EQ(bars[i].bytes(), oneBars.bytes()) << "set-up " << i;
        sameRun(sim::simulate(*open, analysis, plans[(i + 1) % plans.size()], qm::core::RunSettings{}, control(1), options(&bars[i], &columns[i])),
                alone[(i + 1) % plans.size()], "after set-up " + std::to_string(i));
    }
}
