// The run job: identical folders for identical inputs, the output folder rules, params, cancelling,
// settings out of range, and the run through the real `qlm serve`.
#include <gtest/gtest.h>

#include <array>
#include <unistd.h>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "engine/data/DataService.h"
#include "engine/data/MappedFile.h"
#include "support/ServeProcess.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;
namespace sim = qm::engine::sim;

namespace {

// The function-local static builds the synthetic store once, on the first call, and the tests in
// this process that ask for it then share that folder. Building it per test would repeat the same
// work. Because it is shared, a test must not change its files: the damaged-store test below works
// on its own copy.
const fs::path& smallStore() {
    static const fs::path folder = [] {
        fs::path p = tempDir("synth_small");
        data::synthData((p / "store").string(), core::SynthPreset::small);
        return p / "store";
    }();
    return folder;
}

// Read from the source tree on each call. The raw bytes matter, since one test hashes this text
// and compares it with the script hash in the manifest.
std::string exampleScript() { return core::readFile(fs::path(QM_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm"); }

// Baseline parameters that a test then alters: default run settings and an engaged but empty map
// of script params, so callers can replace the map or leave the script's own values. Without a
// threads argument the thread count stays unset.
core::RunParams paramsFor(const std::string& source, const fs::path& out, std::optional<int64_t> threads = {}) {
    core::RunParams p;
    p.strategy.source = source;
    p.strategy.params = std::map<std::string, double>{};
    p.config = core::RunParams::Config::ofRun(core::RunSettings{});
    p.outDir = out.string();
    p.threads = threads;
    return p;
}

}  // namespace

// Runs the same job twice, changing only the output folder and the thread count, and compares the
// folders byte for byte. So neither the output path nor the number of threads may leak into a
// written file, and work split over threads must be combined in a fixed order.
TEST(SimRunJob, IdenticalInputsWriteIdenticalFolders) {
    auto open = data::OpenStore::open(smallStore().string(), std::nullopt);
    // The market fund as benchmark: its id is the one carrying SYNSPY.
    std::optional<core::SecurityID> spy;
    // A security carries a list of tickers, so each one is searched rather than a single current
    // symbol.
    for (const auto& s : open->store()->securities())
        for (const auto& t : s.tickers)
            if (t.ticker == "SYNSPY") spy = s.id;
    ASSERT_TRUE(spy);
    auto params = paramsFor(exampleScript(), tempDir("det_a"), 1);
    // Setting a benchmark also makes the run write benchmark.csv, which is looked for below, so
    // that file is part of the byte comparison.
    params.config.run->benchmark = *spy;
    params.strategy.params = std::map<std::string, double>{{"entry_level", 20}};
    auto a = sim::runJob(params, open);
    params.outDir = tempDir("det_b").string();
    params.threads = 8;  // the evaluation and the bootstrap's replays on eight threads instead of one
    auto b = sim::runJob(params, open);
    EXPECT_EQ(a.status.type, core::RunStatus::Kind::completed);
    // Without trades, two nearly empty folders would match and the comparison would prove little.
    EXPECT_GT(a.counts.trades, 0);
    const auto fa = filesOf(a.outDir), fb = filesOf(b.outDir);
    ASSERT_EQ(fa.size(), fb.size());
    // Equal sizes, checked above, plus each name of the first folder found in the second mean that
    // both hold the same set of files. The name is printed on failure to show which file differs.
    for (const auto& [name, bytes] : fa) EXPECT_TRUE(fb.count(name) && fb.at(name) == bytes) << name;
    EXPECT_TRUE(fa.count("benchmark.csv"));
    EXPECT_TRUE(fa.count("summary.json"));
    EXPECT_TRUE(fa.count("bootstrap.json"));
    EXPECT_EQ(a.manifest, b.manifest);
    // The job's own list of files has to account for everything found on disk, so a file written
    // but not reported fails here.
    EXPECT_EQ(a.files.size(), fa.size());
    // The folder reads back whole, and the summary matches it.
    auto folder = core::RunFolder::read(a.outDir);
    EXPECT_EQ(static_cast<int64_t>(folder.trades.size()), a.counts.trades);
    EXPECT_EQ(folder.manifest, a.manifest);
    ASSERT_TRUE(folder.metrics && a.summary);
    EXPECT_EQ(*folder.metrics, *a.summary);
    // The trade count includes positions still open at the end of the run, not just the closed
    // ones.
    EXPECT_EQ(folder.metrics->closedTrades + folder.metrics->openTrades, a.counts.trades);
    ASSERT_TRUE(folder.monteCarlo);
    // The bootstrap's seed comes from the configuration's hash.
    EXPECT_EQ(folder.monteCarlo->seed, std::stoull(a.manifest.configHash.substr(0, 16), nullptr, 16));
    EXPECT_EQ(folder.params->at("entry_level"), 20);
    // The hash is taken over the compact JSON text of the configuration. Recomputing it from the
    // folder that was read back also shows that the configuration survives writing and reading
    // without a change in that text.
    EXPECT_EQ(folder.manifest.configHash, core::sha256Hex(core::dumpCompact(folder.config.toJson())));
    EXPECT_EQ(*folder.manifest.scriptHash, core::sha256Hex(exampleScript()));
    EXPECT_EQ(folder.manifest.dataFingerprint, open->store()->fingerprint());
    // Other settings give another config hash.
    params.outDir = tempDir("det_c").string();
    // 500 parts per million is 0.05 %. Benchmark, params and script stay as they were, so slippage
    // alone has to move the hash.
    params.config.run->slippage = core::Ppm{500};
    auto c = sim::runJob(params, open);
    EXPECT_NE(c.manifest.configHash, a.manifest.configHash);
}

// The same comparison for a script that rebalances, with line statistics switched on. The folder
// is then used to check the rebalance schedule and to hold the statistics against the fills and
// daily rows.
TEST(SimRunJob, RebalancingRunWithLineStatsWritesIdenticalFolders) {
    auto open = data::OpenStore::open(smallStore().string(), std::nullopt);
    const std::string script = core::readFile(fs::path(QM_SOURCE_DIR) / "resources/examples/momentum_rotation.qlm");
    auto params = paramsFor(script, tempDir("det_rebal_a"), 1);
    // Asks for the per-line statistics, which end up in lines.json and are read back as the
    // folder's lines.
    params.lineStats = true;
    auto a = sim::runJob(params, open);
    params.outDir = tempDir("det_rebal_b").string();
    params.threads = 4;
    auto b = sim::runJob(params, open);
    const auto fa = filesOf(a.outDir), fb = filesOf(b.outDir);
    ASSERT_EQ(fa.size(), fb.size());
    for (const auto& [name, bytes] : fa) EXPECT_TRUE(fb.count(name) && fb.at(name) == bytes) << name;
    ASSERT_TRUE(fa.count("lines.json"));
    auto folder = core::RunFolder::read(a.outDir);
    ASSERT_TRUE(folder.lines);
    // Positions change only through rebalances and stops; every entry is made on a rebalance day.
    int64_t rebalanceFills = 0, entries = 0;
    for (const auto& f : folder.fills) {
        // Each comparison adds 0 or 1. Trims count together with rebalance fills, while entries
        // are kept apart because the gap statistics below must report exactly that number.
        rebalanceFills += f.reason == core::FillReason::rebalance || f.reason == core::FillReason::trim;
        entries += f.reason == core::FillReason::entrySignal;
    }
    EXPECT_GT(rebalanceFills, 0);
    EXPECT_GT(entries, 0);
    // For each entry order, the first daily row of the same year and month must be the day the
    // order was created. With rows for 30 and 31 January and 1 February, an order created on 1
    // February passes and one created on 31 January fails. The search relies on the daily rows
    // being in date order.
    for (const auto& o : folder.orders)
        if (o.reason == core::FillReason::entrySignal) {
            const auto& d = o.createdAt.day;
            const auto first = std::find_if(folder.daily.begin(), folder.daily.end(), [&](const core::DailyRow& r) {
                return r.day.year == d.year && r.day.month == d.month;
            });
            EXPECT_TRUE(first != folder.daily.end() && first->day == d) << d.iso();
        }
    const auto& l = *folder.lines;
    EXPECT_EQ(l.days, static_cast<int64_t>(folder.daily.size()));
    ASSERT_TRUE(l.periods);
    // The periods must split the run without gaps or overlaps in their day counts: their sum is
    // the run's number of days.
    int64_t periodDays = 0;
    for (const auto& p : *l.periods) periodDays += p.days;
    EXPECT_EQ(periodDays, l.days);
    // These statistics are optional per line, so each is checked only where present. Shares are
    // fractions from 0 to 1, and crowded days cannot exceed the days of the run. A line that has
    // member counts but no securities count is compared with 0.
    for (const auto& line : l.lines) {
        if (line.byPeriod) { EXPECT_EQ(line.byPeriod->size(), l.periods->size()); }
        if (line.share) { EXPECT_TRUE(*line.share >= 0 && *line.share <= 1); }
        if (line.crowdedDays) { EXPECT_LE(*line.crowdedDays, l.days); }
        if (line.gap) { EXPECT_EQ(line.gap->entries, entries); }
        if (line.members) { EXPECT_LE(line.members->max, line.securities.value_or(0)); }
    }
    // The band is in parts per million: 200,000 is 20 %.
    EXPECT_EQ(folder.config.strategy->json().at("rebalance"),
              core::Json({{"every", "month"}, {"band", 200000}, {"keep", 20}}));
}

TEST(SimRunJob, OutputFolderRules) {
    auto open = data::OpenStore::open(smallStore().string(), std::nullopt);
    const std::string script = strategy("  enter when close < 0");
    // Missing parents are made.
    fs::path nested = tempDir("nested") / "a" / "b";
    auto r = sim::runJob(paramsFor(script, nested), open);
    EXPECT_TRUE(fs::exists(nested / "manifest.json"));
    // An existing empty folder is accepted; a non-empty one is refused and left alone.
    fs::path empty = tempDir("empty");
    fs::create_directories(empty);
    // This run also fills the folder, which makes it the non-empty folder the next call has to
    // refuse.
    EXPECT_NO_THROW(sim::runJob(paramsFor(script, empty), open));
    try {
        sim::runJob(paramsFor(script, empty), open);
        // FAIL records the failure and returns from the test; it does not throw, so the catch
        // below sees only the job's own error.
        FAIL() << "a non-empty folder was accepted";
    } catch (const sim::SimError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
        EXPECT_NE(std::string(e.what()).find("not empty"), std::string::npos);
    }
}

// The two callbacks work as a pair: progress raises a flag once the simulation has done some work,
// and cancelled reports that flag. The run is therefore stopped in the middle of simulating, not
// before it starts. The manifest must not exist afterwards, so its presence marks a finished run.
TEST(SimRunJob, CancelledRunLeavesNoManifest) {
    auto open = data::OpenStore::open(smallStore().string(), std::nullopt);
    fs::path out = tempDir("cancel");
    bool simulating = false;
    sim::SimControl control;
    // The |= keeps the flag raised once it is set; a later report with other values cannot lower
    // it again.
    control.progress = [&](core::RunPhase phase, int64_t done, int64_t) { simulating |= phase == core::RunPhase::simulate && done > 0; };
    control.cancelled = [&] { return simulating; };
    EXPECT_THROW(sim::runJob(paramsFor(exampleScript(), out), open, control), sim::SimCancelled);
    EXPECT_FALSE(fs::exists(out / "manifest.json"));
}

// A store file found cut short while the run read it (its pages replaced by zeros, as the fault
// handler does) fails the run before anything is put at the output folder, and the private folder
// it wrote into is gone too.
TEST(SimRunJob, ARunOnAStoreDamagedUnderItLeavesNoFolder) {
    // A private copy, because the damage must not reach the store the other tests share.
    const fs::path copy = tempDir("damaged_store") / "store";
    fs::create_directories(copy.parent_path());
    fs::copy(smallStore(), copy, fs::copy_options::recursive);
    auto open = data::OpenStore::open(copy.string(), std::nullopt);
    // The output gets a parent folder of its own, so that anything left beside it shows up in the
    // emptiness check at the end.
    const fs::path out = tempDir("damaged_run") / "run";
    const auto volumes = open->store()->bars(0).volume;  // zeros there still make a run to its end
    ASSERT_FALSE(volumes.empty());
    // Called directly with an address inside the mapped volume column, this brings about the state
    // after a fault without cutting a real file short.
    ASSERT_TRUE(data::MappedFile::recoverFault(volumes.data()));
    try {
        sim::runJob(paramsFor(exampleScript(), out), open);
        FAIL() << "a run on damaged data finished";
    } catch (const data::DataError& e) {
        EXPECT_EQ(e.code(), "STORE_ERROR");
        EXPECT_NE(std::string(e.what()).find("bars.volume.i64"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::is_empty(out.parent_path()));  // no private folder left beside it
    // Dropping the store must also clear the process-wide record of the damaged file; otherwise
    // later runs in this process could fail for damage that is not theirs.
    open.reset();
    EXPECT_EQ(data::MappedFile::damagedFile(), "");
}

TEST(SimRunJob, ParamsAndSettingsAreChecked) {
    auto open = data::OpenStore::open(smallStore().string(), std::nullopt);
    auto p = paramsFor(exampleScript(), tempDir("params"));
    // Undeclared names and values out of range only lead to warnings. The run still finishes, and
    // the value 40 is recorded as given, not clamped.
    p.strategy.params = std::map<std::string, double>{{"nope", 1}, {"entry_level", 40}, {"stop_pct", 7.5}};
    sim::runJob(p, open);
    auto folder = core::RunFolder::read(p.outDir);
    std::set<std::string> codes;
    for (const auto& w : folder.warnings) codes.insert(w.code);
    EXPECT_TRUE(codes.count("PARAM_UNDECLARED"));
    EXPECT_TRUE(codes.count("PARAM_OUTSIDE_RANGE"));
    EXPECT_EQ(folder.params->at("entry_level"), 40);

    // The name doubles as the expected text: the error message has to contain it, so that the user
    // learns which setting was refused.
    struct Bad {
        std::string name;
        core::RunSettings settings;
    };
    // Each case breaks one setting and leaves the others at their defaults. In parts per million,
    // the slippage is 100 %, the initial margin 120 % and the haircut just below zero.
    const std::vector<Bad> bad = {
        {"initial cash", {.initialCash = core::Money{0}}},
        {"slippage", {.slippage = core::Ppm{1'000'000}}},
        {"volume cap", {.volumeCap = core::Ppm{0}}},
        {"initial long margin", {.account = core::Account::regT(core::MarginConfig{.initialLong = core::Ppm{1'200'000}})}},
        {"delisting haircut", {.delisting = core::DelistingPolicy{.nasdaq = core::Ppm{-1}}}},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        auto q = paramsFor(exampleScript(), tempDir("bad"));
        q.config = core::RunParams::Config::ofRun(b.settings);
        try {
            sim::runJob(q, open);
            FAIL() << "accepted";
        } catch (const sim::SimError& e) {
            EXPECT_EQ(e.code(), "BAD_REQUEST");
            EXPECT_NE(std::string(e.what()).find(b.name), std::string::npos) << e.what();
        }
    }
    // A script with errors is refused with its diagnostics.
    try {
        // The comparison lacks its right-hand side, so the script cannot compile. This error type
        // carries JSON details besides its code and message.
        sim::runJob(paramsFor("strategy \"X\" {\n  enter when close >\n}\n", tempDir("err")), open);
        FAIL() << "accepted";
    } catch (const sim::SimDetailedError& e) {
        EXPECT_EQ(e.code(), "SCRIPT_ERROR");
        EXPECT_TRUE(e.details().contains("diagnostics"));
    }
}

// Drives the job through the serve process with JSON requests. The store is opened first, since
// the run request itself names none, and replies are matched to requests by id.
TEST(SimRunJob, RunThroughServe) {
    qm::test::ServeProcess s;
    fs::path out = tempDir("serve_run") / "run";
    core::Json open = {{"v", 1}, {"id", "1"}, {"method", "data.open"}, {"params", {{"store", smallStore().string()}}}};
    s.send(open);
    auto opened = s.until("1", 60000);
    ASSERT_FALSE(opened.empty());
    ASSERT_TRUE(opened.back().contains("result")) << opened.back().dump();
    core::Json run = {{"v", 1},
                      {"id", "2"},
                      {"method", "run"},
                      {"params",
                       {{"strategy", {{"source", exampleScript()}, {"params", {{"entry_level", 15}}}}},
                        {"config", {{"run", {{"slippage", 500}}}}},
                        {"out_dir", out.string()}}}};
    s.send(run);
    auto lines = s.until("2", 60000);
    ASSERT_FALSE(lines.empty());
    // The lines collected up to the reply include the progress events; the reply itself is the
    // last one.
    const auto& last = lines.back();
    ASSERT_TRUE(last.contains("result")) << last.dump();
    auto summary = core::JsonIn(last["result"]).as<core::RunSummary>();
    EXPECT_EQ(summary.outDir, out.string());
    EXPECT_EQ(summary.status.type, core::RunStatus::Kind::completed);
    auto folder = core::RunFolder::read(out);
    EXPECT_EQ(static_cast<int64_t>(folder.fills.size()), summary.counts.fills);
    EXPECT_EQ(folder.manifest, summary.manifest);
    // Progress came in the order of the phases.
    std::vector<std::string> phases;
    // Repeated reports of one phase are folded into a single entry, so evaluate, evaluate,
    // simulate, write gives three. A phase that came back later would add a fourth entry and fail
    // the comparison.
    for (const auto& l : lines)
        if (l.contains("event") && l["event"] == "progress") {
            std::string ph = l["data"]["phase"];
            if (phases.empty() || phases.back() != ph) phases.push_back(ph);
        }
    EXPECT_EQ(phases, (std::vector<std::string>{"evaluate", "simulate", "write"}));
    // A second run into the same folder is refused.
    run["id"] = "3";
    // Only the id differs from the first run request, so it points at the folder that run has just
    // filled. The process must still be there to answer with an error.
    s.send(run);
    auto again = s.until("3", 60000);
    ASSERT_TRUE(again.back().contains("error")) << again.back().dump();
    EXPECT_EQ(again.back()["error"]["code"], "BAD_REQUEST");
}

// Two copies of one script run as sleeves of a single account, with different params and weights.
// The checks then tie the sleeves to the account: starting values, profit and loss, and transfers.
TEST(SimRunJob, PortfolioRunThroughServe) {
    qm::test::ServeProcess s;
    fs::path out = tempDir("serve_portfolio") / "run";
    s.send({{"v", 1}, {"id", "1"}, {"method", "data.open"}, {"params", {{"store", smallStore().string()}}}});
    auto opened = s.until("1", 60000);
    ASSERT_FALSE(opened.empty());
    ASSERT_TRUE(opened.back().contains("result")) << opened.back().dump();
    core::Json strategies = core::Json::array();
    strategies.push_back({{"source", exampleScript()}, {"params", core::Json::object()}, {"weight", 600000}, {"name", "Pullback"}});
    // The weights are parts per million and add up to 1,000,000. This strategy is given no name,
    // so the folder must call it Strategy 2, after its position in the list.
    strategies.push_back({{"source", exampleScript()}, {"params", {{"entry_level", 15}}}, {"weight", 400000}});
    // The segment from 2021 replaces the 60/40 split by 50/50. Each sleeve therefore starts with
    // 100,000 × 0.5 = 50,000, or 50,000,000,000 micros, while the strategy's own weight is still
    // reported as 600,000.
    core::Json portfolio = {{"mode", "sleeves"},
                            {"strategies", strategies},
                            {"rebalance", {{"every", "quarter"}, {"band", 20000}}},
                            {"weight_segments", {{{"from", "2021-01-01"}, {"weights", {500000, 500000}}}}}};
    s.send({{"v", 1},
            {"id", "2"},
            {"method", "run"},
            {"params", {{"strategy", {{"portfolio", portfolio}}}, {"config", {{"run", core::Json::object()}}}, {"out_dir", out.string()}}}});
    auto lines = s.until("2", 120000);
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.back().contains("result")) << lines.back().dump();
    auto summary = core::JsonIn(lines.back()["result"]).as<core::RunSummary>();
    EXPECT_EQ(summary.status.type, core::RunStatus::Kind::completed);
    auto folder = core::RunFolder::read(out);
    EXPECT_EQ(folder.manifest, summary.manifest);
    ASSERT_TRUE(folder.portfolio);
    ASSERT_EQ(folder.portfolio->strategies.size(), 2u);
    EXPECT_EQ(folder.portfolio->strategies[0].name, "Pullback");
    EXPECT_EQ(folder.portfolio->strategies[1].name, "Strategy 2");
    EXPECT_EQ(folder.portfolio->strategies[0].weight, 600000);
    // There is one row of sleeve values for each daily row, and each row holds one amount per
    // strategy.
    ASSERT_EQ(folder.portfolio->values.size(), folder.daily.size());
    // Weights from before the run's first day are the ones the sleeves start with.
    EXPECT_EQ(folder.portfolio->values.front(),
              (std::vector<core::Money>{core::Money{50'000'000'000}, core::Money{50'000'000'000}}));
    // The strategies' P&L make up the account's, over the default starting cash of 100,000.
    int64_t pnl = 0;
    for (const auto& st : folder.portfolio->strategies) pnl += st.pnl.micros;
    // Money is counted in micros, so 100,000 of starting cash is 100,000,000,000. The equality is
    // exact: no rounding remainder may be lost between the sleeves and the account.
    EXPECT_EQ(pnl, folder.daily.back().equity.micros - 100'000'000'000);
    // Transfers between the sleeves net to zero on every day.
    std::map<std::string, int64_t> net;
    // Amounts are signed and summed per day: 300 leaving one sleeve and 300 arriving in the other
    // give 0. Any other sum would mean that a transfer created or destroyed cash.
    for (const auto& e : folder.events)
        if (e.kind == core::EventKind::transfer) net[e.moment.day.iso()] += e.amount.micros;
    for (const auto& [day, amount] : net) EXPECT_EQ(amount, 0) << day;
    std::vector<std::string> phases;
    // A portfolio reports one pass through the phases for the whole run, not one pass per
    // strategy.
    for (const auto& l : lines)
        if (l.contains("event") && l["event"] == "progress") {
            std::string ph = l["data"]["phase"];
            if (phases.empty() || phases.back() != ph) phases.push_back(ph);
        }
    EXPECT_EQ(phases, (std::vector<std::string>{"evaluate", "simulate", "write"}));
}
