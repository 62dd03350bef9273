// Whether what a vertical scroll view shows lies inside its width: the first shown widget under
// its content that reaches past the view's right edge.
#pragma once

#include <QScrollArea>
#include <string>

namespace qmtest {

// The class of the first shown widget of the scroll view's content whose right edge lies past the
// view's width, with where that edge stands; "" when everything lies inside.
inline std::string sidewaysOverflow(QScrollArea* scroll) {
    QWidget* viewport = scroll->viewport();
    QWidget* content = scroll->widget();
    if (!content) return {};
    for (QWidget* w : content->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(content) || w->width() == 0) continue;
        const int right = w->mapTo(viewport, QPoint(0, 0)).x() + w->width();
        if (right > viewport->width())
            return std::string(w->metaObject()->className()) + " reaches " + std::to_string(right) + " of " +
                   std::to_string(viewport->width());
    }
    return {};
}

}  // namespace qmtest
