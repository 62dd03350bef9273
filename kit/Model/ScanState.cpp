#include "kit/Model/ScanState.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

int ScanSort::compare(const ScanTable::Row& left, const ScanTable::Row& right) const {
    const auto& l = left.cells.at(static_cast<size_t>(column));
    const auto& r = right.cells.at(static_cast<size_t>(column));
    const bool lUnknown = l.kind() == ScanTable::Cell::Kind::unknown;
    const bool rUnknown = r.kind() == ScanTable::Cell::Kind::unknown;
    if (lUnknown) return rUnknown ? 0 : 1;
    if (rUnknown) return -1;
    if (l < r) return forward ? -1 : 1;
    if (r < l) return forward ? 1 : -1;
    return 0;
}

namespace {

// A cell reduced to what its order needs: its kind and one number (a text's rank among the
// column's distinct texts in the user's language's order), worked out once per sort.
struct ScanSortKey {
    int kind = 0;
    double value = 0;
};

std::vector<ScanSortKey> scanSortKeys(const std::vector<ScanTable::Row>& rows, size_t column) {
    using Kind = ScanTable::Cell::Kind;
    std::vector<std::string> texts;
    for (const auto& row : rows)
        if (auto t = row.cells[column].text()) texts.push_back(*t);
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::vector<size_t> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return ScanTable::Cell::ofText(texts[a]) < ScanTable::Cell::ofText(texts[b]);
    });
    std::vector<double> rankOf(texts.size());
    for (size_t r = 0; r < order.size(); ++r) rankOf[order[r]] = static_cast<double>(r);

    std::vector<ScanSortKey> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows) {
        const auto& cell = row.cells[column];
        ScanSortKey key{static_cast<int>(cell.kind()), 0};
        switch (cell.kind()) {
            case Kind::number: key.value = *cell.number(); break;
            case Kind::truth: key.value = *cell.truth() ? 1 : 0; break;
            case Kind::text: {
                const auto at = std::lower_bound(texts.begin(), texts.end(), *cell.text());
                key.value = rankOf[static_cast<size_t>(at - texts.begin())];
                break;
            }
            case Kind::unknown: break;
        }
        keys.push_back(key);
    }
    return keys;
}

// The same order as ScanSort::compare, on keys.
int compareScanKeys(const ScanSortKey& l, const ScanSortKey& r, bool forward) {
    const int unknown = static_cast<int>(ScanTable::Cell::Kind::unknown);
    if (l.kind == unknown) return r.kind == unknown ? 0 : 1;
    if (r.kind == unknown) return -1;
    int c = 0;
    if (l.kind != r.kind) {
        c = l.kind < r.kind ? -1 : 1;
    } else {
        const bool ln = std::isnan(l.value), rn = std::isnan(r.value);
        if (ln || rn) c = ln == rn ? 0 : (ln ? 1 : -1);
        else c = l.value < r.value ? -1 : (r.value < l.value ? 1 : 0);
    }
    return forward ? c : -c;
}

}  // namespace

std::vector<ScanTable::Row> ScanState::rows() const {
    if (!table_) return {};
    std::vector<ScanSort> sorts;
    for (const auto& key : sortOrder_) {
        if (key.column >= 0 && static_cast<size_t>(key.column) < table_->columns.size()) sorts.push_back(key);
    }
    if (sorts.empty()) return table_->rows;
    const auto& source = table_->rows;
    std::vector<std::vector<ScanSortKey>> keys;
    for (const auto& sort : sorts) keys.push_back(scanSortKeys(source, static_cast<size_t>(sort.column)));
    std::vector<uint32_t> order(source.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        for (size_t k = 0; k < sorts.size(); ++k) {
            const int c = compareScanKeys(keys[k][a], keys[k][b], sorts[k].forward);
            if (c != 0) return c < 0;
        }
        return false;
    });
    std::vector<ScanTable::Row> rows;
    rows.reserve(source.size());
    for (auto i : order) rows.push_back(source[i]);
    return rows;
}

std::optional<ScanTable::Row> ScanState::selected() const {
    if (!selectedRow_ || !table_) return std::nullopt;
    for (const auto& row : table_->rows) {
        if (row.id == *selectedRow_) return row;
    }
    return std::nullopt;
}

core::ScanDays ScanState::days() const {
    if (span_ == Span::range && from_ && to_) return core::ScanDays::span(from_->iso(), to_->iso());
    if (span_ == Span::day && day_) return core::ScanDays::on(day_->iso());
    return core::ScanDays::last();
}

void ScanState::finished(core::ScanResult result, ScanTable table) {
    setRunning(false);
    assign(result_, std::optional(std::move(result)), "result");
    ++tableVersion_;
    assign(table_, std::optional(std::move(table)), "table");
    if (selectedRow_) {
        const auto id = *selectedRow_;
        const bool present = std::any_of(table_->rows.begin(), table_->rows.end(),
                                         [id](const ScanTable::Row& row) { return row.id == id; });
        if (!present) setSelectedRow(std::nullopt);
    }
}

}  // namespace qm::kit
