#pragma once
// The application's style: the platform's own, with a check box's square outlined readably on a
// dark palette. The common styles draw that outline a shade darker than the window colour, which
// on a dark palette all but vanishes against the box's dark field; a light palette is left as the
// platform draws it.
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include "app/Design/Palette.h"

namespace qm::app {

class DesignStyle : public QProxyStyle {
public:
    // `base`: the style drawn through (owned); the application's default style when none.
    explicit DesignStyle(QStyle* base = nullptr) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox || !option || !painter || !Palette::isDark(option->palette)) return;
        // A box with the keyboard's focus keeps the style's focus outline.
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) return;
        const bool enabled = option->state & State_Enabled;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Palette::withAlpha(option->palette.color(QPalette::WindowText), enabled ? 0.5 : 0.25), 1));
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
    }
};

}  // namespace qm::app
