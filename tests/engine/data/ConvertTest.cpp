#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "core/io/Files.h"
#include "engine/data/Convert.h"
#include "engine/data/DataService.h"
#include "engine/data/Queries.h"
#include "engine/data/Store.h"

using namespace qm::engine::data;
using qm::core::ConvertParams;
using qm::core::ConvertReport;
using qm::core::DateOrder;
using qm::core::Day;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

ConvertParams paramsFor(const std::string& fixture, const fs::path& out, const std::string& kind = "ohlcv") {
    ConvertParams p;
    p.src = qm::test::fixture(fixture).string();
    p.out = out.string();
    p.kind = kind;
    return p;
}

const SecurityInfo* byTicker(const Store& store, const std::string& ticker) {
    for (const auto& s : store.securities())
        for (const auto& t : s.tickers)
            if (t.ticker == ticker) return &s;
    return nullptr;
}

}  // namespace

TEST(Convert, PerSymbolFilesBecomeAnImportFolder) {
    TempDir dir;
    ConvertParams p = paramsFor("ohlcv-good", dir / "out");
    p.etfs = {"SPY"};
    auto report = convertData(p);
    EXPECT_EQ(report.files, 3);
    EXPECT_EQ(report.securities, 3);
    EXPECT_EQ(report.bars, 10);
    EXPECT_EQ(report.skipped, 1);  // SPY's "null" row
    ASSERT_TRUE(report.dateOrder);
    EXPECT_EQ(*report.dateOrder, DateOrder::dmy);  // 15/01/2024 can only be day first
    bool closeNote = false;
    for (const auto& n : report.notes) closeNote |= n.find("AAPL.csv gives both a close and an adjusted close") == 0;
    EXPECT_TRUE(closeNote);
    EXPECT_NE(std::find(report.notes.begin(), report.notes.end(), ConvertReport::ratesNote()), report.notes.end());

    auto imported = importData(p.out, (dir / "store").string(), false);
    auto store = Store::open(dir / "store");
    const SecurityInfo* aapl = byTicker(*store, "AAPL");
    ASSERT_NE(aapl, nullptr);
    auto bars = store->bars(*store->indexOf(aapl->id));
    EXPECT_EQ(bars.close[0], 185'640'000);  // the close, not the adjusted close
    const SecurityInfo* spy = byTicker(*store, "SPY");
    ASSERT_NE(spy, nullptr);
    EXPECT_EQ(spy->kind, SecurityKind::etf);
    EXPECT_EQ(dayOf(store->bars(*store->indexOf(spy->id)).date[0]), (Day{2024, 1, 15}));
    const SecurityInfo* pair = byTicker(*store, "EURUSD");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->kind, SecurityKind::forex);
    EXPECT_EQ(pair->exchange, "FX");
    EXPECT_EQ(pair->currency, "USD");
    ASSERT_TRUE(imported.report.forex);
    EXPECT_EQ(*imported.report.forex, 1);
}

TEST(Convert, DatesThatCouldBeEitherWayAskForTheOrder) {
    TempDir dir;
    try {
        convertData(paramsFor("ohlcv-ambiguous", dir / "out"));
        FAIL() << "expected IMPORT_ERROR";
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "IMPORT_ERROR");
        auto report = qm::core::readJson<ConvertReport>(qm::core::dumpCompact(e.details()));
        EXPECT_TRUE(report.needsDateOrder());
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "bars.csv"));
    ConvertParams p = paramsFor("ohlcv-ambiguous", dir / "out");
    p.dateFormat = DateOrder::dmy;
    auto report = convertData(p);
    EXPECT_EQ(*report.dateOrder, DateOrder::dmy);
    importData(p.out, (dir / "store").string(), false);
    auto store = Store::open(dir / "store");
    EXPECT_EQ(dayOf(store->bars(0).date[0]), (Day{2024, 2, 1}));
}

TEST(Convert, FuturesContractsBecomeARollingChain) {
    TempDir dir;
    auto report = convertData(paramsFor("futures", dir / "out", "futures"));
    ASSERT_TRUE(report.chains);
    ASSERT_EQ(report.chains->size(), 1u);
    const auto& chain = report.chains->front();
    EXPECT_EQ(chain.root, "ES");
    EXPECT_EQ(chain.contracts, 2);
    EXPECT_EQ(chain.rolls, 1);
    EXPECT_EQ(chain.first, (Day{2024, 3, 4}));
    EXPECT_EQ(chain.last, (Day{2024, 3, 29}));
    EXPECT_EQ(*report.rolls, 1);
    EXPECT_TRUE(fs::exists(dir / "out" / "rolls.csv"));

    auto imported = importData((dir / "out").string(), (dir / "store").string(), false);
    ASSERT_TRUE(imported.report.rolls);
    EXPECT_EQ(*imported.report.rolls, 1);
    ASSERT_TRUE(imported.report.futuresLeftOut);
    EXPECT_EQ(*imported.report.futuresLeftOut, 1);  // the Saturday bar
    auto store = Store::open(dir / "store");
    const auto& es = store->security(0);
    EXPECT_EQ(es.kind, SecurityKind::future);
    EXPECT_EQ(es.pointValue, 50'000'000);
    ASSERT_EQ(es.actions.size(), 1u);
    EXPECT_EQ(es.actions[0].kind, ActionKind::roll);
    EXPECT_EQ(es.actions[0].contract, "ESM2024");
    EXPECT_NE(es.actions[0].price, es.actions[0].from);
}

TEST(Convert, RefusesAnOutputFolderThatHoldsFilesAndAnUnknownKind) {
    TempDir dir;
    fs::create_directories(dir / "out");
    std::ofstream(dir / "out" / "mine.txt") << "x";
    try {
        convertData(paramsFor("ohlcv-good", dir / "out"));
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
    }
    try {
        convertData(paramsFor("ohlcv-good", dir / "other", "excel"));
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
    }
}

// A conversion is put in place whole or not at all: one that can't finish writing (a disk that
// fills) leaves nothing at its folder and nothing private beside it, and an empty folder made for
// it stays as it was; what a killed conversion left beside the folder goes with the next one.
TEST(Convert, AConversionThatCantBeWrittenLeavesNoPartOfAFolder) {
    TempDir dir;
    const fs::path parent = dir / "converted";
    convertData(paramsFor("ohlcv-good", parent / "whole"));
    const auto size = [&](const char* name) { return static_cast<rlim_t>(fs::file_size(parent / "whole" / name)); };
    ASSERT_GT(size("bars.csv"), std::max(size("securities.csv"), size("tickers.csv")));

    // The files written before bars.csv fit under the limit; bars.csv does not.
    const auto convertUnderLimit = [&](const fs::path& out) -> std::optional<DataError> {
        struct rlimit was {};
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
        struct rlimit small = was;
        small.rlim_cur = std::max(size("securities.csv"), size("tickers.csv"));
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        std::optional<DataError> error;
        try {
            convertData(paramsFor("ohlcv-good", out));
        } catch (const DataError& e) {
            error = e;
        }
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldHandler);
        return error;
    };
    const auto error = convertUnderLimit(parent / "cut");
    ASSERT_TRUE(error) << "the conversion fit under the limit";
    EXPECT_EQ(error->code(), "STORE_ERROR");
    EXPECT_NE(std::string(error->what()).find((parent / "cut").string()), std::string::npos) << error->what();
    EXPECT_FALSE(fs::exists(parent / "cut"));

    fs::create_directories(parent / "made");
    ASSERT_TRUE(convertUnderLimit(parent / "made"));
    EXPECT_TRUE(fs::is_directory(parent / "made"));
    EXPECT_TRUE(fs::is_empty(parent / "made"));

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(parent)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"made", "whole"}));

    // A private folder of a conversion whose process is gone, beside the next one's folder.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const fs::path stale = parent / (".killed.staging-" + std::to_string(child) + "-0");
    fs::create_directories(stale);
    std::ofstream(stale / "bars.csv") << "id,date";
    convertData(paramsFor("ohlcv-good", parent / "made"));
    EXPECT_FALSE(fs::exists(stale));
    for (const char* f : {"securities.csv", "tickers.csv", "bars.csv", "actions.csv"})
        EXPECT_EQ(qm::core::readFile(parent / "made" / f), qm::core::readFile(parent / "whole" / f)) << f;
}

TEST(Convert, JoinsTheSecuritiesOfAnImportFolderWithoutChangingIt) {
    TempDir dir;
    ConvertParams p = paramsFor("ohlcv-good", dir / "out");
    p.with = qm::test::fixture("import-good").string();
    convertData(p);
    auto imported = importData(p.out, (dir / "store").string(), false);
    EXPECT_EQ(imported.report.securities, 7);
    auto store = Store::open(dir / "store");
    EXPECT_NE(byTicker(*store, "AAA"), nullptr);
    EXPECT_NE(byTicker(*store, "AAPL"), nullptr);
    EXPECT_TRUE(store->indexOf(qm::core::SecurityID{10}).has_value());  // ids of the joined folder are kept
}

TEST(Convert, SharadarTablesComeBackAsTraded) {
    TempDir dir;
    auto report = convertData(paramsFor("sharadar", dir / "out", "sharadar"));
    EXPECT_EQ(report.securities, 4);
    EXPECT_EQ(report.bars, 11);
    EXPECT_EQ(report.skipped, 1);  // NOPE is not in TICKERS
    importData((dir / "out").string(), (dir / "store").string(), false);
    auto store = Store::open(dir / "store");
    const SecurityInfo* aapl = byTicker(*store, "AAPL");
    ASSERT_NE(aapl, nullptr);
    EXPECT_EQ(aapl->id, qm::core::SecurityID{199059});
    EXPECT_EQ(aapl->exchange, "NASDAQ");
    auto bars = store->bars(*store->indexOf(aapl->id));
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars.close[0], 502'000'000);        // as traded before the 4:1 split
    EXPECT_EQ(bars.volume[0], 100'000'000);
    EXPECT_EQ(bars.close[2], 129'000'000);
    bool split = false;
    for (const auto& a : aapl->actions) split |= a.kind == ActionKind::split && a.num == 4 && a.den == 1;
    EXPECT_TRUE(split);
    const SecurityInfo* gone = byTicker(*store, "GONE");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->name, "Gone, Corp");
    ASSERT_TRUE(gone->delisting);
    EXPECT_EQ(gone->delisting->reason, "acquired");
}

TEST(Convert, SharadarTickerChangesGiveEarlierTickersAndNameRowsByDay) {
    TempDir dir;
    convertData(paramsFor("sharadar", dir / "out", "sharadar"));
    importData((dir / "out").string(), (dir / "store").string(), false);
    auto open = OpenStore::open((dir / "store").string(), std::nullopt);
    const Store& store = *open->store();
    const SecurityInfo& meta = store.security(*store.indexOf(qm::core::SecurityID{300}));
    // Both rows of the one change (from and to) give one earlier ticker.
    const std::vector<TickerSpan> spans = {{"FB", dayNumber(Day{2022, 6, 8}), dayNumber(Day{2022, 6, 8})},
                                           {"META", dayNumber(Day{2022, 6, 9}), std::nullopt}};
    EXPECT_EQ(meta.tickers, spans);
    // A chain of changes, the first of them before the security's first bar.
    const std::vector<TickerSpan> chain = {{"YYY", dayNumber(Day{2022, 6, 8}), dayNumber(Day{2022, 6, 9})},
                                           {"ZZZ", dayNumber(Day{2022, 6, 10}), std::nullopt}};
    EXPECT_EQ(store.security(*store.indexOf(qm::core::SecurityID{400})).tickers, chain);
    // A dividend named by the ticker of its day belongs to the security that carried it.
    ASSERT_EQ(meta.actions.size(), 1u);
    EXPECT_EQ(meta.actions[0].kind, ActionKind::dividend);
    EXPECT_EQ(meta.actions[0].amount, 100'000);

    struct Case {
        Day day;
        std::vector<std::optional<int64_t>> ids;  // FB, META
    };
    for (const Case& c : {Case{Day{2022, 6, 8}, {300, std::nullopt}}, Case{Day{2022, 6, 10}, {std::nullopt, 300}}}) {
        auto r = resolveTickers(*open, {"FB", "META"}, c.day);
        ASSERT_EQ(r.results.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const auto& id = r.results[k].id;
            EXPECT_EQ(id ? std::optional<int64_t>(id->rawValue) : std::nullopt, c.ids[k]) << c.day.iso() << " " << k;
        }
    }
}

TEST(Convert, SharadarIndexMembershipFromChangesAndSnapshots) {
    TempDir dir;
    convertData(paramsFor("sharadar", dir / "out", "sharadar"));
    importData((dir / "out").string(), (dir / "store").string(), false);
    auto store = Store::open(dir / "store");
    auto d = [](int y, int m, int day) { return dayNumber(Day{y, m, day}); };
    // AAPL: added, then listed while a member. GONE: listed in the first snapshot, so a member since
    // the table begins, until its removal. Meta: first listed (as FB) in a later snapshot, so it
    // joined after the snapshot before, which did not list it; its current row changes nothing.
    const std::vector<Membership> expected = {
        {"SP500", 300, d(2020, 1, 1), std::nullopt},
        {"SP500", 123456, d(2019, 12, 31), d(2020, 1, 2)},
        {"SP500", 199059, d(2020, 8, 28), std::nullopt},
    };
    EXPECT_EQ(store->members(), expected);
}

TEST(Convert, CoinsIndexesAndOtherSeparatorsFollowTheOptions) {
    TempDir dir;
    ConvertParams p = paramsFor("ohlcv-options", dir / "out");
    p.crypto = {"BTC-USD"};
    p.dollarVolume = true;
    p.neverTraded = {"VIX"};
    auto report = convertData(p);
    EXPECT_EQ(report.securities, 2);
    auto imported = importData(p.out, (dir / "store").string(), false);
    auto store = Store::open(dir / "store");
    const SecurityInfo* btc = byTicker(*store, "BTC-USD");
    ASSERT_NE(btc, nullptr);
    EXPECT_EQ(btc->kind, SecurityKind::crypto);
    auto bars = store->bars(*store->indexOf(btc->id));
    ASSERT_EQ(bars.size(), 3u);  // coins trade at the weekend
    EXPECT_EQ(bars.volume[0], 50'000);  // $2.2 billion at $44,000 a coin
    const SecurityInfo* vix = byTicker(*store, "VIX");
    ASSERT_NE(vix, nullptr);  // tab-separated file
    EXPECT_FALSE(vix->tradable);
    auto open = OpenStore::open((dir / "store").string(), std::nullopt);
    ASSERT_TRUE(open->info().firstCoinDate);
    EXPECT_EQ(*open->info().firstCoinDate, (Day{2024, 1, 5}));
}

TEST(Convert, SessionHoursLeaveOutBarsThatStartOutsideThem) {
    TempDir dir;
    ConvertParams p = paramsFor("ohlcv-intraday", dir / "out");
    p.session = "09:30-16:00";
    auto report = convertData(p);
    ASSERT_TRUE(report.intraday);
    EXPECT_TRUE(*report.intraday);
    ASSERT_TRUE(report.outsideSession);
    EXPECT_EQ(*report.outsideSession, 2);
    EXPECT_EQ(report.bars, 2);
    auto imported = importData(p.out, (dir / "store").string(), false);
    ASSERT_TRUE(imported.report.barMinutes);
    EXPECT_EQ(*imported.report.barMinutes, 5);
    auto open = OpenStore::open((dir / "store").string(), std::nullopt);
    EXPECT_EQ(*open->info().sessionOpen, "09:30");
    EXPECT_EQ(*open->info().sessionBars, 78);
    auto bars = barsOf(*open, open->store()->security(0).id, std::nullopt, std::nullopt);
    ASSERT_TRUE(bars.times);
    EXPECT_EQ((*bars.times)[0], "09:30");

    ConvertParams bad = paramsFor("ohlcv-intraday", dir / "other");
    bad.session = "late";
    try {
        convertData(bad);
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
    }
}

TEST(Convert, TimesOfDayAreKeptFromTheFirstRowOnWhereverTheyAreWritten) {
    // Each file's bars as bars.csv then holds them: a row without a time is at 00:00, and the
    // rows of a file that gives times from its first row on keep every one of them.
    struct Case {
        const char* name;
        const char* text;
        const char* bars;
    };
    const Case cases[] = {
        {"first row timed", "Datetime,Close\n2024-01-02 09:30,10\n2024-01-02 09:35,11\n",
         "1,2024-01-02,09:30,10,10,10,10,0\n1,2024-01-02,09:35,11,11,11,11,0\n"},
        {"times from the second row", "Date,Close\n2024-01-02,10\n2024-01-03 10:15,11\n2024-01-04,12\n",
         "1,2024-01-02,00:00,10,10,10,10,0\n1,2024-01-03,10:15,11,11,11,11,0\n1,2024-01-04,00:00,12,12,12,12,0\n"},
        {"a time column, newest first", "Date,Time,Close\n2024-01-02,09:35,11\n2024-01-02,09:30,10\n",
         "1,2024-01-02,09:30,10,10,10,10,0\n1,2024-01-02,09:35,11,11,11,11,0\n"},
        {"repeated time, the first kept", "Datetime,Close\n2024-01-02 09:30,10\n2024-01-02 09:30,11\n2024-01-02 09:30,12\n",
         "1,2024-01-02,09:30,10,10,10,10,0\n"},
        {"day first with times", "Date,Close\n13/01/2024 09:30,10\n14/01/2024,11\n",
         "1,2024-01-13,09:30,10,10,10,10,0\n1,2024-01-14,00:00,11,11,11,11,0\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "src");
        std::ofstream(dir / "src" / "X.csv") << c.text;
        ConvertParams p;
        p.src = (dir / "src").string();
        p.out = (dir / "out").string();
        p.kind = "ohlcv";
        convertData(p);
        EXPECT_EQ(qm::core::readFile(dir / "out" / "bars.csv"), std::string("id,date,time,open,high,low,close,volume\n") + c.bars)
            << c.name;
    }
}

#if defined(__GLIBC__)
// The threads that read the price files can outlive the conversion: a large file's text must not
// stay with them, held until the process ends.
TEST(Convert, ALargeFileLeavesNoBufferBehindOnTheThreadThatReadIt) {
    TempDir dir;
    fs::create_directories(dir / "small");
    fs::create_directories(dir / "large");
    std::ofstream(dir / "small" / "AAA.csv") << "Date,Close\n2024-01-05,10\n2024-01-08,11\n";
    {
        // 6,000 rows with a long note each, about 24 MB; the note column isn't read.
        std::ofstream big(dir / "large" / "BIG.csv");
        big << "Date,Open,High,Low,Close,Volume,Note\n";
        const std::string note(4000, 'x');
        const DayNumber first = dayNumber(Day{2001, 1, 1});
        for (int k = 0; k < 6000; ++k) big << dayOf(first + k).iso() << ",10,11,9,10.5,1000," << note << "\n";
    }
    auto convert = [&](const std::string& from, const std::string& to) {
        ConvertParams p;
        p.src = (dir / from).string();
        p.out = (dir / to).string();
        p.kind = "ohlcv";
        return convertData(p).bars;
    };
    ASSERT_EQ(convert("small", "small-out"), 2);  // whatever a first conversion sets up for good
    const size_t before = mallinfo2().uordblks;
    ASSERT_EQ(convert("large", "large-out"), 6000);
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + (4u << 20)) << "held after the conversion: " << (after - before) << " bytes";
}
#endif

namespace {

// A price file of `days` weekdays from 1950-01-02 (its rows newest first with `newestFirst`),
// one bar a day: close 100 + k % 50, a point above and below, volume k. `bad` lists rows
// (0-based) written without their volume cell.
std::string priceFileText(int days, bool newestFirst, const std::set<int>& bad = {}) {
    std::vector<std::string> rows;
    DayNumber d = dayNumber(Day{1950, 1, 2});
    for (int k = 0; k < days; ++d) {
        if (dayOf(d).weekday() >= 6) continue;
        const int close = 100 + k % 50;
        std::string row = dayOf(d).iso() + "," + std::to_string(close) + "," + std::to_string(close + 1) + "," +
                          std::to_string(close - 1) + "," + std::to_string(close);
        if (!bad.count(k)) row += "," + std::to_string(k);
        rows.push_back(row);
        ++k;
    }
    if (newestFirst) std::reverse(rows.begin(), rows.end());
    std::string text = "Date,Open,High,Low,Close,Volume\n";
    for (const auto& r : rows) text += r + "\n";
    return text;
}

// The lines of bars.csv for security `id` made from priceFileText(days, ...), less the rows `bad`.
std::string barLines(int id, int days, const std::set<int>& bad = {}) {
    std::string text;
    DayNumber d = dayNumber(Day{1950, 1, 2});
    for (int k = 0; k < days; ++d) {
        if (dayOf(d).weekday() >= 6) continue;
        const int close = 100 + k % 50;
        if (!bad.count(k))
            text += std::to_string(id) + "," + dayOf(d).iso() + "," + std::to_string(close) + "," + std::to_string(close + 1) +
                    "," + std::to_string(close - 1) + "," + std::to_string(close) + "," + std::to_string(k) + "\n";
        ++k;
    }
    return text;
}

// The first line where two texts differ, as "line N: <a> | <b>"; empty when they are equal.
std::string firstDifference(const std::string& a, const std::string& b) {
    size_t at = 0, line = 1;
    while (at < a.size() && at < b.size() && a[at] == b[at]) line += a[at++] == '\n';
    if (at == a.size() && at == b.size()) return "";
    const auto lineOf = [&](const std::string& s) {
        const size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t start = from == std::string::npos || at == 0 ? 0 : from + 1;
        return s.substr(start, s.find('\n', start) - start);
    };
    return "line " + std::to_string(line) + ": " + lineOf(a) + " | " + lineOf(b);
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Files of every length, some longer than the runs of bars written at a time and some written
// newest first, come out whole and in the files' order, whatever the threads: each security's
// bars oldest first, ids in the files' order, the rows left out reported at their lines.
TEST(Convert, ManyFilesOfEveryLengthComeOutInTheFilesOrder) {
    struct File {
        std::string name;
        int days;
        bool newestFirst;
        std::set<int> bad;
    };
    const std::vector<File> files = {
        {"A00.csv", 1, false, {}},          {"A01.csv", 20000, true, {0, 19999}}, {"A02.csv", 16384, false, {}},
        {"A03.csv", 0, false, {}},          {"A04.csv", 16385, false, {16384}},   {"A05.csv", 3, true, {}},
        {"A06.csv", 17000, false, {16500}}, {"a06.txt", 10, false, {}},            {"A07.csv", 7, false, {0, 1, 2, 3, 4, 5, 6}},
    };
    std::vector<File> all = files;
    for (int k = 0; k < 30; ++k) all.push_back({"B" + std::to_string(100 + k) + ".csv", 20 + 53 * k, k % 3 == 0, {}});
    for (const int threads : {1, 3, 8}) {
        TempDir dir;
        fs::create_directories(dir / "src");
        for (const auto& f : all) std::ofstream(dir / "src" / f.name) << priceFileText(f.days, f.newestFirst, f.bad);
        ConvertParams p;
        p.src = (dir / "src").string();
        p.out = (dir / "out").string();
        p.kind = "ohlcv";
        ReadControl control;
        control.threads = threads;
        auto report = convertData(p, control);

        std::string expected = "id,date,open,high,low,close,volume\n";
        int id = 0, bars = 0, skipped = 0;
        for (const auto& f : all) {
            skipped += static_cast<int>(f.bad.size());
            if (f.name == "a06.txt" || f.days == static_cast<int>(f.bad.size())) continue;  // a ticker taken; no rows
            expected += barLines(++id, f.days, f.bad);
            bars += f.days - static_cast<int>(f.bad.size());
        }
        const std::string written = qm::core::readFile(dir / "out" / "bars.csv");
        EXPECT_EQ(firstDifference(written, expected), "") << threads << " threads";
        EXPECT_EQ(report.files, static_cast<int64_t>(all.size()));
        EXPECT_EQ(report.securities, id);
        EXPECT_EQ(report.bars, bars);
        EXPECT_EQ(report.skipped, skipped);
        // Each row left out at its line (newest first: the first row written is the last day),
        // and the second file of a ticker.
        std::vector<std::pair<std::string, int64_t>> where;
        for (const auto& i : report.issues) where.push_back({i.file + " " + i.code, i.line});
        const std::vector<std::pair<std::string, int64_t>> expectedWhere = {
            {"A01.csv BAD_ROW", 2},     {"A01.csv BAD_ROW", 20001}, {"A04.csv BAD_ROW", 16386}, {"A06.csv BAD_ROW", 16502},
            {"A07.csv BAD_ROW", 2},     {"A07.csv BAD_ROW", 3},     {"A07.csv BAD_ROW", 4},     {"A07.csv BAD_ROW", 5},
            {"A07.csv BAD_ROW", 6},     {"A07.csv BAD_ROW", 7},     {"A07.csv BAD_ROW", 8},     {"a06.txt DUPLICATE_TICKER", 0},
        };
        EXPECT_EQ(where, expectedWhere) << threads << " threads";
        const std::string tickers = qm::core::readFile(dir / "out" / "tickers.csv");
        EXPECT_NE(tickers.find("\n2,A01,1950-01-03,\n"), std::string::npos) << tickers.substr(0, 200);
        EXPECT_EQ(tickers.find("A07"), std::string::npos);
    }
}

// A conversion that one of its last files refuses leaves nothing: no folder, nothing private
// beside it, no parent folder made for it, and an empty folder made for it stays empty.
TEST(Convert, AFileThatRefusesTheConversionLeavesNothingWrittenHoweverLateItComes) {
    TempDir dir;
    fs::create_directories(dir / "src");
    for (int k = 0; k < 30; ++k) std::ofstream(dir / "src" / ("A" + std::to_string(10 + k) + ".csv")) << priceFileText(3000, false);
    std::ofstream(dir / "src" / "ZZZ.csv") << "Date,Open,Volume\n2004-01-05,1,100\n";
    fs::create_directories(dir / "made");
    for (const fs::path& out : {dir / "out", dir / "made", dir / "new" / "deeper" / "out"}) {
        ConvertParams p;
        p.src = (dir / "src").string();
        p.out = out.string();
        p.kind = "ohlcv";
        try {
            convertData(p);
            FAIL() << "converted into " << out;
        } catch (const DataError& e) {
            EXPECT_EQ(e.code(), "IMPORT_ERROR");
            EXPECT_NE(std::string(e.what()).find("ZZZ.csv"), std::string::npos) << e.what();
            const auto report = qm::core::readJson<ConvertReport>(qm::core::dumpCompact(e.details()));
            EXPECT_EQ(report.files, 31);
            EXPECT_EQ(report.bars, 0);
        }
    }
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"made", "src"}));
    EXPECT_TRUE(fs::is_empty(dir / "made"));
}

// Files whose lines can't be written before every file is read still convert as one folder: dates
// written day first in a later file settle the order for every file, and times of day in a later
// file give the earlier files' bars a time too.
TEST(Convert, ALaterFileCanChangeHowTheEarlierFilesAreWritten) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        const char* bars;
    };
    const Case cases[] = {
        {"times in the second file",
         {{"A.csv", "Date,Close\n2024-01-02,10\n2024-01-03,11\n"}, {"B.csv", "Datetime,Close\n2024-01-02 09:30,20\n"}},
         "id,date,time,open,high,low,close,volume\n1,2024-01-02,00:00,10,10,10,10,0\n1,2024-01-03,00:00,11,11,11,11,0\n"
         "2,2024-01-02,09:30,20,20,20,20,0\n"},
        {"day first in the second file",
         {{"A.csv", "Date,Close\n2024-01-02,10\n"}, {"B.csv", "Date,Close\n03/02/2024,20\n13/02/2024,21\n"}},
         "id,date,open,high,low,close,volume\n1,2024-01-02,10,10,10,10,0\n2,2024-02-03,20,20,20,20,0\n"
         "2,2024-02-13,21,21,21,21,0\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "src");
        for (const auto& [name, text] : c.files) std::ofstream(dir / "src" / name) << text;
        ConvertParams p;
        p.src = (dir / "src").string();
        p.out = (dir / "out").string();
        p.kind = "ohlcv";
        convertData(p);
        EXPECT_EQ(qm::core::readFile(dir / "out" / "bars.csv"), c.bars) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"out", "src"})) << c.name;
    }
}

// A conversion stopped while its files are read and written leaves nothing behind, on any number
// of threads.
TEST(Convert, AConversionStoppedHalfwayLeavesNothing) {
    TempDir dir;
    fs::create_directories(dir / "src");
    for (int k = 0; k < 40; ++k) std::ofstream(dir / "src" / ("A" + std::to_string(10 + k) + ".csv")) << priceFileText(2000, false);
    for (const int threads : {1, 8}) {
        std::atomic<int> asked{0};
        ReadControl control;
        control.threads = threads;
        control.cancelled = [&] { return ++asked > 30; };
        ConvertParams p;
        p.src = (dir / "src").string();
        p.out = (dir / "out").string();
        p.kind = "ohlcv";
        try {
            convertData(p, control);
            FAIL() << "not stopped on " << threads << " threads";
        } catch (const DataError& e) {
            EXPECT_EQ(e.code(), "CANCELLED");
        }
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"src"})) << threads << " threads";
    }
}
