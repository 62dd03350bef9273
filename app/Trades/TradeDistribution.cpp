/*
 * Shows how trades are spread by return, by holding time and by kind of exit, as two bar charts of
 * counts and a grid of text rows. Each breakdownChanged signal runs rebuild, which either shows a
 * waiting page or turns the model's breakdown into bars, ticks and rows. The charts keep no
 * geometry: painting and hit testing both derive it from the public bars, ticks and range, so they
 * agree after a resize. Whoever refills a chart must then call describe for its accessible text
 * and update for a repaint.
 */
#include "app/Trades/TradeDistribution.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/Design/ChartStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/HoverReadout.h"
#include "app/Design/Palette.h"
#include "app/Design/ChartAccess.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/Results/ChartScale.h"

namespace qm::app {

namespace {

// A bar chart of counts: bars placed across on a number line, the count axis on the trailing side.
// A hovered bar shows its readout: what the bin holds and its count of trades.
class ShapeCountChart : public QWidget {
public:
    // The ends are in the units of the chart's across range, not pixels, and bars may differ in
    // width. The colour serves both the bar and its row in the readout.
    struct Bar {
        double from = 0, to = 0;
        int64_t count = 0;
        QColor color;
        QString title;  // what the bin holds, the readout's title
    };
    std::vector<Bar> bars;
    std::vector<std::pair<double, QString>> ticks;  // across: value and label
    // The values at the left and right edges of the plot. It has to cover the bars, since nothing
    // clips a bar that lies outside it.
    kit::ClosedRange across{0, 1};

    ShapeCountChart(int height, const QString& name, QWidget* parent) : QWidget(parent) {
        setFixedHeight(height);
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // show nothing.
        setMouseTracking(true);
        setChartAccess(this, name, QString());
    }

    // Sets the bars' accessible summary: the trades counted and each bin with its count.
    void describe(const QString& name) {
        int64_t total = 0;
        QStringList bins;
        for (const Bar& b : bars) {
            total += b.count;
            // Empty bins are left out of the spoken list, which changes nothing in the total.
            if (b.count > 0) bins << b.title + QStringLiteral(": ") + QLocale().toString(qlonglong(b.count));
        }
        setChartAccess(this, name, QString::fromStdString(kit::TradeShapeBins::tradeCount(total)),
                       bins.join(QStringLiteral("; ")));
    }

    // The bar under a point across, if any.
    std::optional<size_t> barAt(QPointF at) const {
        // The whole column of a bin counts as hit, with 6 pixels of slack above and 2 below, so a
        // bin with no trades can be hovered too. The left edge belongs to the bin and the right
        // one does not, so two bins that share an edge never both match there.
        const QRectF r = plot();
        for (size_t i = 0; i < bars.size(); ++i)
            if (at.x() >= xAt(r, bars[i].from) && at.x() < xAt(r, bars[i].to) && at.y() >= r.top() - 6 && at.y() <= r.bottom() + 2)
                return i;
        return std::nullopt;
    }
    // The index is checked because hovered_ can outlive the bars it was taken from: refilling the
    // chart does not clear it, and the new set may be shorter.
    std::optional<HoverReadout> readout(std::optional<size_t> bar) const {
        if (!bar || *bar >= bars.size()) return std::nullopt;
        const Bar& b = bars[*bar];
        HoverReadout r;
        r.title = b.title;
        r.rows.push_back({QStringLiteral("Trades"), b.color, {QLocale().toString(qlonglong(b.count))}});
        return r;
    }
    std::optional<HoverReadout> hovered() const { return readout(hovered_); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        const auto at = barAt(event->position());
        // Repaints only when the pointer crosses into another bar or out of them, not on each
        // move.
        if (at != hovered_) {
            hovered_ = at;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        if (hovered_) {
            hovered_.reset();
            update();
        }
    }

    // Starts at 1 so that a chart with no bars, or only empty ones, still has a count scale above
    // zero to divide by.
    int64_t top() const {
        int64_t t = 1;
        for (const Bar& b : bars) t = std::max(t, b.count);
        return t;
    }
    static QFont chartFont() { return Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption))); }
    // Leaves room on the right for the widest count label and below for one line of tick labels.
    // In a widget 400 wide with labels of 20, the plot runs from 4 to 370; paintEvent starts the
    // labels 6 further on, at 376, and they end at 396.
    QRectF plot() const {
        const QFontMetrics fm(chartFont());
        int labelWidth = 0;
        for (double t : kit::ChartScale::countTicks(double(top()), 4))
            labelWidth = std::max(labelWidth, fm.horizontalAdvance(QLocale().toString(qlonglong(t))));
        return QRectF(4, 6, width() - labelWidth - 14, height() - fm.height() - 12);
    }
    double xAt(const QRectF& plot, double v) const {
        // A range of no width is treated as 1 wide, which avoids a division by zero.
        const double span = across.upper - across.lower == 0 ? 1 : across.upper - across.lower;
        return plot.left() + (v - across.lower) / span * plot.width();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = chartFont();
        p.setFont(font);
        const QFontMetrics fm(font);
        const int64_t top = this->top();
        const auto yTicks = kit::ChartScale::countTicks(double(top), 4);
        // The scale reaches the higher of the tallest bar and the last tick, so neither is drawn
        // above the plot. With a top count of 7 and a last tick of 8, the tallest bar fills 7/8 of
        // the height.
        const double yMax = std::max(double(top), yTicks.empty() ? 1.0 : yTicks.back());
        const QRectF plot = this->plot();
        auto x = [&](double v) { return xAt(plot, v); };
        auto y = [&](double v) { return plot.bottom() - v / yMax * plot.height(); };
        const QColor grid = palette().color(QPalette::WindowText);
        p.setPen(ChartStyle::gridLine(Palette::withAlpha(grid, 0.12)));
        for (double t : yTicks) p.drawLine(QPointF(plot.left(), y(t)), QPointF(plot.right(), y(t)));
        for (const auto& [v, _] : ticks) p.drawLine(QPointF(x(v), plot.top()), QPointF(x(v), plot.bottom()));
        p.setPen(Qt::NoPen);
        for (size_t i = 0; i < bars.size(); ++i) {
            const Bar& b = bars[i];
            const double w = b.to - b.from;
            // With one bar hovered, the others step back.
            p.setBrush(hovered_ && *hovered_ != i ? Palette::withAlpha(b.color, 0.55) : b.color);
            // Each bar is inset by 6% of its bin on both sides, which leaves a gap between
            // neighbours; barAt still uses the full bin, so the gaps respond to the pointer.
            p.drawRect(QRectF(QPointF(x(b.from + 0.06 * w), y(double(b.count))), QPointF(x(b.to - 0.06 * w), y(0))));
        }
        p.setPen(Palette::secondary(palette()));
        for (double t : yTicks)
            p.drawText(QPointF(plot.right() + 6, y(t) + fm.ascent() / 2.0 - 1), QLocale().toString(qlonglong(t)));
        for (const auto& [v, label] : ticks) {
            const double w = fm.horizontalAdvance(label);
            // Labels are centred on their tick but pushed inwards at the edges, so the first and
            // last are not cut off.
            const double left = std::clamp(x(v) - w / 2, 0.0, double(width()) - w);
            p.drawText(QPointF(left, plot.bottom() + 4 + fm.ascent()), label);
        }
        // Painted last so that the card covers bars and labels. A card exists only for an index
        // within bars, which is why the lookup below needs no check of its own.
        if (const auto card = hovered()) {
            const Bar& b = bars[*hovered_];
            const QFont base = Fonts::legible(Fonts::style(TextStyle::caption));
            const QSizeF size = card->size(base);
            double left = x(b.to) + 8;
            // The card goes right of the bar, or left of it when it would overrun the widget. With
            // a width of 400, a card of 120 and a bar from 300 to 340, 348 + 120 is too far, so it
            // starts at 300 - 8 - 120 = 172.
            if (left + size.width() > width()) left = x(b.from) - 8 - size.width();
            // The inner max keeps the upper bound from falling below 0 when the card is wider than
            // the widget; it then starts at the left edge.
            left = std::clamp(left, 0.0, std::max(0.0, double(width()) - size.width()));
            card->paint(p, QRectF(QPointF(left, plot.top()), size), base, palette());
        }
    }

private:
    std::optional<size_t> hovered_;
};

QLabel* shapeLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::style(style));
    if (secondary) {
        QPalette p = l->palette();
        // The colour is worked out once from the parent's palette, when the label is made.
        p.setColor(QPalette::WindowText, Palette::secondary(parent->palette()));
        l->setPalette(p);
    }
    return l;
}

}  // namespace

TradeDistribution::TradeDistribution(std::shared_ptr<kit::TradesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    stack_ = new QStackedLayout(this);
    waiting_ = new QLabel(this);
    waiting_->setAlignment(Qt::AlignCenter);
    waiting_->setWordWrap(true);
    // The waiting label must be added first: waiting() and rebuild rely on it being index 0 and
    // the scroll area index 1.
    stack_->addWidget(waiting_);

    auto* scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Distribution"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QVBoxLayout;
    column->setSpacing(24);
    outer->addLayout(column, 1);
    outer->addStretch(0);
    // 980 for the content plus the 24 margin on each side.
    page->setMaximumWidth(980 + 48);
    // Returns the subtitle label so that a caller can fill it in later, as the exit section does
    // with its count of closed trades.
    auto section = [&](const QString& title, const QString& subtitle, QWidget* body) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(shapeLabel(title, TextStyle::headline, false, page));
        auto* sub = shapeLabel(subtitle, TextStyle::subheadline, true, page);
        box->addWidget(sub);
        box->addWidget(body);
        column->addLayout(box);
        return sub;
    };
    returnsChart_ = new ShapeCountChart(200, QStringLiteral("Trade returns"), page);
    holdingChart_ = new ShapeCountChart(160, QStringLiteral("Holding time"), page);
    section(QStringLiteral("Trade returns"), QStringLiteral("P&L of each closed trade over its entry value"), returnsChart_);
    section(QStringLiteral("Holding time"), QStringLiteral("Bars from entry to exit"), holdingChart_);
    exitRows_ = new QWidget(page);
    new QGridLayout(exitRows_);
    exitSubtitle_ = section(QStringLiteral("By exit"), QString(), exitRows_);
    column->addStretch(1);
    scroll->setWidget(page);
    stack_->addWidget(scroll);

    connect(model_.get(), &kit::TradesModel::breakdownChanged, this, &TradeDistribution::rebuild);
    // The signal only reports later changes, so the present state is loaded here, once the widgets
    // that rebuild fills all exist.
    rebuild();
}

bool TradeDistribution::waiting() const { return stack_->currentIndex() == 0; }
QString TradeDistribution::waitingText() const { return waiting() ? waiting_->text() : QString(); }
QStringList TradeDistribution::exitText() const { return exitText_; }

// Chart 0 is the returns chart and any other number the holding chart. The point is in that
// chart's own coordinates, and the real hover state is neither read nor changed.
QStringList TradeDistribution::readoutAt(int chart, QPointF at) const {
    const auto* c = static_cast<const ShapeCountChart*>(chart == 0 ? returnsChart_ : holdingChart_);
    const auto card = c->readout(c->barAt(at));
    return card ? card->texts() : QStringList();
}

QStringList TradeDistribution::hoverReadout(int chart) const {
    const auto* c = static_cast<const ShapeCountChart*>(chart == 0 ? returnsChart_ : holdingChart_);
    const auto card = c->hovered();
    return card ? card->texts() : QStringList();
}

// Without a breakdown it shows the waiting page and returns, leaving the old charts and rows in
// place behind it. Otherwise it refills both charts and builds the exit rows anew.
void TradeDistribution::rebuild() {
    const auto& breakdown = model_->breakdown();
    if (!breakdown) {
        const auto& problem = model_->breakdownProblem();
        // A problem is shown only when no load is under way, so a new attempt replaces the old
        // message with the loading text.
        waiting_->setText(problem && !model_->breakdownLoading() ? QString::fromStdString(*problem) : QStringLiteral("Loading\u2026"));
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    const auto& shape = breakdown->trades;
    const QPalette& pal = palette();

    spans_ = kit::TradeShapeBins::returns(shape.returns);
    const auto titles = kit::TradeShapeBins::returnTitles(shape.returns);
    auto* returns = static_cast<ShapeCountChart*>(returnsChart_);
    returns->bars.clear();
    std::vector<double> ends;
    for (size_t i = 0; i < spans_.size(); ++i) {
        const auto& s = spans_[i];
        // Titles are matched to spans by position; a span without one gets an empty title.
        returns->bars.push_back({s.from, s.to, s.count, s.loss() ? Palette::loss(pal) : Palette::gain(pal),
                                 i < titles.size() ? QString::fromStdString(titles[i]) : QString()});
        ends.push_back(s.from);
        ends.push_back(s.to);
    }
    // Takes the extremes of all ends, so the order of the spans does not matter. The empty case is
    // handled apart because min_element would return an end iterator that must not be
    // dereferenced.
    returns->across = ends.empty() ? kit::ClosedRange{0, 1} : kit::ClosedRange{*std::min_element(ends.begin(), ends.end()),
                                                                                 *std::max_element(ends.begin(), ends.end())};
    returns->ticks.clear();
    const auto marks = kit::TradeShapeBins::percentTicks(returns->across, 8);
    for (double t : marks)
        returns->ticks.emplace_back(t, QString::fromStdString(kit::Format::percent(t, 0)));
    // Has to follow the filling of the bars, since the summary is read from them.
    returns->describe(QStringLiteral("Trade returns"));
    returns->update();

    bars_ = kit::TradeShapeBins::holding(shape.holding);
    auto* holding = static_cast<ShapeCountChart*>(holdingChart_);
    holding->bars.clear();
    holding->ticks.clear();
    for (size_t i = 0; i < bars_.size(); ++i) {
        // Holding bins get slots of equal width whatever lengths of time they cover. The third
        // bin, i = 2, spans 2 to 3 and has its label centred at 2.5.
        holding->bars.push_back({double(i), double(i + 1), bars_[i].count, Palette::accent(pal),
                                 QString::fromStdString(kit::TradeShapeBins::holdingTitle(bars_[i]))});
        holding->ticks.emplace_back(double(i) + 0.5, QString::fromStdString(bars_[i].label));
    }
    holding->across = {0, std::max(1.0, double(bars_.size()))};
    holding->describe(QStringLiteral("Holding time"));
    holding->update();

    exitSubtitle_->setText(QString::fromStdString(kit::IcuText::counted(shape.closedTrades, "closed trade", "closed trades", QLocale())));
    auto* grid = static_cast<QGridLayout*>(exitRows_->layout());
    // takeAt only detaches an item from the layout; the label would stay a visible child of
    // exitRows_, so widget and item are both deleted.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    // A plain text copy of the section, built alongside the labels: title, subtitle, then one
    // entry per row with a tab between label and value.
    exitText_ = {QStringLiteral("By exit"), exitSubtitle_->text()};
    const auto lines = kit::TradeShapeBins::exits(shape.byExit);
    if (lines.empty()) {
        auto* none = shapeLabel(QStringLiteral("No trade has closed."), TextStyle::body, true, exitRows_);
        grid->addWidget(none, 0, 0);
        none->show();
        exitText_ << QStringLiteral("No trade has closed.");
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        auto* label = shapeLabel(QString::fromStdString(lines[i].label), TextStyle::body, false, exitRows_);
        auto* value = shapeLabel(QString::fromStdString(lines[i].value), TextStyle::body, true, exitRows_);
        value->setFont(Fonts::figures(value->font()));
        for (QLabel* l : {label, value}) l->setToolTip(QString::fromUtf8(kit::TradeShapeBins::exitHelp));
        grid->addWidget(label, int(i), 0);
        grid->addWidget(value, int(i), 1);
        // Layouts skip hidden widgets, and a child made under a visible parent starts hidden;
        // showing it now lets the activation below count it.
        label->show();
        value->show();
        exitText_ << label->text() + QLatin1Char('\t') + value->text();
    }
    // The empty third column takes the spare width, which keeps the values next to their labels.
    grid->setColumnStretch(2, 1);
    // Lays the page out at once rather than on a later event, so the positions already fit the new
    // rows when rebuild returns.
    if (QWidget* page = exitRows_->parentWidget(); page && page->layout()) page->layout()->activate();
}

}  // namespace qm::app
