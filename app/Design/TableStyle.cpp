#include "app/Design/TableStyle.h"

#include "app/Design/DesignStyle.h"

#include <cmath>

#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>
#include <QHeaderView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>
#include <vector>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>

namespace qm::app {

namespace {

constexpr const char* styledProperty = "qmTableStyle";

void styleHeader(QHeaderView* header) {
    header->setProperty(styledProperty, true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(true);
    header->setTextElideMode(Qt::ElideRight);
    QFont regular = header->font();
    regular.setBold(false);
    header->setFont(regular);
}

}  // namespace

// A header whose columns sort (one that shows a sort mark) keeps room beside every written title for
// the mark, so a column shows its mark beside its title, apart from its letters, whichever is
// sorted, and sorting by another moves no width.
int TableStyle::titleWidth(const QHeaderView* header, int section, bool markRoom) {
    const QString title = header->model() ? header->model()->headerData(section, header->orientation()).toString() : QString();
    if (title.isEmpty()) return 0;
    QFont font = header->font();
    if (const QVariant f = header->model()->headerData(section, header->orientation(), Qt::FontRole); f.canConvert<QFont>())
        font = f.value<QFont>();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : title.split(QChar('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest + 2 * margin + (markRoom && header->isSortIndicatorShown() ? DesignStyle::sortMarkRoom : 0);
}

namespace {

using TableStyle::titleWidth;

// Where a styled table's spare width goes. A last column of text takes it, as the header's stretch
// gives it; a last column of figures (its first row set to the right) keeps the width its title and
// figures need, so they stay beside the columns before it, and the rows' shading and selection run
// on past it to the pane's edge, so the table still ends where its pane ends.
class SpareWidth : public QObject {
public:
    static constexpr const char* name = "qmSpareWidth";

    explicit SpareWidth(QTableView* table) : QObject(table), table_(table), viewport_(table->viewport()) {
        setObjectName(QString::fromLatin1(name));
        table->viewport()->installEventFilter(this);
        QHeaderView* header = table->horizontalHeader();
        connect(header, &QHeaderView::sectionCountChanged, this, &SpareWidth::later);
        connect(header, &QHeaderView::sectionMoved, this, &SpareWidth::later);
    }

    // The caller sets every column's width, the last's too: the last keeps it, whatever it holds,
    // and the rows' shading still runs on past it.
    void keepCallersWidths() {
        callers_ = true;
        kept_ = true;
        table_->horizontalHeader()->setStretchLastSection(false);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport_) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Resize: settle(); break;
            case QEvent::Paint:
                watchSelection();
                if (table_->model() != watched_) later();
                paintSpare();
                break;
            default: break;
            }
        }
        return false;
    }

private:
    // The last column not hidden, as a logical index; -1 when every column is hidden.
    int lastShown() const {
        const QHeaderView* header = table_->horizontalHeader();
        for (int visual = header->count() - 1; visual >= 0; --visual)
            if (const int logical = header->logicalIndex(visual); !header->isSectionHidden(logical)) return logical;
        return -1;
    }

    bool holdsFigures(int column) const {
        const QAbstractItemModel* model = table_->model();
        if (!model || column < 0 || model->rowCount(table_->rootIndex()) == 0) return false;
        const QVariant align = model->index(0, column, table_->rootIndex()).data(Qt::TextAlignmentRole);
        return align.isValid() && (Qt::Alignment(align.toInt()) & Qt::AlignRight);
    }

    void watchModel() {
        QAbstractItemModel* model = table_->model();
        if (model == watched_) return;
        for (const auto& c : connections_) disconnect(c);
        connections_.clear();
        watched_ = model;
        if (!model) return;
        connections_ = {connect(model, &QAbstractItemModel::modelReset, this, &SpareWidth::later),
                        connect(model, &QAbstractItemModel::layoutChanged, this, &SpareWidth::later),
                        connect(model, &QAbstractItemModel::rowsInserted, this, &SpareWidth::later),
                        connect(model, &QAbstractItemModel::rowsRemoved, this, &SpareWidth::later)};
    }

    // The view repaints only the cells whose selection changed; the spare width's part of the rows
    // chosen and left is repainted with them, so the chosen row's colour runs to the pane's edge and
    // none stays behind on a row left.
    void watchSelection() {
        QItemSelectionModel* selection = table_->selectionModel();
        if (selection == watchedSelection_) return;
        disconnect(selectionConnection_);
        watchedSelection_ = selection;
        if (!selection) return;
        selectionConnection_ = connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
            if (kept_) viewport_->update();
        });
    }

    // What the model and the header say is weighed on the next turn of the event loop, once: a
    // table being taken down (its model going first) is gone by then, and this with it.
    void later() {
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(this, [this] {
            pending_ = false;
            settle();
        }, Qt::QueuedConnection);
    }

    void settle() {
        if (settling_ || callers_) return;
        settling_ = true;
        watchModel();
        QHeaderView* header = table_->horizontalHeader();
        const int last = lastShown();
        if (header->stretchLastSection() && holdsFigures(last)) {
            // The column gives up the stretch and keeps what its title and figures need.
            header->setStretchLastSection(false);
            kept_ = true;
            fit(last, true);
        } else if (kept_ && !header->stretchLastSection()) {
            if (holdsFigures(last)) {
                fit(last, last != fitted_);
            } else {
                header->setStretchLastSection(true);
                kept_ = false;
            }
        }
        settling_ = false;
    }

    // Sets the column to what its title and figures need; a column fitted before only widens, so a
    // caller's wider width holds.
    void fit(int column, bool fresh) {
        fitted_ = column;
        const QHeaderView* header = table_->horizontalHeader();
        const int needed = std::max({static_cast<const QAbstractItemView*>(table_)->sizeHintForColumn(column),
                                     titleWidth(header, column), cellsWidth(column), header->minimumSectionSize()});
        if (fresh || needed > table_->columnWidth(column)) table_->setColumnWidth(column, needed);
    }

    // The width the texts of the column's first rows (as many as the header's resize precision
    // samples) take with a cell's room either side of them, in their own fonts; its title is
    // measured apart (titleWidth).
    int cellsWidth(int column) const {
        const QAbstractItemModel* model = table_->model();
        const QHeaderView* header = table_->horizontalHeader();
        const int margins = 2 * TableStyle::cellMargin + 2;
        int widest = 0;
        const int iconRoom = table_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, table_) + 4;
        const int rows = std::min(model->rowCount(table_->rootIndex()), std::max(1, header->resizeContentsPrecision()));
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = model->index(r, column, table_->rootIndex());
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>() : table_->font());
            const int icon = index.data(Qt::DecorationRole).isNull() ? 0 : iconRoom;
            widest = std::max(widest, metrics.horizontalAdvance(index.data().toString()) + margins + icon);
        }
        return widest;
    }

    // The spare width's part of each row shown: the selection's colour on a selected row, the
    // alternate shade on every second row, as the cells beside it have.
    void paintSpare() {
        if (!kept_) return;
        QWidget* viewport = table_->viewport();
        const QHeaderView* header = table_->horizontalHeader();
        int end = 0;
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c)) end = std::max(end, header->sectionViewportPosition(c) + header->sectionSize(c));
        const QAbstractItemModel* model = table_->model();
        if (!model || end >= viewport->width()) return;
        const int rows = model->rowCount(table_->rootIndex());
        int first = table_->rowAt(0);
        if (first < 0) return;
        int lastRow = table_->rowAt(viewport->height() - 1);
        if (lastRow < 0) lastRow = rows - 1;
        const QHeaderView* vertical = table_->verticalHeader();
        QPalette::ColorGroup group = table_->isEnabled() ? QPalette::Active : QPalette::Disabled;
        if (group == QPalette::Active && !table_->isActiveWindow()) group = QPalette::Inactive;
        const QItemSelectionModel* selection = table_->selectionModel();
        QPainter painter(viewport);
        for (int v = vertical->visualIndex(first); v <= vertical->visualIndex(lastRow) && v >= 0; ++v) {
            const int row = vertical->logicalIndex(v);
            if (vertical->isSectionHidden(row)) continue;
            const QRect band(end, table_->rowViewportPosition(row), viewport->width() - end, table_->rowHeight(row));
            if (selection && selection->isRowSelected(row, table_->rootIndex()))
                painter.fillRect(band, table_->palette().brush(group, QPalette::Highlight));
            else if (table_->alternatingRowColors() && (v & 1))
                painter.fillRect(band, table_->palette().brush(group, QPalette::AlternateBase));
        }
    }

    QTableView* table_;
    QWidget* viewport_;
    QPointer<QItemSelectionModel> watchedSelection_;
    QMetaObject::Connection selectionConnection_;
    QPointer<QAbstractItemModel> watched_;
    std::vector<QMetaObject::Connection> connections_;
    bool kept_ = false;
    bool callers_ = false;
    bool settling_ = false;
    bool pending_ = false;
    int fitted_ = -1;
};

}  // namespace

// 24 points, the height the fixed-height tables count with, or more for a large font.
int TableStyle::rowHeight(const QFont& font) { return std::max(24, QFontMetrics(font).height() + 6); }

std::optional<Qt::Alignment> TableStyle::titleAlignment(const QHeaderView* header, int section) {
    if (!header || header->orientation() != Qt::Horizontal || !header->property(styledProperty).toBool()) return std::nullopt;
    const auto* model = header->model();
    if (!model || section < 0 || section >= model->columnCount()) return std::nullopt;
    if (model->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).isValid()) return std::nullopt;
    if (model->rowCount() == 0) return std::nullopt;
    const auto cell = model->index(0, section).data(Qt::TextAlignmentRole);
    if (!cell.isValid() || !(Qt::Alignment(cell.toInt()) & Qt::AlignRight)) return std::nullopt;
    return Qt::AlignRight | Qt::AlignVCenter;
}

bool TableStyle::isStyled(const QWidget* widget) { return widget && widget->property(styledProperty).toBool(); }

void TableStyle::apply(QTableView* table) {
    table->setProperty(styledProperty, true);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(rowHeight(table->font()));
    styleHeader(table->horizontalHeader());
    if (!table->findChild<QObject*>(QString::fromLatin1(SpareWidth::name), Qt::FindDirectChildrenOnly)) new SpareWidth(table);
}

void TableStyle::keepWidths(QTableView* table) {
    if (auto* spare = table->findChild<SpareWidth*>(QString::fromLatin1(SpareWidth::name), Qt::FindDirectChildrenOnly))
        spare->keepCallersWidths();
}

void TableStyle::applyInPage(QTableView* table) {
    apply(table);
    keepWidths(table);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFocusPolicy(Qt::NoFocus);
}

namespace {

// Widens the shown columns of `view` but the last (which takes the spare width) and those `keep`
// names to their widest cell and their title.
template <class View>
void widen(View* view, QHeaderView* header, const std::function<bool(int)>& keep, bool markRoom) {
    int last = header->count() - 1;
    while (last >= 0 && header->isSectionHidden(header->logicalIndex(last))) --last;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column) || (visual == last && header->stretchLastSection())) continue;
        if (keep && keep(column)) continue;
        const int needed = std::max(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column),
                                    titleWidth(header, column, markRoom));
        if (needed > view->columnWidth(column)) view->setColumnWidth(column, needed);
    }
}

}  // namespace

void TableStyle::widenToContents(QTableView* table) { widen(table, table->horizontalHeader(), {}, true); }

void TableStyle::widenToContents(QTreeView* tree, const std::function<bool(int column)>& keep) {
    widen(tree, tree->header(), keep, false);
}

std::set<int> TableStyle::stepAside(const std::vector<int>& least, const std::vector<std::optional<int>>& order, int room) {
    std::vector<std::pair<int, int>> candidates;  // (place, column)
    for (size_t i = 0; i < order.size() && i < least.size(); ++i)
        if (order[i]) candidates.emplace_back(*order[i], int(i));
    std::sort(candidates.begin(), candidates.end());
    std::set<int> aside;
    const auto sum = [&] {
        int total = 0;
        for (size_t i = 0; i < least.size(); ++i)
            if (!aside.count(int(i))) total += least[i];
        return total;
    };
    for (size_t i = 0; i < candidates.size();) {
        size_t end = i;
        while (end < candidates.size() && candidates[end].first == candidates[i].first) ++end;
        if (sum() <= room || aside.size() + (end - i) >= least.size()) break;
        for (; i < end; ++i) aside.insert(candidates[i].second);
    }
    return aside;
}

std::vector<int> TableStyle::shareWidth(const std::vector<int>& ideal, const std::vector<int>& least, int room) {
    const size_t n = std::min(ideal.size(), least.size());
    const auto widths = [&](int level) {
        std::vector<int> out(n);
        for (size_t i = 0; i < n; ++i) out[i] = std::max(least[i], std::min(ideal[i], level));
        return out;
    };
    const auto total = [](const std::vector<int>& w) {
        long sum = 0;
        for (int x : w) sum += x;
        return sum;
    };
    int high = 0;
    for (size_t i = 0; i < n; ++i) high = std::max(high, std::max(ideal[i], least[i]));
    if (total(widths(high)) <= room) return widths(high);
    // The highest level at which the columns fit.
    int low = 0;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (total(widths(mid)) <= room) low = mid;
        else high = mid - 1;
    }
    std::vector<int> out = widths(low);
    // The pixels left over go one each to the columns still held at the level, from the first.
    long spare = room - total(out);
    for (size_t i = 0; i < n && spare > 0; ++i)
        if (out[i] == low && low < ideal[i] && low >= least[i]) {
            ++out[i];
            --spare;
        }
    return out;
}

namespace {

// Takes `cut` pixels from `from` towards `to`, each column giving the same share of what it can
// give (from − to); the pixels the shares round away go one each from the first column on.
std::vector<int> cutAlike(const std::vector<int>& from, const std::vector<int>& to, long cut) {
    const size_t n = from.size();
    long can = 0;
    for (size_t i = 0; i < n; ++i) can += std::max(0, from[i] - to[i]);
    if (can <= 0 || cut <= 0) return from;
    cut = std::min(cut, can);
    std::vector<int> out = from;
    long taken = 0;
    for (size_t i = 0; i < n; ++i) {
        const long give = std::max(0, from[i] - to[i]);
        const long share = give * cut / can;
        out[i] -= int(share);
        taken += share;
    }
    for (size_t i = 0; i < n && taken < cut; ++i)
        if (out[i] > to[i]) {
            --out[i];
            ++taken;
        }
    return out;
}

}  // namespace

std::vector<int> TableStyle::shareWidth(const std::vector<int>& ideal, const std::vector<int>& least,
                                        const std::vector<int>& need, int room) {
    const size_t n = std::min({ideal.size(), least.size(), need.size()});
    std::vector<int> top(n), held(n), bottom(n);
    long total = 0, heldTotal = 0;
    for (size_t i = 0; i < n; ++i) {
        bottom[i] = std::min(least[i], ideal[i]);
        top[i] = ideal[i];
        // What the column's text takes, inside its ideal and never under its least.
        held[i] = std::clamp(need[i], bottom[i], top[i]);
        total += top[i];
        heldTotal += held[i];
    }
    if (total <= room) return top;
    if (heldTotal <= room) return cutAlike(top, held, total - room);
    return cutAlike(held, bottom, heldTotal - room);
}

QString TableStyle::titleOnTwoLines(const QString& title) {
    int best = -1;
    const auto better = [&](int at) { return best < 0 || std::abs(at - int(title.size()) / 2) < std::abs(best - int(title.size()) / 2); };
    // At a space (dropped), never inside a word or a name ("entry_level" stays whole).
    for (int i = 1; i + 1 < int(title.size()); ++i)
        if (title[i] == QChar(' ') && better(i)) best = i;
    if (best < 0 || title.contains(QChar('\n'))) return title;
    return title.left(best) + QChar('\n') + title.mid(best + 1);
}

int TableStyle::widestCell(const QTableWidget* table, int column) {
    const int margins = 2 * cellMargin + 2;
    int widest = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, column);
        if (!item) continue;
        const QVariant font = item->data(Qt::FontRole);
        // Measured in fractions of a pixel and rounded up: a column fitted to the rounded advance
        // can be a fraction short of the text, which then breaks onto a second line.
        const QFontMetricsF metrics(font.isValid() ? font.value<QFont>() : table->font());
        widest = std::max(widest, int(std::ceil(metrics.horizontalAdvance(item->text()))) + margins);
    }
    return widest;
}

void TableStyle::apply(QTreeView* tree) {
    tree->setProperty(styledProperty, true);
    tree->setAlternatingRowColors(true);
    tree->setWordWrap(false);
    tree->setTextElideMode(Qt::ElideRight);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    styleHeader(tree->header());
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace qm::app
