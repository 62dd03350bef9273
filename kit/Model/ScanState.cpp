#include "kit/Model/ScanState.h"

#include <algorithm>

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

std::vector<ScanTable::Row> ScanState::rows() const {
    if (!table_) return {};
    std::vector<ScanTable::Row> rows = table_->rows;
    std::vector<ScanSort> keys;
    for (const auto& key : sortOrder_) {
        if (key.column >= 0 && static_cast<size_t>(key.column) < table_->columns.size()) keys.push_back(key);
    }
    if (keys.empty()) return rows;
    std::stable_sort(rows.begin(), rows.end(), [&](const ScanTable::Row& a, const ScanTable::Row& b) {
        for (const auto& key : keys) {
            const int c = key.compare(a, b);
            if (c != 0) return c < 0;
        }
        return false;
    });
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
    assign(table_, std::optional(std::move(table)), "table");
    if (selectedRow_) {
        const auto id = *selectedRow_;
        const bool present = std::any_of(table_->rows.begin(), table_->rows.end(),
                                         [id](const ScanTable::Row& row) { return row.id == id; });
        if (!present) setSelectedRow(std::nullopt);
    }
}

}  // namespace qm::kit
