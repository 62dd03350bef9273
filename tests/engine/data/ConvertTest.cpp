#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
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
