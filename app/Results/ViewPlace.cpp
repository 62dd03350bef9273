/*
 * Records scroll positions, selected rows, current cell and keyboard focus from one widget tree
 * and applies them to another. Parts are matched by their position in `findChildren` order, and
 * each match counts only if the class names agree, so a view built differently keeps its own state
 * there. `of` reads the old view and must run while it still exists; `restore` then sets lists,
 * focus and finally scroll bars, since changing the current cell or focus can itself scroll.
 */
#include "app/Results/ViewPlace.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTimer>

namespace qm::app {

namespace {

// The name is copied into the byte array, so it stays valid after the widget is gone.
QByteArray kindOf(const QObject* o) { return QByteArray(o->metaObject()->className()); }

}  // namespace

ViewPlace ViewPlace::of(QWidget* view) {
    ViewPlace place;
    if (!view) return place;
    for (QAbstractScrollArea* area : view->findChildren<QAbstractScrollArea*>())
        place.scrolls_.push_back({kindOf(area), area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()});
    for (QAbstractItemView* list : view->findChildren<QAbstractItemView*>()) {
        Choice choice{kindOf(list), {}, -1, -1};
        if (QItemSelectionModel* selection = list->selectionModel()) {
            for (const QModelIndex& row : selection->selectedRows()) choice.rows.push_back(row.row());
            // `selectedRows` reports only rows selected across their full width, so a selection of
            // single cells falls through to here. Cells (2,0), (2,3) and (5,1) give rows 2 and 5,
            // each once.
            if (choice.rows.empty())
                for (const QModelIndex& cell : selection->selectedIndexes())
                    if (std::find(choice.rows.begin(), choice.rows.end(), cell.row()) == choice.rows.end())
                        choice.rows.push_back(cell.row());
            const QModelIndex current = selection->currentIndex();
            choice.currentRow = current.isValid() ? current.row() : -1;
            choice.currentColumn = current.isValid() ? current.column() : -1;
        }
        place.choices_.push_back(std::move(choice));
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == view || view->isAncestorOf(focus))) {
        const QList<QWidget*> widgets = view->findChildren<QWidget*>();
        // The view isn't among its own children, so it takes the index one past the last: with 12
        // descendants, 0 to 11 are children and 12 is the view.
        place.focus_ = focus == view ? int(widgets.size()) : int(widgets.indexOf(focus));
        place.focusKind_ = kindOf(focus);
    }
    return place;
}

void ViewPlace::scrollTo(QWidget* view) const {
    const QList<QAbstractScrollArea*> areas = view->findChildren<QAbstractScrollArea*>();
    for (qsizetype i = 0; i < areas.size() && i < qsizetype(scrolls_.size()); ++i) {
        const Scroll& s = scrolls_[size_t(i)];
        if (kindOf(areas[i]) != s.kind) continue;
        areas[i]->horizontalScrollBar()->setValue(s.horizontal);
        areas[i]->verticalScrollBar()->setValue(s.vertical);
    }
}

void ViewPlace::restore(QWidget* view) const {
    if (!view) return;
    const QList<QAbstractItemView*> lists = view->findChildren<QAbstractItemView*>();
    for (qsizetype i = 0; i < lists.size() && i < qsizetype(choices_.size()); ++i) {
        const Choice& c = choices_[size_t(i)];
        QAbstractItemView* list = lists[i];
        QItemSelectionModel* selection = list->selectionModel();
        const QAbstractItemModel* model = list->model();
        if (kindOf(list) != c.kind || !selection || !model) continue;
        const QModelIndex root = list->rootIndex();
        if (c.currentRow >= 0 && c.currentRow < model->rowCount(root))
            selection->setCurrentIndex(model->index(c.currentRow, std::max(0, c.currentColumn), root),
                                       QItemSelectionModel::NoUpdate);
        QItemSelection chosen;
        // Rows past the new model's end are dropped, and the rest are selected across every
        // column, even where only a cell was chosen before.
        for (int row : c.rows)
            if (row < model->rowCount(root) && model->columnCount(root) > 0)
                chosen.select(model->index(row, 0, root), model->index(row, model->columnCount(root) - 1, root));
        if (!chosen.isEmpty()) selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    }
    if (focus_ >= 0) {
        const QList<QWidget*> widgets = view->findChildren<QWidget*>();
        QWidget* focus = focus_ == widgets.size() ? view : focus_ < widgets.size() ? widgets[focus_] : nullptr;
        if (focus && kindOf(focus) == focusKind_) focus->setFocus(Qt::OtherFocusReason);
    }
    // The scroll ranges are known once the new view is laid out: the places are set now, for a view
    // laid out already, and again on the event loop's next turn.
    scrollTo(view);
    QPointer<QWidget> later(view);
    // The lambda holds its own copy of the place, because this object may be gone by the time it
    // runs.
    QTimer::singleShot(0, view, [place = *this, later] {
        if (later) place.scrollTo(later);
    });
}

}  // namespace qm::app
