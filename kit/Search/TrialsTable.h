#pragma once
// The trials table of a finished search: one line per trial, columns for the trial number (the
// best one starred), the generation (adaptive searches), each searched axis, the fitness, CAGR,
// Max DD, Sharpe (unless it is the fitness) and trades; sortable by any column, a missing figure
// below every number, lines alike in the column in the order of the folder's trials whatever the
// order sorted before. It starts sorted by fitness, best first.
#include <QAbstractTableModel>
#include <QLocale>
#include <unordered_map>
#include <vector>

#include "core/study/SearchFolder.h"
#include "kit/Design/Tone.h"
#include "kit/Search/TrialLine.h"

namespace qm::kit {

class TrialsTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { trial, generation, axis, fitness, cagr, maxDrawdown, sharpe, trades };
    struct Column {
        Kind kind;
        size_t axis = 0;  // for an axis column, its position in the search's axes
        std::string title;
        bool numeric = true;
    };
    // The roles beside the display text: the tone of a signed figure, whether a line is the best.
    static constexpr int toneRole = Qt::UserRole + 1;
    static constexpr int bestRole = Qt::UserRole + 2;

    explicit TrialsTable(const core::SearchFolder& folder, const QLocale& locale = QLocale(), QObject* parent = nullptr);

    const std::vector<Column>& columns() const { return columns_; }
    const std::vector<TrialLine>& lines() const { return lines_; }
    const TrialLine& line(int row) const { return lines_.at(size_t(row)); }
    // The column of a kind (the first axis column for `axis`), or -1.
    int columnOf(Kind kind) const;

    std::string text(int row, int column) const;
    Tone tone(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    core::SearchFitness fitness_;
    std::vector<core::SearchSpec::Axis> axes_;
    std::vector<Column> columns_;
    std::vector<TrialLine> lines_;
    // Each line's place in the folder's trials, by trial number: the order lines alike keep.
    std::unordered_map<int64_t, size_t> filed_;
    QLocale locale_;
};

}  // namespace qm::kit
