#include "app/Design/SegmentedChoice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>
#include <QPushButton>

#include "app/Design/ChoiceButtons.h"
#include "app/Design/Palette.h"

namespace qm::app {

SegmentedChoice::SegmentedChoice(const QStringList& titles, int chosen, std::function<void(int)> pick, bool stretch,
                                 QWidget* parent)
    : QWidget(parent), chosen_(chosen), pick_(std::move(pick)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The least width is the one `minimumSizeHint` gives, with the titles' side room narrowed.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setSpacing(0);
    group_ = new ChoiceButtons(this, [this](int i) {
        if (i == chosen_) return;
        chosen_ = i;
        if (auto pick = pick_) pick(i);
    });
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new QPushButton(titles[i], this);
        b->setAccessibleName(titles[i]);
        b->setCursor(Qt::PointingHandCursor);
        if (stretch) b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group_->add(b);
        buttons_ << b;
        row->addWidget(b);
    }
    if (!stretch) row->addStretch(1);
    group_->show(chosen);
    // The segments read as one choice of several, unless they switch pages.
    for (auto* b : buttons_) AccessibleRole::set(b, QAccessible::RadioButton);
    restyle();
}

void SegmentedChoice::click(int index) {
    // A click on the chosen segment (or outside the row) changes nothing.
    if (index == chosen_ || index < 0 || index >= buttons_.size()) {
        setChosen(chosen_);
        return;
    }
    setChosen(index);
    // `pick` may rebuild the view that holds this row, deleting it: call a copy, and last.
    if (auto pick = pick_) pick(index);
}

void SegmentedChoice::setChosen(int index) {
    chosen_ = index;
    group_->show(index);
}

void SegmentedChoice::readAsPageTabs(const QString& name) { group_->readAsPageTabs(this, name); }

QAbstractButton* SegmentedChoice::segment(int index) const { return group_->button(index); }

void SegmentedChoice::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) restyle();
}

int SegmentedChoice::titlesWidth() const {
    int width = 0;
    for (auto* b : buttons_) width += b->sizeHint().width() - 2 * padding_;
    return width;
}

QSize SegmentedChoice::sizeHint() const {
    // Asked of the segments as they stand, the hint would keep the room a squeezed row gave up:
    // the layout would hand it no more, and it would stay squeezed.
    QSize hint = QWidget::sizeHint();
    hint.setWidth(titlesWidth() + 2 * fullPadding * int(buttons_.size()));
    return hint;
}

QSize SegmentedChoice::minimumSizeHint() const {
    QSize least = QWidget::minimumSizeHint();
    least.setWidth(titlesWidth() + 2 * leastPadding * int(buttons_.size()));
    return least;
}

void SegmentedChoice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (buttons_.isEmpty()) return;
    const int padding = std::clamp((width() - titlesWidth()) / (2 * int(buttons_.size())), leastPadding, fullPadding);
    if (padding == padding_) return;
    padding_ = padding;
    restyle();
}

void SegmentedChoice::restyle() {
    const QPalette p = palette();
    const QColor border = Palette::withAlpha(Palette::primary(p), 0.25);
    const QColor accent = Palette::accent(p);
    const QString base = QStringLiteral(
                             "QPushButton { border: 1px solid %1; padding: 3px %5px; background: %2; color: %3; }"
                             "QPushButton:checked { background: %4; color: white; border-color: %4; }")
                             .arg(border.name(QColor::HexArgb), p.color(QPalette::Button).name(),
                                  p.color(QPalette::ButtonText).name(), accent.name(), QString::number(padding_));
    for (int i = 0; i < buttons_.size(); ++i) {
        QString radius;
        if (i == 0) radius += QStringLiteral("border-top-left-radius: 5px; border-bottom-left-radius: 5px;");
        if (i == buttons_.size() - 1) radius += QStringLiteral("border-top-right-radius: 5px; border-bottom-right-radius: 5px;");
        if (i > 0) radius += QStringLiteral("border-left: none;");
        buttons_[i]->setStyleSheet(base + QStringLiteral("QPushButton {") + radius + QStringLiteral("}"));
    }
}

}  // namespace qm::app
