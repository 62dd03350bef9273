/*
 * Serves a finished search's trials to Qt views as a flat, sortable table. The constructor fixes
 * the columns from the search's spec, and from then on a column's kind decides its text, its tone
 * and its sort key. Sorting physically reorders the lines, so a row number always indexes the
 * current order, while a separate map remembers each trial's place in the folder to settle ties.
 * Display text comes from the formatters, but sorting works on the raw figures.
 */
#include "kit/Search/TrialsTable.h"

#include <algorithm>

#include "kit/Design/Format.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/SearchStyle.h"

namespace qm::kit {

namespace {

// The sign is read from the formatted text, so the tone agrees with what the cell shows. Both the
// ASCII hyphen and the U+2212 minus count as a loss. Text without a sign is neutral when there is
// a figure and missing when there is none.
Tone trialsTone(const std::string& text, bool present) {
    if (text.rfind("+", 0) == 0) return Tone::gain;
    if (text.rfind("-", 0) == 0 || text.rfind("\u2212", 0) == 0) return Tone::loss;
    return present ? Tone::neutral : Tone::missing;
}

}  // namespace

TrialsTable::TrialsTable(const core::SearchFolder& folder, const QLocale& locale, QObject* parent)
    : QAbstractTableModel(parent), fitness_(folder.spec.fitness), axes_(folder.spec.space), locale_(locale) {
    columns_.push_back({Kind::trial, 0, "Trial", false});
    if (folder.spec.generations) columns_.push_back({Kind::generation, 0, "Generation"});
    // The stored position indexes both axes_ and each line's values, which are built from the same
    // axis list; reordering one alone would put values under the wrong title.
    for (size_t i = 0; i < axes_.size(); ++i) columns_.push_back({Kind::axis, i, folder.label(axes_[i].name)});
    columns_.push_back({Kind::fitness, 0, SearchCopy::fitnessTitle(fitness_)});
    columns_.push_back({Kind::cagr, 0, "CAGR"});
    columns_.push_back({Kind::maxDrawdown, 0, "Max DD"});
    // When the Sharpe ratio is itself the fitness, a second column would only repeat it.
    if (fitness_.presetValue() != core::SearchFitness::Preset::sharpe) columns_.push_back({Kind::sharpe, 0, "Sharpe"});
    columns_.push_back({Kind::trades, 0, "Trades"});
    lines_ = TrialLine::lines(folder);
    // This must run before the first sort, while a line's index is still its place in the folder.
    // With a repeated trial number, emplace keeps the first place.
    for (size_t i = 0; i < lines_.size(); ++i) filed_.emplace(lines_[i].id(), i);
    sort(columnOf(Kind::fitness), Qt::DescendingOrder);
}

// Columns vary with the search, so positions have to be looked up by kind and not assumed.
int TrialsTable::columnOf(Kind kind) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].kind == kind) return int(i);
    return -1;
}

std::string TrialsTable::text(int row, int column) const {
    const TrialLine& l = line(row);
    const Column& c = columns_.at(size_t(column));
    switch (c.kind) {
        // Trial numbers count from zero and are shown from one: trial 0 reads "1". The sort key
        // and the filed_ map keep the raw number.
        case Kind::trial: return locale_.toString(qlonglong(l.row.trial) + 1).toStdString();
        case Kind::generation: return locale_.toString(qlonglong(l.generationKey())).toStdString();
        case Kind::axis: {
            const double v = l.values.at(c.axis);
            // Only NaN differs from itself, so this test picks out a trial without a value on the
            // axis.
            return v == v ? Format::searched(axes_[c.axis].name, v, locale_) : Format::dash;
        }
        case Kind::fitness: return SearchStyle::fitness(l.row.fitness, fitness_, locale_);
        case Kind::cagr: return Format::signedPercent(l.row.cagr, 1, locale_);
        case Kind::maxDrawdown: return Format::signedPercent(l.row.maxDrawdown, 1, locale_);
        case Kind::sharpe: return Format::ratio(l.row.sharpe, 2, locale_);
        case Kind::trades: return locale_.toString(qlonglong(l.row.trades)).toStdString();
    }
    return {};
}

Tone TrialsTable::tone(int row, int column) const {
    const TrialLine& l = line(row);
    switch (columns_.at(size_t(column)).kind) {
        case Kind::fitness: return trialsTone(text(row, column), l.row.fitness.has_value());
        case Kind::cagr: return trialsTone(text(row, column), l.row.cagr.has_value());
        case Kind::maxDrawdown: return trialsTone(text(row, column), l.row.maxDrawdown.has_value());
        default: return Tone::neutral;
    }
}

// A valid parent is a cell, and cells have no children; the zero here and in columnCount keeps the
// table flat.
int TrialsTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }
int TrialsTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant TrialsTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(text(index.row(), index.column()));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment((columns_[size_t(index.column())].numeric ? Qt::AlignRight : Qt::AlignLeft) |
                                                     Qt::AlignVCenter));
        case toneRole: return int(tone(index.row(), index.column()));
        case bestRole: return line(index.row()).isBest;
        case Qt::AccessibleDescriptionRole:
            // Gives assistive tools the best mark in words, on the trial cell alone so that it is
            // not repeated across the row.
            return columns_[size_t(index.column())].kind == Kind::trial && line(index.row()).isBest ? QVariant("Best") : QVariant();
        default: return {};
    }
}

QVariant TrialsTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(columns_[size_t(section)].title);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((columns_[size_t(section)].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

void TrialsTable::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) return;
    const Column c = columns_[size_t(column)];
    // All columns sort through one double key, so the comparison below needs no case for each
    // kind.
    auto key = [&c](const TrialLine& l) -> double {
        switch (c.kind) {
            case Kind::trial: return double(l.id());
            case Kind::generation: return double(l.generationKey());
            case Kind::axis: {
                // A missing value sorts below every number, as a missing figure does.
                const double v = l.values.at(c.axis);
                // NaN must not reach the comparison: it is neither less than, greater than nor
                // equal to a number, which would break the ordering std::stable_sort requires.
                return v == v ? v : -std::numeric_limits<double>::infinity();
            }
            case Kind::fitness: return l.fitnessKey();
            case Kind::cagr: return l.cagrKey();
            case Kind::maxDrawdown: return l.drawdownKey();
            case Kind::sharpe: return l.sharpeKey();
            case Kind::trades: return double(l.row.trades);
        }
        return 0;
    };
    // Views have to hear of the change before any line moves, so that they can save what they hold
    // by row; layoutChanged at the end completes the pair.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each line's key, its place in the folder and its row now. Lines alike in the column keep the
    // folder's order, in either direction, not the order an earlier sort left them in.
    struct Keyed {
        double key;
        size_t filed;
        size_t row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(lines_.size());
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto at = filed_.find(lines_[i].id());
        keyed.push_back({key(lines_[i]), at == filed_.end() ? i : at->second, i});
    }
    const bool descending = order == Qt::DescendingOrder;
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const Keyed& a, const Keyed& b) {
        // Only the key comparison turns with the direction. Two lines with equal keys filed at 3
        // and 7 come out as 3, 7 both ascending and descending.
        if (a.key != b.key) return descending ? a.key > b.key : a.key < b.key;
        return a.filed < b.filed;
    });
    std::vector<TrialLine> sorted;
    sorted.reserve(lines_.size());
    std::vector<int> newRow(lines_.size());
    for (size_t n = 0; n < keyed.size(); ++n) {
        // Maps old rows to new ones: if the line from row 5 sorts first, newRow[5] becomes 0.
        newRow[keyed[n].row] = int(n);
        // Each old row occurs once in keyed, so no line is moved from twice. The keys were taken
        // earlier, since lines_ is no longer readable as a table from here until it is replaced.
        sorted.push_back(std::move(lines_[keyed[n].row]));
    }
    lines_ = std::move(sorted);
    // A selected trial stays selected where it moved to.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // Only the row changes; the column of a persistent index stays as it was.
    for (const QModelIndex& i : before) after << index(newRow.at(size_t(i.row())), i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace qm::kit
