/*
 * Converts between daily account rows and CSV text. Ten columns are fixed, and the futures and
 * forex pairs follow only when the file has them. Reading asks the file which groups are present
 * and passes that to each row; writing works it out from the rows themselves. Both sides rely on
 * one column order, with futures before forex.
 */
#include "core/run/DailyRow.h"

namespace qm::core {

// The order matters: readFile asks for futures as group 0 and forex as group 1.
const std::vector<std::string_view>& DailyRow::extras() {
    static const std::vector<std::string_view> groups{futuresGroup, forexGroup};
    return groups;
}

DailyRow DailyRow::read(const CSVFile::Row& r, bool futures, bool forex) {
    DailyRow d;
    d.day = r.moment(0).day;
    d.cash = r.money(1);
    d.shortProceeds = r.money(2);
    d.longValue = r.money(3);
    d.shortValue = r.money(4);
    d.equity = r.money(5);
    d.maintenance = r.money(6);
    d.buyingPower = r.money(7);
    d.longs = r.int64(8);
    d.shorts = r.int64(9);
    // The optional pairs have no fixed position. Forex sits in columns 10 and 11 when it is the
    // sole group, and in 12 and 13 when futures come before it.
    int next = 10;
    if (futures) {
        d.futuresLong = r.money(next++);
        d.futuresShort = r.money(next++);
    }
    if (forex) {
        d.forexLong = r.money(next++);
        d.forexShort = r.money(next++);
    }
    return d;
}

std::vector<DailyRow> DailyRow::readFile(const CSVFile& file) {
    const bool futures = file.present(0), forex = file.present(1);
    std::vector<DailyRow> rows;
    rows.reserve(file.rowCount());
    file.forEachRow([&](const CSVFile::Row& r) { rows.push_back(read(r, futures, forex)); });
    return rows;
}

std::string DailyRow::fileBytes(const std::vector<DailyRow>& rows, bool withStrategy, const CSVWriter::Sink& sink) {
    // The writer takes its column groups when it is built, so all rows are scanned before the
    // first is written. A single value in one row is enough to bring in its group.
    bool futures = false, forex = false;
    for (const auto& r : rows) {
        futures = futures || r.futuresLong || r.futuresShort;
        forex = forex || r.forexLong || r.forexShort;
    }
    std::vector<std::string_view> groups;
    if (futures) groups.push_back(futuresGroup);
    if (forex) groups.push_back(forexGroup);
    CSVWriter w(std::string(fileName), header, groups, withStrategy);
    if (sink) w.streamTo(sink);
    w.reserveRows(rows.size());
    auto both = [&](const std::optional<Money>& a, const std::optional<Money>& b) {
        // Once a group is in the file, a row lacking either value stops the write, so an absent
        // amount isn't passed off as zero.
        if (!a || !b) throw CSVWriteError("daily.csv: a row without the values of a column group the file has");
        w.money(*a).money(*b);
    };
    for (const auto& r : rows) {
        if (withStrategy) w.empty();
        w.day(r.day)
            .money(r.cash)
            .money(r.shortProceeds)
            .money(r.longValue)
            .money(r.shortValue)
            .money(r.equity)
            .money(r.maintenance)
            .money(r.buyingPower)
            .integer(r.longs)
            .integer(r.shorts);
        if (futures) both(r.futuresLong, r.futuresShort);
        if (forex) both(r.forexLong, r.forexShort);
        w.endRow();
    }
    w.finish();
    return w.take();
}

}  // namespace qm::core
