// Broker files read as untrusted input: the three formats, and every row not taken named by line.
#include <gtest/gtest.h>

#include "engine/live/BrokerFiles.h"

using namespace qm::engine::live;
using qm::core::Currency;
using qm::core::Day;
using qm::core::Money;
using Problem = qm::core::LiveImportReport::FileReport::Problem;

namespace {

const Currency kUsd = Currency::usd();

// Appended to failed expectations, so that the output shows which lines were reported and why.
std::string problemsText(const BrokerFileContent& c) {
    std::string s;
    for (const auto& p : c.problems) s += std::to_string(p.line) + ": " + p.message + "\n";
    return s;
}

}  // namespace

TEST(BrokerFiles, QuillmarFillsReadExactly) {
    auto c = readBrokerFile("date,ticker,side,qty,price,commission,ref\n"
                            "2024-03-05,AAPL,BUY,100,150.25,1.00,A1\n"
                            "2024-03-06,BRK B,SELL,0.50,412.1,0,\n",
                            kUsd);
    EXPECT_EQ(c.format, BrokerFormat::quillmarFills);
    EXPECT_TRUE(c.problems.empty()) << problemsText(c);
    ASSERT_EQ(c.fills.size(), 2u);
    // Money counts millionths, so 150.25 is 150'250'000 and the commission of 1.00 is 1'000'000.
    // The quantity stays decimal text and never passes through a floating-point number here.
    EXPECT_EQ(c.fills[0], (BrokerFill{2, Day{2024, 3, 5}, "AAPL", FillSide::buy, "100", Money{150'250'000},
                                      Money{1'000'000}, "A1"}));
    // The quantity comes back in its shortest form, `0.50` as `0.5`. The space inside the ticker
    // is kept, and an empty last cell still counts as a field and gives an empty reference.
    EXPECT_EQ(c.fills[1], (BrokerFill{3, Day{2024, 3, 6}, "BRK B", FillSide::sell, "0.5", Money{412'100'000},
                                      Money{0}, ""}));
}

TEST(BrokerFiles, MalformedRowsOfQuillmarFilesAreProblemsWithTheirLines) {
    struct Case {
        const char* name;
        std::string text;
        BrokerFormat format;
        // Fills and statement lines together; a case fills at most one of the two.
        size_t rowsTaken;
        std::vector<Problem> problems;
    };
    const std::string fills = "date,ticker,side,qty,price,commission\n";
    const std::string statement = "date,category,ticker,amount\n";
    std::vector<Case> cases{
        {"every field checked",
         fills + "2024-03-05,AAPL,BUY,100,150.25,1\n"  // line 2: good
                 "2024-02-30,AAPL,BUY,1,1,0\n"         // 3
                 "2024-03-05,,BUY,1,1,0\n"             // 4
                 "2024-03-05,AAPL,buy,1,1,0\n"         // 5
                 "2024-03-05,AAPL,SELL,-5,1,0\n"       // 6
                 "2024-03-05,AAPL,SELL,1e3,1,0\n"      // 7
                 "2024-03-05,AAPL,SELL,5,0,0\n"        // 8
                 "2024-03-05,AAPL,SELL,5,10,-1\n"      // 9
                 "2024-03-05,AAPL,SELL,5,10\n"         // 10
                 "\n"                                  // 11: blank, passed over
                 "2024-03-06,AAPL,SELL,5,10,0,x\n"     // 12
                 "2024-03-07,MSFT,SELL,5,10,0",        // 13: good, no final LF
         BrokerFormat::quillmarFills,
         2,
         {{3, "`2024-02-30` is not a date (YYYY-MM-DD)"},
          {4, "the ticker is empty"},
          {5, "`buy` is not a side: BUY or SELL"},
          {6, "`-5` is not a quantity above zero"},
          {7, "`1e3` is not a quantity above zero"},
          {8, "`0` is not a price above zero"},
          {9, "`-1` is not a commission: write what the fill cost, 0 or more"},
          {10, "expected 6 fields, found 5"},
          {12, "expected 6 fields, found 7"}}},
        {"a CR before a LF in a row",
         fills + "2024-03-05,AAPL,BUY,100,150.25,1\r\n2024-03-05,AAPL,BUY,100,150.25,1\n", BrokerFormat::quillmarFills, 1,
         {{2, "the line ends with a carriage return: Quillmar’s CSV files end lines with LF alone"}}},
        {"CR LF line ends refuse the whole file",
         "date,ticker,side,qty,price,commission\r\n2024-03-05,AAPL,BUY,100,150.25,1\r\n", BrokerFormat::quillmarFills, 0,
         {{1, "the file has CR LF line ends: Quillmar’s CSV files end lines with LF alone"}}},
        {"statement lines",
         statement + "2024-03-05,dividends,AAPL,12.5\n"
                     "2024-03-05,Dividends,AAPL,12.5\n"
                     "2024-03-05,transfer,,-1000\n"
                     "2024-03-05,other_fees,,ten\n"
                     "03/05/2024,other_fees,,1\n",
         BrokerFormat::quillmarStatement, 2,
         {{3, "`Dividends` is not a category: dividends, interest, margin_interest, cash_interest, borrow_fees, "
              "withholding, other_fees or transfer"},
          {5, "`ten` is not an amount"},
          {6, "`03/05/2024` is not a date (YYYY-MM-DD)"}}},
        {"a header that is near but not ours", "date,ticker,side,quantity,price,commission\n2024-03-05,A,BUY,1,1,0\n",
         BrokerFormat::unknown, 0,
         {{1, "this is not a file Quillmar reads: choose an Interactive Brokers Flex Query export, or a CSV whose "
              "first line is `date,ticker,side,qty,price,commission` or `date,category,ticker,amount`"}}},
        {"binary bytes", std::string("PK\x03\x04\0\0garbage", 12), BrokerFormat::unknown, 0,
         {{0, "the file is not text"}}},
        {"an empty file", "", BrokerFormat::unknown, 0,
         {{1, "this is not a file Quillmar reads: choose an Interactive Brokers Flex Query export, or a CSV whose "
              "first line is `date,ticker,side,qty,price,commission` or `date,category,ticker,amount`"}}},
    };
    for (const auto& c : cases) {
        auto got = readBrokerFile(c.text, kUsd);
        EXPECT_EQ(got.format, c.format) << c.name;
        // Guards both ways: a bad row that slips through raises the sum, and a good row lost
        // beside a bad one lowers it.
        EXPECT_EQ(got.fills.size() + got.statement.size(), c.rowsTaken) << c.name;
        // Compares line numbers, wording and order, so a changed message in the reader has to be
        // changed here too.
        EXPECT_EQ(got.problems, c.problems) << c.name << "\n" << problemsText(got);
    }
}

// The 21 lines all have one outcome: three headers (1, 11 and 18), two fills, four statement
// lines, seven skipped rows and five problems. A row added here must be added to one of these
// below, and it shifts the numbers of the lines after it. The byte order mark before the first
// header must not become part of the first column's name or hide the format.
TEST(BrokerFiles, FlexQueryPlainLayoutReadsTradesCashAndAccruals) {
    // Sections one after another, each with its header row; quoted cells, CR LF line ends.
    std::string text =
        "\xEF\xBB\xBF\"ClientAccountID\",\"CurrencyPrimary\",\"AssetClass\",\"Symbol\",\"TradeDate\",\"Buy/Sell\","
        "\"Quantity\",\"TradePrice\",\"IBCommission\",\"TradeID\",\"LevelOfDetail\"\r\n"
        "\"U1\",\"USD\",\"STK\",\"AAPL\",\"20240305\",\"BUY\",\"100\",\"150.25\",\"-1.005\",\"9001\",\"EXECUTION\"\r\n"  // 2
        "\"U1\",\"USD\",\"STK\",\"AAPL\",\"2024-03-06\",\"SELL\",\"-40\",\"151\",\"-1\",\"9002\",\"EXECUTION\"\r\n"  // 3
        "\"U1\",\"USD\",\"OPT\",\"AAPL 240315C\",\"20240305\",\"BUY\",\"1\",\"2\",\"-1\",\"9003\",\"EXECUTION\"\r\n"  // 4
        "\"U1\",\"EUR\",\"STK\",\"SAP\",\"20240305\",\"BUY\",\"1\",\"2\",\"-1\",\"9004\",\"EXECUTION\"\r\n"  // 5
        "\"U1\",\"USD\",\"STK\",\"AAPL\",\"20240305\",\"BUY\",\"100\",\"150.25\",\"-1\",\"\",\"ORDER\"\r\n"  // 6
        "\"U1\",\"USD\",\"STK\",\"AAPL\",\"20240305\",\"BUY (Ca.)\",\"100\",\"150.25\",\"0\",\"9005\",\"EXECUTION\"\r\n"  // 7
        "\"U1\",\"USD\",\"STK\",\"AAPL\",\"03/05/2024\",\"BUY\",\"1\",\"1\",\"0\",\"9006\",\"EXECUTION\"\r\n"  // 8
        "\"U1\",\"USD\",\"STK\",\"AAPL\",\"20240305\",\"BUY\",\"-1\",\"1\",\"0\",\"9007\",\"EXECUTION\"\r\n"  // 9
        "\"U1\",\"USD\",\"STK\",\"AAPL\",\"20240305\",\"BUY\",\"1\"\r\n"  // 10
        "\"ClientAccountID\",\"CurrencyPrimary\",\"Symbol\",\"Date/Time\",\"Amount\",\"Type\",\"Description\","
        "\"TransactionID\"\r\n"  // 11
        "\"U1\",\"USD\",\"AAPL\",\"20240315;093000\",\"24.00\",\"Dividends\",\"AAPL(US0378331005) Cash Dividend, "
        "USD 0.24\",\"501\"\r\n"  // 12: a comma inside quotes
        "\"U1\",\"USD\",\"AAPL\",\"20240315\",\"-3.60\",\"Withholding Tax\",\"tax\",\"502\"\r\n"  // 13
        "\"U1\",\"USD\",\"\",\"20240320\",\"5000\",\"Deposits/Withdrawals\",\"in\",\"503\"\r\n"  // 14
        "\"U1\",\"USD\",\"\",\"20240320\",\"1\",\"Price Adjustments\",\"x\",\"504\"\r\n"  // 15
        "\"U1\",\"USD\",\"\",\"20240320\",\"1,5\",\"Other Fees\",\"x\",\"505\"\r\n"  // 16
        "\"U1\",\"USD\",\"\",\"20240320\",\"-2\",\"Other Fees\r\n"  // 17: the quote runs past the line
        "\"Currency\",\"FromDate\",\"ToDate\",\"StartingAccrualBalance\",\"InterestAccrued\"\r\n"  // 18
        "\"USD\",\"20240301\",\"20240331\",\"0\",\"-12.34\"\r\n"  // 19
        "\"BASE_SUMMARY\",\"20240301\",\"20240331\",\"0\",\"-12.34\"\r\n"  // 20
        "\"USD\",\"20240401\",\"20240430\",\"0\",\"0\"\r\n";  // 21
    auto c = readBrokerFile(text, kUsd);
    EXPECT_EQ(c.format, BrokerFormat::ibkrFlex);
    ASSERT_EQ(c.fills.size(), 2u);
    // The export writes the commission as a negative amount, while a fill holds it as a cost:
    // -1.005 becomes 1'005'000. The reference is the TradeID behind a `flex:` prefix.
    EXPECT_EQ(c.fills[0], (BrokerFill{2, Day{2024, 3, 5}, "AAPL", FillSide::buy, "100", Money{150'250'000},
                                      Money{1'005'000}, "flex:9001"}));
    // The export signs a sale's quantity; the fill drops the sign, as its side already tells the
    // direction. This row also shows that a date with hyphens is read like one without.
    EXPECT_EQ(c.fills[1], (BrokerFill{3, Day{2024, 3, 6}, "AAPL", FillSide::sell, "40", Money{151'000'000},
                                      Money{1'000'000}, "flex:9002"}));
    ASSERT_EQ(c.statement.size(), 4u);
    // The time after the semicolon is dropped from `20240315;093000`. The comma in the description
    // sits inside quotes, so it doesn't split the cell and the TransactionID after it is still
    // found.
    EXPECT_EQ(c.statement[0], (StatementLine{12, Day{2024, 3, 15}, "dividends", "AAPL", Money{24'000'000}, "cash",
                                             "flex-cash:501"}));
    EXPECT_EQ(c.statement[1].category, "withholding");
    // Statement amounts keep the sign of the file, unlike commissions.
    EXPECT_EQ(c.statement[1].amount, Money{-3'600'000});
    EXPECT_EQ(c.statement[2].category, "transfer");
    // Accrued interest is dated by the period's last day, ToDate, and a negative amount is margin
    // interest. The section has no transaction number, so the reference is empty.
    EXPECT_EQ(c.statement[3], (StatementLine{19, Day{2024, 3, 31}, "margin_interest", "", Money{-12'340'000}, "accrual", ""}));
    EXPECT_EQ(c.skipped, (std::map<std::string, int64_t>{{"cancellation", 1},
                                                         {"cash transaction of type “Price Adjustments”", 1},
                                                         {"in another currency", 1},
                                                         {"no interest accrued", 1},
                                                         {"not a stock or fund", 1},
                                                         {"order or lot summary", 1},
                                                         {"summary row", 1}}));
    EXPECT_EQ(c.problems,
              (std::vector<Problem>{
                  {8, "`03/05/2024` is not a date: set the Flex Query’s date format to yyyyMMdd or yyyy-MM-dd"},
                  {9, "the quantity `-1` disagrees with BUY"},
                  {10, "expected 11 fields, found 7"},
                  {16, "`1,5` is not an amount"},
                  {17, "a quote is never closed"}}))
        << problemsText(c);
}

// In this layout the first cell gives the kind of row and the second, on header and data rows, the
// section's code. The columns start after these two.
TEST(BrokerFiles, FlexQueryWithSectionCodesAndTrailers) {
    std::string text =
        "\"BOF\",\"U1\",\"Daily\",\"1\",\"20240301\",\"20240331\"\n"
        "\"BOA\",\"U1\"\n"
        "\"BOS\",\"TRNT\",\"Trades\"\n"
        "\"HEADER\",\"TRNT\",\"Symbol\",\"TradeDate\",\"Buy/Sell\",\"Quantity\",\"TradePrice\",\"IBExecID\"\n"
        "\"DATA\",\"TRNT\",\"MSFT\",\"20240304\",\"BUY\",\"10\",\"400.5\",\"0001f4e8.65e1.01.01\"\n"
        "\"DATA\",\"CTRN\",\"MSFT\",\"20240304\",\"1\",\"Dividends\"\n"
        "\"EOS\",\"TRNT\",\"1\"\n"
        "\"HEADER\",\"POST\",\"Symbol\",\"Quantity\",\"MarkPrice\"\n"
        "\"DATA\",\"POST\",\"MSFT\",\"10\",\"401\"\n"
        "\"EOA\",\"U1\"\n"
        "\"EOF\",\"U1\"\n";
    auto c = readBrokerFile(text, kUsd);
    EXPECT_EQ(c.format, BrokerFormat::ibkrFlex);
    ASSERT_EQ(c.fills.size(), 1u);
    // The section has neither TradeID nor commission column: the reference comes from IBExecID and
    // the commission is zero. It also names no currency or asset class, and the row is taken all
    // the same.
    EXPECT_EQ(c.fills[0], (BrokerFill{5, Day{2024, 3, 4}, "MSFT", FillSide::buy, "10", Money{400'500'000}, Money{0},
                                      "flex:0001f4e8.65e1.01.01"}));
    // The row stands before the end of the `TRNT` section, but its own code decides which header
    // applies, and `CTRN` has had none. Reading it by the trades header would put its cells under
    // the wrong columns.
    EXPECT_EQ(c.problems, (std::vector<Problem>{{6, "a data row of section `CTRN` before its header row"}}));
    // Rows of a section that isn't read, here `POST`, and the opening and closing rows are passed
    // over without being counted.
    EXPECT_TRUE(c.skipped.empty());
}

TEST(BrokerFiles, FlexQueryWithoutTheSectionsWeReadIsAProblem) {
    // Only positions, and a trades section that lacks its symbol column.
    auto c = readBrokerFile("\"Symbol\",\"Quantity\",\"MarkPrice\"\n\"MSFT\",\"10\",\"401\"\n", kUsd);
    // A positions header is enough to recognise the format, so the user is told which sections are
    // lacking instead of that the file is unknown.
    EXPECT_EQ(c.format, BrokerFormat::ibkrFlex);
    EXPECT_EQ(c.problems, (std::vector<Problem>{
                              {1, "the Flex Query holds no Trades, Cash Transactions or Interest Accruals section"}}));
    auto t = readBrokerFile("\"TradeDate\",\"Buy/Sell\",\"Quantity\",\"TradePrice\"\n\"20240304\",\"BUY\",\"1\",\"1\"\n",
                            kUsd);
    EXPECT_TRUE(t.fills.empty());
    // A missing column is reported once, at the header's line, and not again for each row under
    // it.
    EXPECT_EQ(t.problems, (std::vector<Problem>{
                              {1, "the Trades section has no `Symbol` column, so none of its rows is read"}}));
}
