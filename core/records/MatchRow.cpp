/*
 * Reads and writes the rows of "matches.csv". The read method collects the decimals per security
 * from "symbols.json", loads the CSV and passes both to fromBytes, which builds one MatchRow per
 * row; toBytes goes the other way. The file stores quantities as bare steps, so the same decimals
 * must be supplied to get equal rows back. Column numbers in fromBytes and the call order in
 * toBytes both follow the header text, and all three must change together.
 */
#include "core/records/MatchRow.h"

#include <map>

#include "core/csv/CSVFile.h"
#include "core/csv/CSVWriter.h"
#include "core/io/Files.h"
#include "core/run/SecurityInfo.h"
#include "core/run/Side.h"

namespace qm::core {

std::string_view MatchRow::title(Status s) {
    switch (s) {
    case Status::matched:
        return "Matched";
    case Status::partial:
        return "Smaller";
    case Status::over:
        return "Larger";
    case Status::missed:
        return "Missed";
    case Status::carried:
        return "Sell carried";
    case Status::late:
        return "Late";
    case Status::extra:
        return "Not ordered";
    }
    // Reached only by a value outside the enum; it gives an empty title.
    return {};
}

std::vector<MatchRow> MatchRow::read(const std::filesystem::path& replay) {
    std::vector<std::pair<SecurityID, int>> decimals;
    // The decimals are a help, not a condition: a failure here is swallowed so that the matches
    // can still be read.
    try {
        for (const auto& info : readJson<std::vector<SecurityInfo>>(readFile(replay / "symbols.json")))
            if (info.decimals) decimals.emplace_back(info.id, *info.decimals);
    } catch (const std::exception&) {
        // Every quantity then has 0 decimals.
    }
    std::string bytes;
    try {
        bytes = readFile(replay / fileName);
    } catch (const std::system_error& e) {
        throw RunFileError(fileName, 0, e.code().message());
    }
    return fromBytes(std::move(bytes), decimals);
}

std::vector<MatchRow> MatchRow::fromBytes(std::string bytes, const std::vector<std::pair<SecurityID, int>>& decimals) {
    std::map<SecurityID, int> places;
    // With {id, 2} followed by {id, 4}, emplace leaves the 2 in place.
    for (const auto& [id, d] : decimals) places.emplace(id, d);  // the first entry of an id wins
    CSVFile file = CSVFile::fromBytes(fileName, std::move(bytes), header);
    return file.rows([&](const CSVFile::Row& r) {
        MatchRow m;
        m.line = r.line();
        // Anything that parses as a Side other than buy becomes false, and toBytes then writes it
        // as "SELL".
        m.buySide = r.enumValue<Side>(2) == Side::buy;
        m.security = r.id(1);
        m.day = r.moment(0).day;
        m.status = r.enumValue<Status>(3);
        // Needs m.security, so column 1 has to be read before this lookup.
        auto it = places.find(m.security);
        const int d = it == places.end() ? 0 : it->second;
        m.late = r.int64(4);
        m.order = r.int64(5);
        // A stored 150 with d = 2 becomes Quantity{150, 2}; for a security without an entry it
        // becomes Quantity{150, 0}.
        m.modelQty = Quantity{r.int64(6), d};
        m.modelValue = r.money(7);
        m.modelCommission = r.money(8);
        m.qty = Quantity{r.int64(9), d};
        m.value = r.money(10);
        m.commission = r.money(11);
        m.matched = Quantity{r.int64(12), d};
        m.priceGap = r.money(13);
        m.commissionGap = r.money(14);
        m.missedValue = r.money(15);
        m.extraValue = r.money(16);
        return m;
    });
}

std::string MatchRow::toBytes(const std::vector<MatchRow>& rows) {
    CSVWriter w(fileName, header);
    for (const auto& m : rows) {
        // Seventeen values per row in header order. The line number isn't among them, so rows read
        // back are numbered by their place in the new file.
        w.day(m.day).id(m.security).text(m.buySide ? "BUY" : "SELL").enumValue(m.status);
        w.integer(m.late).integer(m.order).integer(m.modelQty.steps).money(m.modelValue).money(m.modelCommission);
        w.integer(m.qty.steps).money(m.value).money(m.commission).integer(m.matched.steps).money(m.priceGap);
        w.money(m.commissionGap).money(m.missedValue).money(m.extraValue);
        w.endRow();
    }
    return w.take();
}

}  // namespace qm::core
