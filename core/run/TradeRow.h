#pragma once
// One row of "trades.csv": a round trip, open or closed.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/csv/CSVFile.h"
#include "core/csv/CSVWriter.h"
#include "core/run/RunCodes.h"
#include "core/run/RunLookups.h"
#include "core/values/Values.h"

namespace qm::core {

struct TradeRow {
    std::optional<int64_t> strategy;
    int64_t tradeID = 0;
    SecurityID security;
    Direction direction = Direction::long_;
    Moment entry;
    // The prices are on the basis of `qty`: through a split while held, the average entry price
    // per share held (so qty x entryPrice is what the shares cost) and the average exit price
    // per share on that basis.
    Money entryPrice;
    Quantity qty;  // every unit the trade entered, on the basis after any split while held
    std::optional<Moment> exit;
    std::optional<Money> exitPrice;
    Money pnl;
    Money commissions;
    Money borrowFees;
    Money dividends;
    int64_t barsHeld = 0;
    Money mae;  // maximum adverse excursion
    Money mfe;  // maximum favourable excursion
    std::optional<FillReason> exitReason;
    TradeFlags flags;
    // From "symbols.json" and the run settings, not from the row.
    double pointValue = 1.0;
    Currency currency = Currency::usd();
    bool foreign = false;  // `currency` differs from the run's currency

    // An identity for lists: strategy (0 when absent) in the bits above 48, or-ed with the trade id.
    int64_t id() const {
        return static_cast<int64_t>((static_cast<uint64_t>(strategy.value_or(0)) << 48) |
                                    static_cast<uint64_t>(tradeID));
    }
    bool isOpen() const { return !exit.has_value(); }
    Day entryDay() const { return entry.day; }
    std::optional<Day> exitDay() const { return exit ? std::optional<Day>(exit->day) : std::nullopt; }

    static constexpr std::string_view fileName = "trades.csv";
    static constexpr std::string_view header =
        "trade_id,id,dir,entry_date,entry_px,qty,exit_date,exit_px,pnl,commissions,borrow_fees,dividends,"
        "bars_held,mae,mfe,exit_reason,flags";

    static TradeRow read(const CSVFile::Row& row, const RunLookups& lookups);
    static std::vector<TradeRow> readFile(const CSVFile& file, const RunLookups& lookups);
    // `pointValue`, `currency` and `foreign` are not written: they come from the symbols.
    // With `sink`, the bytes go to it in pieces as they are encoded (CSVWriter::streamTo) and the
    // answer is empty.
    // Without `withHeader`, only the rows' lines (a later part of a file encoded in parts).
    static std::string fileBytes(std::span<const TradeRow> rows, bool withStrategy = false,
                                 const CSVWriter::Sink& sink = nullptr, bool withHeader = true);

    friend bool operator==(const TradeRow&, const TradeRow&) = default;
};

}  // namespace qm::core
