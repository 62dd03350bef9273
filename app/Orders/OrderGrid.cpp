#include "app/Orders/OrderGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Tag.h"
#include "app/Design/TextLabel.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/OrderWords.h"

namespace qm::app {

namespace {

QString gq(const std::string& s) { return QString::fromStdString(s); }

constexpr int kFirstOrderRow = 2;  // below the header and its divider

QLabel* gridLabel(const QString& text, TextStyle style, QWidget* parent, bool secondary = false) {
    QLabel* l = textLabel(text, style, secondary, false, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// A column of lines 1 point apart; the first line leads.
QWidget* stackedLines(const std::vector<QLabel*>& lines, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    for (QLabel* l : lines) {
        l->setParent(box);
        col->addWidget(l);
    }
    // The lines below the first must never be squeezed into it when the page is short.
    box->setMinimumHeight(box->sizeHint().height());
    return box;
}

QString lateLine(const std::string& dueSince) {
    auto day = core::Day::fromIso(dueSince);
    return QStringLiteral("Late: due since ") + (day ? gq(kit::DateText::day(*day)) : gq(dueSince));
}

}  // namespace

OrderGrid::OrderGrid(std::vector<core::NextOrders::Order> orders, bool showsStrategy, QWidget* parent)
    : QWidget(parent), orders_(std::move(orders)), showsStrategy_(showsStrategy), selected_(orders_.size(), false) {
    setFocusPolicy(Qt::ClickFocus);
    layout_ = new QGridLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setHorizontalSpacing(16);
    layout_->setVerticalSpacing(8);
    headers_ = {QStringLiteral("Ticker"), QStringLiteral("Action"), gq(kit::OrderWords::quantityHeading(orders_)),
                QStringLiteral("Order"), QStringLiteral("Est. value")};
    if (showsStrategy_) headers_ << QStringLiteral("Strategy");
    headers_ << QStringLiteral("Reason");
    const int valueColumn = 4;
    auto trailing = [valueColumn](int c) { return c == 2 || c == valueColumn; };
    for (int c = 0; c < headers_.size(); ++c) {
        auto* h = gridLabel(headers_[c], TextStyle::caption, this, true);
        QFont f = h->font();
        f.setWeight(QFont::DemiBold);
        h->setFont(f);
        layout_->addWidget(h, 0, c, Qt::AlignBottom | (trailing(c) ? Qt::AlignRight : Qt::AlignLeft));
    }
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout_->addWidget(divider, 1, 0, 1, int(headers_.size()));

    cells_.reserve(orders_.size());
    for (size_t i = 0; i < orders_.size(); ++i) {
        const auto& o = orders_[i];
        std::vector<QWidget*> row;
        std::vector<QLabel*> tickerLines;
        auto* ticker = gridLabel(gq(o.ticker), TextStyle::body, this);
        QFont tf = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        tf.setPointSizeF(ticker->font().pointSizeF());
        tf.setWeight(QFont::Medium);
        ticker->setFont(tf);
        tickerLines.push_back(ticker);
        std::string under;
        if (o.contract) under = kit::OrderWords::contract(o);
        else if (o.isForex()) under = "Forex pair, in " + o.priceCurrency().rawValue();
        if (!under.empty()) tickerLines.push_back(gridLabel(gq(under), TextStyle::caption, this, true));
        if (o.name) tickerLines.push_back(gridLabel(gq(*o.name), TextStyle::caption, this, true));
        row.push_back(stackedLines(tickerLines, this));
        const bool gain = o.action == core::Side::buy || o.action == core::Side::cover;
        row.push_back(new Tag(gq(kit::OrderWords::action(o.action)), QString(), gain ? Tag::Style::gain : Tag::Style::loss, false, this));
        auto* qty = gridLabel(gq(o.quantity().formatted()), TextStyle::body, this);
        qty->setFont(Fonts::figures(qty->font()));
        row.push_back(qty);
        row.push_back(gridLabel(gq(kit::OrderWords::order(o)), TextStyle::body, this));
        auto* value = gridLabel(gq(kit::Format::money(o.value, o.priceCurrency(), false)), TextStyle::body, this);
        value->setFont(Fonts::figures(value->font()));
        row.push_back(value);
        if (showsStrategy_) row.push_back(gridLabel(gq(o.strategy), TextStyle::body, this));
        std::vector<QLabel*> reasonLines{gridLabel(gq(o.reason), TextStyle::body, this, true)};
        if (o.dueSince) {
            auto* late = gridLabel(lateLine(*o.dueSince), TextStyle::caption, this);
            QPalette p = late->palette();
            p.setColor(QPalette::WindowText, Palette::warningInk(p));
            late->setPalette(p);
            reasonLines.push_back(late);
        }
        row.push_back(stackedLines(reasonLines, this));
        for (int c = 0; c < int(row.size()); ++c) {
            layout_->addWidget(row[size_t(c)], kFirstOrderRow + int(i), c, Qt::AlignTop | (trailing(c) ? Qt::AlignRight : Qt::AlignLeft));
            row[size_t(c)]->installEventFilter(this);
            for (QWidget* inner : row[size_t(c)]->findChildren<QWidget*>()) inner->installEventFilter(this);
        }
        cells_.push_back(std::move(row));
    }
    layout_->setColumnStretch(int(headers_.size()) - 1, 1);
}

QWidget* OrderGrid::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    return cells_[size_t(row)][size_t(column)];
}

QStringList OrderGrid::cellTexts(int row) const {
    QStringList out;
    if (row < 0 || row >= rowCount()) return out;
    for (QWidget* w : cells_[size_t(row)]) {
        if (auto* tag = qobject_cast<Tag*>(w)) {
            out << tag->text();
            continue;
        }
        QStringList lines;
        if (auto* l = qobject_cast<QLabel*>(w)) lines << l->text();
        for (QLabel* l : w->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) lines << l->text();
        out << lines.join(QLatin1Char('\n'));
    }
    return out;
}

QString OrderGrid::rowLine(int row) const {
    const auto& o = orders_[size_t(row)];
    QStringList cells{gq(o.ticker), gq(kit::OrderWords::action(o.action)), gq(o.quantity().formatted()),
                      gq(kit::OrderWords::order(o)), gq(kit::Format::money(o.value, o.priceCurrency(), false))};
    if (showsStrategy_) cells << gq(o.strategy);
    QString reason = gq(o.reason);
    if (o.dueSince) reason += QStringLiteral(" (") + lateLine(*o.dueSince) + QLatin1Char(')');
    cells << reason;
    for (QString& c : cells) c.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cells.join(QLatin1Char('\t'));
}

std::vector<int> OrderGrid::selectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < rowCount(); ++i)
        if (selected_[size_t(i)]) rows.push_back(i);
    return rows;
}

void OrderGrid::press(int row, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        return;
    }
    if (modifiers & Qt::ShiftModifier && anchor_ >= 0) {
        if (!(modifiers & Qt::ControlModifier)) std::fill(selected_.begin(), selected_.end(), false);
        for (int i = std::min(anchor_, row); i <= std::max(anchor_, row); ++i) selected_[size_t(i)] = true;
    } else if (modifiers & Qt::ControlModifier) {
        selected_[size_t(row)] = !selected_[size_t(row)];
        anchor_ = row;
    } else {
        std::fill(selected_.begin(), selected_.end(), false);
        selected_[size_t(row)] = true;
        anchor_ = row;
    }
    update();
    emit selectionChanged();
}

void OrderGrid::selectRow(int row, Qt::KeyboardModifiers modifiers) { press(row, modifiers); }

void OrderGrid::selectAll() {
    std::fill(selected_.begin(), selected_.end(), true);
    update();
    emit selectionChanged();
}

void OrderGrid::clearSelection() {
    if (std::none_of(selected_.begin(), selected_.end(), [](bool b) { return b; })) return;
    std::fill(selected_.begin(), selected_.end(), false);
    anchor_ = -1;
    update();
    emit selectionChanged();
}

QString OrderGrid::copyText() const {
    QStringList lines{headers_.join(QLatin1Char('\t'))};
    auto rows = selectedRows();
    if (rows.empty())
        for (int i = 0; i < rowCount(); ++i) rows.push_back(i);
    for (int r : rows) lines << rowLine(r);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void OrderGrid::copy() const { QApplication::clipboard()->setText(copyText()); }

QMenu* OrderGrid::contextMenu(int row) {
    // A press on a row outside the selection copies that row, as in a file list.
    if (row >= 0 && !selected_[size_t(row)]) press(row, Qt::NoModifier);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const size_t count = selectedRows().size();
    QAction* one = menu->addAction(count > 1 ? QStringLiteral("Copy %1 Orders").arg(count) : QStringLiteral("Copy"),
                                   this, [this] { copy(); });
    one->setEnabled(count > 0);
    menu->addAction(QStringLiteral("Copy All Orders"), this, [this] {
        QStringList lines{headers_.join(QLatin1Char('\t'))};
        for (int i = 0; i < rowCount(); ++i) lines << rowLine(i);
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    })->setEnabled(rowCount() > 0);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Select All"), this, [this] { selectAll(); })->setEnabled(rowCount() > 0);
    return menu;
}

QRect OrderGrid::rowRect(int row) const {
    QRect r;
    for (QWidget* w : cells_[size_t(row)]) r = r.united(w->geometry());
    // Half the row gap above and below, across the whole width.
    return QRect(0, r.top() - 4, width(), r.height() + 8);
}

int OrderGrid::rowAt(const QPoint& point) const {
    for (int i = 0; i < rowCount(); ++i)
        if (rowRect(i).contains(point)) return i;
    return -1;
}

void OrderGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(hasFocus() ? 0.22 : 0.12);
    for (int i = 0; i < rowCount(); ++i) {
        if (!selected_[size_t(i)]) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(rowRect(i).adjusted(-6, 0, 0, 0), 4, 4);
    }
}

void OrderGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->key() == Qt::Key_Escape && !selectedRows().empty()) {
        clearSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrderGrid::contextMenuEvent(QContextMenuEvent* event) { contextMenu(rowAt(event->pos()))->popup(event->globalPos()); }

void OrderGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) press(rowAt(event->position().toPoint()), event->modifiers());
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool OrderGrid::eventFilter(QObject* watched, QEvent* event) {
    // The labels take presses for their text selection; the row is chosen all the same.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::ContextMenu) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w != this) {
            const QPoint pos = w->mapTo(this, event->type() == QEvent::ContextMenu ? static_cast<QContextMenuEvent*>(event)->pos()
                                                                                   : static_cast<QMouseEvent*>(event)->position().toPoint());
            if (event->type() == QEvent::ContextMenu) {
                contextMenu(rowAt(pos))->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) press(rowAt(pos), me->modifiers());
            setFocus(Qt::MouseFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::app
