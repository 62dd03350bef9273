#pragma once
// Broker files: what a user imports into a live account. They come from outside and are read as
// untrusted bytes: nothing in them can crash the reader, every row that is not taken is either a
// problem (with its 1-based line) or counted under a skip reason, and a file that is not one of the
// three formats yields nothing but a problem.
//
// Three formats are read, each named by its format code:
//
// "quillmar_fills": Quillmar's own fills CSV.
//   The first line is exactly  date,ticker,side,qty,price,commission  or the same followed by
//   ,ref . Lines end with LF alone (a CR before the LF fails the header check, and the file is not
//   read); cells are not quoted and hold no commas. Every further non-empty line is one fill:
//     date        the trade day, YYYY-MM-DD
//     ticker      the security's ticker on that day, as the data knows it (letter case is kept)
//     side        BUY or SELL
//     qty         the quantity in units, a plain decimal above zero ("100", "0.5")
//     price       the price of one unit in the account's currency, a plain decimal above zero
//     commission  what the fill cost in commission, a plain decimal of 0 or more
//     ref         optional: the broker's id of the fill; two fills with the same ref are one fill
//
// "quillmar_statement": Quillmar's own statement CSV, with the same line rules.
//   The first line is exactly  date,category,ticker,amount  or the same followed by  ,ref . Each
//   further non-empty line is one cash line of the broker's statement:
//     date      the day the cash moved, YYYY-MM-DD
//     category  dividends, interest, margin_interest, cash_interest, borrow_fees, withholding,
//               other_fees or transfer (a deposit or a withdrawal)
//     ticker    the security a dividend or a withholding belongs to; may be empty
//     amount    the cash in the account's currency as a plain decimal, positive when it came in
//     ref       optional: the broker's id of the line
//
// "ibkr_flex": an Interactive Brokers Flex Query export in CSV form. The file holds sections one
//   after another, each starting with a header row of column names; with section codes switched
//   on, header rows start with "HEADER" and data rows with "DATA", each followed by the section's
//   code, and the records "BOF", "BOA", "BOS", "EOS", "EOA" and "EOF" are passed over. Cells may
//   be quoted with double quotes; CR LF line ends are accepted. A section is known by its columns,
//   and only these columns are read (the others are ignored):
//     Trades (a section with Buy/Sell, Quantity and TradePrice):
//       Symbol, TradeDate (else Date/Time or DateTime), Buy/Sell (BUY or SELL; a cancellation
//       "(Ca.)" is skipped), Quantity (its sign must agree with Buy/Sell), TradePrice,
//       IBCommission (optional; negative is a cost), CurrencyPrimary (optional), AssetClass
//       (optional; only STK is a fill), LevelOfDetail (optional; only EXECUTION rows are fills),
//       IBExecID or else TradeID (optional; the fill's ref).
//     Cash Transactions (a section with Type and Amount):
//       Type, Amount, Date/Time (else DateTime, SettleDate or ReportDate), Symbol (optional),
//       CurrencyPrimary (optional), LevelOfDetail (optional; SUMMARY rows are skipped),
//       TransactionID (optional; the line's ref). The types map to categories:
//         Dividends, Payment In Lieu Of Dividends -> dividends; Withholding Tax -> withholding;
//         Broker Interest Paid -> margin_interest; Broker Interest Received -> cash_interest;
//         Bond Interest Paid, Bond Interest Received -> interest; a type naming a borrow fee ->
//         borrow_fees; Other Fees, Commission Adjustments, Advisor Fees -> other_fees;
//         Deposits/Withdrawals, Deposits & Withdrawals -> transfer. Any other type is skipped.
//     Interest Accruals (a section with InterestAccrued and ToDate):
//       ToDate, InterestAccrued, Currency (else CurrencyPrimary; BASE_SUMMARY rows are skipped).
//       A negative accrual is margin_interest, a positive one cash_interest; these lines are of
//       kind "accrual", the others of kind "cash". A zero accrual is skipped.
//   Days are read in the forms yyyyMMdd and yyyy-MM-dd; a time after ";", " " or "," is dropped.
//   Rows in another currency than the account's are skipped.
//
// Anything else is format "unknown", with one problem and nothing read.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/LiveImportReport.h"
#include "core/values/Values.h"

namespace qm::engine::live {

enum class BrokerFormat { ibkrFlex, quillmarFills, quillmarStatement, unknown };

// "ibkr_flex", "quillmar_fills", "quillmar_statement", "unknown"
std::string_view formatCode(BrokerFormat format);

enum class FillSide { buy, sell };
// "BUY", "SELL"
std::string_view sideText(FillSide side);

// The header lines of Quillmar's own files (without the optional ",ref").
inline constexpr std::string_view kFillsHeader = "date,ticker,side,qty,price,commission";
inline constexpr std::string_view kStatementHeader = "date,category,ticker,amount";

// The statement categories, as files and the account write them.
inline constexpr std::string_view kStatementCategories[] = {
    "dividends", "interest", "margin_interest", "cash_interest", "borrow_fees", "withholding", "other_fees", "transfer"};

struct BrokerFill {
    int64_t line = 0;  // 1-based line of the file
    core::Day date;
    std::string ticker;
    FillSide side = FillSide::buy;
    std::string qty;  // the quantity in units as plain decimal text without trailing zeros
    core::Money price;
    core::Money commission;  // a cost; negative for a rebate
    std::string ref;         // the broker's id, or empty
    friend bool operator==(const BrokerFill&, const BrokerFill&) = default;
};

struct StatementLine {
    int64_t line = 0;
    core::Day date;
    std::string category;  // one of kStatementCategories
    std::string ticker;    // may be empty
    core::Money amount;    // positive when cash came in
    std::string kind;      // "cash" or "accrual"
    std::string ref;
    friend bool operator==(const StatementLine&, const StatementLine&) = default;
};

struct BrokerFileContent {
    BrokerFormat format = BrokerFormat::unknown;
    std::vector<BrokerFill> fills;          // in file order
    std::vector<StatementLine> statement;   // in file order
    std::map<std::string, int64_t> skipped;  // rows left out on purpose, by reason
    std::vector<core::LiveImportReport::FileReport::Problem> problems;  // rows not taken, in line order
};

// Reads the bytes of one broker file for an account in `accountCurrency`. Never throws for bad
// input.
BrokerFileContent readBrokerFile(std::string_view bytes, const core::Currency& accountCurrency);

// A calendar day from "YYYY-MM-DD" that exists in the calendar (2024-02-30 does not).
std::optional<core::Day> calendarDay(std::string_view text);

}  // namespace qm::engine::live
