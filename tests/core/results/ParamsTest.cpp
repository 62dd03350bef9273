/*
 * Checks the JSON text of the parameter records that are sent with a request. Records are built
 * directly or through their make functions, written compactly and compared with literal text, so
 * key names, key order and left-out keys are all pinned. Further tests read the written text back
 * and ask the record for the choice it was built from, such as a pick, an order template or a span
 * of days. The last ones cover slash escaping, a value JSON cannot hold and the path of the tries
 * log.
 */
#include <gtest/gtest.h>

#include <string>

#include "Decode.h"
#include "core/results/AnalyzeParams.h"
#include "core/results/CapacityParams.h"
#include "core/results/ChoicesParams.h"
#include "core/results/HoldingsParams.h"
#include "core/results/LookAheadParams.h"
#include "core/results/OrdersParams.h"
#include "core/results/ReportParams.h"
#include "core/results/ScanParams.h"
#include "core/results/TraceParams.h"
#include "core/results/TriesStatus.h"
#include "core/results/WriteRunParams.h"

using namespace qm::core;
using qm::test::roundTrip;
using qm::test::written;

TEST(Params, KeysInOrderWithAbsentOnesLeftOut) {
    // The head is absent here, so the row that uses this value expects a tries object with no
    // `head` key. The report row with h1 shows the same object with it.
    const TriesRef tries{"/p/tries.jsonl", "sub/pair.qlm", "Sample", std::nullopt};
    // json is filled in while the table is being built, so a record that throws on writing ends
    // the test before the loop starts. name is there to tell the rows apart on failure.
    struct Case {
        std::string name;
        std::string json;
        std::string expected;
    };
    // Absent and empty are different things: an empty command is written as "", strategy 0 is
    // written while nullopt is not, and a scan without parameters still sends {}. A false `every`
    // is written, but `python` appears only when it is true. Values may change on the way: the
    // parameter 20 goes out as 20.0, year 812 is padded to 0812 and the ticker brk.b becomes
    // BRK.B. The date given as text, 2024-1-2, goes out untouched, and the config object keeps b
    // before a.
    const Case cases[] = {
        {"analyze, dir only", written(AnalyzeParams{"/p/runs/my run", {}, {}, {}}), R"({"dir":"/p/runs/my run"})"},
        {"analyze, all", written(AnalyzeParams{"/r", tries, "/d/store", "close > 1"}),
         R"({"dir":"/r","tries":{"log":"/p/tries.jsonl","script":"sub/pair.qlm","data":"Sample"},"store":"/d/store","when":"close > 1"})"},
        {"report, run", written(ReportParams{"/r", "/o.html", TriesRef{"l", "s", "d", "h1"}, {}, {}}),
         R"({"dir":"/r","out":"/o.html","tries":{"log":"l","script":"s","data":"d","head":"h1"}})"},
        {"report, study", written(ReportParams{"/s", "/o.html", {}, {}, {}}), R"({"dir":"/s","out":"/o.html"})"},
        {"report, data named", written(ReportParams{"/r", "/o.html", {}, "S&P daily", {}}),
         R"({"dir":"/r","out":"/o.html","data_name":"S&P daily"})"},
        {"report, script named", written(ReportParams{"/r", "/o.html", {}, {}, "pullback v2"}),
         R"({"dir":"/r","out":"/o.html","script":"pullback v2"})"},
        {"export tables", written(WriteRunParams::tables("/r", "/o")), R"({"dir":"/r","out":"/o"})"},
        {"export python", written(WriteRunParams::forPython("/r", "/o")), R"({"dir":"/r","out":"/o","python":true})"},
        {"orders, plain", written(OrdersParams::make("/r", std::nullopt, std::nullopt)), R"({"dir":"/r"})"},
        {"orders, out only", written(OrdersParams::make("/r", std::nullopt, "/o.csv")), R"({"dir":"/r","out":"/o.csv"})"},
        {"orders, list", written(OrdersParams::make("/r", OrderTemplate::list(), std::nullopt)),
         R"({"dir":"/r","template":"default"})"},
        {"orders, basket", written(OrdersParams::make("/r", OrderTemplate::ibkrBasket(), "/b.csv")),
         R"({"dir":"/r","template":"ibkr-basket","out":"/b.csv"})"},
        {"orders, file", written(OrdersParams::make("/r", OrderTemplate::fromFile("/t/my basket.tpl"), "/b.csv")),
         R"({"dir":"/r","template":"/t/my basket.tpl","out":"/b.csv"})"},
        {"trace, no strategy", written(TraceParams{"/r", SecurityID{12}, std::nullopt, "/t.json"}),
         R"({"dir":"/r","id":12,"out":"/t.json"})"},
        {"trace, strategy 0", written(TraceParams{"/r", SecurityID{12}, 0, "/t.json"}),
         R"({"dir":"/r","id":12,"strategy":0,"out":"/t.json"})"},
        {"holdings", written(HoldingsParams::on("/r", Day{2024, 3, 5})), R"({"dir":"/r","date":"2024-03-05"})"},
        {"holdings, year 812", written(HoldingsParams::on("/r", Day{812, 1, 9})), R"({"dir":"/r","date":"0812-01-09"})"},
        {"capacity", written(CapacityParams{"/r"}), R"({"dir":"/r"})"},
        {"look-ahead, empty command", written(LookAheadParams{"", "/p"}), R"({"command":"","cwd":"/p"})"},
        {"choices, last", written(ChoicesParams::make("/r", ChoicesPick::last())), R"({"dir":"/r"})"},
        {"choices, date", written(ChoicesParams::make("/r", ChoicesPick::onDate("2024-1-2"))),
         R"({"dir":"/r","date":"2024-1-2"})"},
        {"choices, security", written(ChoicesParams::make("/r", ChoicesPick::security(SecurityID{7}), 1)),
         R"({"dir":"/r","id":7,"strategy":1})"},
        {"choices, ticker", written(ChoicesParams::make("/r", ChoicesPick::byTicker("brk.b"))),
         R"({"dir":"/r","ticker":"BRK.B"})"},
        {"choices, signals",
         written(ChoicesParams::make("/r", ChoicesPick::last(), std::nullopt,
                                     ChoicesParams::SignalsSource{"/sig", JSONValue(Json::parse(R"({"b":1,"a":[2]})"))})),
         R"({"dir":"/r","signals":"/sig","config":{"b":1,"a":[2]}})"},
        {"choices, funnel", written(ChoicesParams::funnel("/r")), R"({"dir":"/r","summary":true})"},
        {"scan, last day", written(ScanParams::make("scan x", {}, ScanDays::last(), false, "/o.csv")),
         R"({"source":"scan x","params":{},"every":false,"out":"/o.csv"})"},
        {"scan, one day", written(ScanParams::make("s", {{"n", 20}}, ScanDays::on("2024-05-31"), true, "/o.csv")),
         R"({"source":"s","params":{"n":20.0},"date":"2024-05-31","every":true,"out":"/o.csv"})"},
        {"scan, span", written(ScanParams::make("s", {}, ScanDays::span("2024-05-01", "2024-05-31"), false, "/o.csv")),
         R"({"source":"s","params":{},"from":"2024-05-01","to":"2024-05-31","every":false,"out":"/o.csv"})"},
    };
    // The comparison is on text, not on parsed JSON, so a change in key order, spacing or number
    // format fails even when the meaning is the same.
    for (const auto& c : cases) EXPECT_EQ(c.json, c.expected) << c.name;
}

TEST(Params, TheEngineReadsBackWhatWasSent) {
    auto choices = ChoicesParams::make("/r", ChoicesPick::byTicker("spy"), 2,
                                       ChoicesParams::SignalsSource{"/s", JSONValue(Json::parse("[1,2]"))});
    EXPECT_EQ(roundTrip(choices), choices);
    // The pick is worked out again from the keys that were read. The ticker was given as spy and
    // is compared as SPY, since it is upper-cased before it is sent.
    EXPECT_EQ(roundTrip(choices).pick(), ChoicesPick::byTicker("SPY"));
    EXPECT_EQ(roundTrip(ChoicesParams::funnel("/r")).summary, true);

    auto orders = OrdersParams::make("/r", OrderTemplate::ibkrBasket(), "/o");
    // A built-in template and a template file share the key `template`, so reading has to tell the
    // name ibkr-basket from a path such as /t.
    EXPECT_EQ(roundTrip(orders).orderTemplate(), OrderTemplate::ibkrBasket());
    EXPECT_EQ(roundTrip(OrdersParams::make("/r", OrderTemplate::fromFile("/t"), {})).orderTemplate(),
              OrderTemplate::fromFile("/t"));

    auto scan = ScanParams::make("s", {{"a", 1.5}}, ScanDays::span("2024-01-01", "2024-02-01"), true, "/o");
    EXPECT_EQ(roundTrip(scan), scan);
    // The span travels as the two keys `from` and `to` and must come back as one value.
    EXPECT_EQ(roundTrip(scan).days(), ScanDays::span("2024-01-01", "2024-02-01"));

    AnalyzeParams analyze{"/r", TriesRef{"l", "s", "d", {}}, {}, "c"};
    EXPECT_EQ(roundTrip(analyze), analyze);
    // Both records carry the same tries, so the condition "c" alone makes the difference between
    // this one and the next.
    EXPECT_TRUE(analyze.cancellable());
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_FALSE((AnalyzeParams{"/r", TriesRef{"l", "s", "d", {}}, {}, {}}.cancellable()));
    // A negative security id must survive the trip, so the id cannot be read as unsigned.
    TraceParams trace{"/r", SecurityID{-3}, 1, "/o"};
    EXPECT_EQ(roundTrip(trace), trace);
}

TEST(Params, SlashesAreEscapedOnTheWireAndNaNIsNeverWritten) {
    // The second argument turns slash escaping on; the other tests write without it and expect
    // plain slashes.
    EXPECT_EQ(dumpCompact(CapacityParams{"/a/b"}.toJson(), true), R"({"dir":"\/a\/b"})");
    // The record accepts NaN when it is made. The refusal comes on writing, which is why only that
    // call stands inside the throw check.
    auto scan = ScanParams::make("s", {{"n", std::nan("")}}, ScanDays::last(), false, "/o");
    EXPECT_THROW((void)written(scan), JsonEncodeError);
}

// The log of a project folder travels as its plain path, not an address: a space or a letter
// beyond ASCII is written as it stands.
TEST(Params, TheTriesLogOfAProjectFolder) {
    const std::filesystem::path project = "/Users/me/My Project é";
    EXPECT_EQ(TriesLog::url(project), std::filesystem::path("/Users/me/My Project é/tries.jsonl"));
    const TriesRef tries = TriesRef::at(TriesLog::url(project), "sub/pair.qlm", "Sample", "h1");
    EXPECT_EQ(tries, (TriesRef{"/Users/me/My Project é/tries.jsonl", "sub/pair.qlm", "Sample", "h1"}));
    // A relative folder stays relative, p giving p/tries.jsonl, and leaving out the last argument
    // of at leaves `head` out of the JSON.
    EXPECT_EQ(written(TriesRef::at(TriesLog::url("p"), "s", "d")), R"({"log":"p/tries.jsonl","script":"s","data":"d"})");
}
