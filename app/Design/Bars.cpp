#include "app/Design/Bars.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolTip>

#include "app/Design/AccessibleElement.h"
#include "app/Design/ChoiceButtons.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

namespace {
constexpr int pathCrumbIcon = 14;
constexpr int pathChevronSize = 9;
}  // namespace

PaneBar::PaneBar(QWidget* parent) : QWidget(parent), strip_(new QWidget(this)) {
    setFont(Fonts::style(TextStyle::callout));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(barHeight + 1);
    row_ = new QHBoxLayout(strip_);
    row_->setContentsMargins(10, 0, 10, 0);
    row_->setSpacing(10);
    strip_->setGeometry(0, 0, 0, barHeight);
    // A control shown, hidden or given new text asks the strip for another width: place it again,
    // so that nothing in it is squeezed below its own size.
    strip_->installEventFilter(this);
}

bool PaneBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == strip_ && event->type() == QEvent::LayoutRequest) placeStrip();
    return QWidget::eventFilter(watched, event);
}

void PaneBar::placeStrip() {
    strip_->setGeometry(0, 0, std::max(strip_->sizeHint().width(), width()), barHeight);
}

void PaneBar::addWidget(QWidget* w) { row_->addWidget(w, 0, Qt::AlignVCenter); }

void PaneBar::addStretch() { row_->addStretch(1); }

QSize PaneBar::sizeHint() const { return QSize(strip_->sizeHint().width(), barHeight + 1); }

void PaneBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The strip keeps at least its own width: what the bar cannot hold is clipped at its edge.
    placeStrip();
}

void PaneBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, barHeight, width(), 1), palette().color(QPalette::Mid));
}

PathBar::PathBar(std::vector<PathCrumb> crumbs, QWidget* tail, QWidget* trailing, QWidget* parent)
    : QWidget(parent), crumbs_(std::move(crumbs)), tail_(tail), trailing_(trailing) {
    setFont(Fonts::style(TextStyle::callout));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(barHeight + 1);
    // The tail and the trailing view are placed again whenever their own content changes size
    // (a button shown or hidden, a title changed), so neither keeps a stale width.
    for (QWidget* w : {tail_, trailing_}) {
        if (!w) continue;
        w->setParent(this);
        w->installEventFilter(this);
    }
    setMouseTracking(true);
    // The bar reads as a group named "Path", each crumb one element labelled with its title
    // (its symbol and text are not read apart), in the crumbs' order.
    AccessibleRole::name(this, QAccessible::Grouping, QStringLiteral("Path"));
    for (const auto& c : crumbs_) {
        auto* element = new AccessibleElement(AccessibleElement::Role::group, this);
        element->setElementText(c.title);
        element->setAttribute(Qt::WA_TransparentForMouseEvents);
        crumbElements_.push_back(element);
    }
}

int PathBar::crumbRowWidth(int n) const {
    const QFontMetrics m(font());
    int w = 0;
    for (size_t i = 0; i < crumbs_.size(); ++i) {
        if (i >= 1) w += 6 + pathChevronSize + 6;
        w += pathCrumbIcon;
        if (int(i) >= int(crumbs_.size()) - n) w += 4 + m.horizontalAdvance(crumbs_[i].title);
    }
    return w;
}

QSize PathBar::sizeHint() const {
    int w = 20 + crumbRowWidth(4) + 8;
    if (tail_) w += 6 + pathChevronSize + 6 + tail_->sizeHint().width();
    if (trailing_) w += 6 + trailing_->sizeHint().width();
    return QSize(w, barHeight + 1);
}

void PathBar::relayout() {
    // A bar that handed its tail and trailing view on to the bar that replaced it places them no more.
    QWidget* tail = tail_ && tail_->parentWidget() == this ? tail_ : nullptr;
    QWidget* trailing = trailing_ && trailing_->parentWidget() == this ? trailing_ : nullptr;
    int left = 10, right = width() - 10;
    if (trailing) {
        const QSize s = trailing->sizeHint();
        trailing->setGeometry(right - s.width(), (barHeight - s.height()) / 2, s.width(), s.height());
        right -= s.width() + 6;
    }
    right -= 8;  // the flexible space's least width
    int available = right - left;
    // The tail is sized first, then the crumbs.
    int tailWidth = 0;
    if (tail) {
        tailWidth = std::min(tail->sizeHint().width(), std::max(0, available - crumbRowWidth(0) - 12 - pathChevronSize));
        available -= tailWidth + 12 + pathChevronSize;
    }
    titled_ = 0;
    for (int n : {4, 3, 2, 1, 0})
        if (crumbRowWidth(n) <= available || n == 0) {
            titled_ = n;
            break;
        }
    const QFontMetrics m(font());
    crumbRects_.clear();
    int x = left;
    for (size_t i = 0; i < crumbs_.size(); ++i) {
        if (i >= 1) x += 6 + pathChevronSize + 6;
        int w = pathCrumbIcon;
        if (int(i) >= int(crumbs_.size()) - titled_) w += 4 + m.horizontalAdvance(crumbs_[i].title);
        crumbRects_.emplace_back(x, 0, w, barHeight);
        if (i < crumbElements_.size()) crumbElements_[i]->setGeometry(crumbRects_.back());
        x += w;
    }
    chevronX_ = -1;
    if (tail) {
        chevronX_ = x + 6;
        const int tx = chevronX_ + pathChevronSize + 6;
        const QSize s = tail->sizeHint();
        tail->setGeometry(tx, (barHeight - s.height()) / 2, std::max(0, tailWidth), s.height());
    }
}

void PathBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

int PathBar::crumbAt(const QPoint& pos) const {
    for (size_t i = 0; i < crumbRects_.size(); ++i)
        if (crumbRects_[i].contains(pos)) return int(i);
    return -1;
}

bool PathBar::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == tail_ || watched == trailing_) && static_cast<QWidget*>(watched)->parentWidget() == this &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        relayout();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

bool PathBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = crumbAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), crumbs_[size_t(i)].title, this, crumbRects_[size_t(i)]);
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::Show) relayout();
    // The tail or the trailing view asks for another size (its text changed): the bar has no
    // layout to do it, so it places them again itself.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        update();
    }
    return QWidget::event(event);
}

void PathBar::paintEvent(QPaintEvent*) {
    if (crumbRects_.size() != crumbs_.size()) relayout();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    auto chevron = [&](int x) {
        Symbols::paint(p, QStringLiteral("chevron.right"), Palette::tertiary(pal),
                       QRectF(x, (barHeight - pathChevronSize) / 2.0, pathChevronSize, pathChevronSize));
    };
    for (size_t i = 0; i < crumbs_.size(); ++i) {
        const QRect r = crumbRects_[i];
        if (i >= 1) chevron(r.left() - 6 - pathChevronSize);
        const QColor tint = crumbs_[i].tint.value_or(Palette::secondary(pal));
        Symbols::paint(p, crumbs_[i].systemImage, tint, QRectF(r.left(), (barHeight - pathCrumbIcon) / 2.0, pathCrumbIcon, pathCrumbIcon));
        if (int(i) >= int(crumbs_.size()) - titled_) {
            p.setPen(Palette::primary(pal));
            p.drawText(QRect(r.left() + pathCrumbIcon + 4, 0, r.width() - pathCrumbIcon - 4, barHeight),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, crumbs_[i].title);
        }
    }
    if (chevronX_ >= 0) chevron(chevronX_);
    p.fillRect(QRect(0, barHeight, width(), 1), pal.color(QPalette::Mid));
}

QString PathMenuButton::shownText() const {
    const int spare = sizeHint().width() - width();
    if (spare <= 0) return text();
    const QFontMetrics m(font());
    return m.elidedText(text(), Qt::ElideRight, std::max(0, m.horizontalAdvance(text()) - spare));
}

QString PathMenuButton::shownToolTip() const {
    if (shownText() == text() || toolTip().isEmpty()) return shownText() == text() ? toolTip() : text();
    return text() + QLatin1Char('\n') + toolTip();
}

void PathMenuButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = shownText();
    p.drawComplexControl(QStyle::CC_ToolButton, option);
}

bool PathMenuButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QString tip = shownToolTip();
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QToolButton::event(event);
}

}  // namespace qm::app
