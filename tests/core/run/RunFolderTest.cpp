#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

#include "core/io/Files.h"
#include "core/run/RunFolder.h"
#include "support/UnwrittenPipe.h"

using namespace qm::core;
namespace fs = std::filesystem;

namespace {

// A small run folder written by hand, file by file.
const std::map<std::string, std::string> kRequired = {
    {"manifest.json",
     R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"cfg","data_fingerprint":"abcdef0123456789"})"},
    {"symbols.json",
     R"([{"id":20,"name":"Beta","kind":"STOCK","exchange":"NASDAQ","tickers":[{"ticker":"BB","from":"2000-01-01"}],"decimals":2},)"
     R"({"id":10,"name":"Alpha","kind":"STOCK","exchange":"NYSE","tickers":[{"ticker":"AA","from":"2000-01-01"}]},)"
     R"({"id":30,"name":"Euro","kind":"STOCK","exchange":"XETRA","tickers":[],"currency":"EUR"}])"},
    {"config.json", R"({"strategy":{"markets":"both"},"run":{"initial_cash":1000000000}})"},
    {"daily.csv",
     "date,cash,short_proceeds,long_mv,short_mv,equity,maint_req,buying_power,n_long,n_short\n"
     "2024-01-02,1000000000,0,0,0,1000000000,0,1000000000,0,0\n"
     "2024-01-03,500000000,0,510000000,0,1010000000,0,500000000,1,0\n"},
    {"fills.csv",
     "seq,order_seq,date,id,side,qty,requested,price,commission,reason\n"
     "1,1,2024-01-03,20,BUY,500,500,100000000,1000000,ENTRY_SIGNAL\n"},
    {"trades.csv",
     "trade_id,id,dir,entry_date,entry_px,qty,exit_date,exit_px,pnl,commissions,borrow_fees,dividends,bars_held,mae,"
     "mfe,exit_reason,flags\n"
     "1,20,LONG,2024-01-03,100000000,500,,,10000000,1000000,0,0,1,0,10000000,,0\n"},
    {"orders.csv",
     "seq,created,for_date,id,side,kind,qty,limit_px,stop_px,reason,status,approximate\n"
     "1,2024-01-02,2024-01-03,20,BUY,MARKET_OPEN,500,,,ENTRY_SIGNAL,FILLED,0\n"},
    {"events.csv", "seq,date,kind,id,amount,qty\n1,2024-01-03,CASH_INTEREST,,1200,\n"},
    {"warnings.json", R"([{"code":"SYMBOL_STARTS_LATE","date":"2024-01-03","id":30,"message":"the script reads EE, which starts late"}])"},
    {"assumptions.json",
     R"({"fill":"next_open","same_bar":"stop_first","delisting":{},"borrow_assumed":false,"notes":[]})"},
};

// A summary holding the required figures and the given extra members.
std::string summaryWith(const std::string& extra) {
    return R"({"years":0.01,"exposure":0.5,"long":{"wins":0,"losses":0,"pnl":0,"closed_trades":0,"open_trades":1},)"
           R"("short":{"wins":0,"losses":0,"pnl":0,"closed_trades":0,"open_trades":0},"first_date":"2024-01-02",)"
           R"("last_date":"2024-01-03","calendar_days":1,"n_days":2,"n_returns":1,"start_equity":1000000000,)"
           R"("end_equity":1010000000,"max_drawdown":0,"ulcer_index":0,"closed_trades":0,"open_trades":1,)"
           R"("longest_drawdown_days":0,"yearly_returns":[{"year":2024,"ret":0.01}],"monthly_returns":[],)" +
           extra + "}";
}

class RunFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qm-runfolder-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [name, text] : kRequired) put(name, text);
    }
    void TearDown() override { fs::remove_all(dir); }
    void put(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    std::string readError() {
        try {
            RunFolder::read(dir);
        } catch (const RunFileError& e) {
            return e.what();
        }
        return "no error";
    }
    fs::path dir;
};

TEST_F(RunFolderTest, RequiredFilesAloneReadIntoExactRecords) {
    auto r = RunFolder::read(dir);
    EXPECT_EQ(r.name(), dir.filename().string());
    EXPECT_EQ(r.manifest.dataFingerprint, "abcdef0123456789");
    EXPECT_EQ(r.daily.size(), 2u);
    EXPECT_EQ(r.daily[1].equity, Money{1'010'000'000});
    ASSERT_EQ(r.fills.size(), 1u);
    EXPECT_EQ(r.fills[0].qty, (Quantity{500, 2}));  // Beta states 2 decimals
    ASSERT_EQ(r.trades.size(), 1u);
    EXPECT_TRUE(r.trades[0].isOpen());
    EXPECT_FALSE(r.trades[0].foreign);
    EXPECT_EQ(r.orders[0].status, OrderStatus::filled);
    EXPECT_EQ(r.events[0].security, std::nullopt);
    EXPECT_EQ(r.warnings[0].security, SecurityID{30});
    EXPECT_FALSE(r.metrics || r.script || r.params || r.benchmark || r.monteCarlo || r.randomEntries ||
                 r.stressTests || r.capacityTest || r.portfolio || r.lines);
    // Symbols come back sorted by id and are found by id.
    ASSERT_EQ(r.symbols.size(), 3u);
    EXPECT_EQ(r.symbols[0].id, SecurityID{10});
    EXPECT_EQ(r.symbols[2].id, SecurityID{30});
    for (int64_t id : {10, 20, 30}) EXPECT_EQ(r.security(SecurityID{id})->id, SecurityID{id});
    EXPECT_EQ(r.security(SecurityID{15}), nullptr);
    EXPECT_EQ(r.security(SecurityID{99}), nullptr);
    EXPECT_EQ(r.ticker(SecurityID{20}, Day{2024, 1, 2}), "BB");
    EXPECT_EQ(r.ticker(SecurityID{30}, Day{2024, 1, 2}), std::nullopt);
    EXPECT_EQ(r.currency(), Currency::usd());
}

TEST_F(RunFolderTest, TheFirstFailingFileInReadingOrderIsReported) {
    fs::remove(dir / "warnings.json");
    EXPECT_EQ(readError(), "warnings.json: No such file or directory");
    fs::remove(dir / "daily.csv");
    EXPECT_EQ(readError(), "daily.csv: No such file or directory");
    fs::remove(dir / "manifest.json");
    EXPECT_EQ(readError(), "manifest.json: No such file or directory");
}

TEST_F(RunFolderTest, DamagedFilesFailWithTheirSentences) {
    struct Case {
        std::string file, text, error;
    };
    for (const Case& c : std::vector<Case>{
             {"summary.json", "{", "summary.json: "},
             {"manifest.json", R"({"engine_version":"x"})", "manifest.json: missing key `protocol_version`"},
             {"symbols.json", R"([{"id":1,"name":"B","kind":"BOND","exchange":"X","tickers":[]}])",
              "symbols.json: 0.kind: unknown value `BOND`"},
             {"config.json", R"({"run":{"colour":1}})", "config.json: run.colour: unknown key `colour`"},
             {"trades.csv", "trade_id,id\n", "trades.csv, line 1: expected the header `trade_id,id,dir,entry_date,"
                                             "entry_px,qty,exit_date,exit_px,pnl,commissions,borrow_fees,dividends,"
                                             "bars_held,mae,mfe,exit_reason,flags`"},
             {"orders.csv",
              "seq,created,for_date,id,side,kind,qty,limit_px,stop_px,reason,status,approximate\n"
              "1,2024-01-02,,20,BUY,MARKET_OPEN,500,,,ENTRY_SIGNAL,DONE,0\n",
              "orders.csv, line 2: unknown value `DONE`"},
             {"daily.csv",
              "date,cash,short_proceeds,long_mv,short_mv,equity,maint_req,buying_power,n_long,n_short\n"
              "2024-01-02,1,0,0,0,1,0,1,0,0\n2024-01-03,1,0,0,0,1,0",
              "daily.csv, line 3: missing column 8"},
             {"benchmark.csv", "date,equity\n2024-01-02,x\n", "benchmark.csv, line 2: `x` is not an integer"},
             {"lines.json", R"({"first":"2024-01-02"})", "lines.json: missing key `last`"},
             {"params.json", R"({"n":"ten"})", "params.json: n: "},
             {"script.qlm", "universe \xff", "script.qlm: the file is not UTF-8 text"},
             {"bootstrap.json", R"({"n_obs":1})", "bootstrap.json: missing key `paths`"},
         }) {
        SCOPED_TRACE(c.file);
        SetUp();
        put(c.file, c.text);
        std::string error = readError();
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
    // Without the damaged optional file the folder reads again.
    SetUp();
    put("summary.json", "{");
    EXPECT_NE(readError(), "no error");
    fs::remove(dir / "summary.json");
    EXPECT_EQ(readError(), "no error");
}

TEST_F(RunFolderTest, OptionalFilesAndCurrency) {
    put("benchmark.csv", "date,equity");
    put("script.qlm", "universe all\n");
    put("params.json", R"({"n":10,"k":0.5})");
    put("config.json", R"({"run":{"currency":"EUR"},"portfolio":null})");
    put("portfolio.json", "not even JSON");
    put("strategies.csv", "garbage");
    auto r = RunFolder::read(dir);
    ASSERT_TRUE(r.benchmark.has_value());
    EXPECT_TRUE(r.benchmark->empty());
    EXPECT_EQ(r.script, "universe all\n");
    EXPECT_EQ(r.params, (std::map<std::string, double>{{"k", 0.5}, {"n", 10}}));
    EXPECT_EQ(r.portfolio, std::nullopt);  // a null portfolio is no portfolio run
    EXPECT_EQ(r.currency().rawValue(), "EUR");
    EXPECT_TRUE(r.trades[0].foreign);  // a USD security in a EUR run
}

TEST_F(RunFolderTest, PortfolioRunCombinesItsFiles) {
    put("config.json",
        R"({"run":{},"portfolio":{"mode":"shared","rebalance":{"every":"month","band":5000},)"
        R"("strategies":[{"weight":600000,"strategy":{}},{},{"weight":2.9}]}})");
    put("summary.json", summaryWith(
        R"("by_strategy":[{"strategy":2,"weight":7,"pnl":5,"trades":1,"closed":1},)"
        R"({"strategy":1,"name":"Second","weight":400000,"pnl":-1250000,"trades":4,"closed":3,"win_rate":0.5},)"
        R"({"strategy":1,"name":"Ignored","weight":1,"pnl":0,"trades":0,"closed":0},)"
        R"({"strategy":9,"weight":1,"pnl":0,"trades":0,"closed":0}])"));
    put("portfolio.json",
        R"({"format":"qlm-portfolio","version":1,"mode":"shared","strategies":[)"
        R"({"script":"a.qlm","weight":600000,"name":"First","params":{"n":3}},{"script":"b.qlm","weight":400000}]})");
    put("correlation.json", R"({"basis":"pnl_over_equity","returns":2,"matrix":[[1,null],[null,1]]})");
    put("strategies.csv", "date,0,1\n\n2024-01-02,100,200\n2024-01-03,,5\n");
    auto r = RunFolder::read(dir);
    ASSERT_TRUE(r.portfolio.has_value());
    const auto& p = *r.portfolio;
    EXPECT_EQ(p.mode, PortfolioMode::shared);
    ASSERT_TRUE(p.rebalance.has_value());
    EXPECT_EQ(p.rebalance->band, 5000);
    ASSERT_EQ(p.strategies.size(), 3u);
    EXPECT_EQ(p.strategies[0].name, "First");
    EXPECT_EQ(p.strategies[0].weight, 600000);
    EXPECT_EQ(p.strategies[0].params, (std::map<std::string, double>{{"n", 3}}));
    EXPECT_EQ(p.strategies[0].trades, 0);
    EXPECT_EQ(p.strategies[1].name, "Second");
    EXPECT_EQ(p.strategies[1].weight, 400000);  // from the summary row
    EXPECT_EQ(p.strategies[1].pnl, Money{-1'250'000});
    EXPECT_EQ(p.strategies[1].winRate, 0.5);
    EXPECT_EQ(p.strategies[2].name, "Strategy 3");
    EXPECT_EQ(p.strategies[2].weight, 2);  // the config's weight wins, truncated
    EXPECT_EQ(p.values, (std::vector<std::vector<Money>>{{Money{100}, Money{200}}, {Money{5}}}));
    ASSERT_TRUE(p.correlation.has_value());
    EXPECT_EQ(p.correlation->matrix[0][1], std::nullopt);

    put("strategies.csv", "date,0\n\n2024-01-02,1.5\n");
    EXPECT_EQ(readError(), "strategies.csv, line 2: `1.5` is not a whole number");
    put("strategies.csv", "date,0\n2024-01-02,+7\n\n2024-01-03,x\n");
    EXPECT_EQ(readError(), "strategies.csv, line 3: `x` is not a whole number");
    fs::remove(dir / "strategies.csv");
    put("config.json", R"({"run":{},"portfolio":{"mode":"SHARED","strategies":[]}})");
    EXPECT_EQ(readError(), "config.json: the portfolio has no mode or strategies");
    put("config.json", R"({"run":{},"portfolio":{"mode":"sleeves"}})");
    EXPECT_EQ(readError(), "config.json: the portfolio has no mode or strategies");
    put("config.json", R"({"run":{},"portfolio":{"mode":"sleeves","strategies":[{}]}})");
    put("summary.json", summaryWith(R"("by_strategy":[{"strategy":0,"weight":1,"trades":1,"closed":1}])"));
    EXPECT_EQ(readError(), "summary.json: by_strategy.0: missing key `pnl`");
    put("summary.json", summaryWith(R"("by_strategy":null)"));
    put("portfolio.json", R"({"format":"qlm-portfolio","version":2,"mode":"shared","strategies":[]})");
    EXPECT_EQ(readError(), "portfolio.json: not a version 1 portfolio (qlm-portfolio 2)");
}

TEST_F(RunFolderTest, WrittenFoldersReadBackToTheSameRecords) {
    put("summary.json", summaryWith(R"("sharpe":1.25)"));
    auto original = RunFolder::read(dir);
    ASSERT_TRUE(original.metrics.has_value());
    original.benchmark = std::vector<EquityPoint>{{Day{2024, 1, 2}, Money{5}}, {Day{2024, 1, 3}, Money{6}}};
    original.script = "universe all\n";
    original.params = std::map<std::string, double>{{"n", 2}};
    original.lines = readJson<LineResults>(R"({"first":"2024-01-02","last":"2024-01-03","days":2,"member_days":4,"lines":[]})");
    original.trades[0].strategy = 1;  // a strategy column appears when a row needs it
    auto out = dir / "written";
    const RunManifest written = original.write(out);
    auto back = RunFolder::read(out);
    back.url = original.url;
    // The manifest as written also stamps the files beside it; everything else reads back as it was.
    EXPECT_EQ(back.manifest, written);
    ASSERT_TRUE(back.manifest.files.has_value());
    // The stamps taken from the bytes on their way out are those of the files on the disk.
    EXPECT_EQ(*written.files, RunManifest::stampFolder(out));
    EXPECT_EQ(written.files->size(), 14u);
    EXPECT_FALSE(back.manifest.files->count("manifest.json"));
    EXPECT_EQ(back.manifest.files->at("script.qlm"), FileStamp::of("universe all\n"));
    back.manifest.files.reset();
    EXPECT_EQ(back, original);

    auto bad = original;
    bad.fills[0].qty = Quantity{500, 0};  // Beta's quantities are in 2 decimals
    EXPECT_THROW(bad.write(dir / "bad"), CSVWriteError);
    EXPECT_FALSE(fs::exists(dir / "bad"));
    // Quantities off their symbols' decimals in several tables: the first of fills, trades, orders
    // and events is named, whichever is checked first, and nothing is left behind.
    struct Fault {
        const char* table;
        std::function<void(RunFolder&)> make;
    };
    const std::vector<Fault> faults = {
        {"fills.csv", [](RunFolder& f) { f.fills.back().requested.decimals += 1; }},
        {"trades.csv", [](RunFolder& f) { f.trades.back().qty.decimals += 1; }},
        {"orders.csv", [](RunFolder& f) { f.orders.back().qty.decimals += 1; }},
    };
    for (size_t first = 0; first < faults.size(); ++first) {
        SCOPED_TRACE(faults[first].table);
        bad = original;
        for (size_t i = first; i < faults.size(); ++i) faults[i].make(bad);
        try {
            bad.write(dir / "bad");
            ADD_FAILURE() << "written";
        } catch (const CSVWriteError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(faults[first].table, 0), 0u) << e.what();
        }
        EXPECT_FALSE(fs::exists(dir / "bad"));
    }

    // A row that can't be written, while the other tables are being written, leaves a written folder
    // as it was: no file replaced, no temporary file left.
    std::map<std::string, FileStamp> before = RunManifest::stampFolder(out);
    bad = original;
    bad.fills.back().moment.day = Day{12000, 1, 1};  // past the four-digit years: can't be written
    EXPECT_THROW(bad.write(out), CSVWriteError);
    EXPECT_EQ(RunManifest::stampFolder(out), before);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out)) ++entries;
    EXPECT_EQ(entries, before.size() + 1);  // and manifest.json
}

}  // namespace

// Tables long enough to be encoded in parts side by side come out as one pass over their rows
// gives them (the header once, the rows in order), their stamps those of the bytes on the disk;
// a row that can't be written in a later part fails the write and leaves nothing behind.
TEST_F(RunFolderTest, LongTablesWrittenInPartsAreTheOnePassBytes) {
    auto folder = RunFolder::read(dir);
    const FillRow fill = folder.fills[0];
    const TradeRow trade = folder.trades[0];
    const OrderRow order = folder.orders[0];
    folder.fills.clear();
    folder.trades.clear();
    folder.orders.clear();
    for (int64_t i = 0; i < 130'001; ++i) {
        FillRow f = fill;
        f.seq = i + 1;
        f.price = Money{100'000'000 + i};
        folder.fills.push_back(f);
        OrderRow o = order;
        o.seq = i + 1;
        o.qty = Quantity{500 + i % 7, 2};
        folder.orders.push_back(o);
        if (i % 2 == 0) {
            TradeRow t = trade;
            t.tradeID = i + 1;
            t.pnl = Money{i * 3};
            folder.trades.push_back(t);
        }
    }
    folder.trades.back().strategy = 2;  // in the last part: the strategy column is there from the header on
    const auto out = dir / "long";
    const RunManifest written = folder.write(out);
    const std::map<std::string, std::string> expected = {
        {"fills.csv", FillRow::fileBytes(folder.fills)},
        {"trades.csv", TradeRow::fileBytes(folder.trades, true)},
        {"orders.csv", OrderRow::fileBytes(folder.orders)},
    };
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        const std::string onDisk = readFile(out / name);
        EXPECT_EQ(onDisk.size(), bytes.size());
        EXPECT_TRUE(onDisk == bytes);
        EXPECT_EQ(written.files->at(name), FileStamp::of(bytes));
    }
    EXPECT_EQ(readFile(out / "trades.csv").rfind("strategy,", 0), 0u);
    auto back = RunFolder::read(out);
    EXPECT_EQ(back.orders, folder.orders);

    auto bad = folder;
    bad.orders[130'000].createdAt.day = Day{12000, 1, 1};  // past the four-digit years, in the last part
    EXPECT_THROW(bad.write(dir / "bad"), CSVWriteError);
    EXPECT_FALSE(fs::exists(dir / "bad"));
}

// Stamps known from writing stand for files of their size; a file whose size differs, or one not
// known, is read.
TEST_F(RunFolderTest, KnownStampsServeOnlyFilesOfTheirSize) {
    const fs::path out = dir / "known";
    fs::create_directories(out / "sub");
    writeFileAtomically(out / "a.txt", "alpha");
    writeFileAtomically(out / "b.txt", "beta");
    writeFileAtomically(out / "sub/c.txt", "gamma");
    const FileStamp claimed{5, std::string(64, 'f')};  // the size of "alpha", not its hash
    const auto stamps = stampFiles(out, {{"a.txt", claimed}, {"b.txt", FileStamp{3, std::string(64, 'e')}}});
    EXPECT_EQ(stamps.at("a.txt"), claimed);
    EXPECT_EQ(stamps.at("b.txt"), FileStamp::of("beta"));
    EXPECT_EQ(stamps.at("sub/c.txt"), FileStamp::of("gamma"));
    EXPECT_EQ(stamps.size(), 3u);
}

TEST(RunFolderName, TheFolderNameWhateverThePathEndsIn) {
    const std::pair<const char*, const char*> cases[] = {
        {"/runs/2024-05-01 ma", "2024-05-01 ma"}, {"/runs/2024-05-01 ma/", "2024-05-01 ma"},
        {"/runs/r//", "r"}, {"/runs/r/.", "r"}, {"r/", "r"}, {"/", ""}, {"", ""},
    };
    for (const auto& [path, name] : cases) {
        RunFolder r;
        r.url = path;
        EXPECT_EQ(r.name(), name) << path;
    }
}

// A folder written when a trade held through a split kept its prices from before the split: AA
// (whole shares) bought 100 at 12, sold 50 at 12, split 2:1, sold the other 100 at 6.50, and the
// row says 200 shares at 12 with an exit of 1,250 / 150. Another trade in AA starts on the exit
// day and is left alone.
TEST_F(RunFolderTest, TradesHeldThroughASplitReadOnTheHeldBasis) {
    put("fills.csv",
        "seq,order_seq,date,id,side,qty,requested,price,commission,reason\n"
        "1,1,2024-01-02,10,BUY,100,100,12000000,0,ENTRY_SIGNAL\n"
        "2,2,2024-01-03,10,SELL,50,100,12000000,0,TIME_EXIT\n"
        "3,3,2024-01-04,10,SELL,100,100,6500000,0,TIME_EXIT\n"
        "4,4,2024-01-04,10,BUY,10,10,6600000,0,ENTRY_SIGNAL\n");
    put("trades.csv",
        "trade_id,id,dir,entry_date,entry_px,qty,exit_date,exit_px,pnl,commissions,borrow_fees,dividends,bars_held,mae,"
        "mfe,exit_reason,flags\n"
        "0,10,LONG,2024-01-02,12000000,200,2024-01-04,8333333,50000000,0,0,0,2,0,0,TIME_EXIT,0\n"
        "1,10,LONG,2024-01-04,6600000,10,,,0,0,0,0,0,0,0,,0\n");
    put("events.csv", "seq,date,kind,id,amount,qty\n1,2024-01-04,SPLIT,10,0,100\n");
    auto r = RunFolder::read(dir);
    ASSERT_EQ(r.trades.size(), 2u);
    EXPECT_EQ(r.trades[0].entryPrice, Money{6'000'000});
    EXPECT_EQ(r.trades[0].exitPrice, Money{6'250'000});
    EXPECT_EQ(r.trades[1].entryPrice, Money{6'600'000});
    // The fills of each trade: the exit day's last sale divides the two.
    auto first = r.fillsOf(r.trades[0]);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.back().seq, 3);
    auto second = r.fillsOf(r.trades[1]);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].seq, 4);

    // Written on the held basis already, the row reads as written.
    put("trades.csv",
        "trade_id,id,dir,entry_date,entry_px,qty,exit_date,exit_px,pnl,commissions,borrow_fees,dividends,bars_held,mae,"
        "mfe,exit_reason,flags\n"
        "0,10,LONG,2024-01-02,6000000,200,2024-01-04,6250000,50000000,0,0,0,2,0,0,TIME_EXIT,0\n"
        "1,10,LONG,2024-01-04,6600000,10,,,0,0,0,0,0,0,0,,0\n");
    r = RunFolder::read(dir);
    EXPECT_EQ(r.trades[0].entryPrice, Money{6'000'000});
    EXPECT_EQ(r.trades[0].exitPrice, Money{6'250'000});
    // Without a split the prices are never touched, whatever the fills say.
    put("events.csv", "seq,date,kind,id,amount,qty\n");
    put("trades.csv",
        "trade_id,id,dir,entry_date,entry_px,qty,exit_date,exit_px,pnl,commissions,borrow_fees,dividends,bars_held,mae,"
        "mfe,exit_reason,flags\n"
        "0,10,LONG,2024-01-02,12000000,200,2024-01-04,8333333,50000000,0,0,0,2,0,0,TIME_EXIT,0\n");
    r = RunFolder::read(dir);
    EXPECT_EQ(r.trades[0].entryPrice, Money{12'000'000});
}

// A folder whose manifest stamps its files is read only while every stamped file is what the run
// wrote: a file cut after a whole line, a changed byte or a missing file is named; files the
// manifest doesn't stamp (a check written later) and folders without stamps read as before.
TEST_F(RunFolderTest, StampedFilesThatNoLongerMatchAreNamed) {
    auto original = RunFolder::read(dir);
    const fs::path out = dir / "stamped";
    original.write(out);
    ASSERT_NO_THROW(RunFolder::read(out));

    auto errorOf = [&](const fs::path& folder) -> std::string {
        try {
            RunFolder::read(folder);
        } catch (const RunFileError& e) {
            return e.what();
        }
        return "no error";
    };
    auto copyOf = [&](const std::string& name) {
        const fs::path c = dir / name;
        fs::copy(out, c, fs::copy_options::recursive);
        return c;
    };
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto putBytes = [](const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary | std::ios::trunc) << b; };
    auto firstRowOnly = [&](const fs::path& p) {
        const std::string d = bytes(p);
        putBytes(p, d.substr(0, d.find('\n', d.find('\n') + 1) + 1));  // whole lines: a table that ends early
    };

    struct Case {
        std::string name;
        std::function<void(const fs::path&)> damage;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"cut", [&](const fs::path& f) { firstRowOnly(f / "daily.csv"); }, "daily.csv: it holds "},
        {"flipped",
         [&](const fs::path& f) {
             std::string t = bytes(f / "trades.csv");
             t[t.rfind("10000000")] = '2';
             putBytes(f / "trades.csv", t);
         },
         "trades.csv: its contents are not what the run wrote"},
        {"gone", [&](const fs::path& f) { fs::remove(f / "warnings.json"); },
         "warnings.json: the run wrote it, but it can’t be read now"},
    };
    for (const auto& c : cases) {
        const fs::path f = copyOf(c.name);
        c.damage(f);
        EXPECT_EQ(errorOf(f).rfind(c.expected, 0), 0u) << c.name << ": " << errorOf(f);
    }

    // A file added later and a folder written before stamps existed read as ever.
    const fs::path later = copyOf("later");
    putBytes(later / "notes.txt", "anything");
    EXPECT_EQ(errorOf(later), "no error");
    EXPECT_EQ(readError(), "no error");
    // Stamps that don't read whole would check nothing: the manifest is named as unreadable, and a
    // cut table behind it is never read as the run's.
    const std::string manifest = bytes(out / "manifest.json");
    const auto at = manifest.find("\"files\":");
    ASSERT_NE(at, std::string::npos);
    const auto size = manifest.find("\"size\":", at);
    ASSERT_NE(size, std::string::npos);
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"files not an object", std::string(manifest).replace(at, 8, "\"files\":7,\"x\":")},
        {"files null", std::string(manifest).replace(at, 8, "\"files\":null,\"x\":")},
        {"a stamp's size not a number", std::string(manifest).replace(size, 7, "\"size\":\"x\",\"was\":")},
    };
    for (const auto& [what, text] : damaged) {
        const fs::path odd = copyOf("odd " + what);
        putBytes(odd / "manifest.json", text);
        firstRowOnly(odd / "daily.csv");
        EXPECT_EQ(errorOf(odd).rfind("manifest.json", 0), 0u) << what << ": " << errorOf(odd);
    }
}

TEST_F(RunFolderTest, AStampingManifestThatLeavesOutARequiredFileIsRefusedNamingIt) {
    const fs::path out = dir / "stamped";
    RunFolder::read(dir).write(out);
    const std::string written = qm::core::readFile(out / "manifest.json");
    for (const std::string name : {"daily.csv", "symbols.json", "events.csv", "assumptions.json"}) {
        const fs::path f = dir / ("without " + name);
        fs::copy(out, f, fs::copy_options::recursive);
        Json manifest = parseJson(written);
        manifest["files"].erase(name);
        std::ofstream(f / "manifest.json", std::ios::binary | std::ios::trunc) << dumpCompact(manifest);
        // The file it no longer stamps is cut to its first row: nothing else would notice.
        const std::string bytes = qm::core::readFile(f / name);
        std::ofstream(f / name, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
        std::string error = "no error";
        try {
            RunFolder::read(f);
        } catch (const RunFileError& e) {
            error = e.what();
        }
        EXPECT_EQ(error.rfind(name + ": manifest.json doesn’t list it among the files written", 0), 0u) << error;
    }
    // With every file it must hold stamped it reads, and so does a folder from before stamps.
    EXPECT_NO_THROW(RunFolder::read(out));
    EXPECT_EQ(readError(), "no error");
}

TEST_F(RunFolderTest, AFileThatIsAPipeIsRefusedWithoutWaiting) {
    const fs::path out = dir / "stamped";
    RunFolder::read(dir).write(out);
    for (const fs::path& folder : {dir, out}) {  // before stamps, and with them
        for (const std::string name : {"manifest.json", "daily.csv", "warnings.json"}) {
            const fs::path f = folder.parent_path() / (folder.filename().string() + " pipe " + name);
            fs::copy(folder, f, fs::copy_options::recursive);
            ASSERT_TRUE(qm::test::makeUnwrittenPipe(f / name));
            std::string error;
            const bool ended = qm::test::endsWithoutAWriter(
                [&] {
                    try {
                        RunFolder::read(f);
                        error = "no error";
                    } catch (const RunFileError& e) {
                        error = e.what();
                    }
                },
                {f / name});
            EXPECT_TRUE(ended) << f << " waited on its " << name;
            // Named, with the reason (after what the stamps say of it, where the manifest has them).
            EXPECT_EQ(error.rfind(name + ": ", 0), 0u) << error;
            EXPECT_TRUE(error.ends_with(": not a regular file")) << error;
        }
    }
}
