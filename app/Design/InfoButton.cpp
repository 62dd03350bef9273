/*
 * Makes a tool button that opens and closes a popup with its explanation. The popup is built on
 * the first toggle and reused after that; its text is the one given at construction, which the
 * tooltip and the accessible description repeat.
 */
#include "app/Design/InfoButton.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

InfoButton::InfoButton(const QString& text, QWidget* parent) : QToolButton(parent), text_(text) {
    setAutoRaise(true);
    setIcon(Symbols::icon(QStringLiteral("info.circle"), Palette::secondary(palette()), 14));
    setToolTip(text);
    setAccessibleName(QStringLiteral("About this"));
    setAccessibleDescription(text);
    connect(this, &QToolButton::clicked, this, &InfoButton::toggle);
}

bool InfoButton::shown() const { return popover_ && popover_->isVisible(); }

void InfoButton::toggle() {
    if (shown()) {
        popover_->hide();
        return;
    }
    if (!popover_) {
        popover_ = new QFrame(this, Qt::Popup);
        popover_->setFrameShape(QFrame::StyledPanel);
        auto* v = new QVBoxLayout(popover_);
        v->setContentsMargins(12, 12, 12, 12);
        auto* label = new QLabel(text_);
        label->setWordWrap(true);
        label->setFont(Fonts::style(TextStyle::callout));
        label->setFixedWidth(320);
        v->addWidget(label);
    }
    popover_->adjustSize();
    // Centred under the button: 20 wide, with a popup 346 wide, it starts at 10 - 173 = -163 in
    // the button's coordinates. adjustSize() comes first because the popup's width is read here.
    const QPoint below = mapToGlobal(QPoint(width() / 2 - popover_->width() / 2, height()));
    popover_->move(below);
    popover_->show();
}

}  // namespace qm::app
