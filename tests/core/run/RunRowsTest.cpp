/*
 * Checks how the CSV files of a run turn into rows and back. Each test builds a small file in
 * memory with `CSVFile::fromBytes`, directly or through `csv`, passes it to the row type's
 * `readFile` and compares fields or the exact error text. Rows are then written with `fileBytes`
 * and read again, which must give equal rows. Types that depend on a security also take the table
 * from `lookups`, which supplies the decimals, currency and point value that the files do not
 * carry.
 */
#include <gtest/gtest.h>

#include "core/run/DailyRow.h"
#include "core/run/EquityPoint.h"
#include "core/run/EventRow.h"
#include "core/run/FillRow.h"
#include "core/run/OrderRow.h"
#include "core/run/TradeRow.h"

using namespace qm::core;

namespace {

// Runs the callable and returns the message of a RunFileError. Another type of exception is not
// caught and fails the test, so a match also proves the error type.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const RunFileError& e) {
        return e.what();
    }
    return "no error";
}

// Two securities in a US dollar run. Number 1 has 2 decimals and no currency of its own, number 2
// is in euros with a point value of 50000000 millionths, which is 50. Tests use numbers such as 3
// and 99 for securities that are not listed.
RunLookups lookups() {
    SecurityInfo a;
    a.id = SecurityID{1};
    a.exchange = Exchange::nyse();
    a.decimals = 2;
    SecurityInfo e;
    e.id = SecurityID{2};
    e.exchange = Exchange{"XETRA"};
    e.currency = Currency::fromRaw("EUR");
    e.pointValue = Money{50'000'000};
    return RunLookups::of({a, e}, Currency::usd());
}

CSVFile csv(std::string_view name, std::string_view header, std::string body,
            std::vector<std::string_view> extras = {}) {
    return CSVFile::fromBytes(std::string(name), std::string(header) + "\n" + body, header, extras);
}

// The cells after the date count up from 1, so a wrong value shows which column was taken by
// mistake.
const std::string kDailyCells = "2024-01-02,1,2,3,4,5,6,7,8,9";

TEST(DailyRow, ExtraGroupsFillTheirFields) {
    std::string h(DailyRow::header);
    // The expected header stays fixed while the first line varies, which lets the optional column
    // groups be recognised.
    auto read = [&](std::string header, std::string row) {
        return DailyRow::readFile(CSVFile::fromBytes("daily.csv", header + "\n" + row + "\n", DailyRow::header,
                                                     DailyRow::extras()));
    };
    auto both = read(h + ",futures_long,futures_short,forex_long,forex_short", kDailyCells + ",10,11,12,13");
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].futuresLong, Money{10});
    EXPECT_EQ(both[0].futuresShort, Money{11});
    EXPECT_EQ(both[0].forexLong, Money{12});
    EXPECT_EQ(both[0].forexShort, Money{13});
    // With only the forex group present, the first extra cell belongs to forex. The header
    // decides, not the position after the daily cells.
    auto forex = read(h + ",forex_long,forex_short", kDailyCells + ",10,11");
    EXPECT_EQ(forex[0].futuresLong, std::nullopt);
    EXPECT_EQ(forex[0].forexLong, Money{10});
    EXPECT_EQ(forex[0].forexShort, Money{11});
    auto plain = read("strategy," + h, "3," + kDailyCells + ",99");  // strategy and an extra cell
    EXPECT_EQ(plain[0].day, (Day{2024, 1, 2}));
    // Equity is still the cell holding 5, although the strategy cell in front moves each column
    // one place to the right.
    EXPECT_EQ(plain[0].equity, Money{5});
    EXPECT_EQ(plain[0].shorts, 9);
    // Both groups are known, but futures must come before forex. The reversed order is rejected at
    // the header, before a row is read.
    EXPECT_EQ(errorOf([&] { read(h + ",forex_long,forex_short,futures_long,futures_short", ""); }),
              "daily.csv, line 1: expected the header `" + h + "`");
}

TEST(DailyRow, RoundTripsWithAndWithoutGroups) {
    DailyRow a;
    a.day = Day{2024, 1, 2};
    a.cash = Money{1};
    a.shortValue = Money{-4};
    a.equity = Money{5};
    a.longs = 1;
    DailyRow b = a;
    b.day = Day{2024, 1, 3};
    // Variant 0 has no extra group, 1 has forex and 2 has both.
    for (int variant = 0; variant < 3; ++variant) {
        std::vector<DailyRow> rows{a, b};
        if (variant >= 1)
            for (auto& r : rows) r.forexLong = Money{8}, r.forexShort = Money{-9};
        if (variant == 2)
            for (auto& r : rows) r.futuresLong = Money{10}, r.futuresShort = Money{0};
        for (bool strategy : {false, true}) {
            auto bytes = DailyRow::fileBytes(rows, strategy);
            auto f = CSVFile::fromBytes("daily.csv", bytes, DailyRow::header, DailyRow::extras());
            EXPECT_EQ(f.hasStrategy(), strategy);
            EXPECT_EQ(DailyRow::readFile(f), rows);
        }
    }
    // One header serves the whole file, so a group filled in just one of the two rows cannot be
    // written. Throwing prevents a file whose empty cells would be ambiguous.
    std::vector<DailyRow> ragged{a, b};
    ragged[0].futuresLong = ragged[0].futuresShort = Money{1};
    EXPECT_THROW(DailyRow::fileBytes(ragged), CSVWriteError);
}

TEST(FillRow, StrategyColumnQuantitiesAndRoundTrip) {
    auto f = csv("fills.csv", "strategy," + std::string(FillRow::header),
                 "1,7,3,2024-01-02 09:30,1,BUY,1500,2000,1000000,5,ENTRY_SIGNAL\n"
                 ",8,4,2024-01-03,99,SELL,1500,1500,1000000,0,STOP\n");
    auto rows = FillRow::readFile(f, lookups());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].strategy, 1);
    EXPECT_EQ(rows[0].seq, 7);
    EXPECT_EQ(rows[0].qty, (Quantity{1500, 2}));  // 15.00 units of a security with 2 decimals
    EXPECT_EQ(rows[0].requested, (Quantity{2000, 2}));
    // The time of day is held in minutes: 9 * 60 + 30 = 570.
    EXPECT_EQ(rows[0].moment, (Moment{Day{2024, 1, 2}, 9 * 60 + 30}));
    // An empty strategy cell is allowed even when the column exists, and means that the row
    // belongs to no strategy.
    EXPECT_EQ(rows[1].strategy, std::nullopt);
    EXPECT_EQ(rows[1].qty, (Quantity{1500, 0}));  // unlisted security: whole units
    EXPECT_EQ(rows[1].reason, FillReason::stop);
    EXPECT_EQ(FillRow::readFile(CSVFile::fromBytes("fills.csv", FillRow::fileBytes(rows, true), FillRow::header),
                                lookups()),
              rows);
    // The first row has strategy 1. Without the column that number would be lost, so writing must
    // refuse.
    EXPECT_THROW(FillRow::fileBytes(rows, false), CSVWriteError);
}

TEST(TradeRow, OpenTradesIdsAndSymbolFields) {
    auto f = csv("trades.csv", "strategy," + std::string(TradeRow::header),
                 "2,7,2,LONG,2024-01-02,1000000,10,,,0,0,0,0,3,0,0,,5\n"
                 ",8,3,SHORT,2024-01-02,1000000,10,2024-02-01,900000,100,1,2,3,20,-5,7,TARGET,64\n");
    auto rows = TradeRow::readFile(f, lookups());
    ASSERT_EQ(rows.size(), 2u);
    const auto& open = rows[0];
    // Empty exit cells make a trade open, and the exit day, price and reason are all empty
    // optionals.
    EXPECT_TRUE(open.isOpen());
    EXPECT_EQ(open.exitDay(), std::nullopt);
    EXPECT_EQ(open.exitPrice, std::nullopt);
    EXPECT_EQ(open.exitReason, std::nullopt);
    // The strategy number sits above the lowest 48 bits, so trade 7 of strategy 2 cannot clash
    // with trade 7 of another. Without a strategy the id is the plain trade number, as with the 8
    // below.
    EXPECT_EQ(open.id(), (int64_t(2) << 48) + 7);
    // Security 2 trades in euros while the run is in dollars.
    EXPECT_TRUE(open.foreign);
    EXPECT_EQ(open.currency.rawValue(), "EUR");
    EXPECT_EQ(open.pointValue, 50.0);
    // The flags cell is 5, which is 4 + 1, so both flags are set.
    EXPECT_TRUE(open.flags.contains(TradeFlags::approximateFill()));
    EXPECT_TRUE(open.flags.contains(TradeFlags::corporateActionClose()));
    const auto& closed = rows[1];
    EXPECT_EQ(closed.id(), 8);
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.exitDay(), (Day{2024, 2, 1}));
    // Security 3 is not in the lookups. It gets the run's currency and a point value of 1, and so
    // is not foreign.
    EXPECT_FALSE(closed.foreign);
    EXPECT_EQ(closed.pointValue, 1.0);
    EXPECT_EQ(closed.currency, Currency::usd());
    EXPECT_EQ(closed.flags.rawValue, 64);  // an unnamed bit is kept
    EXPECT_EQ(TradeRow::readFile(CSVFile::fromBytes("trades.csv", TradeRow::fileBytes(rows, true), TradeRow::header),
                                 lookups()),
              rows);
}

TEST(OrderRow, FlagAndCodeErrorsAndRoundTrip) {
    const std::string good = "5,2024-01-02,2024-01-03,1,BUY,LIMIT,100,990000,,ENTRY_SIGNAL,FILLED,1";
    auto rows = OrderRow::readFile(csv("orders.csv", OrderRow::header, good + "\n"), lookups());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].forDay(), (Day{2024, 1, 3}));
    EXPECT_EQ(rows[0].limitPrice, Money{990000});
    EXPECT_EQ(rows[0].stopPrice, std::nullopt);
    EXPECT_TRUE(rows[0].approximate);
    EXPECT_EQ(rows[0].qty, (Quantity{100, 2}));
    // `fileBytes` begins with the header line. Its length plus 1 for the line break is cut off,
    // since `csv` puts a header in front again.
    EXPECT_EQ(OrderRow::readFile(csv("orders.csv", OrderRow::header, OrderRow::fileBytes(rows).substr(
                                                                          OrderRow::header.size() + 1)),
                                 lookups()),
              rows);

    struct Case {
        std::string row, error;
    };
    // Each row has a fault that must be named exactly. The flag has to be an integer and then 0 or
    // 1, so 2 and `true` fail with different messages. Codes are case-sensitive, and an hour needs
    // two digits. Columns in messages count from 1: a row of six cells lacks column 7.
    for (const Case& c : std::vector<Case>{
             {"5,2024-01-02,,1,BUY,LIMIT,100,,,ENTRY_SIGNAL,FILLED,2", "orders.csv, line 2: column 12 is not 0 or 1"},
             {"5,2024-01-02,,1,BUY,LIMIT,100,,,ENTRY_SIGNAL,FILLED,true",
              "orders.csv, line 2: `true` is not an integer"},
             {"5,2024-01-02,,1,buy,LIMIT,100,,,ENTRY_SIGNAL,FILLED,1", "orders.csv, line 2: unknown value `buy`"},
             {"5,2024-01-02 9:30,,1,BUY,LIMIT,100,,,ENTRY_SIGNAL,FILLED,1",
              "orders.csv, line 2: `2024-01-02 9:30` is not a date"},
             // The security is read first, then the strategy, then the rest in column order.
             {"x,2024-01-02,,y,BUY,LIMIT,100,,,ENTRY_SIGNAL,FILLED,1", "orders.csv, line 2: `y` is not an integer"},
             {"5,2024-01-02,,1,BUY,LIMIT", "orders.csv, line 2: missing column 7"},
         }) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(errorOf([&] { OrderRow::readFile(csv("orders.csv", OrderRow::header, c.row + "\n"), lookups()); }),
                  c.error);
    }
}

TEST(EventRow, OptionalSecurityAndQuantity) {
    auto rows = EventRow::readFile(csv("events.csv", EventRow::header,
                                       "1,2024-01-02,DIVIDEND,1,250000,300\n"
                                       "2,2024-01-03,CASH_INTEREST,,1200,\n"
                                       "3,2024-01-04,TRANSFER,,-5,7\n"),
                                   lookups());
    ASSERT_EQ(rows.size(), 3u);
    // The quantity takes its decimals from the security, so 300 means 3.00 here. The transfer
    // below names no security, and its 7 stands for whole units.
    EXPECT_EQ(rows[0].qty, (Quantity{300, 2}));
    EXPECT_EQ(rows[1].security, std::nullopt);
    EXPECT_EQ(rows[1].qty, std::nullopt);
    EXPECT_EQ(rows[2].qty, (Quantity{7, 0}));
    EXPECT_EQ(EventRow::readFile(csv("events.csv", EventRow::header,
                                     EventRow::fileBytes(rows).substr(EventRow::header.size() + 1)),
                                 lookups()),
              rows);
    // Columns are read in the order 1, 3, 5, S, 0, 2, 4.
    EXPECT_EQ(errorOf([&] {
                  // Three cells are bad: `x` in column 0, `NOPE` in column 2 and `y` in column 5,
                  // counted from 0. Column 5 is read before the other two, so `y` is the one
                  // reported. A change to the reading order changes this message.
                  EventRow::readFile(csv("events.csv", EventRow::header, "x,2024-01-04,NOPE,,,y\n"), lookups());
              }),
              "events.csv, line 2: `y` is not an integer");
}

TEST(EquityPoint, ReadsDaysOfMomentsAndToleratesExtraCells) {
    // The time of day is dropped, and the third cell is ignored even though it is not a number.
    auto points = EquityPoint::readFile(csv("benchmark.csv", EquityPoint::header, "2024-01-02 16:00,1000000,x\n"));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], (EquityPoint{Day{2024, 1, 2}, Money{1'000'000}}));
    // A header without a line break and without rows is a valid, empty file.
    EXPECT_TRUE(EquityPoint::readFile(CSVFile::fromBytes("benchmark.csv", "date,equity", EquityPoint::header)).empty());
    EXPECT_EQ(errorOf([&] { EquityPoint::readFile(csv("benchmark.csv", EquityPoint::header, "2024-01-02\n")); }),
              "benchmark.csv, line 2: missing column 2");
    EXPECT_EQ(errorOf([&] { EquityPoint::readFile(csv("benchmark.csv", EquityPoint::header, ",5\n")); }),
              "benchmark.csv, line 2: column 1 is empty");
    // Surplus cells are tolerated in a row but not in the header.
    EXPECT_EQ(errorOf([&] {
                  CSVFile::fromBytes("benchmark.csv", "date,equity,x\n", EquityPoint::header);
              }),
              "benchmark.csv, line 1: expected the header `date,equity`");
    // A leap day, a negative amount and the largest 64-bit integer. The last would not survive a
    // detour through double, which cannot represent it exactly.
    std::vector<EquityPoint> back{{Day{2020, 2, 29}, Money{-1}}, {Day{2020, 3, 2}, Money{INT64_MAX}}};
    EXPECT_EQ(EquityPoint::readFile(CSVFile::fromBytes("benchmark.csv", EquityPoint::fileBytes(back),
                                                       EquityPoint::header)),
              back);
}

}  // namespace
