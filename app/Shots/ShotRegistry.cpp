#include "app/Shots/ShotRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

namespace qm::app {

void ShotRegistry::add(std::string area, std::string view, std::function<QWidget*(ShotContext&)> make) {
    shots_.push_back({std::move(area), std::move(view), std::move(make)});
}

bool ShotRegistry::waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QImage ShotRegistry::render(QWidget& widget) {
    const QSize wanted(width, height);
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.ensurePolished();
    const bool fixed = widget.minimumSize() == widget.maximumSize() && !widget.minimumSize().isEmpty();
    if (fixed) {
        widget.resize(widget.minimumSize());
    } else if (widget.inherits("QDialog")) {
        widget.adjustSize();
    } else {
        widget.resize(wanted);
    }
    widget.show();
    if (widget.inherits("QDialog") && !fixed) widget.adjustSize();
    // What the view lays out or fills from the event loop once shown (a second layout pass, a
    // queued fit) belongs in its picture as it does on screen.
    QElapsedTimer shown;
    shown.start();
    waitFor([&shown] { return shown.elapsed() >= 150; }, 300);
    QPixmap pixmap = widget.grab();
    // A view larger than the usual picture (a window on a large screen) is shown whole.
    const QSize size = wanted.expandedTo(pixmap.deviceIndependentSize().toSize());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(widget.palette().color(QPalette::Window).darker(115));
    QPainter painter(&image);
    painter.drawPixmap(QPoint((size.width() - pixmap.width()) / 2, (size.height() - pixmap.height()) / 2), pixmap);
    widget.hide();
    return image;
}

LayeredShot::LayeredShot(QPixmap below, QPixmap above, QPoint at, bool dim)
    : below_(std::move(below)), above_(std::move(above)), at_(at), dim_(dim) {
    setFixedSize(below_.size());
}

void LayeredShot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, below_);
    if (dim_) p.fillRect(rect(), QColor(0, 0, 0, 70));
    p.setPen(QColor(0, 0, 0, 90));
    p.drawRect(QRect(at_, above_.size()).adjusted(-1, -1, 0, 0));
    p.drawPixmap(at_, above_);
}

}  // namespace qm::app
