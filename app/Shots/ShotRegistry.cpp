/*
 * Turns live Qt widgets into pictures and into text that can be compared. The registry collects
 * factories along with the place each was added under; the tool sets the shared width and height,
 * makes a widget, hands it to render, and takes its signature afterwards, while the widget still
 * has the layout render gave it. The signature comes from a recursive walk over the child widgets.
 * LayeredShot joins two pixmaps in one widget that can take the same path.
 */
#include "app/Shots/ShotRegistry.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QValueAxis>

namespace qm::app {

void ShotRegistry::add(std::string area, std::string view, std::function<QWidget*(ShotContext&)> make) {
    // The place is copied in here, so a later setPlace changes only the views added after it.
    shots_.push_back({std::move(area), std::move(view), std::move(make), place_});
}

QSize ShotRegistry::sizeOf(ShotPlace place, QSize window) {
    if (place == ShotPlace::window) return window;
    const auto found = places.find(place);
    return found == places.end() || found->second.isEmpty() ? window : found->second;
}

// Polls by running events in slices of about 10 ms. The condition is asked once more at the end,
// so one met during the last slice still counts; it may be called again after it held and must not
// have side effects.
bool ShotRegistry::waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QImage ShotRegistry::render(QWidget& widget) {
    const QSize wanted(width, height);
    // Must be set before show(), which is needed for real layout and show events but would
    // otherwise put a window on the screen.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.ensurePolished();
    // Fixed means both dimensions are pinned. A widget with only its width pinned has differing
    // minimum and maximum heights and is resized like the others.
    const bool fixed = widget.minimumSize() == widget.maximumSize() && !widget.minimumSize().isEmpty();
    if (fixed) {
        widget.resize(widget.minimumSize());
    } else if (widget.inherits("QDialog")) {
        widget.adjustSize();
    } else {
        widget.resize(wanted);
    }
    widget.show();
    // Showing can change what a dialog's layout asks for, so it is fitted a second time.
    if (widget.inherits("QDialog") && !fixed) widget.adjustSize();
    // What the view lays out or fills from the event loop once shown (a second layout pass, a
    // queued fit) belongs in its picture as it does on screen.
    QElapsedTimer shown;
    shown.start();
    waitFor([&shown] { return shown.elapsed() >= 150; }, 300);
    QPixmap pixmap = widget.grab();
    // A view larger than the usual picture (a window on a large screen) is shown whole.
    const QSize size = wanted.expandedTo(pixmap.deviceIndependentSize().toSize());
    // Each dimension takes the larger value: a 1600x700 view with 1280x800 wanted gives a 1600x800
    // picture.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(widget.palette().color(QPalette::Window).darker(115));
    QPainter painter(&image);
    painter.drawPixmap(QPoint((size.width() - pixmap.width()) / 2, (size.height() - pixmap.height()) / 2), pixmap);
    widget.hide();
    return image;
}

namespace {

// A text as read, without the markup that carries its colours.
QString plainText(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text.simplified();
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().simplified();
}

// A long text by its length and a digest of its characters.
QString digest(const QString& text) {
    // Signatures are compared within one process, so the hash need not be stable between runs.
    return QStringLiteral("%1 chars #%2").arg(text.size()).arg(qHash(text), 0, 16);
}

// An axis of another kind gives an empty range, but its entry still appears in the signature.
QString axisRange(QAbstractAxis* axis) {
    if (auto* v = qobject_cast<QValueAxis*>(axis)) return QStringLiteral("%1..%2").arg(v->min()).arg(v->max());
    if (auto* d = qobject_cast<QDateTimeAxis*>(axis))
        return d->min().toString(Qt::ISODate) + QStringLiteral("..") + d->max().toString(Qt::ISODate);
    if (auto* b = qobject_cast<QBarCategoryAxis*>(axis)) return b->min() + QStringLiteral("..") + b->max();
    return {};
}

// Writes one line for the widget, then its children indented two spaces deeper, such as `  QLabel
// 10,20 100x16 text="Runs"`. Positions are relative to the root, so where the window stands does
// not matter.
void describe(QWidget& w, QWidget& root, int depth, std::vector<std::string>& out) {
    const QPoint at = &w == &root ? QPoint(0, 0) : w.mapTo(&root, QPoint(0, 0));
    QString line = QString(depth * 2, QLatin1Char(' ')) + QString::fromLatin1(w.metaObject()->className()) +
                   QStringLiteral(" %1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(w.width()).arg(w.height());
    if (!w.isEnabled()) line += QStringLiteral(" disabled");
    auto add = [&line](const char* what, const QString& value) {
        line += QLatin1Char(' ') + QLatin1String(what) + QStringLiteral("=\"") + value + QLatin1Char('"');
    };
    if (auto* label = qobject_cast<QLabel*>(&w)) {
        add("text", plainText(label->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(&w)) {
        add("text", button->text());
        if (button->isCheckable()) add("checked", button->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(&w)) {
        add("text", edit->text());
    } else if (auto* combo = qobject_cast<QComboBox*>(&w)) {
        add("current", combo->currentText());
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(&w)) {
        add("text", spin->text());
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(&w)) {
        // Scroll bars are sliders too, so this is also how scroll positions get into the
        // signature.
        add("value", QStringLiteral("%1 in %2..%3").arg(slider->value()).arg(slider->minimum()).arg(slider->maximum()));
    } else if (auto* progress = qobject_cast<QProgressBar*>(&w)) {
        add("value", QStringLiteral("%1 in %2..%3").arg(progress->value()).arg(progress->minimum()).arg(progress->maximum()));
    } else if (auto* tabs = qobject_cast<QTabBar*>(&w)) {
        add("current", QString::number(tabs->currentIndex()));
    } else if (auto* rich = qobject_cast<QTextEdit*>(&w)) {
        add("text", digest(rich->toPlainText()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(&w)) {
        add("text", digest(plain->toPlainText()));
    }
    // Item views paint their cells without a widget for each, so the walk over children would miss
    // them and the model is read instead.
    if (auto* view = qobject_cast<QAbstractItemView*>(&w); view && view->model()) {
        QAbstractItemModel* model = view->model();
        add("rows", QStringLiteral("%1x%2").arg(model->rowCount()).arg(model->columnCount()));
        add("current", QString::number(view->currentIndex().row()));
        if (view->selectionModel()) add("selected", QString::number(view->selectionModel()->selectedIndexes().size()));
        QStringList first;
        // Only the first 40 rows of column 0 are read; a difference in other cells shows only if
        // it changes the counts or the selection.
        for (int r = 0; r < std::min(model->rowCount(), 40); ++r) first << model->index(r, 0).data().toString();
        add("first column", digest(first.join(QLatin1Char('\n'))));
    }
    if (auto* chart = qobject_cast<QChartView*>(&w); chart && chart->chart()) {
        for (QAbstractAxis* axis : chart->chart()->axes()) add("axis", axisRange(axis));
        add("series", QString::number(chart->chart()->series().size()));
    }
    out.push_back(line.toStdString());
    // The children as they stand, top to bottom and left to right: a view that made a row again
    // (a result that came in later) shows the same as one that kept it.
    std::vector<QWidget*> shown;
    // Tests isHidden, not isVisible: render has already hidden the root, which makes every
    // descendant invisible, while isHidden stays false for children that were not hidden
    // themselves.
    for (QObject* child : w.children())
        if (auto* c = qobject_cast<QWidget*>(child); c && !c->isWindow() && !c->isHidden()) shown.push_back(c);
    // Children at the same position keep their order in children().
    std::stable_sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    for (QWidget* c : shown) describe(*c, root, depth + 1, out);
}

}  // namespace

std::vector<std::string> ShotRegistry::stateSignature(QWidget& widget) {
    std::vector<std::string> out;
    describe(widget, widget, 0, out);
    return out;
}

LayeredShot::LayeredShot(QPixmap below, QPixmap above, QPoint at, bool dim)
    : below_(std::move(below)), above_(std::move(above)), at_(at), dim_(dim) {
    // Reads the member because the parameter has been moved from. The fixed size also makes render
    // keep this widget at the size of the lower picture.
    setFixedSize(below_.size());
}

void LayeredShot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, below_);
    // Dims before the upper picture is drawn, so only the lower one darkens.
    if (dim_) p.fillRect(rect(), QColor(0, 0, 0, 70));
    p.setPen(QColor(0, 0, 0, 90));
    // The outline falls just outside the upper picture: for 100x50 at 20,30 it runs from 19,29 to
    // 120,80, around pixels 20..119 and 30..79.
    p.drawRect(QRect(at_, above_.size()).adjusted(-1, -1, 0, 0));
    p.drawPixmap(at_, above_);
}

}  // namespace qm::app
