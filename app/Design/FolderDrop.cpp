/*
 * Filters the drag events of a target widget and lays a highlight, a child widget of the same
 * size, over it. DragEnter and DragMove accept data that carries addresses, and setTargeted()
 * holds the hover state and drives the highlight's opacity through one animation. A drop ends the
 * hover first, then passes the local files to take_. The filter object and the highlight are both
 * children of the target, so they go when it does.
 */
#include "app/Design/FolderDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

// Paints the dashed frame and, centred in it, a capsule with an icon and the label. The label is
// laid out before the capsule is drawn because the capsule's size comes from the measured lines.
class FolderDropHighlight : public QWidget {
public:
    FolderDropHighlight(QWidget* parent, QString label, double radius)
        : QWidget(parent), label_(std::move(label)), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(label_);
    }
    QString label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const QColor accent = Palette::accent(pal);
        const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
        QPainterPath shape;
        shape.addRoundedRect(box, radius_, radius_);
        p.fillPath(shape, Palette::withAlpha(accent, 0.07));
        // Stroked inside its edge: the pen runs half a width in from the box.
        QPen pen(accent, 2.5, Qt::CustomDashLine, Qt::FlatCap);
        // Dash lengths count in pen widths, so dividing by 2.5 gives dashes of 9 and gaps of 6
        // units.
        pen.setDashPattern({9 / 2.5, 6 / 2.5});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF inner = box.adjusted(1.25, 1.25, -1.25, -1.25);
        p.drawRoundedRect(inner, std::max(0.0, radius_ - 1.25), std::max(0.0, radius_ - 1.25));

        const QFont f = Fonts::style(TextStyle::headline);
        const QFontMetricsF m(f);
        const double icon = m.height();
        // The label on one line when the box has room for it, else wrapped to the box's width:
        // the capsule never runs past the dashed edge.
        const double room = std::max(m.averageCharWidth() * 8, box.width() - 8 - (16 + icon + 6 + 16));
        QTextLayout lines(label_, f);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        lines.setTextOption(option);
        lines.beginLayout();
        double textWidth = 0, y = 0;
        for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
            line.setLineWidth(room);
            line.setPosition(QPointF(0, y));
            y += m.height();
            textWidth = std::max(textWidth, line.naturalTextWidth());
        }
        lines.endLayout();
        // y has grown by one line height per line, so here it is the height of the whole label.
        const QSizeF capsule(16 + icon + 6 + textWidth + 16, 10 + y + 10);
        const QRectF c(box.center().x() - capsule.width() / 2, box.center().y() - capsule.height() / 2, capsule.width(),
                       capsule.height());
        QColor glass = pal.color(QPalette::Window);
        glass.setAlphaF(0.9f);
        p.setPen(QPen(Palette::quaternary(pal), 0.5));
        p.setBrush(glass);
        // The corners are those of a one-line capsule however many lines there are: with a line
        // height of 18, one line (38 high) and three lines (74 high) both get a radius of 19.
        const double round = std::min(c.height(), 10 + m.height() + 10) / 2;
        p.drawRoundedRect(c, round, round);
        Symbols::paint(p, QStringLiteral("arrow.down.to.line"), Palette::primary(pal),
                       QRectF(c.left() + 16, c.top() + 10, icon, icon));
        p.setPen(Palette::primary(pal));
        lines.draw(&p, QPointF(c.left() + 16 + icon + 6, c.top() + 10));
    }

private:
    QString label_;
    double radius_;
};

FolderDrop::FolderDrop(QWidget* target, const QString& label, double cornerRadius, Take take)
    : QObject(target), target_(target), highlight_(new FolderDropHighlight(target, label, cornerRadius)),
      take_(std::move(take)) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    auto* effect = new QGraphicsOpacityEffect(highlight_);
    effect->setOpacity(0);
    highlight_->setGraphicsEffect(effect);
    fade_ = new QPropertyAnimation(effect, "opacity", this);
    fade_->setDuration(150);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    // A fade-out has to finish before the widget hides; the check keeps it shown when the fade
    // that ended was a fade-in.
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        if (!targeted_) highlight_->hide();
    });
    highlight_->setGeometry(target->rect());
    highlight_->hide();
}

QWidget* FolderDrop::highlight() const { return highlight_; }

std::vector<QUrl> FolderDrop::fileUrls(const QMimeData* data) {
    std::vector<QUrl> out;
    if (!data || !data->hasUrls()) return out;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile()) out.push_back(u);
    return out;
}

void FolderDrop::setTargeted(bool on, bool animated) {
    if (on == targeted_) return;
    targeted_ = on;
    highlight_->setGeometry(target_->rect());
    if (on) {
        highlight_->show();
        highlight_->raise();
    }
    fade_->stop();
    // The cast relies on the effect the constructor installed; another kind of effect on the
    // highlight would break it.
    auto* effect = static_cast<QGraphicsOpacityEffect*>(highlight_->graphicsEffect());
    if (!animated) {
        effect->setOpacity(on ? 1.0 : 0.0);
        highlight_->setVisible(on);
        return;
    }
    // Starting from the current opacity lets a drag that leaves halfway through the fade-in fade
    // out without a jump.
    fade_->setStartValue(effect->opacity());
    fade_->setEndValue(on ? 1.0 : 0.0);
    fade_->start();
}

// Returning true keeps an event from the target's own handlers; a resize, and a drag that enters
// or moves without addresses, pass on to them.
bool FolderDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) return false;
    switch (event->type()) {
    case QEvent::Resize:
        highlight_->setGeometry(target_->rect());
        return false;
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (!e->mimeData()->hasUrls()) return false;
        e->acceptProposedAction();
        setTargeted(true);
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (!e->mimeData()->hasUrls()) return false;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        setTargeted(false);
        // take_ must hold a callable, and it can be given an empty list, since hovering asks only
        // for addresses of some kind and fileUrls() drops those that aren't local.
        const bool ok = take_(fileUrls(e->mimeData()));
        if (ok)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace qm::app
