/*
 * Draws a row of equally wide icon buttons, one of them selected, above a one-pixel line. Button
 * checks and outside calls both go through `setSelection`, which stores the index, lets `recolor`
 * bring icons, descriptions and the checked button in line with it, and then emits the signal.
 */
#include "app/Design/SelectorBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "app/Design/ChoiceButtons.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

SelectorBar::SelectorBar(std::vector<Item> items, int selection, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), selection_(selection) {
    // The extra pixel holds the line drawn in `paintEvent`; the layout's bottom margin of 1 keeps
    // the buttons off it.
    setFixedHeight(barHeight + 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);
    // A button checked by any means selects its item; the checked one stays checked.
    group_ = new ChoiceButtons(this, [this](int i) { setSelection(i); });
    for (size_t i = 0; i < items_.size(); ++i) {
        auto* b = new QToolButton;
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setIconSize(QSize(14, 14));
        b->setToolTip(items_[i].help);
        b->setAccessibleName(items_[i].help);
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        group_->add(b);
        row->addWidget(b, 1);
        buttons_.push_back(b);
    }
    // Icons are first set here, once every button exists, since `recolor` indexes `buttons_` by
    // item.
    recolor();
}

void SelectorBar::setSelection(int index) {
    if (index < 0 || index >= count()) return;
    const bool changed = index != selection_;
    selection_ = index;
    // Runs even when the index is unchanged, so the buttons are brought back to the stored
    // selection.
    recolor();
    // Emitted last, so listeners find the new selection stored and shown; choosing the same item
    // again emits nothing.
    if (changed) emit selectionChanged(index);
}

void SelectorBar::recolor() {
    for (int i = 0; i < count(); ++i) {
        const bool on = i == selection_;
        const QColor c = on ? Palette::accent(palette()) : Palette::secondary(palette());
        // The colour is drawn into the icon, so a new selection or palette needs new icons.
        buttons_[size_t(i)]->setIcon(Symbols::icon(items_[size_t(i)].systemImage, c, 14));
        // Tells assistive technology what sighted users see from the accent colour; the others
        // have theirs cleared.
        buttons_[size_t(i)]->setAccessibleDescription(on ? QStringLiteral("Selected") : QString());
    }
    group_->show(selection_);
}

void SelectorBar::readAsPageTabs(const QString& name) { group_->readAsPageTabs(this, name); }

void SelectorBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, barHeight, width(), 1), palette().color(QPalette::Mid));
}

void SelectorBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) recolor();
}

}  // namespace qm::app
