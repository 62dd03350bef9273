// Records of live accounts that the engine writes and the application reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"
#include "core/messages/LiveImportReport.h"
#include "core/messages/LiveRemoved.h"
#include "core/messages/LiveShow.h"
#include "core/records/MatchRow.h"

using namespace qm::core;
namespace fs = std::filesystem;

namespace {

// Tells whether T accepts the text. Any std::exception counts as a refusal, so a false doesn't say
// which key caused it.
template <class T>
bool reads(const std::string& text) {
    try {
        (void)readJson<T>(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Compares the decoded value with the one read back from its own JSON. Key order, spacing and
// unknown keys of the given text therefore play no part, but a member that toJson leaves out shows
// up as a difference.
template <class T>
void expectRoundTrip(const std::string& text) {
    T first = readJson<T>(text);
    EXPECT_EQ(readJson<T>(dumpCompact(first.toJson())), first) << text;
}

// Covers several ways a part can have nothing in it: backtest is null, relation and by_status are
// empty objects, the one dividend has no keys, and return figures are left out. The unknown key
// "x" has to be ignored. Tests cut pieces out of this text by exact match, so its spacing matters.
const std::string kTracking = R"({
  "account": {"name": "Main", "first_session": "2024-03-04", "data_last": "2024-06-28", "fills": 12,
              "waiting_fills": 1, "transfers": 0, "statement_lines": 30, "warnings": ["CASH_NEGATIVE"], "x": 1},
  "headline": {"equity": 101000000000, "backtest_equity": 100000000000, "gap": 1000000000, "gap_pct": 0.01,
               "since": "2024-03-04", "through": "2024-06-28"},
  "yours": {"end_equity": 101000000000, "total_return": 0.01, "max_drawdown": 0.05, "closed_trades": 4, "open_trades": 1},
  "backtest": null,
  "relation": {},
  "execution": {"rows": 9, "by_status": {}, "price_gap": -5000000, "commission_gap": 1000000, "missed_value": 0,
                "extra_value": 0, "late_fills": 1, "late_days_max": 2, "sells_still_due": 0},
  "statement": {"lines": 30, "notes": [], "dividends": [{}],
                "categories": [{"name": "withholding", "months": [{"month": "2024-04", "model": 0, "statement": -1500000}],
                                "total": {"model": 0, "statement": -1500000, "gap": -1500000}}]}
})";

}  // namespace

TEST(LiveTracking, ReadsWhatTheEngineWrites) {
    auto t = readJson<LiveTracking>(kTracking);
    EXPECT_EQ(t.account.warnings, std::vector<std::string>{"CASH_NEGATIVE"});
    // Money holds the JSON integer as it stands, in millionths: 1'000'000'000 is 1,000, the
    // difference between an equity of 101,000 and one of 100,000.
    EXPECT_EQ(t.headline.gap, Money{1'000'000'000});
    EXPECT_FALSE(t.headline.returnGap);
    ASSERT_TRUE(t.yours);
    EXPECT_FALSE(t.yours->cagr);
    EXPECT_FALSE(t.backtest);
    EXPECT_FALSE(t.relation.correlation || t.relation.beta || t.relation.trackingError);
    EXPECT_TRUE(t.execution.byStatus.empty());
    EXPECT_EQ(t.statement.dividends.size(), 1u);
    EXPECT_FALSE(t.statement.dividends[0].ticker || t.statement.dividends[0].model);
    EXPECT_EQ(t.statement.categories[0].title(), "Withholding tax");
    expectRoundTrip<LiveTracking>(kTracking);

    std::string noDue = kTracking;
    noDue.replace(noDue.find(", \"sells_still_due\": 0"), 21, "");
    EXPECT_FALSE(reads<LiveTracking>(noDue));
    std::string noTotal = kTracking;
    // The first negative gap is the one in the withholding total. Renaming that key shows that a
    // single incomplete total, deep in the statement, fails the whole record.
    noTotal.replace(noTotal.find("\"gap\": -1500000"), 15, "\"x\": 0");
    EXPECT_FALSE(reads<LiveTracking>(noTotal));

    // Names are matched with their case, and one that isn't known gets the title "Other":
    // "Withholding" falls there although "withholding" has a title of its own.
    for (auto [name, title] : std::vector<std::pair<std::string, std::string>>{
             {"dividends", "Dividends"}, {"margin_interest", "Margin interest"}, {"Withholding", "Other"}, {"fees", "Other"}})
        EXPECT_EQ((LiveTracking::Statement::Category{name, {}, {}}.title()), title);
}

TEST(LiveReplies, ReadRequiredAndOptionalMembers) {
    const std::string account = R"({"name":"Main","first_session":"2024-03-04","start":"s","cash":1000,"params":{}})";
    // Leaves out last_fill and tracking, the two optional members, while removed is present as an
    // empty list.
    const std::string show = R"({"account":)" + account + R"(,"fills":3,"statement":0,"removed":[],"replay":false})";
    auto s = readJson<LiveShow>(show);
    EXPECT_FALSE(s.tracking);
    EXPECT_FALSE(s.lastFill);
    EXPECT_TRUE(s.removed.empty());
    expectRoundTrip<LiveShow>(R"({"account":)" + account + R"(,"fills":3,"statement":0,"replay":true,"last_fill":"BUY 10 AAA",
        "removed":[{"number":4,"date":"2024-03-05","ticker":"AAA","side":"BUY","qty":"10.5","price":150250000}],"tracking":)" +
                              kTracking + "}");
    // The same reply without removed is refused: a list with nothing in it still has to be sent.
    EXPECT_FALSE(reads<LiveShow>(R"({"account":)" + account + R"(,"fills":3,"statement":0,"replay":false})"));
    // Here qty is a bare number, while the row accepted above has it in quotes as "10.5".
    EXPECT_FALSE(reads<RemovedFill>(R"({"number":4,"date":"d","ticker":"A","side":"BUY","qty":10,"price":1})"));

    const std::string file = R"({"file":"a.csv","format":"ibkr_flex","added":1,"already":0,"skipped":{},"waiting":0,
        "problems":[],"removed_earlier":0,"statement_added":0,"statement_already":0,"before_first_session":0})";
    auto report = readJson<LiveImportReport>(R"({"files":[)" + file + R"(],"fills":1,"statement":0})");
    EXPECT_EQ(report.files[0].formatName(), "Interactive Brokers Flex Query");
    EXPECT_FALSE(report.files[0].waitingUntil);
    // The key is the last in the object, so the comma before it is taken out with it to keep the
    // JSON well formed.
    std::string noBefore = file;
    noBefore.replace(noBefore.find(",\"before_first_session\":0"), 25, "");
    EXPECT_FALSE(reads<LiveImportReport::FileReport>(noBefore));
    // A format code that isn't known is shown as it is, unlike a category name, which becomes
    // "Other". The case counts here too, so "IBKR_FLEX" stays a bare code.
    for (auto [code, name] : std::vector<std::pair<std::string, std::string>>{
             {"quillmar_fills", "Quillmar fills"}, {"quillmar_statement", "Quillmar statement"}, {"IBKR_FLEX", "IBKR_FLEX"}, {"csv", "csv"}}) {
        LiveImportReport::FileReport r;
        r.format = code;
        EXPECT_EQ(r.formatName(), name);
    }
    // The extra key "later" is ignored, and the remaining three fill the members in order.
    EXPECT_EQ(readJson<LiveRestored>(R"({"restored":2,"fills":9,"removed":1,"later":true})"), (LiveRestored{2, 9, 1}));
    EXPECT_EQ(readJson<LiveRemoved>(R"({"removed":2,"fills":7})"), (LiveRemoved{2, 7}));
}

namespace {

// A folder under the system's temporary directory that lives as long as the object. The process id
// and the object's address go into its name, so test processes running side by side and two
// objects in one test don't share files. Pass it by reference: a copy would hold the same path,
// and its destructor would delete the folder under the original.
struct Replay {
    fs::path folder = fs::temp_directory_path() / ("replay-" + std::to_string(::getpid()) + "-" +
                                                   std::to_string(reinterpret_cast<uintptr_t>(this)));
    Replay() { fs::create_directories(folder); }
    ~Replay() { fs::remove_all(folder); }
    void put(const char* name, const std::string& text) const { writeFileAtomically(folder / name, text); }
};

std::string matchesWith(const std::string& rows) { return std::string(MatchRow::header) + "\n" + rows; }

// Catches RunFileError alone. An exception of another type leaves this function and fails the
// test, so the reader has to report bad files through that one type.
std::string errorOf(const Replay& r) {
    try {
        MatchRow::read(r.folder);
    } catch (const RunFileError& e) {
        return e.what();
    }
    return "";
}

const char* kSymbol = R"({"id":7,"name":"Alpha","kind":"STOCK","exchange":"NYSE","tickers":[{"ticker":"AAA","from":"2024-01-02"}],"decimals":2})";

}  // namespace

TEST(MatchRow, ReadsRowsWithTheirDecimals) {
    Replay r;
    // Security 7 is listed in symbols.json and 8 is not, so the rows show both how decimals are
    // looked up and what happens without an entry.
    r.put("matches.csv", matchesWith("2024-03-05 15:30,7,BUY,LATE,2,11,150,1502500000,1000000,100,1000000000,0,100,-5,0,0,0\n"
                                     "2024-03-06,8,SHORT,EXTRA,0,0,0,0,0,10,1502500000,0,0,0,0,0,1502500000\n"
                                     "2024-03-07,8,COVER,MATCHED,0,3,10,-100000000,0,10,-100000000,0,10,0,0,0,0"));
    // Id 7 is listed twice, with 2 and then 4 decimals, to settle which entry wins.
    r.put("symbols.json", std::string("[") + kSymbol + "," + R"({"id":7,"name":"Alpha","kind":"STOCK","exchange":"NYSE","tickers":[],"decimals":4})" + "]");
    auto rows = MatchRow::read(r.folder);
    ASSERT_EQ(rows.size(), 3u);
    // Lines count from 1 with the header included, and id() gives the same number, which stays
    // distinct for rows that are otherwise alike.
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].id(), 2);
    EXPECT_EQ(rows[0].day, *Day::fromIso("2024-03-05"));
    EXPECT_TRUE(rows[0].buySide);
    EXPECT_EQ(rows[0].status, MatchRow::Status::late);
    EXPECT_EQ(rows[0].modelQty, (Quantity{150, 2}));  // the first entry's decimals
    EXPECT_EQ(rows[0].modelPrice(), Money{1'001'666'667});  // 1,502.50 over 1.50 units, half to even
    EXPECT_FALSE(rows[1].buySide);
    // Security 8 has no entry in symbols.json, so its quantities get 0 decimals and 10 means ten
    // whole units.
    EXPECT_EQ(rows[1].qty, (Quantity{10, 0}));
    // The value is divided by the quantity: 1'502'500'000 over 10 units gives 150'250'000, or
    // 150.25.
    EXPECT_EQ(rows[1].price(), Money{150'250'000});
    // The model quantity of this row is 0, so there is no price to work out and the result is
    // empty rather than a division by zero.
    EXPECT_FALSE(rows[1].modelPrice());
    // The sign of the value is kept: -100'000'000 over 10 units.
    EXPECT_EQ(rows[2].price(), Money{-10'000'000});
    EXPECT_EQ(MatchRow::title(MatchRow::Status::carried), "Sell carried");
    // fromBytes is handed the decimals by security. Id 8 is left out of that map and has to come
    // back with 0 decimals, just as when symbols.json doesn't list it.
    EXPECT_EQ(MatchRow::fromBytes(MatchRow::toBytes(rows), {{SecurityID{7}, 2}}), (std::vector<MatchRow>{
        [&] { auto m = rows[0]; return m; }(), rows[1], [&] { auto m = rows[2]; m.buySide = false; return m; }()}));
}

TEST(MatchRow, EmptyFilesAndFailures) {
    Replay r;
    // Searching backwards from position 0 can match at the start alone, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(errorOf(r).rfind("matches.csv: ", 0), 0u);  // not replayed yet
    r.put("matches.csv", matchesWith(""));
    EXPECT_TRUE(MatchRow::read(r.folder).empty());
    // The header without a line end is as good as one with it.
    r.put("matches.csv", std::string(MatchRow::header));
    EXPECT_TRUE(MatchRow::read(r.folder).empty());
    r.put("matches.csv", matchesWith("2024-03-05,7,BUY,MATCHED,0,1,150,1,0,150,1,0,150,0,0,0,0"));  // no symbols.json
    EXPECT_EQ(MatchRow::read(r.folder)[0].modelQty, (Quantity{150, 0}));

    const std::pair<std::string, std::string> cases[] = {
        {"date,id\n", "matches.csv, line 1: expected the header `" + std::string(MatchRow::header) + "`"},
        {matchesWith("2024-03-05,7,BUY,MATCHED,0,1,150,1,0,150,1,0,150,0,0,0,0\n\n"), "matches.csv, line 3: missing column 3"},
        {matchesWith("2024-03-05,7,BUY,matched,0,1,150,1,0,150,1,0,150,0,0,0,0"), "matches.csv, line 2: unknown value `matched`"},
        {matchesWith("2024-03-05,7,BUY,MATCHED,0,1,,1,0,150,1,0,150,0,0,0,0"), "matches.csv, line 2: column 7 is empty"},
        {matchesWith("2024-13-05,7,BUY,MATCHED,0,1,1,1,0,150,1,0,150,0,0,0,0"), "matches.csv, line 2: `2024-13-05` is not a date"},
        {matchesWith("2024-03-05,x,BUY,MATCHED,0,1,1,1,0,150,1,0,150,0,0,0,0"), "matches.csv, line 2: `x` is not an integer"},
    };
    for (const auto& [text, message] : cases) {
        // Replaces the file of the case before; the folder has no symbols.json throughout, so the
        // rows alone decide the message.
        r.put("matches.csv", text);
        EXPECT_EQ(errorOf(r), message);
    }
}
