/*
 * Draws the listed closed trades as two scatter panels sharing one vector of points, which the
 * outer widget owns and each panel reads through a pointer. When the model's rows change,
 * rebuild() refills that vector, drops the panels' cached domains and chooses between the panels
 * and a message. Painting, hovering and clicking go through the same plot rectangle and domains,
 * so a pointer position is matched against the places where the dots are drawn. A click writes the
 * selection to the model, whose signal then repaints both panels, while the hovered trade belongs
 * to one panel alone.
 */
#include "app/Trades/TradeExcursions.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <algorithm>
#include <cmath>

#include "app/Design/ChartStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/HoverReadout.h"
#include "app/Design/Palette.h"
#include "app/Design/ChartAccess.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/Results/ChartScale.h"
#include "kit/Trades/TradeShapeBins.h"

namespace qm::app {

namespace {

// One panel: the title over a scatter of (worst or best move, return) with a rule at zero return.
class ExcursionPanel : public QWidget {
public:
    ExcursionPanel(QString title, bool best, std::shared_ptr<kit::TradesModel> model, const std::vector<kit::TradeExcursion>* points,
                   QWidget* parent)
        : QWidget(parent), title_(std::move(title)), best_(best), model_(std::move(model)), points_(points) {
        // The width of 280 is also counted in TradeExcursions::arrange(), so the two must change
        // together.
        setMinimumSize(280, 220);
        // Without tracking, Qt sends move events only while a button is held, and the readout
        // would not follow a plain hover.
        setMouseTracking(true);
        setChartAccess(this, title_, QString());
    }

    // The readout of the trade nearest a point, when one lies within reach of it: its ticker, the
    // panel's move and its return.
    std::optional<HoverReadout> readoutAt(QPointF at) const {
        const auto i = near(at);
        return i ? readout((*points_)[*i]) : std::nullopt;
    }
    // Looks the hovered trade up again by its id on each call, so a trade that a new search or
    // filter has dropped from the points gives no readout.
    std::optional<HoverReadout> hovered() const {
        if (!hovered_) return std::nullopt;
        for (const auto& e : *points_)
            if (e.id == *hovered_) return readout(e);
        return std::nullopt;
    }

    double across(const kit::TradeExcursion& e) const { return best_ ? e.mfe : e.mae; }

    // The title stays empty when the model has no item for the id, and an open exit adds no date
    // to it. Both rows take their colour from the sign of the return, the move's row included; a
    // return of exactly zero counts as a loss, as it does for the dots.
    std::optional<HoverReadout> readout(const kit::TradeExcursion& e) const {
        HoverReadout r;
        const kit::TradeItem* item = model_->item(e.id);
        r.title = item ? QString::fromStdString(item->ticker) : QString();
        if (item && item->trade.exit)
            r.title += QStringLiteral(" \u00b7 ") + QString::fromStdString(kit::DateText::compact(*item->trade.exit));
        const QColor tone = e.ret > 0 ? Palette::gain(palette()) : Palette::loss(palette());
        r.rows.push_back({best_ ? QStringLiteral("Best move") : QStringLiteral("Worst move"), tone,
                          {QString::fromStdString(kit::Format::signedPercent(across(e), 1))}});
        r.rows.push_back({QStringLiteral("Return"), tone, {QString::fromStdString(kit::Format::signedPercent(e.ret, 1))}});
        return r;
    }

    // The nearest point within 16 points of `at`.
    std::optional<size_t> near(QPointF at) const {
        // A widget 52 points wide or less has no plot left after its margins, so there is nothing
        // to hit.
        if (points_->empty() || plot().width() <= 0) return std::nullopt;
        std::vector<std::pair<double, double>> where;
        where.reserve(points_->size());
        const Mapping m = mapping();
        for (const auto& e : *points_) {
            const QPointF q = m.at(e, best_);
            where.emplace_back(q.x(), q.y());
        }
        // The search is over drawn positions, not over percentages, so reach means distance on
        // screen. An offset of (12, 10) is about 15.6 and hits; (12, 12) is about 17 and misses.
        const auto i = kit::TradeShapeBins::nearest(where, {at.x(), at.y()});
        if (!i || std::hypot(where[*i].first - at.x(), where[*i].second - at.y()) > 16) return std::nullopt;
        return i;
    }

    // Leaves 48 points on the right for the return labels and a line below for the move labels. At
    // 280 by 220, with a title 16 high and labels 14 high, the plot starts at (4, 26) and is 228
    // wide and 172 high, which leaves 22 under it.
    QRectF plot() const {
        const QFontMetrics fm(labelFont());
        const QFontMetrics tm(titleFont());
        return QRectF(4, tm.height() + 4 + 6, width() - 4 - 48, height() - tm.height() - 10 - fm.height() - 8);
    }

    // The two domains, worked out once per set of points (every drawn point and every pointer
    // event maps through them).
    kit::ClosedRange xRange() const {
        // Fills the cache first, since the dereference below needs it set.
        ranges();
        return ranges_->first;
    }
    kit::ClosedRange yRange() const {
        ranges();
        return ranges_->second;
    }
    // The points changed: work the domains out again when next needed.
    void pointsChanged() { ranges_.reset(); }

    // Where a point is drawn, in the widget's coordinates.
    QPointF position(const kit::TradeExcursion& e) const { return mapping().at(e, best_); }

    // The plot and the domains, resolved once for a pass over many points.
    struct Mapping {
        QRectF r;
        kit::ClosedRange xr, yr;
        double xs = 1, ys = 1;
        QPointF at(const kit::TradeExcursion& e, bool best) const {
            const double v = best ? e.mfe : e.mae;
            // The vertical axis is turned over because widget coordinates grow downwards. With a
            // domain from 0 to 0.2 over a plot 228 wide starting at 4, a move of 0.05 lands at 4 +
            // 0.25 * 228 = 61.
            return {r.left() + (v - xr.lower) / xs * r.width(), r.bottom() - (e.ret - yr.lower) / ys * r.height()};
        }
    };
    // A domain of no width is divided by 1 instead of 0, which puts its points on the left or
    // bottom edge.
    Mapping mapping() const {
        Mapping m{plot(), xRange(), yRange()};
        m.xs = m.xr.upper - m.xr.lower == 0 ? 1 : m.xr.upper - m.xr.lower;
        m.ys = m.yr.upper - m.yr.lower == 0 ? 1 : m.yr.upper - m.yr.lower;
        return m;
    }

protected:
    // plot() measures with this font and labelFont(), and paintEvent() draws with them, so a
    // change to either moves the layout along with the text.
    static QFont titleFont() {
        QFont f = Fonts::legible(Fonts::style(TextStyle::caption));
        f.setWeight(QFont::Medium);
        return f;
    }
    static QFont labelFont() { return Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2))); }

    // Paints from back to front: title, grid and labels, the rule at zero, the dots, the selected
    // trade, then the hover ring and its card, so the later ones are not hidden by the crowd of
    // dots.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Palette::secondary(palette());
        p.setFont(titleFont());
        p.setPen(secondary);
        p.drawText(QPointF(0, QFontMetrics(titleFont()).ascent()), title_);
        const QRectF r = plot();
        const auto xr = xRange(), yr = yRange();
        const double xs = xr.upper - xr.lower == 0 ? 1 : xr.upper - xr.lower;
        const double ys = yr.upper - yr.lower == 0 ? 1 : yr.upper - yr.lower;
        auto x = [&](double v) { return r.left() + (v - xr.lower) / xs * r.width(); };
        auto y = [&](double v) { return r.bottom() - (v - yr.lower) / ys * r.height(); };
        const QFont lf = labelFont();
        const QFontMetrics fm(lf);
        p.setFont(lf);
        const QColor ink = palette().color(QPalette::WindowText);
        for (double t : kit::TradeShapeBins::percentTicks(xr, 5)) {
            // Set again on each pass, because the label below changes the pen.
            p.setPen(ChartStyle::gridLine(Palette::withAlpha(ink, 0.12)));
            p.drawLine(QPointF(x(t), r.top()), QPointF(x(t), r.bottom()));
            const QString label = QString::fromStdString(kit::Format::percent(t, 0));
            const double w = fm.horizontalAdvance(label);
            p.setPen(secondary);
            // Centres the label on its tick but keeps it inside the widget: a label 24 wide at x =
            // 4 would start at -8 and is moved to 0.
            p.drawText(QPointF(std::clamp(x(t) - w / 2, 0.0, double(width()) - w), r.bottom() + 4 + fm.ascent()), label);
        }
        for (double t : kit::TradeShapeBins::percentTicks(yr, 5)) {
            p.setPen(ChartStyle::gridLine(Palette::withAlpha(ink, 0.12)));
            p.drawLine(QPointF(r.left(), y(t)), QPointF(r.right(), y(t)));
            p.setPen(secondary);
            p.drawText(QPointF(r.right() + 6, y(t) + fm.ascent() / 2.0 - 1), QString::fromStdString(kit::Format::percent(t, 0)));
        }
        p.setPen(QPen(Palette::withAlpha(secondary, 0.4), 1));
        p.drawLine(QPointF(r.left(), y(0)), QPointF(r.right(), y(0)));
        p.setPen(Qt::NoPen);
        const auto selected = model_->selection();
        const kit::TradeExcursion* chosen = nullptr;
        // Symbol sizes are areas: 14 and 70 square points.
        const double small = std::sqrt(14.0) / 2, large = std::sqrt(70.0) / 2;
        const Mapping m = mapping();
        // One dot stamped per point: painting an antialiased ellipse for each of many points is slow.
        const qreal dpr = devicePixelRatioF();
        auto dot = [&](const QColor& c) {
            // The dot's diameter is about 3.74, so with a pixel of margin on each side for the
            // soft edge the stamp is ceil(5.74) = 6 points square.
            const int side = int(std::ceil(2 * small + 2));
            QPixmap pm(QSize(side, side) * dpr);
            // Set before the painter opens, so that the ellipse below is given in the widget's
            // units and still comes out sharp on a dense screen.
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter dp(&pm);
            dp.setRenderHint(QPainter::Antialiasing);
            dp.setPen(Qt::NoPen);
            dp.setBrush(c);
            dp.drawEllipse(QPointF(side / 2.0, side / 2.0), small, small);
            return pm;
        };
        const QPixmap gainDot = dot(Palette::withAlpha(Palette::gain(palette()), 0.55));
        const QPixmap lossDot = dot(Palette::withAlpha(Palette::loss(palette()), 0.55));
        // Turns the pixmap's device pixels back into the widget's units: at a ratio of 2 the stamp
        // is 12 pixels wide, and half of it is 3 points.
        const double half = gainDot.width() / dpr / 2.0;
        for (const auto& e : *points_) {
            if (selected && e.id == *selected) {
                // Held back and drawn after the loop, so that no other dot covers it.
                chosen = &e;
                continue;
            }
            const QPointF at = m.at(e, best_);
            p.drawPixmap(QPointF(at.x() - half, at.y() - half), e.ret > 0 ? gainDot : lossDot);
        }
        if (chosen) {
            p.setBrush(chosen->ret > 0 ? Palette::gain(palette()) : Palette::loss(palette()));
            p.drawEllipse(position(*chosen), large, large);
        }
        // A card means that the hovered id is set and among the points, so the loop below finds
        // its position.
        if (const auto card = hovered()) {
            QPointF at;
            for (const auto& e : *points_)
                if (e.id == *hovered_) at = position(e);
            p.setPen(QPen(Palette::secondary(palette()), 1));
            p.setBrush(Qt::NoBrush);
            // One point wider than the selected trade's disc, so the ring still shows around it
            // when the hovered trade is also the selected one.
            p.drawEllipse(at, large + 1, large + 1);
            const QFont base = Fonts::legible(Fonts::style(TextStyle::caption));
            const QSizeF size = card->size(base);
            double left = at.x() + 10, top = at.y() - size.height() / 2;
            // Moves the card to the point's left when it would run past the right edge: in a panel
            // 280 wide, a card of 100 beside a point at 200 would end at 310, so it starts at 90
            // instead.
            if (left + size.width() > width()) left = at.x() - 10 - size.width();
            // The inner max keeps the upper bound from falling below zero when the card is wider
            // than the panel, since std::clamp needs its bounds in order.
            left = std::clamp(left, 0.0, std::max(0.0, width() - size.width()));
            top = std::clamp(top, 0.0, std::max(0.0, height() - size.height()));
            card->paint(p, QRectF(QPointF(left, top), size), base, palette());
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const auto i = near(event->position());
        const std::optional<int64_t> id = i ? std::optional<int64_t>((*points_)[*i].id) : std::nullopt;
        // Repaints when the pointer passes to another trade or off them, not on every move, as
        // each paint goes through all the points.
        if (id != hovered_) {
            hovered_ = id;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        if (hovered_) {
            hovered_.reset();
            update();
        }
    }

    // Unlike hovering, a click has no limit of reach: it takes the nearest trade however far away
    // it is.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || points_->empty() || plot().width() <= 0) return;
        std::vector<std::pair<double, double>> at;
        at.reserve(points_->size());
        const Mapping m = mapping();
        for (const auto& e : *points_) {
            const QPointF q = m.at(e, best_);
            at.emplace_back(q.x(), q.y());
        }
        const QPointF click = event->position();
        if (const auto i = kit::TradeShapeBins::nearest(at, {click.x(), click.y()})) {
            const int64_t key = (*points_)[*i].id;
            // Panels are not updated here; the model's selectionChanged signal reaches both
            // through the connection made in the TradeExcursions constructor.
            if (model_->selection() != key) model_->setSelection(key);
        }
    }

private:
    QString title_;
    bool best_;
    std::shared_ptr<kit::TradesModel> model_;
    // Borrowed from the TradeExcursions that holds the panel. Its contents are replaced in
    // rebuild(), but the vector itself stays in place, so the pointer holds.
    const std::vector<kit::TradeExcursion>* points_;
    // An id and not an index, because a rebuild can reorder or shorten the points.
    std::optional<int64_t> hovered_;
    // Mutable so that const methods can fill it on first use; empty means it must be worked out
    // again.
    mutable std::optional<std::pair<kit::ClosedRange, kit::ClosedRange>> ranges_;

    void ranges() const {
        if (ranges_) return;
        // The returns start with a zero of their own, so that the rule at zero is counted in the
        // domain even when all trades gained or all lost.
        std::vector<double> xs, ys{0.0};
        xs.reserve(points_->size());
        ys.reserve(points_->size() + 1);
        for (const auto& e : *points_) {
            xs.push_back(across(e));
            ys.push_back(e.ret);
        }
        ranges_.emplace(kit::ChartScale::linearDomain(xs, 0.05, false), kit::ChartScale::linearDomain(ys, 0.05, false));
    }
};

}  // namespace

TradeExcursions::TradeExcursions(std::shared_ptr<kit::TradesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    // Pages are told apart by the order they are added: 0 is the placeholder, 1 the panels.
    // rebuild() and placeholderText() rely on it.
    stack_ = new QStackedLayout(this);
    placeholder_ = new QLabel(this);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setTextFormat(Qt::RichText);
    placeholder_->setWordWrap(true);
    stack_->addWidget(placeholder_);
    auto* body = new QWidget(this);
    row_ = new QBoxLayout(QBoxLayout::LeftToRight, body);
    row_->setContentsMargins(16, 16, 16, 16);
    row_->setSpacing(16);
    panels_[0] = new ExcursionPanel(QStringLiteral("Worst move (MAE)"), false, model_, &points_, body);
    panels_[1] = new ExcursionPanel(QStringLiteral("Best move (MFE)"), true, model_, &points_, body);
    row_->addWidget(panels_[0], 1);
    row_->addWidget(panels_[1], 1);
    stack_->addWidget(body);
    connect(model_.get(), &kit::TradesModel::rowsChanged, this, &TradeExcursions::rebuild);
    // A new selection moves no point, so a repaint is enough and the domains are kept.
    connect(model_.get(), &kit::TradesModel::selectionChanged, this, [this] {
        for (QWidget* p : panels_) p->update();
    });
    // The signals report later changes only, so the rows already in the model are taken in here.
    rebuild();
}

// The index must be 0 or 1. The cast holds because the constructor puts nothing but ExcursionPanel
// objects in the array.
QStringList TradeExcursions::readoutAt(int panel, QPointF at) const {
    const auto card = static_cast<const ExcursionPanel*>(panels_[panel])->readoutAt(at);
    return card ? card->texts() : QStringList();
}

QStringList TradeExcursions::hoverReadout(int panel) const {
    const auto card = static_cast<const ExcursionPanel*>(panels_[panel])->hovered();
    return card ? card->texts() : QStringList();
}

// Gives (0, 0) for a trade that is not among the points, which is outside the plot.
QPointF TradeExcursions::pointAt(int panel, int64_t trade) const {
    const auto* p = static_cast<const ExcursionPanel*>(panels_[panel]);
    for (const auto& e : points_)
        if (e.id == trade) return p->position(e);
    return {};
}

QString TradeExcursions::placeholderText() const { return stack_->currentIndex() == 0 ? placeholder_->text() : QString(); }

bool TradeExcursions::panelsBeside() const { return row_->direction() == QBoxLayout::LeftToRight; }

void TradeExcursions::rebuild() {
    points_ = kit::TradeExcursion::of(model_->rows());
    // Must follow every change of the points, or the panels would go on mapping them through the
    // old domains.
    for (QWidget* p : panels_) static_cast<ExcursionPanel*>(p)->pointsChanged();
    // An empty search result is tested first, so it gets its own message. Rows that are all open
    // trades fall through to the next case, with or without a search.
    if (model_->rows().empty() && !model_->query().empty()) {
        // The label shows rich text, so a query such as "<b>" is escaped to appear as typed.
        placeholder_->setText(QStringLiteral("<b>No Results for \u201c%1\u201d</b><br>Check the spelling or try a new search.")
                                  .arg(QString::fromStdString(model_->query()).toHtmlEscaped()));
        stack_->setCurrentIndex(0);
    } else if (points_.empty()) {
        placeholder_->setText(QStringLiteral("<b>No Closed Trades</b><br>MAE and MFE are shown for trades that have closed."));
        stack_->setCurrentIndex(0);
    } else {
        stack_->setCurrentIndex(1);
        for (QWidget* p : panels_) {
            // Passes the panel's own name back unchanged; the count is what is new.
            setChartAccess(p, p->accessibleName(),
                           QString::fromStdString(kit::IcuText::counted(int64_t(points_.size()), "closed trade", "closed trades", QLocale())));
            p->update();
        }
    }
}

// The 32 is the row's left and right margins and the 16 its spacing. At a width of 608, 576 is not
// more than 576 and the panels stack; at 609 they stand side by side.
void TradeExcursions::arrange() {
    // Beside when both fit with room to spare (at exactly the two minimum widths they stack).
    const bool beside = width() - 32 > 2 * 280 + 16;
    row_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void TradeExcursions::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

}  // namespace qm::app
