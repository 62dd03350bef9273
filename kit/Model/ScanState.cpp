/*
 * Turns the last finished scan's table into a sorted view without rearranging the table itself.
 * order() sorts row positions using one list of reduced keys per column, which sortKeys() builds
 * on first use and keeps in sortKeys_; rows() then copies the rows out in that order. Those keys
 * describe the current table_ only, so finished() and forget() clear them whenever they replace or
 * drop it, and raise tableVersion_ before signalling.
 */
#include "kit/Model/ScanState.h"

#include <algorithm>
#include <cmath>

#include "kit/Design/TextOrder.h"

namespace qm::kit {

int ScanSort::compare(const ScanTable::Row& left, const ScanTable::Row& right) const {
    const auto& l = left.cells.at(static_cast<size_t>(column));
    const auto& r = right.cells.at(static_cast<size_t>(column));
    const bool lUnknown = l.kind() == ScanTable::Cell::Kind::unknown;
    const bool rUnknown = r.kind() == ScanTable::Cell::Kind::unknown;
    // Unknown cells are settled before the direction is looked at, which keeps them last in a
    // backward sort too.
    if (lUnknown) return rUnknown ? 0 : 1;
    if (rUnknown) return -1;
    if (l < r) return forward ? -1 : 1;
    if (r < l) return forward ? 1 : -1;
    return 0;
}

namespace {

// The same order as ScanSort::compare, on sort keys.
template <class Key>
int compareScanKeys(const Key& l, const Key& r, bool forward) {
    const int unknown = static_cast<int>(ScanTable::Cell::Kind::unknown);
    if (l.kind == unknown) return r.kind == unknown ? 0 : 1;
    if (r.kind == unknown) return -1;
    int c = 0;
    // Cells of different kinds are ordered by the kind's number alone; their values are not
    // comparable, since a text's value is a rank.
    if (l.kind != r.kind) {
        c = l.kind < r.kind ? -1 : 1;
    } else {
        // NaN needs its own place because < is false both ways for it, which would make it tie
        // with every number and break the consistent ordering std::stable_sort requires. It counts
        // as larger than any number, so unlike an unknown cell it moves to the front of its kind
        // when the sort is backward.
        const bool ln = std::isnan(l.value), rn = std::isnan(r.value);
        if (ln || rn) c = ln == rn ? 0 : (ln ? 1 : -1);
        else c = l.value < r.value ? -1 : (r.value < l.value ? 1 : 0);
    }
    return forward ? c : -c;
}

}  // namespace

const std::vector<ScanState::SortKey>& ScanState::sortKeys(size_t column) const {
    if (auto found = sortKeys_.find(column); found != sortKeys_.end()) return found->second;
    using Kind = ScanTable::Cell::Kind;
    const auto& table = *table_;
    const size_t count = table.size();
    // The column's distinct texts (the table keeps each once), ranked by the cells' own order.
    const auto& texts = table.texts();
    // The text list serves the whole table, so only texts that occur in this column are marked and
    // ranked.
    std::vector<char> used(texts.size(), 0);
    for (size_t i = 0; i < count; ++i)
        if (table.kind(i, column) == Kind::text) used[table.textIndex(i, column)] = 1;
    std::vector<uint32_t> ranked;
    for (size_t i = 0; i < texts.size(); ++i)
        if (used[i]) ranked.push_back(static_cast<uint32_t>(i));
    const auto before = [&](uint32_t a, uint32_t b) { return TextOrder::compare(texts[a], texts[b]) < 0; };
    std::sort(ranked.begin(), ranked.end(), before);
    std::vector<double> rankOf(texts.size(), 0);
    // Texts the order holds the same share a rank, so later keys and file order decide between them.
    for (size_t r = 0; r < ranked.size(); ++r) {
        // Four texts of which the second and third compare the same get ranks 0, 1, 1, 3.
        const bool same = r > 0 && !before(ranked[r - 1], ranked[r]);
        rankOf[ranked[r]] = same ? rankOf[ranked[r - 1]] : static_cast<double>(r);
    }

    std::vector<SortKey> keys(count);
    for (size_t i = 0; i < count; ++i) {
        const auto kind = table.kind(i, column);
        keys[i].kind = static_cast<int>(kind);
        keys[i].value = kind == Kind::text ? rankOf[table.textIndex(i, column)] : table.value(i, column);
    }
    // The map's nodes stay put when other columns are added, so order() can hold pointers to
    // several of these lists at once.
    return sortKeys_.emplace(column, std::move(keys)).first->second;
}

std::vector<uint32_t> ScanState::order() const {
    if (!table_) return {};
    std::vector<uint32_t> order(table_->size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::vector<std::pair<const std::vector<SortKey>*, bool>> sorts;
    for (const auto& key : sortOrder_) {
        if (key.column >= 0 && static_cast<size_t>(key.column) < table_->columns.size())
            sorts.emplace_back(&sortKeys(static_cast<size_t>(key.column)), key.forward);
    }
    if (sorts.empty()) return order;
    // Positions start in ascending order and ties return false, so a stable sort leaves tied rows
    // in file order, in backward sorts as well.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        for (const auto& [keys, forward] : sorts) {
            const int c = compareScanKeys((*keys)[a], (*keys)[b], forward);
            if (c != 0) return c < 0;
        }
        return false;
    });
    return order;
}

std::vector<ScanTable::Row> ScanState::rows() const {
    std::vector<ScanTable::Row> rows;
    if (!table_) return rows;
    const auto positions = order();
    rows.reserve(positions.size());
    for (auto i : positions) rows.push_back(table_->row(i));
    return rows;
}

bool ScanState::holds(int64_t id) const {
    return table_ && id >= 0 && static_cast<uint64_t>(id) < table_->size();
}

std::optional<ScanTable::Row> ScanState::selected() const {
    if (!selectedRow_ || !holds(*selectedRow_)) return std::nullopt;
    return table_->row(static_cast<size_t>(*selectedRow_));
}

core::ScanDays ScanState::days() const {
    // A range missing either end falls through to the last day; a chosen day_ is not used in its
    // place.
    if (span_ == Span::range && from_ && to_) return core::ScanDays::span(from_->iso(), to_->iso());
    if (span_ == Span::day && day_) return core::ScanDays::on(day_->iso());
    return core::ScanDays::last();
}

void ScanState::finished(core::ScanResult result, ScanTable table) {
    setRunning(false);
    assign(result_, std::optional(std::move(result)), "result");
    if (!table_ || !(*table_ == table)) {
        table_ = std::make_shared<const ScanTable>(std::move(table));
        sortKeys_.clear();
        ++tableVersion_;
        emit changed(QStringLiteral("table"));
    }
    // Checked after the table is in place, because holds() tests the id against the current
    // table_.
    if (selectedRow_ && !holds(*selectedRow_)) setSelectedRow(std::nullopt);
}

void ScanState::forget() {
    setSelectedRow(std::nullopt);
    if (table_) {
        // Only this object's reference goes; a holder of sharedTable() keeps its rows.
        table_.reset();
        sortKeys_.clear();
        ++tableVersion_;
        emit changed(QStringLiteral("table"));
    }
    assign(result_, std::optional<core::ScanResult>(), "result");
    setSource(std::nullopt);
}

bool ScanState::fitDays(core::Day first, core::Day last) {
    // Reversed bounds collapse to the last day. With days 10 to 20, a chosen 25 becomes 20, 5
    // becomes 10, and an unset day stays unset.
    if (last < first) first = last;
    auto fit = [&](const std::optional<core::Day>& d) -> std::optional<core::Day> {
        if (!d) return d;
        if (last < *d) return last;
        if (*d < first) return first;
        return d;
    };
    setDay(fit(day_));
    setFrom(fit(from_));
    setTo(fit(to_));
    return result_ && last < result_->to.day;
}

}  // namespace qm::kit
