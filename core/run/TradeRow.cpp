/*
 * Reads trades from CSV rows and encodes them again, in the column order of `header`. A row names
 * its security only by id, so reading also asks the lookups for decimals, point value and
 * currency; writing leaves the last two out.
 */
#include "core/run/TradeRow.h"

#include "core/run/RowSupport.h"

namespace qm::core {

// The numbers are column positions in `header`, from 0 for "trade_id" to 16 for "flags"; a change
// of columns must be made here, in `header` and in `fileBytes` together.
TradeRow TradeRow::read(const CSVFile::Row& r, const RunLookups& lookups) {
    TradeRow t;
    t.entry = r.moment(3);
    t.exit = r.optionalMoment(6);
    // Must be set before the lookups below, which take the security from `t`.
    t.security = r.id(1);
    t.strategy = strategyOf(r);
    t.tradeID = r.int64(0);
    t.direction = r.enumValue<Direction>(2);
    t.entryPrice = r.money(4);
    // The cell holds whole steps; how many decimals they stand for comes from the security.
    t.qty = Quantity{r.int64(5), lookups.decimalsOf(t.security)};
    t.exitPrice = r.optionalMoney(7);
    t.pnl = r.money(8);
    t.commissions = r.money(9);
    t.borrowFees = r.money(10);
    t.dividends = r.money(11);
    t.barsHeld = r.int64(12);
    t.mae = r.money(13);
    t.mfe = r.money(14);
    t.exitReason = r.optionalEnumValue<FillReason>(15);
    t.flags = TradeFlags{r.int64(16)};
    t.pointValue = lookups.pointValueOf(t.security);
    t.currency = lookups.currencyOf(t.security);
    t.foreign = t.currency != lookups.runCurrency;
    return t;
}

std::vector<TradeRow> TradeRow::readFile(const CSVFile& file, const RunLookups& lookups) {
    std::vector<TradeRow> rows;
    rows.reserve(file.rowCount());
    file.forEachRow([&](const CSVFile::Row& r) { rows.push_back(read(r, lookups)); });
    return rows;
}

std::string TradeRow::fileBytes(std::span<const TradeRow> rows, bool withStrategy, const CSVWriter::Sink& sink, bool withHeader) {
    CSVWriter w(std::string(fileName), header, {}, withStrategy);
    // The header choice and the sink are set before the first row is written.
    if (!withHeader) w.leaveOutHeader();
    if (sink) w.streamTo(sink);
    w.reserveRows(rows.size());
    for (const auto& t : rows) {
        // The strategy goes ahead of the trade id, outside the columns that `header` lists.
        writeStrategy(w, t.strategy, withStrategy);
        w.integer(t.tradeID)
            .id(t.security)
            .enumValue(t.direction)
            .moment(t.entry)
            .money(t.entryPrice)
            .integer(t.qty.steps)
            .optionalMoment(t.exit)
            .optionalMoney(t.exitPrice)
            .money(t.pnl)
            .money(t.commissions)
            .money(t.borrowFees)
            .money(t.dividends)
            .integer(t.barsHeld)
            .money(t.mae)
            .money(t.mfe)
            .optionalEnumValue(t.exitReason)
            .integer(t.flags.rawValue)
            .endRow();
    }
    w.finish();
    return w.take();
}

}  // namespace qm::core
