#pragma once
// Where a person is in a view that is about to be made again: each scrolling part's scroll place,
// each list's chosen rows and current cell, and which of its controls has the keys. Taken from the
// view going and given to the one made in its place with the same parts, in the same order, so a
// tab drawn again for its own run's sake keeps the reader's place.
#include <QByteArray>
#include <QPointer>
#include <vector>

class QWidget;

namespace qm::app {

class ViewPlace {
public:
    static ViewPlace of(QWidget* view);
    // Gives `view` the place, part by part, where its parts are of the kinds the old view's were;
    // the scroll places once more after the new view has been laid out.
    void restore(QWidget* view) const;

private:
    struct Scroll {
        QByteArray kind;
        int horizontal = 0;
        int vertical = 0;
    };
    struct Choice {
        QByteArray kind;
        std::vector<int> rows;
        int currentRow = -1;
        int currentColumn = -1;
    };
    void scrollTo(QWidget* view) const;
    std::vector<Scroll> scrolls_;
    std::vector<Choice> choices_;
    int focus_ = -1;  // among the view's widgets, in their order; -1: the keys were elsewhere
    QByteArray focusKind_;
};

}  // namespace qm::app
