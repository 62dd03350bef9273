#include "app/Design/Callout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

Callout::Callout(Severity severity, const QString& title, const QString& text, QWidget* parent)
    : QFrame(parent), severity_(severity) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    build(title, label);
}

Callout::Callout(Severity severity, const QString& title, QWidget* content, QWidget* parent)
    : QFrame(parent), severity_(severity) {
    build(title, content);
}

void Callout::build(const QString& title, QWidget* content) {
    setFont(Fonts::style(TextStyle::callout));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    icon_ = new QLabel;
    icon_->setAccessibleName(QString::fromUtf8(kit::NoticeLook::of(severity_).label));
    icon_->setAlignment(Qt::AlignTop);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(4);
    stack->setContentsMargins(0, 0, 0, 0);
    if (!title.isEmpty()) {
        title_ = new QLabel(title);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        title_->setFont(f);
        title_->setWordWrap(true);
        stack->addWidget(title_);
    }
    content_ = content;
    content_->setParent(this);
    stack->addWidget(content_);
    row->addLayout(stack, 1);
    setAccessibleName(QString::fromUtf8(kit::NoticeLook::of(severity_).label));
    refreshIcon();
}

QColor Callout::tint() const {
    const QPalette& p = palette();
    switch (severity_) {
    case Severity::info: return Palette::withAlpha(Palette::quaternary(p), 0.5);
    case Severity::warning: return Palette::withAlpha(Palette::warning(p), 0.12);
    case Severity::error: return Palette::withAlpha(Palette::loss(p), 0.12);
    case Severity::success: return Palette::withAlpha(Palette::gain(p), 0.12);
    }
    return {};
}

QColor Callout::iconColor() const {
    const QPalette& p = palette();
    switch (severity_) {
    case Severity::info: return Palette::secondary(p);
    case Severity::warning: return Palette::warning(p);
    case Severity::error: return Palette::loss(p);
    case Severity::success: return Palette::gain(p);
    }
    return {};
}

void Callout::refreshIcon() {
    const int size = QFontMetrics(font()).height() - 2;
    icon_->setPixmap(Symbols::pixmap(QString::fromUtf8(kit::NoticeLook::of(severity_).symbol), iconColor(), size,
                                     devicePixelRatioF()));
    icon_->setFixedSize(size, QFontMetrics(font()).height());
}

void Callout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint());
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

void Callout::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) refreshIcon();
}

}  // namespace qm::app
