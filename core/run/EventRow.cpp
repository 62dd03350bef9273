/*
 * Converts events between CSV rows and EventRow values. Reading needs the lookups because a
 * quantity is stored as bare steps, while its decimals belong to the security. Writing emits cells
 * in the same order that read indexes them.
 */
#include "core/run/EventRow.h"

#include "core/run/RowSupport.h"

namespace qm::core {

EventRow EventRow::read(const CSVFile::Row& r, const RunLookups& lookups) {
    EventRow e;
    e.moment = r.moment(1);
    // Must come before the quantity, which picks its decimals by whether a security is set.
    if (auto id = r.optionalInt(3)) e.security = SecurityID{*id};
    if (auto steps = r.optionalInt(5)) e.qty = Quantity{*steps, e.security ? lookups.decimalsOf(*e.security) : 0};
    e.strategy = strategyOf(r);
    e.seq = r.int64(0);
    e.kind = r.enumValue<EventKind>(2);
    e.amount = r.money(4);
    return e;
}

std::vector<EventRow> EventRow::readFile(const CSVFile& file, const RunLookups& lookups) {
    std::vector<EventRow> rows;
    rows.reserve(file.rowCount());
    file.forEachRow([&](const CSVFile::Row& r) { rows.push_back(read(r, lookups)); });
    return rows;
}

std::string EventRow::fileBytes(const std::vector<EventRow>& rows, bool withStrategy, const CSVWriter::Sink& sink) {
    CSVWriter w(std::string(fileName), header, {}, withStrategy);
    if (sink) w.streamTo(sink);
    w.reserveRows(rows.size());
    for (const auto& e : rows) {
        writeStrategy(w, e.strategy, withStrategy);
        w.integer(e.seq).moment(e.moment).enumValue(e.kind);
        // An absent security still takes up a cell, so amount stays at index 4 and quantity at 5.
        if (e.security) w.id(*e.security);
        else w.empty();
        w.money(e.amount);
        if (e.qty) w.integer(e.qty->steps);
        else w.empty();
        w.endRow();
    }
    w.finish();
    return w.take();
}

}  // namespace qm::core
