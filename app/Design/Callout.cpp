/*
 * Builds a rounded, tinted box with a severity symbol beside a column of an optional title and a
 * content widget, and keeps the symbol level with the first line of text. Both constructors end in
 * build(), which lays out the widgets and installs event filters on the labels. When a watched
 * label moves or resizes, the filter queues alignIcon(), which measures where the first line
 * starts and passes the offset to refreshIcon() through iconTop_ for the symbol to be drawn again.
 */
#include "app/Design/Callout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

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
    // The symbol is only a picture, so the severity's label gives it words for screen readers.
    icon_->setAccessibleName(QString::fromUtf8(kit::NoticeLook::of(severity_).label));
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(4);
    stack->setContentsMargins(0, 0, 0, 0);
    if (!title.isEmpty()) {
        title_ = new QLabel(title);
        // Derived from the callout's own font, so setFont() above has to come first.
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
    // The text moves when the layout places it (at the first show, as the content wraps to another
    // width): the symbol follows it.
    if (title_) title_->installEventFilter(this);
    content_->installEventFilter(this);
    // findChildren() does not return content_ itself, hence the separate filter above. Labels put
    // into the content later are not watched.
    for (QLabel* label : content_->findChildren<QLabel*>()) label->installEventFilter(this);
    refreshIcon();
}

bool Callout::eventFilter(QObject* watched, QEvent* event) {
    // A layout pass can send many moves and resizes; the flag lets the first queue one alignment
    // for all of them. The call is queued so that it measures after the layout has settled.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !aligning_) {
        aligning_ = true;
        QMetaObject::invokeMethod(this, [this] {
            aligning_ = false;
            alignIcon();
        }, Qt::QueuedConnection);
    }
    return QFrame::eventFilter(watched, event);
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

// Sizes the symbol from the first text's line height. With a line of 16 and iconTop_ 5, a 14 pixel
// symbol sits in a label 21 tall whose top margin of 5 leaves 16 to centre it in.
void Callout::refreshIcon() {
    const QLabel* first = firstText();
    const int line = QFontMetrics(first ? first->font() : font()).height();
    const int size = line - 2;
    icon_->setPixmap(Symbols::pixmap(QString::fromUtf8(kit::NoticeLook::of(severity_).symbol), iconColor(), size,
                                     devicePixelRatioF()));
    icon_->setContentsMargins(0, iconTop_, 0, 0);
    icon_->setFixedSize(size, iconTop_ + line);
    iconLine_ = line;
}

// Null when the content holds no label with text. Heights are compared in content_'s coordinates,
// and of two labels at the same height the one found first wins.
QLabel* Callout::firstText() const {
    if (title_) return title_;
    if (auto* label = qobject_cast<QLabel*>(content_)) return label;
    QLabel* top = nullptr;
    int topY = 0;
    for (QLabel* label : content_->findChildren<QLabel*>()) {
        if (label->isHidden() || label->text().isEmpty()) continue;
        const int y = label->mapTo(content_, QPoint(0, 0)).y();
        if (!top || y < topY) {
            top = label;
            topY = y;
        }
    }
    return top;
}

void Callout::alignIcon() {
    QLabel* first = firstText();
    if (!first) return;
    // Where the label's first line starts below the row's top: its place in the stack, plus the
    // room a label taller than its text leaves above a vertically centred text.
    const QFontMetrics fm(first->font());
    const QRect inside = first->contentsRect().adjusted(first->margin(), first->margin(), -first->margin(), -first->margin());
    int textTop = inside.top();
    if (first->alignment() & Qt::AlignVCenter) {
        // heightForWidth() counts the label's margin, which is taken off again to leave the height
        // of the wrapped text.
        const int textHeight = first->wordWrap() ? first->heightForWidth(first->width()) - 2 * first->margin() : fm.height();
        textTop += std::max(0, (inside.height() - textHeight) / 2);
    } else if (first->alignment() & Qt::AlignBottom) {
        // QRect::bottom() is top + height - 1, so 1 is added to reach the real edge.
        textTop = inside.bottom() + 1 - fm.height();
    }
    const int rowTop = contentsMargins().top() + layout()->contentsMargins().top();
    // Counted from the row's top, where the icon label begins. A label at y 6 in a row starting at
    // 6, 20 tall with a centred 16 pixel line, gives 6 + 2 - 6 = 2.
    const int top = std::max(0, first->mapTo(this, QPoint(0, textTop)).y() - rowTop);
    // refreshIcon() changes the icon's fixed size, which can move the labels and queue another
    // alignment; stopping when nothing changed ends that circle.
    if (top == iconTop_ && fm.height() == iconLine_) return;
    iconTop_ = top;
    refreshIcon();
}

void Callout::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    alignIcon();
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
    // The pixmap has its colour painted in, so a new palette needs a new pixmap.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) refreshIcon();
}

}  // namespace qm::app
