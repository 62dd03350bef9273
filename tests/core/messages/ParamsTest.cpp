/*
 * Fixes the JSON text of the params records sent to the engine. expectWire does most of the work
 * by comparing the written text and then reading the same text back into an equal record. The
 * simple records are built directly, while the convert, search and walk-forward params come from
 * their of functions, so those tests also cover how options and requests are mapped. The search
 * tests start from one request made by scriptSearch and change copies of it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/messages/params/BarsParams.h"
#include "core/messages/params/BundleParams.h"
#include "core/messages/params/CancelParams.h"
#include "core/messages/params/CompareParams.h"
#include "core/messages/params/ConvertParams.h"
#include "core/assist/FindParams.h"
#include "core/messages/params/FitnessParams.h"
#include "core/messages/params/ImportParams.h"
#include "core/messages/params/LiveDirParams.h"
#include "core/messages/params/LiveImportParams.h"
#include "core/messages/params/LiveNewParams.h"
#include "core/messages/params/LiveRemoveParams.h"
#include "core/messages/params/NoParams.h"
#include "core/messages/params/OpenParams.h"
#include "core/messages/params/PlaceParams.h"
#include "core/messages/params/QualityParams.h"
#include "core/messages/params/RandomParams.h"
#include "core/messages/params/ReproAllParams.h"
#include "core/messages/params/ReproParams.h"
#include "core/messages/params/ResolveParams.h"
#include "core/messages/params/SearchParams.h"
#include "core/messages/params/SignalsConfigParams.h"
#include "core/messages/params/SignalsParams.h"
#include "core/messages/params/SleepParams.h"
#include "core/messages/params/SourceParams.h"
#include "core/messages/params/SynthParams.h"
#include "core/messages/params/TriesAddParams.h"
#include "core/messages/params/TriesMoveParams.h"
#include "core/messages/params/TriesRetireParams.h"
#include "core/messages/params/TriesShowParams.h"
#include "core/messages/params/UpdateParams.h"
#include "core/messages/params/WalkForwardParams.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

namespace {


// Writes a params record, checks the text, reads it back as the engine does and checks it is equal.
template <class T>
void expectWire(const T& params, const char* json) {
    // The text comparison catches a wrong key, order or number form. Reading the expected literal,
    // not the written text, then shows that the record survives the trip, so T needs an equality
    // operator.
    EXPECT_EQ(write(params), json);
    EXPECT_TRUE(read<T>(json) == params) << json;
}

}  // namespace

TEST(Params, SimpleRecordsInTheirKeyOrder) {
    expectWire(NoParams{}, "{}");
    expectWire(FitnessParams{"cagr / mar"}, R"({"fitness":"cagr / mar"})");
    expectWire(SourceParams{"strategy X\n"}, R"({"source":"strategy X\n"})");
    expectWire(PlaceParams{"é x", 3}, R"({"source":"é x","offset":3})");
    expectWire(FindParams{"spy", std::nullopt}, R"({"query":"spy"})");
    expectWire(FindParams{"spy", 50}, R"({"query":"spy","limit":50})");
    // A false flag is still written, because strict is a required key and leaving it out makes
    // reading fail.
    expectWire(ImportParams{"/src dir", "/st", false}, R"({"src":"/src dir","store":"/st","strict":false})");
    expectWire(UpdateParams{"/s", "/st", "/st.new", false}, R"({"src":"/s","store":"/st","out":"/st.new","partial":false})");
    expectWire(SynthParams{"/d/store", SynthPreset::sample}, R"({"store":"/d/store","preset":"sample"})");
    // An absent lockbox leaves out its key, so the request then names only the store.
    expectWire(OpenParams{"/d/store", std::nullopt}, R"({"store":"/d/store"})");
    expectWire(OpenParams{"/d/store", LockboxRequest{day("2023-01-02"), 5, LockboxState::sealed, std::nullopt}},
               R"({"store":"/d/store","lockbox":{"start":"2023-01-02","state":"sealed","embargo_days":5}})");
    expectWire(QualityParams{}, "{}");
    expectWire(QualityParams{100}, R"({"limit":100})");
    expectWire(BarsParams{SecurityID{7}, std::nullopt, std::nullopt}, R"({"id":7})");
    expectWire(BarsParams{SecurityID{7}, day("2020-01-01"), day("2020-02-01")}, R"({"id":7,"from":"2020-01-01","to":"2020-02-01"})");
    expectWire(ResolveParams{{}, std::nullopt}, R"({"tickers":[]})");
    // The year keeps its leading zero, so a date is always ten characters long here.
    expectWire(ResolveParams{{"SPY", "QQQ"}, day("0999-01-02")}, R"({"tickers":["SPY","QQQ"],"date":"0999-01-02"})");
    expectWire(CompareParams{"/a", "/b"}, R"({"a":"/a","b":"/b"})");
    // The two parts treat numbers differently: config is kept as raw JSON, so its 1 stays 1, while
    // params hold doubles, so 3 is written as 3.0.
    expectWire(SignalsConfigParams{JSONValue(Json::parse(R"({"k":[1]})")), {{"len", 3}}}, R"({"config":{"k":[1]},"params":{"len":3.0}})");
    expectWire(SignalsParams{"s", {}, std::nullopt, "/o"}, R"({"source":"s","params":{},"out_dir":"/o"})");
    expectWire(SignalsParams{"s", {{"a", 1.5}}, 8, "/o"}, R"({"source":"s","params":{"a":1.5},"threads":8,"out_dir":"/o"})");
    expectWire(TriesAddParams{"/p/tries.jsonl", "sub/pair.qlm", "Sample", {"/p/runs/1"}, true, "ab"},
               R"({"log":"/p/tries.jsonl","script":"sub/pair.qlm","data":"Sample","folders":["/p/runs/1"],"preview":true,"head":"ab"})");
    expectWire(TriesShowParams{"/l", "a.qlm", "D", std::nullopt}, R"({"log":"/l","script":"a.qlm","data":"D"})");
    expectWire(TriesMoveParams{"/l", "a.qlm", "b.qlm", std::nullopt}, R"({"log":"/l","from":"a.qlm","to":"b.qlm"})");
    expectWire(TriesRetireParams{"/l", "a.qlm", "h"}, R"({"log":"/l","script":"a.qlm","head":"h"})");
    expectWire(RandomParams{"/r", std::nullopt, std::nullopt}, R"({"dir":"/r"})");
    // 18446744073709551615 is the largest unsigned 64-bit value. It must come out as a plain
    // integer, since a signed or floating-point step on the way would change it.
    expectWire(RandomParams{"/r", 500, 18446744073709551615ull}, R"({"dir":"/r","runs":500,"seed":18446744073709551615})");
    // Cash crosses as the integer that Money holds, with no decimal point or currency beside it.
    expectWire(LiveNewParams{"/a", "/r", Money{25000500000}, std::nullopt, std::nullopt},
               R"({"dir":"/a","run":"/r","cash":25000500000})");
    expectWire(LiveImportParams{"/a", {"/f.csv"}}, R"({"dir":"/a","files":["/f.csv"]})");
    expectWire(LiveRemoveParams{"/a", {}}, R"({"dir":"/a","fills":[]})");
    expectWire(LiveDirParams{"/a"}, R"({"dir":"/a"})");
    expectWire(ReproParams{"/r", "/o"}, R"({"folder":"/r","out":"/o"})");
    expectWire(ReproAllParams{"/p", "/o"}, R"({"project":"/p","out":"/o"})");
    // trades is written even when false, while the four unset optionals leave no key.
    expectWire(BundleParams{"/r", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt}, R"({"dir":"/r","trades":false})");
    expectWire(SleepParams{20}, R"({"ms":20})");
    expectWire(CancelParams{"7"}, R"({"target":"7"})");
}

TEST(Params, EngineReadingFailsOnMissingOrMistypedKeys) {
    // Each case reads a different record type, so the table stores a callable that runs readError
    // for that type.
    struct Case {
        std::function<std::string()> error;
        const char* expected;
    } cases[] = {
        {[] { return readError<CancelParams>(R"({"target": 7})"); }, "target: expected a string, found a number"},
        {[] { return readError<RandomParams>(R"({"dir": "/r", "seed": -3})"); }, "seed: number -3 is out of range"},
        {[] { return readError<SynthParams>(R"({"store": "/s", "preset": "huge"})"); }, "preset: unknown value `huge`"},
        {[] { return readError<BarsParams>(R"({"from": "2020-01-01"})"); }, "missing key `id`"},
        {[] { return readError<ImportParams>(R"({"src": "/s", "store": "/t"})"); }, "missing key `strict`"},
    };
    // The cases cover a wrong JSON type, a negative number for the unsigned seed, an unknown
    // preset name and missing required keys.
    for (const auto& c : cases) EXPECT_EQ(c.error(), c.expected);
    // Unknown keys are ignored: the application may send what an older engine does not know.
    EXPECT_TRUE(read<OpenParams>(R"({"store": "/s", "fingerprint": "f"})") == (OpenParams{"/s", std::nullopt}));
}

TEST(Params, ConvertParamsFromOptionsAndForTheVendorTables) {
    ConversionOptions options;
    // Unlike ConversionOptions, these params spell out the defaults: empty lists, a false
    // dollar_volume and the date format are all written. Only with, session, exchange and currency
    // are left out when unset.
    EXPECT_EQ(write(ConvertParams::of("/in", "/out", options)),
              R"({"src":"/in","out":"/out","kind":"ohlcv","etfs":[],"crypto":[],"forex":[],"never_traded":[],"dollar_volume":false,"date_format":"auto"})");
    // This flag is what changes kind from ohlcv to futures.
    options.futures = true;
    options.with = "/base";
    options.session = "09:30-16:00";
    options.exchange = "XNYS";
    options.currency = Currency::fromRaw("EUR");
    // The option dateOrder is sent under the key date_format, so mdy shows up there.
    options.dateOrder = DateOrder::mdy;
    options.neverTraded = {"SPX"};
    auto params = ConvertParams::of("/in", "/out", options);
    expectWire(params,
               R"({"src":"/in","out":"/out","kind":"futures","etfs":[],"crypto":[],"with":"/base","session":"09:30-16:00","forex":[],)"
               R"("exchange":"XNYS","currency":"EUR","never_traded":["SPX"],"dollar_volume":false,"date_format":"mdy"})");
    // This factory takes no options. Its text equals that of default options except for kind.
    EXPECT_EQ(write(ConvertParams::sharadar("/in", "/out")),
              R"({"src":"/in","out":"/out","kind":"sharadar","etfs":[],"crypto":[],"forex":[],"never_traded":[],"dollar_volume":false,"date_format":"auto"})");
}

namespace {

// Returns a fresh request on each call, so a test can change its own without touching another's.
// The seed 9223372036854775808 is one more than the largest signed 64-bit value, which exposes any
// signed conversion. The range 5, 50, 5 stands for lo, hi and step.
SearchRequest scriptSearch() {
    TriesRef tries{"/p/tries.jsonl", "a.qlm", "Sample", std::nullopt};
    return SearchRequest::ofScript("", {{"len", SearchRange{5, 50, 5}}}, {}, SearchMethod::random(200, 9223372036854775808ull),
                                   SearchFitness::preset(SearchFitness::Preset::sharpe), RunSettings{}, "/p/searches/s é", 4, tries);
}

}  // namespace

TEST(Params, SearchParamsFieldByField) {
    // Untouched run settings still give "config":{"run":{}}, and the tries record leaves out its
    // unset head. Random search is written as an object with its samples and seed.
    auto params = SearchParams::of(scriptSearch());
    expectWire(params,
               R"({"source":"","space":{"len":{"lo":5.0,"hi":50.0,"step":5.0}},"params":{},)"
               R"("method":{"random":{"samples":200,"seed":9223372036854775808}},"fitness":"sharpe","config":{"run":{}},"threads":4,)"
               R"("tries":{"log":"/p/tries.jsonl","script":"a.qlm","data":"Sample"},"out_dir":"/p/searches/s é"})");
    // The source is cleared before a portfolio is set, so the text starts with portfolio and has
    // no source key. Cleared threads and tries vanish as well, but a cleared space is still
    // written as {}. Grid has no settings here and becomes a bare string.
    auto portfolioSearch = scriptSearch();
    portfolioSearch.source.reset();
    portfolioSearch.portfolio = PortfolioRun{PortfolioMode::shared, {}, std::nullopt, std::nullopt};
    portfolioSearch.space.clear();
    portfolioSearch.threads.reset();
    portfolioSearch.tries.reset();
    portfolioSearch.method = SearchMethod::grid();
    expectWire(SearchParams::of(portfolioSearch),
               R"({"portfolio":{"mode":"shared","strategies":[]},"space":{},"params":{},"method":"grid","fitness":"sharpe",)"
               R"("config":{"run":{}},"out_dir":"/p/searches/s é"})");
    // A signals folder's study takes the full configuration, kept whole, its settings under "run".
    const char* signalsJson =
        R"({"signals":"/p/signals/a","space":{},"params":{},"method":"grid","fitness":"sharpe",)"
        R"("config":{"strategy":{"name":"A","params":{"n":3}},"run":{"slippage":500}},"out_dir":"/o"})";
    const auto signals = read<SearchParams>(signalsJson);
    EXPECT_EQ(signals.signals, "/p/signals/a");
    // The run block is read twice: into run as typed settings, and as part of the configuration
    // kept in signalsConfig. The strategy block has no typed field here and is looked up through
    // that kept JSON, where n stays the integer 3.
    EXPECT_EQ(signals.run.slippage, Ppm{500});
    ASSERT_TRUE(signals.signalsConfig);
    EXPECT_EQ(signals.signalsConfig->json()["strategy"]["params"]["n"], 3);
    expectWire(signals, signalsJson);
    // A signals configuration without a run block is accepted and leaves slippage unset.
    EXPECT_FALSE(read<SearchParams>(R"({"signals":"/s","space":{},"params":{},"method":"grid","fitness":"sharpe","config":{},"out_dir":"/o"})")
                     .run.slippage);
    auto bad = scriptSearch();
    // JSON has no form for infinity, so the whole write must throw instead of sending null or a
    // cut-off number.
    bad.space["x"] = SearchRange{0, std::numeric_limits<double>::infinity(), 1};
    EXPECT_THROW(write(SearchParams::of(bad)), JsonEncodeError);
}

TEST(Params, WalkForwardParamsAreFlatAndNeverCarryTries) {
    // The last two numbers are the in-sample and out-of-sample days, written as is_days 252 and
    // oos_days 63.
    WalkForwardRequest request{scriptSearch(), WalkForwardScheme::rolling, 252, 63};
    auto params = WalkForwardParams::of(request);
    // The request's search does have tries, yet the expected text has none. Because expectWire
    // also compares the records, of must drop them from the params too; leaving them out only in
    // writing would fail the equality check. The search keys stand at the top level, followed by
    // the scheme and the day counts.
    expectWire(params,
               R"({"source":"","space":{"len":{"lo":5.0,"hi":50.0,"step":5.0}},"params":{},)"
               R"("method":{"random":{"samples":200,"seed":9223372036854775808}},"fitness":"sharpe","config":{"run":{}},"threads":4,)"
               R"("out_dir":"/p/searches/s é","scheme":"rolling","is_days":252,"oos_days":63})");
    params.search.tries = request.search.tries;  // set by hand: still not written
    EXPECT_EQ(write(params).find("tries"), std::string::npos);
    // Scheme names are case-sensitive, so "Anchored" with a capital is refused.
    EXPECT_EQ(readError<WalkForwardParams>(R"({"space":{},"params":{},"method":"grid","fitness":"sharpe","config":{"run":{}},"out_dir":"/o","scheme":"Anchored","is_days":1,"oos_days":1})"),
              "scheme: unknown value `Anchored`");
}
