#include "app/Design/Unavailable.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

namespace {

// A centred sentence of at most `maxWidth` points that wraps to as many lines as it needs. A box
// layout asks a wrapping label its height for the whole width of the pane, while a centred label
// is laid out at its preferred width: both are the width it gets, so no wrapped line is cut off.
class WrappedSentence : public QLabel {
public:
    WrappedSentence(const QString& text, int maxWidth, QWidget* parent) : QLabel(text, parent) {
        setWordWrap(true);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setMaximumWidth(maxWidth);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
    // As wide as it may be, so that a centred layout gives it the width its height was asked for.
    QSize sizeHint() const override { return {maximumWidth(), heightForWidth(maximumWidth())}; }
    QSize minimumSizeHint() const override {
        // Narrow enough to fit a pane, as tall as the sentence is at that width.
        const int width = std::min(maximumWidth(), 160);
        return {width, heightForWidth(width)};
    }
};

}  // namespace

Unavailable::Unavailable(const QString& symbol, const QString& title, const QString& description, QWidget* parent,
                         int sentenceWidth)
    : QWidget(parent), symbol_(symbol) {
    auto* v = new QVBoxLayout(this);
    v->setSpacing(8);
    v->addStretch(1);
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setVisible(!symbol.isEmpty());
    v->addWidget(icon_);
    title_ = new QLabel(title, this);
    title_->setFont(Fonts::style(TextStyle::title3));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    v->addWidget(title_);
    // Centred at the pane's width up to its maximum, with the height of every wrapped line.
    description_ = new WrappedSentence(description, sentenceWidth, this);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    description_->setVisible(!description.isEmpty());
    v->addWidget(description_, 0, Qt::AlignHCenter);
    v->addStretch(1);
    tint();
    setAccessibleName(title);
    setAccessibleDescription(description);
}

void Unavailable::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A switch between light and dark redraws the symbol and the sentence in the new secondary ink.
    if (event->type() == QEvent::PaletteChange && title_) tint();
}

void Unavailable::tint() {
    const QPalette& pal = palette();
    if (!symbol_.isEmpty()) icon_->setPixmap(Symbols::pixmap(symbol_, Palette::secondary(pal), 40, devicePixelRatioF()));
    QPalette p = description_->palette();
    // Both inks: over a list's base colour a label draws in the text ink, elsewhere in the window's.
    p.setColor(QPalette::WindowText, Palette::secondary(pal));
    p.setColor(QPalette::Text, Palette::secondary(pal));
    description_->setPalette(p);
}

QString Unavailable::title() const { return title_->text(); }
QString Unavailable::description() const { return description_->text(); }

QWidget* busyView(const QString& text, QWidget* parent, const QString& labelName) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->addStretch(1);
    auto* bar = new QProgressBar(w);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    v->addWidget(bar, 0, Qt::AlignHCenter);
    auto* label = new QLabel(text, w);
    if (!labelName.isEmpty()) label->setObjectName(labelName);
    label->setAlignment(Qt::AlignCenter);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    label->setPalette(p);
    v->addWidget(label);
    v->addStretch(1);
    return w;
}

}  // namespace qm::app
