#include "app/Design/NoticeBar.h"

#include <QAbstractButton>
#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

namespace {
QColor noticeSymbolColor(kit::NoticeKind kind, const QPalette& p) {
    switch (kind) {
    case kit::NoticeKind::info: return Palette::secondary(p);
    case kit::NoticeKind::warning: return Palette::warning(p);
    case kit::NoticeKind::error: return Palette::loss(p);
    case kit::NoticeKind::success: return Palette::gain(p);
    }
    return Palette::secondary(p);
}

// The message. Its natural size is its text on one line (of at most 80 characters, as a wrapping
// label's); given less width it wraps, as tall as its lines at that width. A label whose text can
// be selected (a failure's, for copying) would otherwise ask for its text set in a narrow block,
// several lines tall, and a band that may take what its message asks for would stand that tall
// over one line.
class NoticeMessage : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int text = std::min(fontMetrics().horizontalAdvance(this->text()), 80 * fontMetrics().averageCharWidth());
        const int width = text + m.left() + m.right() + 2 * margin() + 1;
        return {width, heightForWidth(width)};
    }
};

}  // namespace

NoticeBar::NoticeBar(kit::NoticeKind kind, const QString& message, QWidget* parent) : QWidget(parent), kind_(kind) {
    setFont(Fonts::style(TextStyle::callout));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 1);  // the divider is painted in the last point
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    icon_ = new QLabel;
    icon_->setAccessibleName(QString::fromUtf8(kit::NoticeLook::of(kind).label));
    row->addWidget(icon_, 0, Qt::AlignTop);
    message_ = new NoticeMessage(message);
    message_->setWordWrap(true);
    message_->setMinimumWidth(120);
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(message_, 1, Qt::AlignTop);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    row->addLayout(actions_);
    outer->addLayout(row);
    setAccessibleName(QString::fromUtf8(kit::NoticeLook::of(kind).label) + QStringLiteral(": ") + message);
    refreshIcon();
}

void NoticeBar::addAction(QWidget* control) {
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 11.0 / 12.0);
    control->setFont(f);
    // A small control stands on the message's first line, no taller than it: a one-line notice
    // is one line's height plus the band's padding. A push button's frame would crowd its title
    // in that height, so it is drawn as the band's text buttons are, without one.
    if (auto* push = qobject_cast<QPushButton*>(control)) push->setFlat(true);
    const int line = QFontMetrics(message_->font()).height();
    control->setFixedHeight(std::max(line, QFontMetrics(f).height() + 2));
    actions_->addWidget(control, 0, Qt::AlignTop);
}

QColor NoticeBar::band() const {
    const QPalette& p = palette();
    switch (kind_) {
    case kit::NoticeKind::info: return Palette::withAlpha(Palette::quaternary(p), 0.5);
    case kit::NoticeKind::warning: return Palette::withAlpha(Palette::warning(p), 0.12);
    case kit::NoticeKind::error: return Palette::withAlpha(Palette::loss(p), 0.12);
    case kit::NoticeKind::success: return Palette::withAlpha(Palette::gain(p), 0.12);
    }
    return {};
}

void NoticeBar::refreshIcon() {
    const int h = QFontMetrics(font()).height();
    icon_->setPixmap(Symbols::pixmap(QString::fromUtf8(kit::NoticeLook::of(kind_).symbol),
                                     noticeSymbolColor(kind_, palette()), h - 2, devicePixelRatioF()));
    icon_->setFixedSize(h - 2, h);
}

void NoticeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect().adjusted(0, 0, 0, -1), band());
    p.fillRect(QRect(0, height() - 1, width(), 1), Palette::separator(palette()));
}

void NoticeBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) refreshIcon();
}

}  // namespace qm::app
