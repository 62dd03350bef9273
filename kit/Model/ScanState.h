#pragma once
// What a project window keeps about the scans of one script: the days to scan, the last answer
// that finished with its rows, their sort and selection, whether a scan runs and why the last failed.
#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/results/ScanDays.h"
#include "core/results/ScanResult.h"
#include "core/values/Day.h"
#include "kit/Results/ScanTable.h"

namespace qm::kit {

// One sort key of a scan's rows: a column index and a direction. Empty cells sort last both ways.
struct ScanSort {
    int column = 0;
    bool forward = true;

    // Negative when `left` comes first, positive when it comes after, zero when the same.
    int compare(const ScanTable::Row& left, const ScanTable::Row& right) const;
    friend bool operator==(const ScanSort&, const ScanSort&) = default;
};

class ScanState : public QObject {
    Q_OBJECT
public:
    enum class Span { day, range };

    explicit ScanState(QObject* parent = nullptr) : QObject(parent) {}

    Span span() const { return span_; }
    const std::optional<core::Day>& day() const { return day_; }
    const std::optional<core::Day>& from() const { return from_; }
    const std::optional<core::Day>& to() const { return to_; }
    bool every() const { return every_; }
    const std::optional<core::ScanResult>& result() const { return result_; }
    // The rows of the last scan that finished; null before one did.
    const ScanTable* table() const { return table_.get(); }
    // The same table, shared: it stays readable as it is after a later scan replaces it.
    std::shared_ptr<const ScanTable> sharedTable() const { return table_; }
    const std::vector<ScanSort>& sortOrder() const { return sortOrder_; }
    const std::optional<int64_t>& selectedRow() const { return selectedRow_; }
    bool running() const { return running_; }
    const std::optional<std::string>& failure() const { return failure_; }
    const std::optional<std::string>& source() const { return source_; }

    void setSpan(Span v) { assign(span_, v, "span"); }
    void setDay(std::optional<core::Day> v) { assign(day_, v, "day"); }
    void setFrom(std::optional<core::Day> v) { assign(from_, v, "from"); }
    void setTo(std::optional<core::Day> v) { assign(to_, v, "to"); }
    void setEvery(bool v) { assign(every_, v, "every"); }
    void setSortOrder(std::vector<ScanSort> v) { assign(sortOrder_, std::move(v), "sortOrder"); }
    void setSelectedRow(std::optional<int64_t> v) { assign(selectedRow_, v, "selectedRow"); }
    void setRunning(bool v) { assign(running_, v, "running"); }
    void setFailure(std::optional<std::string> v) { assign(failure_, std::move(v), "failure"); }
    void setSource(std::optional<std::string> v) { assign(source_, std::move(v), "source"); }

    // The table's rows sorted by the keys in turn (keys naming no column of the table are skipped);
    // rows the same under every key keep their file order. Worked out on each call.
    std::vector<ScanTable::Row> rows() const;
    // The same order as positions in the table's rows, without copying them. Each column's sort
    // keys are worked out once per table, so sorting again (another key, the other direction)
    // only orders the positions.
    std::vector<uint32_t> order() const;
    // The row whose id is the selected one.
    std::optional<ScanTable::Row> selected() const;
    // The days the next scan covers: a range with both ends, one chosen day, else the data's last day.
    core::ScanDays days() const;
    // Records a scan that finished: not running, its answer and rows, and the selection dropped
    // when no row of the new table has its id.
    void finished(core::ScanResult result, ScanTable table);
    // Drops the last answer and its rows (with their selection and the text they were scanned
    // from): they no longer belong to the data shown.
    void forget();
    // Keeps the chosen days within the data's days [first, last]; whether the answer shown lists
    // days past `last` (rows of days the data no longer shows).
    bool fitDays(core::Day first, core::Day last);
    // Changes exactly when finished() records a table whose content differs from the one before
    // (equal content keeps the version): views key what they work out once per table on it.
    uint64_t tableVersion() const { return tableVersion_; }

signals:
    void changed(const QString& member);

private:
    template <class T>
    void assign(T& member, T value, const char* name) {
        if (member == value) return;
        member = std::move(value);
        emit changed(QString::fromLatin1(name));
    }

    Span span_ = Span::day;
    std::optional<core::Day> day_, from_, to_;
    bool every_ = false;
    // A cell reduced to what its order needs: its kind and one number (a text's rank among the
    // column's distinct texts in the user's language's order).
    struct SortKey {
        int kind = 0;
        double value = 0;
    };
    const std::vector<SortKey>& sortKeys(size_t column) const;
    // Whether the table has a row with the id (a row's id is its position).
    bool holds(int64_t id) const;

    std::optional<core::ScanResult> result_;
    std::shared_ptr<const ScanTable> table_;
    mutable std::map<size_t, std::vector<SortKey>> sortKeys_;  // per column, of table_
    uint64_t tableVersion_ = 0;
    std::vector<ScanSort> sortOrder_;
    std::optional<int64_t> selectedRow_;
    bool running_ = false;
    std::optional<std::string> failure_;
    std::optional<std::string> source_;
};

}  // namespace qm::kit
