/*
 * Converts fills between CSV rows and FillRow values. Reading fetches the security's decimals to
 * rebuild quantities from their stored steps; writing drops the decimals again. Writing can stream
 * to a sink and can omit the header, so a long file may be encoded in consecutive parts.
 */
#include "core/run/FillRow.h"

#include "core/run/RowSupport.h"

namespace qm::core {

FillRow FillRow::read(const CSVFile::Row& r, const RunLookups& lookups) {
    FillRow f;
    f.moment = r.moment(2);
    f.security = r.id(3);
    f.strategy = strategyOf(r);
    f.seq = r.int64(0);
    f.orderSeq = r.int64(1);
    f.side = r.enumValue<Side>(4);
    // Needs the security read above. One lookup serves both quantities, so filled and requested
    // amounts share a scale.
    const int decimals = lookups.decimalsOf(f.security);
    f.qty = Quantity{r.int64(5), decimals};
    f.requested = Quantity{r.int64(6), decimals};
    f.price = r.money(7);
    f.commission = r.money(8);
    f.reason = r.enumValue<FillReason>(9);
    return f;
}

std::vector<FillRow> FillRow::readFile(const CSVFile& file, const RunLookups& lookups) {
    std::vector<FillRow> rows;
    rows.reserve(file.rowCount());
    file.forEachRow([&](const CSVFile::Row& r) { rows.push_back(read(r, lookups)); });
    return rows;
}

std::string FillRow::fileBytes(std::span<const FillRow> rows, bool withStrategy, const CSVWriter::Sink& sink, bool withHeader) {
    CSVWriter w(std::string(fileName), header, {}, withStrategy);
    if (!withHeader) w.leaveOutHeader();
    if (sink) w.streamTo(sink);
    w.reserveRows(rows.size());
    for (const auto& f : rows) {
        // The strategy goes ahead of the numbered cells; the rest follow in the order of read's
        // indices 0 to 9.
        writeStrategy(w, f.strategy, withStrategy);
        w.integer(f.seq)
            .integer(f.orderSeq)
            .moment(f.moment)
            .id(f.security)
            .enumValue(f.side)
            .integer(f.qty.steps)
            .integer(f.requested.steps)
            .money(f.price)
            .money(f.commission)
            .enumValue(f.reason)
            .endRow();
    }
    w.finish();
    return w.take();
}

}  // namespace qm::core
