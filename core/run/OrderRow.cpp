/*
 * Converts orders between CSV rows and OrderRow values. Reading scales the stored quantity steps
 * by the security's decimals; writing stores only the steps. Output is either returned whole or
 * streamed to a sink, and the header can be left out for later parts of a file.
 */
#include "core/run/OrderRow.h"

#include "core/run/RowSupport.h"

namespace qm::core {

OrderRow OrderRow::read(const CSVFile::Row& r, const RunLookups& lookups) {
    OrderRow o;
    o.security = r.id(3);
    o.strategy = strategyOf(r);
    o.seq = r.int64(0);
    o.createdAt = r.moment(1);
    // Due time, limit price and stop price may be empty, and stay absent rather than becoming
    // zero.
    o.dueAt = r.optionalMoment(2);
    o.side = r.enumValue<Side>(4);
    o.kind = r.enumValue<OrderKind>(5);
    // Relies on the security having been read first, since the lookup is keyed by it.
    o.qty = Quantity{r.int64(6), lookups.decimalsOf(o.security)};
    o.limitPrice = r.optionalMoney(7);
    o.stopPrice = r.optionalMoney(8);
    o.reason = r.enumValue<FillReason>(9);
    o.status = r.enumValue<OrderStatus>(10);
    o.approximate = r.boolean(11);
    return o;
}

std::vector<OrderRow> OrderRow::readFile(const CSVFile& file, const RunLookups& lookups) {
    std::vector<OrderRow> rows;
    rows.reserve(file.rowCount());
    file.forEachRow([&](const CSVFile::Row& r) { rows.push_back(read(r, lookups)); });
    return rows;
}

std::string OrderRow::fileBytes(std::span<const OrderRow> rows, bool withStrategy, const CSVWriter::Sink& sink, bool withHeader) {
    CSVWriter w(std::string(fileName), header, {}, withStrategy);
    if (!withHeader) w.leaveOutHeader();
    if (sink) w.streamTo(sink);
    w.reserveRows(rows.size());
    for (const auto& o : rows) {
        // After the strategy, the chain below has to follow read's indices 0 to 11, with absent
        // values still holding their column.
        writeStrategy(w, o.strategy, withStrategy);
        w.integer(o.seq)
            .moment(o.createdAt)
            .optionalMoment(o.dueAt)
            .id(o.security)
            .enumValue(o.side)
            .enumValue(o.kind)
            .integer(o.qty.steps)
            .optionalMoney(o.limitPrice)
            .optionalMoney(o.stopPrice)
            .enumValue(o.reason)
            .enumValue(o.status)
            .flag(o.approximate)
            .endRow();
    }
    // Ends the output before take(), which has nothing to return once a sink received the bytes.
    w.finish();
    return w.take();
}

}  // namespace qm::core
