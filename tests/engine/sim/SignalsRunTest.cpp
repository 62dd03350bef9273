// Runs made from a signals folder: the same trades as the script that wrote the folder, a folder
// that marks itself as made from signals, and refusals of folders that don't fit the open data.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "engine/data/DataService.h"
#include "engine/sim/Signals.h"
#include "support/ServeProcess.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace simtest;
using namespace qm;
namespace data = qm::engine::data;
namespace sim = qm::engine::sim;
using core::Json;

namespace {

// The synthetic data is made once, on the first call, and the tests in this process then share it.
// A test must therefore only read this store and write its results to a folder of its own.
const fs::path& signalsRunStore() {
    static const fs::path folder = [] {
        fs::path p = tempDir("sigrun_small");
        data::synthData((p / "store").string(), core::SynthPreset::small);
        return p / "store";
    }();
    return folder;
}

std::shared_ptr<const data::OpenStore> openSmall() { return data::OpenStore::open(signalsRunStore().string(), std::nullopt); }

// Describes a run whose strategy is a signals folder in place of a script. The configuration is
// passed in separately, so a test can run a folder with settings other than those in its
// config.json.
core::RunParams signalsParams(const fs::path& folder, Json config, const fs::path& out) {
    core::RunParams p;
    p.strategy.signals = folder.string();
    p.config = core::RunParams::Config::ofFull(core::JSONValue(std::move(config)));
    p.outDir = out.string();
    return p;
}

// The full configuration a study records: the folder's strategy with the run settings.
Json fullConfig(const fs::path& folder, const core::RunSettings& settings) {
    // The folder must already be written, since its config.json is read here. Only the "run" key
    // is set; the strategy stays as the folder recorded it.
    Json c = core::parseJson(core::readFile(folder / "config.json"));
    c["run"] = settings.toJson();
    return c;
}

// A missing file gets a text of its own, so two runs that both lack a file compare equal, while a
// file that is missing on one side differs even from an empty one.
std::string fileText(const fs::path& p) { return fs::exists(p) ? core::readFile(p) : std::string("<absent>"); }

// Looks through every ticker a security has carried, not just its latest, and returns the first
// security that matches, or nothing.
std::optional<core::SecurityID> idOf(const data::OpenStore& open, const std::string& ticker) {
    for (const auto& s : open.store()->securities())
        for (const auto& t : s.tickers)
            if (t.ticker == ticker) return s.id;
    return std::nullopt;
}

// One strategy to be run both ways. The params override the defaults declared in the script: the
// fourth case declares n = 8 and runs with 6.
struct SameAsScript {
    const char* name;
    std::string script;
    core::RunSettings settings;
    std::map<std::string, double> params;
};

}  // namespace

TEST(SignalsRun, TradesExactlyAsTheScriptThatWroteTheFolder) {
    auto open = openSmall();
    const auto spy = idOf(*open, "SYNSPY");
    ASSERT_TRUE(spy);
    const std::string example = core::readFile(fs::path(QM_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
    // Money counts millionths, so 5000 is half a cent a share and 1'000'000 is a minimum of one
    // dollar; Ppm{500} is 0.05%. Between them the cases cover long and short entries, ranking,
    // limit prices, stops, targets, trails, partial exits and rebalancing, each of which has to
    // survive being written to files and read back.
    const std::vector<SameAsScript> cases = {
        {"rsi2 example with a benchmark and costs", example,
         {.commission = core::Commission{.perShare = core::Money{5000}, .min = core::Money{1'000'000}},
          .slippage = core::Ppm{500}, .benchmark = *spy},
         {{"entry_level", 25}}},
        {"ranked shorts in a margin account",
         strategy("  enter short when close < sma(close, 10)\n  rank by close - sma(close, 10)\n"
                  "  exit short when close > sma(close, 5)\n  size 10%\n  max 4 positions"),
         {.account = core::Account::regT(), .borrow = core::Borrow::flat(core::Ppm{20'000})},
         {}},
        {"limit entries, a price stop, a level target and a trail",
         strategy("  filter close > $5\n  enter long when close > sma(close, 20)\n  entry limit close - $0.25\n"
                  "  rank by close / sma(close, 20)\n  size 20%\n  max 5 positions\n  stop $2\n"
                  "  target at highest(high, 15)\n  trail 6%"),
         {},
         {}},
        {"both sides, risk sizing per stop, time exits and a partial profit",
         strategy("  param n = 8\n  rank by close - sma(close, n)\n  enter long when close > sma(close, n)\n"
                  "  enter short when close < sma(close, 3 * n)\n  size risk 1% per stop\n  stop 5%\n"
                  "  max bars 12\n  scale out 50% at 4%\n  max 6 positions"),
         {.account = core::Account::regT()},
         {{"n", 6}}},
        {"monthly rebalancing with next-close fills",
         strategy("  enter when close > sma(close, 50)\n  rank by close / sma(close, 50)\n"
                  "  size equal weight, max 3 positions\n  rebalance every month\n  fill next_close"),
         {.initialCash = core::Money{250'000'000'000}},
         {}},
    };
    const fs::path dir = tempDir("sigrun_same");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(n++);
        simtest::Run script = runScript(open, c.script, c.settings, "sigrun_script_" + tag, c.params);
        // Two runs without trades would also match file for file, so a case with hardly any fills
        // is stopped here.
        ASSERT_GT(script.folder.fills.size(), 2u) << "the case must trade to show anything";

        // The params go in at this point because the folder run is given none: they are already
        // worked into the signals. The run settings are not passed here and reach the second run
        // only through its configuration.
        sim::SignalsOutput signals = sim::computeSignals(*open, c.script, c.params);
        const fs::path folder = dir / ("signals_" + tag);
        // Writing comes before fullConfig below, which reads the config.json that this leaves in
        // the folder.
        signals.folder.write(folder);
        const fs::path out = dir / ("run_" + tag);
        core::RunSummary s = sim::runJob(signalsParams(folder, fullConfig(folder, c.settings), out), open);

        const fs::path scriptOut = script.summary.outDir;
        // These are compared byte for byte. The configuration and the manifest are not in the
        // list, as a run from signals carries no script hash and records its strategy in its own
        // way.
        for (const char* f : {"daily.csv", "fills.csv", "trades.csv", "orders.csv", "events.csv", "benchmark.csv",
                              "summary.json", "assumptions.json", "symbols.json"})
            EXPECT_EQ(fileText(out / f), fileText(scriptOut / f)) << f;
        EXPECT_EQ(s.counts.trades, script.summary.counts.trades);
    }
}

// Checks the run folder against what was asked for: no trace of a script, the strategy and
// settings as given, and a manifest that ties them to the data.
TEST(SignalsRun, FolderHasNoScriptAndRecordsTheConfigurationItRanWith) {
    auto open = openSmall();
    const std::string text = strategy("  enter long when close > sma(close, 5)\n  exit when close < sma(close, 5)\n  max 3 positions");
    const fs::path dir = tempDir("sigrun_folder");
    sim::computeSignals(*open, text, {}).folder.write(dir / "signals");
    core::RunSettings settings{.initialCash = core::Money{50'000'000'000}, .slippage = core::Ppm{1000}};
    Json config = fullConfig(dir / "signals", settings);
    core::RunSummary s = sim::runJob(signalsParams(dir / "signals", config, dir / "run"), open);

    for (const char* absent : {"script.qlm", "params.json", "portfolio.json", "scripts", "lines.json"})
        EXPECT_FALSE(fs::exists(dir / "run" / absent)) << absent;
    const core::RunFolder folder = core::RunFolder::read((dir / "run").string());
    // The script is absent in the manifest as well as on disk, so a reader can tell from either
    // that the run came from signals.
    EXPECT_FALSE(folder.manifest.scriptHash);
    EXPECT_FALSE(folder.script);
    EXPECT_FALSE(folder.params);
    EXPECT_EQ(folder.config.strategy->json(), config["strategy"]);
    EXPECT_EQ(folder.config.run, settings);
    EXPECT_EQ(folder.manifest.dataFingerprint, open->store()->fingerprint());
    // Shown raw to the user: pretty-printed, one key a line.
    const std::string raw = core::readFile(dir / "run/config.json");
    // The match needs a line break and two spaces before the key, which a compact dump would not
    // have.
    EXPECT_NE(raw.find("\n  \"run\": {"), std::string::npos) << raw;
    // The hash is taken over the compact form of the configuration, not over the indented bytes on
    // disk, so the layout of config.json has no effect on it.
    EXPECT_EQ(core::sha256Hex(core::dumpCompact(folder.config.toJson())), folder.manifest.configHash);
    // The summary's list of files has to agree with the disk, and the script must not be listed
    // either.
    for (const auto& f : s.files) EXPECT_TRUE(fs::exists(dir / "run" / f)) << f;
    EXPECT_EQ(std::count(s.files.begin(), s.files.end(), "script.qlm"), 0);
    EXPECT_GT(folder.fills.size(), 0u);

    // The settings the configuration carries are the ones the run follows.
    core::RunSettings richer = settings;
    richer.initialCash = core::Money{100'000'000'000};
    // The signals folder is the same as before and only the starting cash differs, so a first-day
    // equity of exactly 100,000 can only come from the configuration.
    sim::runJob(signalsParams(dir / "signals", fullConfig(dir / "signals", richer), dir / "run2"), open);
    EXPECT_EQ(core::RunFolder::read((dir / "run2").string()).daily.front().equity.micros, 100'000'000'000);
}

TEST(SignalsRun, EditedSignalsChangeTheTrades) {
    // Without its first entry signal of the first security traded, that trade is not made.
    auto open = openSmall();
    // With room for a single position, taking away the first trade's signals frees the slot for
    // another security or a later day.
    const std::string text = strategy("  enter long when close > sma(close, 5)\n  exit when close < sma(close, 5)\n  max 1 positions");
    const fs::path dir = tempDir("sigrun_edit");
    // The output is kept in memory because it is written twice, once as computed and once after
    // rows are removed.
    sim::SignalsOutput o = sim::computeSignals(*open, text, {});
    o.folder.write(dir / "full");
    simtest::Run script = runScript(open, text, {}, "sigrun_edit_script");
    ASSERT_FALSE(script.folder.trades.empty());
    const auto& first = script.folder.trades.front();
    // The lookup hands out a pointer to const, but the output itself is not const, so its rows may
    // be changed through the cast. The reference points into the output's folder, which is why the
    // second write picks up the change.
    auto& rows = const_cast<sim::SignalFile*>(o.folder.file(sim::SignalKind::entriesLong))->rows;
    const auto before = rows.size();
    // Every entry signal of that security up to the trade's entry day.
    std::erase_if(rows, [&](const sim::SignalRow& r) { return r.id == first.security.rawValue && r.date.day < first.entryDay(); });
    // Makes sure that rows really went; otherwise the edited run would repeat the full one.
    ASSERT_LT(rows.size(), before);
    o.folder.write(dir / "edited");
    sim::runJob(signalsParams(dir / "edited", fullConfig(dir / "edited", {}), dir / "run"), open);
    const core::RunFolder edited = core::RunFolder::read((dir / "run").string());
    ASSERT_FALSE(edited.trades.empty());
    // Either difference will do: the same security may still trade first, but then only from a
    // later signal and so on a later day.
    EXPECT_TRUE(edited.trades.front().security != first.security || edited.trades.front().entryDay() != first.entryDay());
}

// Each case spoils one thing in a folder that is otherwise good, and expects an error code, some
// telling words in the message, and no finished run.
TEST(SignalsRun, RefusesFoldersThatDontFitTheOpenData) {
    auto open = openSmall();
    const std::string text = strategy("  enter long when close > sma(close, 5)\n  exit when close < sma(close, 5)");
    const fs::path dir = tempDir("sigrun_errors");
    sim::computeSignals(*open, text, {}).folder.write(dir / "good");
    const std::string entries = core::readFile(dir / "good/entries_long.csv");
    // Cuts out the first row after the header. The length is the distance between the first two
    // line feeds, so the row keeps its own: in "date,id\n2024-01-02,7\n" they stand at 7 and 20,
    // and 13 characters are taken from position 8.
    const std::string firstRow = entries.substr(entries.find('\n') + 1, entries.find('\n', entries.find('\n') + 1) - entries.find('\n'));
    // Reading starts after the comma and stops at the first character that is no digit. A real id
    // is needed so that the cases using it fail for their own reason and not for an unknown
    // security.
    const int64_t id = std::stoll(firstRow.substr(firstRow.find(',') + 1));
    const Json goodConfig = fullConfig(dir / "good", {});

    struct Case {
        const char* name;
        std::map<std::string, std::string> files;  // written over a copy of the good folder
        Json config;
        std::string code;
        std::vector<std::string> says;
    };
    // The script has no limit entry, so its entries file carries no prices. Asking for limit
    // entries in the configuration alone must therefore be refused.
    Json limit = goodConfig;
    limit["strategy"]["entry"]["long"] = "limit";
    Json badFill = goodConfig;
    badFill["strategy"]["fill"] = "tomorrow";
    // The folder's own config.json is emptied for this case too, because a run without a strategy
    // in its configuration falls back on the one in the folder, as the end of this test shows.
    Json noStrategy = Json::object();
    const std::vector<Case> cases = {
        {"a malformed row", {{"entries_long.csv", "date,id\n2024-01-02," + std::to_string(id) + "\n2024-01-03,x\n"}}, goodConfig,
         "SIGNALS_ERROR", {"entries_long.csv, line 3", "not a security id"}},
        {"a security the data lacks", {{"exits_long.csv", "date,id\n2024-01-02,987654321\n"}}, goodConfig, "SIGNALS_ERROR",
         {"exits_long.csv, line 2", "987654321", "other data"}},
        {"a day the security has no bar", {{"entries_long.csv", "date,id\n1990-01-02," + std::to_string(id) + "\n"}}, goodConfig,
         "SIGNALS_ERROR", {"entries_long.csv, line 2", "no bar on 1990-01-02"}},
        {"limit entries without prices", {}, limit, "SIGNALS_ERROR", {"entries_long.csv", "price"}},
        {"an unknown fill timing", {}, badFill, "BAD_REQUEST", {"fill"}},
        {"no strategy anywhere", {{"config.json", "{}\n"}}, noStrategy, "BAD_REQUEST", {"strategy"}},
        {"a configuration that is not an object", {}, Json(3), "BAD_REQUEST", {"full configuration"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / ("case_" + std::to_string(n));
        // Every case starts from a fresh copy, so what one case overwrites can't reach the next.
        // The replacements go in after the copy.
        fs::copy(dir / "good", folder);
        for (const auto& [name, bytes] : c.files) core::writeFileAtomically(folder / name, bytes);
        // The counter moves on only here, so a case's input and output folders share the same
        // number.
        const fs::path out = dir / ("out_" + std::to_string(n++));
        try {
            sim::runJob(signalsParams(folder, c.config, out), open);
            ADD_FAILURE() << "the run was made";
        } catch (const sim::SimError& e) {
            // Errors in a single file arrive as a SimError too, with the file and line in the
            // text. An exception of another type is not caught here and would fail the test.
            EXPECT_EQ(e.code(), c.code) << e.what();
            for (const auto& s : c.says) EXPECT_NE(std::string(e.what()).find(s), std::string::npos) << e.what();
        }
        // The manifest is taken as the sign of a run that was made, so the check holds even if the
        // output folder itself was created before the refusal.
        EXPECT_FALSE(fs::exists(out / "manifest.json"));
    }

    // A missing folder is named.
    try {
        sim::runJob(signalsParams(dir / "nowhere", goodConfig, dir / "out_missing"), open);
        ADD_FAILURE() << "the run was made";
    } catch (const sim::SimError& e) {
        EXPECT_EQ(e.code(), "SIGNALS_ERROR");
        EXPECT_NE(std::string(e.what()).find((dir / "nowhere").string()), std::string::npos) << e.what();
    }
    // A configuration of run settings alone takes the strategy the folder was written with.
    core::RunParams runOnly = signalsParams(dir / "good", Json{{"run", Json::object()}}, dir / "out_run_only");
    EXPECT_NO_THROW(sim::runJob(runOnly, open));
    // The counterpart of the refusals above: an accepted run does leave a manifest.
    EXPECT_TRUE(fs::exists(dir / "out_run_only/manifest.json"));
}

// Through the engine's own protocol: "signals" writes the folder, and "run" with the strategy
// that reply carries and a full configuration runs it; a bad folder is a failure, not a run.
TEST(SignalsRun, ServedSignalsAndRun) {
    qm::test::ServeProcess s;
    const fs::path dir = tempDir("sigrun_serve");
    // The store is opened first because the later requests don't name one; they work on the data
    // this request opened.
    s.send({{"v", 1}, {"id", "1"}, {"method", "data.open"}, {"params", {{"store", signalsRunStore().string()}}}});
    auto opened = s.until("1", 60000);
    // The list must be checked before back() is used, and the last message is the one that holds
    // the answer to the request.
    ASSERT_FALSE(opened.empty());
    ASSERT_TRUE(opened.back().contains("result")) << opened.back().dump();
    const std::string text = strategy("  enter long when close > sma(close, 5)\n  exit when close < sma(close, 5)\n  max 2 positions");
    s.send({{"v", 1}, {"id", "2"}, {"method", "signals"},
            {"params", {{"source", text}, {"params", Json::object()}, {"out_dir", (dir / "sig").string()}}}});
    auto signalled = s.until("2", 60000);
    ASSERT_FALSE(signalled.empty());
    ASSERT_TRUE(signalled.back().contains("result")) << signalled.back().dump();
    // The strategy is taken from the reply, as a client would do it, and not from the config.json
    // in the folder.
    const Json strategyJson = signalled.back()["result"]["strategy"];
    // Only the slippage is set, so the script run below is given the same 500 ppm and leaves its
    // other settings at their defaults.
    Json config = {{"strategy", strategyJson}, {"run", {{"slippage", 500}}}};
    s.send({{"v", 1}, {"id", "3"}, {"method", "run"},
            {"params", {{"strategy", {{"signals", (dir / "sig").string()}}}, {"config", config}, {"out_dir", (dir / "run").string()}}}});
    auto ran = s.until("3", 60000);
    ASSERT_FALSE(ran.empty());
    ASSERT_TRUE(ran.back().contains("result")) << ran.back().dump();
    auto summary = core::JsonIn(ran.back()["result"]).as<core::RunSummary>();
    EXPECT_FALSE(summary.manifest.scriptHash);
    // The reference run is made in this process from the script, while the served one came from
    // the signals. Equal fills show that the protocol added or lost nothing that matters to
    // trading.
    simtest::Run script = runScript(openSmall(), text, {.slippage = core::Ppm{500}}, "sigrun_serve_script");
    EXPECT_EQ(core::readFile(dir / "run/fills.csv"), core::readFile(fs::path(script.summary.outDir) / "fills.csv"));

    // The same configuration is sent again with a folder that doesn't exist, so the folder is the
    // only reason to fail. The failure has to come back as a reply to request 4, from an engine
    // that is still answering.
    s.send({{"v", 1}, {"id", "4"}, {"method", "run"},
            {"params", {{"strategy", {{"signals", (dir / "missing").string()}}}, {"config", config}, {"out_dir", (dir / "run2").string()}}}});
    auto failed = s.until("4", 60000);
    ASSERT_FALSE(failed.empty());
    ASSERT_TRUE(failed.back().contains("error")) << failed.back().dump();
    EXPECT_EQ(failed.back()["error"]["code"], "SIGNALS_ERROR");
    EXPECT_FALSE(fs::exists(dir / "run2/manifest.json"));
}
