/*
 * Builds a run's per-strategy results: a legend of colours, a table of figures with a contribution
 * bar per row, and, where the run's data allows, a value chart and a grid of correlations. The
 * section's constructor fills these from the run's portfolio in one pass, and the formatting and
 * arithmetic come from the kit's helpers. A strategy's index picks its colour in the legend, dot,
 * bar and line, so the parts can be matched by eye. The table measures its own columns and
 * squeezes or hides them when its width changes. It must have its rows before its columns are set,
 * since the widths come from the cells' text and fonts.
 */
#include "app/Results/StrategiesSection.h"

#include <QFrame>
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/Design/ElidedLabel.h"
#include "app/Design/FlowLayout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/TableStyle.h"
#include "app/Design/TextLabel.h"
#include "app/Results/ResultSection.h"
#include "app/Results/RunChart.h"
#include "kit/Design/Format.h"
#include "kit/Model/PortfolioReadiness.h"
#include "kit/Results/ChartScale.h"
#include "kit/Results/ResultsFormat.h"
#include "kit/Results/StrategyFigures.h"
#include "kit/Results/Series.h"

namespace qm::app {

QWidget* legendKey(const QString& name, const QColor& color, bool dashed) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QPixmap swatch(14, 4);
    swatch.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // label takes it.
        QPainter p(&swatch);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The dashes start at 0, 5.5 and 11 and are 3 wide, so the last ends at 14, the same edge
        // as the solid bar.
        if (dashed)
            for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(i * 5.5, 1, 3, 2), 1, 1);
        else
            p.drawRoundedRect(QRectF(0, 1, 14, 2), 1, 1);
    }
    auto* s = new QLabel;
    s->setPixmap(swatch);
    row->addWidget(s);
    row->addWidget(textLabel(name, TextStyle::callout, true));
    return w;
}

namespace {

using F = kit::StrategyFigures;

QString strategyText(const std::string& s) { return QString::fromStdString(s); }

// Colours repeat after eight strategies: index 9 takes the colour of index 1.
QColor strategyColor(int64_t index, const QPalette& pal) { return Palette::series(int(index % 8), pal); }

// The cell font of the table: figures in digits of one advance, a signed figure at medium weight.
QFont strategyCellFont(bool figures, bool signedFigure) {
    // The font is stored on the table's item, and naturalWidths measures with it, so a change of
    // weight or digits here moves the column widths too.
    QFont f = Fonts::style(TextStyle::body);
    if (figures) f = Fonts::figures(f);
    if (signedFigure) f.setWeight(QFont::Medium);
    return f;
}

// Rounded up because columns are whole pixels wide: a text of 41.2 gets 42, where 41 would cut or
// shorten it.
int strategyAdvance(const QFont& font, const QString& text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// Where the name's cell keeps its strategy's index, whose series colour its dot takes.
constexpr int strategyColorRole = Qt::UserRole + 1;
// Used both to draw the name's cell and to measure it. If the two disagreed, names would be
// shortened in a column of their natural width.
constexpr int strategyDotSize = 8, strategyDotGap = 8;
// The widest a strategy's name is shown, and the room it keeps before a column steps aside for it;
// a longer one is shortened in its middle.
constexpr int strategyNameWidest = 220, strategyNameKept = 120;
// ContributionBar sets the same 40 and 160 as its own limits, so the numbers have to change
// together.
constexpr int strategyBarWidest = 160, strategyBarLeast = 40;

// The table's cells: the strategy's name after a dot of its colour, shortened in its middle where
// its column is too narrow for it; every figure in its tone, as the table draws figures.
class StrategyDelegate : public ToneDelegate {
public:
    using ToneDelegate::ToneDelegate;

    // A cell without a strategy index is left to the base delegate. The name's cell is drawn in
    // two passes: the style paints the cell with its text removed, then the dot and the name go on
    // top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant strategy = index.data(strategyColorRole);
        if (!strategy.isValid()) return ToneDelegate::paint(painter, option, index);
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // The name is kept before the option's text is cleared; otherwise the style would draw it
        // as well, at the place where the dot goes.
        const QString name = o.text;
        o.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
        // The view uses one painter for many cells, so the clip, pen, brush and font set here are
        // undone at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // In a very narrow column the dot could otherwise spill into the next cell.
        painter->setClipRect(option.rect);
        // Both sides together take 2 * cellMargin + 2, the same margins that naturalWidths adds to
        // a name.
        const QRect r = option.rect.adjusted(TableStyle::cellMargin + 1, 0, -TableStyle::cellMargin - 1, 0);
        painter->setPen(Qt::NoPen);
        painter->setBrush(strategyColor(strategy.toLongLong(), widget ? widget->palette() : option.palette));
        // QRect's centre is a whole pixel, and the half added reaches that pixel's middle. In a
        // row 29 high starting at 0 the centre is 14, so the dot runs from 10.5 to 18.5.
        const QRectF dot(r.left(), r.center().y() + 0.5 - strategyDotSize / 2.0, strategyDotSize, strategyDotSize);
        // On the chosen row a ring of the selection's text colour keeps a dot of its hue apart.
        if (option.state & QStyle::State_Selected) {
            // The ellipse is drawn in by half the pen's width, so the ring's outer edge stays on
            // the 8-point circle of the plain dot.
            painter->setPen(QPen(option.palette.color(QPalette::HighlightedText), 1.5));
            painter->drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
        } else {
            painter->drawEllipse(dot);
        }
        const QRect text = r.adjusted(strategyDotSize + strategyDotGap, 0, 0, 0);
        painter->setFont(o.font);
        painter->setPen(inkOf(option, index));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(o.font).elidedText(name, Qt::ElideMiddle, text.width()));
        painter->restore();
    }
};

// The bar's cell: the bar at the cell's leading edge, centred on the row; clicks go through to the
// row under it.
QWidget* barCell(ContributionBar* bar) {
    auto* cell = new QWidget;
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(cell);
    // These margins match the ones naturalWidths adds to the bar's widest, so a column at its
    // natural width gives the bar its full 160.
    row->setContentsMargins(TableStyle::cellMargin + 1, 0, TableStyle::cellMargin + 1, 0);
    row->addWidget(bar, 1, Qt::AlignVCenter);
    return cell;
}

}  // namespace

// ---- Contribution bar ----

ContributionBar::ContributionBar(int64_t pnl, int64_t biggest, const QColor& color, QWidget* parent)
    : QWidget(parent), pnl_(pnl), biggest_(biggest), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumWidth(40);
    setMaximumWidth(160);
    setFixedHeight(8);
}

// Gives the length of the coloured part for a track of the given width. A result of zero has no
// fill, while a tiny one still shows: on a track of 160 a fraction of 0.01 comes to 1.6 and is
// raised to 3.
double ContributionBar::fillWidth(double track) const {
    if (pnl_ == 0) return 0;
    return std::max(3.0, track * F::barFraction(pnl_, biggest_));
}

// The table calls this on its whole set of bars at each change of selection, so returning early
// limits repainting to the bars whose state changed.
void ContributionBar::setChosen(bool chosen) {
    if (chosen_ == chosen) return;
    chosen_ = chosen;
    update();
}

void ContributionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), height());
    // On a chosen row the track is drawn from the selection's text colour, to stand out from the
    // highlight behind it.
    p.setBrush(chosen_ ? Palette::withAlpha(palette().color(QPalette::HighlightedText), 0.55)
                       : Palette::withAlpha(Palette::quaternary(palette()), 0.4));
    p.drawRoundedRect(track, height() / 2.0, height() / 2.0);
    // The least fill of 3 can be more than a very narrow widget has, so the fill is held to the
    // widget's width.
    const double w = std::min(fillWidth(width()), double(width()));
    if (w <= 0) return;
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(0, 0, w, height()), height() / 2.0, height() / 2.0);
}

// ---- Correlation cell ----

CorrelationCell::CorrelationCell(std::optional<double> value, bool diagonal, const QString& help, QWidget* parent)
    : QWidget(parent), value_(value) {
    // A cell on the diagonal shows no number, but keeps its fill, tooltip and accessible name.
    text_ = diagonal ? QString() : strategyText(kit::Format::ratio(value, 2));
    const QString shown = value ? QLocale().toString(*value, 'f', 2) : QStringLiteral("undefined");
    setToolTip(help);
    // The spoken name is the help text up to its first colon and space, followed by the value:
    // help of "A and B: some words" with 0.42 is read as "A and B, correlation 0.42".
    setAccessibleName(help.section(QStringLiteral(": "), 0, 0) + QStringLiteral(", correlation ") + shown);
    setMaximumWidth(widest_);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Caps the cell at the width correlationGrid worked out for its columns, and has the layout ask
// for the cell's size again.
void CorrelationCell::setWidest(int width) {
    widest_ = width;
    setMaximumWidth(width);
    updateGeometry();
}

void CorrelationCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor ink = Palette::secondary(palette());
    // Starts as the ink for an undefined value. A defined one replaces it with the text colour
    // that comes paired with its fill, so the two must be taken from the same call.
    if (value_) {
        const auto [fill, textColor] = Palette::diverging(*value_, Palette::isDark(palette()));
        p.setBrush(fill);
        ink = textColor;
    } else {
        p.setBrush(Palette::withAlpha(Palette::quaternary(palette()), 0.25));
    }
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    // Diagonal cells stop here, with their fill already painted.
    if (text_.isEmpty()) return;
    p.setPen(ink);
    p.setFont(Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption))));
    p.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- Strategy table ----

StrategyTable::StrategyTable(QWidget* parent) : QWidget(parent), parts_(this) {
    // The height is fixed because the table does not scroll inside itself: fit sets it to hold all
    // the rows, and the page around it scrolls.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    view_ = new QTableView(this);
    // The model and the delegate have the view as parent and go with it. The view does not take
    // ownership of either when they are set.
    model_ = new QStandardItemModel(view_);
    view_->setModel(model_);
    view_->setItemDelegate(new StrategyDelegate(view_));
    // The table sets every column's width; the rows run on to the pane's edge.
    TableStyle::applyInPage(view_);
}

// Takes the model column that holds the bars, and one entry per column for the order in which
// columns step aside. Call it after the rows are in the model: fit measures them here, and adding
// rows later does not by itself run it again.
void StrategyTable::setColumns(int bar, std::vector<std::optional<int>> order) {
    bar_ = bar;
    order_ = std::move(order);
    fit();
    updateGeometry();
}

// The width each column would take with room to spare: the widest of its title, its cells and, for
// the bar's column, a full bar. A name's text counts for at most 220, so one 300 long asks for 8 +
// 8 + 220 plus the margins.
std::vector<int> StrategyTable::naturalWidths() const {
    const QFont headFont = view_->horizontalHeader()->font();
    const int margins = 2 * TableStyle::cellMargin + 2;
    std::vector<int> widths(size_t(model_->columnCount()), 0);
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString title = model_->headerData(c, Qt::Horizontal).toString();
        int w = title.isEmpty() ? 0 : strategyAdvance(headFont, title) + 2 * TableStyle::cellMargin;
        // The bar is a widget laid over an item without text, so measuring the cells would find no
        // width for it.
        if (c == bar_) w = std::max(w, strategyBarWidest + margins);
        for (int r = 0; r < model_->rowCount(); ++r) {
            const QModelIndex index = model_->index(r, c);
            // An item with no font of its own yields a default one. That does no harm for the
            // bar's items, whose text is empty and measures zero.
            const QFont font = index.data(Qt::FontRole).value<QFont>();
            int text = strategyAdvance(font, index.data().toString());
            if (index.data(strategyColorRole).isValid()) text = strategyDotSize + strategyDotGap + std::min(text, strategyNameWidest);
            w = std::max(w, text + margins);
        }
        widths[size_t(c)] = w;
    }
    return widths;
}

// Header, rows and both frame edges. Rows are counted at the default section size, so a row given
// another height would make this wrong: five rows of 28 under a header of 30 come to 170 plus the
// frame.
int StrategyTable::tableHeight() const {
    return view_->horizontalHeader()->sizeHint().height() + view_->verticalHeader()->defaultSectionSize() * model_->rowCount() +
           2 * view_->frameWidth();
}

QSize StrategyTable::sizeHint() const {
    int width = 2 * view_->frameWidth();
    for (int w : naturalWidths()) width += w;
    return {width, tableHeight()};
}

// Its width is the section's to give; the columns that fit decide what it shows.
QSize StrategyTable::minimumSizeHint() const { return {1, tableHeight()}; }

// Chooses the columns to show, squeezes them into the room, then sizes the view and this widget.
// For example, with margins of 20, a name at 256, a bar at 180 and other columns of 300 make 736.
// In a room of 550 the bar gives 120 and stands at 60, its least, and the name gives the other 66
// and stands at 190. Nothing steps aside there, since the least widths come to 516.
void StrategyTable::fit() {
    const std::vector<int> natural = naturalWidths();
    const int room = width() - 2 * view_->frameWidth();
    // A bar gives way down to its least, and a name to its start and end in 120 points, before a
    // column steps aside; figures keep their whole width.
    std::vector<int> least = natural;
    const int margins = 2 * TableStyle::cellMargin + 2;
    if (bar_ >= 0 && size_t(bar_) < least.size()) least[size_t(bar_)] = strategyBarLeast + margins;
    // The smaller of the two is taken so that short names are not widened: a longest name of 60
    // keeps its own width instead of being given 120.
    if (!least.empty() && model_->rowCount() && model_->index(0, 0).data(strategyColorRole).isValid())
        least[0] = std::min(natural[0], margins + strategyDotSize + strategyDotGap + strategyNameKept);
    // The choice is made on the least widths, not the natural ones, so squeezing is tried before a
    // column is hidden.
    const std::set<int> aside = TableStyle::stepAside(least, order_, room);
    std::vector<int> shown, widths;
    int used = 0;
    // From here shown and widths run in parallel: widths[i] belongs to the model column shown[i],
    // and used is their sum.
    for (int c = 0; c < int(natural.size()); ++c) {
        view_->setColumnHidden(c, aside.count(c) > 0);
        if (aside.count(c)) continue;
        shown.push_back(c);
        widths.push_back(natural[size_t(c)]);
        used += natural[size_t(c)];
    }
    // Short of room, the bar gives way first, then the name; where even the columns that stay
    // don't fit at that, the name keeps 40 points and every column gives way alike.
    const auto giveWay = [&](int column, int floor) {
        // Matches by model column, so a bar that has stepped aside is not found and gives nothing.
        for (size_t i = 0; i < shown.size() && used > room; ++i)
            if (shown[i] == column) {
                // Gives up no more than is missing and no more than the column has above its
                // floor. A column already under the floor gives zero, where a negative amount
                // would widen it.
                const int give = std::min(used - room, std::max(0, widths[i] - floor));
                widths[i] -= give;
                used -= give;
            }
    };
    giveWay(bar_, least[size_t(std::max(0, bar_))]);
    giveWay(0, least.empty() ? 0 : least[0]);
    giveWay(0, margins + strategyDotSize + strategyDotGap + 40);
    if (used > room) widths = TableStyle::shareWidth(widths, std::vector<int>(widths.size(), margins + 12), room);
    for (size_t i = 0; i < shown.size() && i < widths.size(); ++i) view_->setColumnWidth(shown[i], widths[i]);
    // Set after the column widths, and before describe, which reads the rows' positions from the
    // view.
    view_->setGeometry(0, 0, width(), tableHeight());
    // A new fixed height resizes the widget, and resizeEvent calls fit again. The check ends that
    // round, because the second pass finds the height already right.
    if (height() != tableHeight()) setFixedHeight(tableHeight());
    // Comes last because the readable parts are placed from the rows as they now lie.
    describe();
}

// One readable element per row: the strategy's name, and each other shown column's title and figure.
void StrategyTable::describe() {
    std::vector<AccessibleParts::Part> parts;
    for (int r = 0; r < model_->rowCount(); ++r) {
        QStringList said;
        // Starts at 1 because column 0, the strategy's name, becomes the name of the row's
        // element.
        for (int c = 1; c < model_->columnCount(); ++c) {
            const QString text = model_->index(r, c).data().toString();
            // Empty cells are left out, so the bar's column and a blank amount are not read as a
            // title with nothing after it.
            if (!text.isEmpty()) said << model_->headerData(c, Qt::Horizontal).toString() + QStringLiteral(" ") + text;
        }
        // The view gives a row's position within its viewport. Mapping it to this widget adds the
        // header and frame above, without which the elements would sit too high.
        const QPoint top = view_->viewport()->mapTo(this, QPoint(0, view_->rowViewportPosition(r)));
        parts.push_back({QRect(0, top.y(), width(), view_->rowHeight(r)), model_->index(r, 0).data().toString(),
                         said.join(QStringLiteral(", ")), AccessibleElement::Role::row});
    }
    parts_.set(parts);
}

void StrategyTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

// Widths and height are measured from fonts and style metrics, which can change without a resize
// following, so the table is fitted again here.
void StrategyTable::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit();
}

// ---- Section ----

StrategiesSection::StrategiesSection(const core::RunFolder& run, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("strategiesSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A run without a portfolio leaves an empty section. The methods below dereference the
    // portfolio without a check and rely on this return.
    if (!run.portfolio) return;
    const auto& pf = *run.portfolio;
    const QPalette pal = palette();

    // The keys run on to a second line where the section is too narrow for them on one.
    auto* legend = new QWidget;
    legend->setObjectName(QStringLiteral("strategyLegend"));
    auto* keys = new FlowLayout(16, 4, legend);
    keys->setContentsMargins(0, 0, 0, 0);
    for (const auto& s : pf.strategies) keys->addWidget(legendKey(strategyText(s.name), strategyColor(s.index, pal)));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The legend over the table, across the section's width: beside the titles it would hold the
    // section wider than a narrow pane.
    column->addWidget(legend);
    column->addWidget(table(run, F::moved(pf, run.events)));
    // valueChart reads the first and last of the daily values and correlationGrid dereferences the
    // correlation, so both are built only once their checks here have passed.
    if (F::showsValueChart(pf, run.daily.size())) column->addWidget(valueChart(run));
    if (F::showsCorrelation(pf)) column->addWidget(correlationGrid(pf));
    outer->addWidget(resultSection(QStringLiteral("By strategy"), strategyText(F::subtitle(pf)), nullptr, content, pal));
}

// Fills the model with one row per strategy, then adds the bars and sets the columns. CAGR appears
// for a portfolio of sleeves and Moved when amounts were passed in. A row's items must be added in
// the same order, and under the same conditions, as the headers.
QWidget* StrategiesSection::table(const core::RunFolder& run, const std::optional<std::vector<core::Money>>& moved) {
    const auto& pf = *run.portfolio;
    const QPalette pal = palette();
    const bool sleeves = pf.mode == core::PortfolioMode::sleeves;
    const int64_t biggest = F::biggest(pf);
    table_ = new StrategyTable;
    table_->setObjectName(QStringLiteral("strategyTable"));
    QStandardItemModel* model = table_->model();

    // The empty title marks the bar's column, and the loop that builds the order further down
    // recognises it by that.
    headers_ = {QStringLiteral("Strategy"), QStringLiteral("Weight"), QStringLiteral("P&L"), QString(),
                QStringLiteral("Trades"), QStringLiteral("Won")};
    if (sleeves) headers_ << QStringLiteral("CAGR");
    if (moved) headers_ << QStringLiteral("Moved");
    // The optional columns are added at the end, so the bar stays at 3 whichever of them are
    // present.
    constexpr int barAt = 3;
    model->setColumnCount(int(headers_.size()));
    model->setHorizontalHeaderLabels(headers_);
    // Looked up by title because its place varies: 7 when CAGR is shown, 6 when it is not.
    if (const int at = int(headers_.indexOf(QStringLiteral("Moved"))); at >= 0)
        model->setHeaderData(at, Qt::Horizontal, QStringLiteral("Cash rebalancing moved into the sleeve, net: out of it when negative"),
                             Qt::ToolTipRole);

    const auto& currency = run.currency();
    // A cell of figures set to the right, in its tone when it carries a sign.
    const auto figure = [&](const QString& text, std::optional<kit::Tone> tone = std::nullopt) {
        // The item has no owner until appendRow hands it to the model. Having a tone at all
        // decides the medium weight, and the tone itself travels to the delegate under ToneRole.
        auto* item = new QStandardItem(text);
        item->setFont(strategyCellFont(true, tone.has_value()));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (tone) item->setData(int(*tone), ToneRole);
        return item;
    };
    rows_.clear();
    std::vector<ContributionBar*> bars;
    for (const auto& s : pf.strategies) {
        QList<QStandardItem*> items;
        const QColor color = strategyColor(s.index, pal);
        auto* name = new QStandardItem(strategyText(s.name));
        name->setFont(strategyCellFont(false, false));
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setData(qlonglong(s.index), strategyColorRole);
        name->setToolTip(name->text());
        items << name;
        items << figure(strategyText(kit::PortfolioReadiness::percent(s.weight)));
        // The tone is worked out from the formatted text and not from the amount, so the colour
        // agrees with what the cell says.
        const std::string pnl = kit::Format::signedDollars(s.pnl.asDollars(), currency);
        items << figure(strategyText(pnl), F::tone(pnl));
        // An item without text holds the bar's place, so the figures after it stay under their
        // titles.
        auto* barItem = new QStandardItem;
        barItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items << barItem;
        bars.push_back(new ContributionBar(s.pnl.micros, biggest, color));
        items << figure(QLocale().toString(qlonglong(s.trades)));
        items << figure(strategyText(kit::Format::percent(s.winRate, 1)));
        if (sleeves) {
            const std::string cagr = kit::Format::signedPercent(s.cagr, 1);
            // A strategy without a CAGR passes the missing tone where others pass neutral.
            items << figure(strategyText(cagr), F::tone(cagr, s.cagr ? kit::Tone::neutral : kit::Tone::missing));
        }
        if (moved) {
            QString text;
            // The strategy's index, not its row, is the position in the amounts. An index outside
            // them leaves the text empty, and the cell is still added so that the row keeps its
            // length.
            if (s.index >= 0 && size_t(s.index) < moved->size())
                text = strategyText(kit::Format::signedDollars((*moved)[size_t(s.index)].asDollars(), currency));
            items << figure(text);
        }
        // Keeps a copy of the row's texts in the order of headers_, with an empty one for the bar.
        QStringList cells;
        for (QStandardItem* item : items) cells << item->text();
        rows_.push_back(cells);
        model->appendRow(items);
    }
    // Done once the rows exist, as a widget can be set only on a valid index. The view then owns
    // the cell and the bar inside it.
    for (size_t r = 0; r < bars.size(); ++r) table_->view()->setIndexWidget(model->index(int(r), barAt), barCell(bars[r]));
    QItemSelectionModel* selection = table_->view()->selectionModel();
    // The bars paint themselves and do not see their row's selection, so they are told of it here.
    // With the table as context the connection ends when the table goes, which matters because the
    // bars are held as plain pointers.
    connect(selection, &QItemSelectionModel::selectionChanged, table_, [bars, selection] {
        for (size_t r = 0; r < bars.size(); ++r) bars[r]->setChosen(selection->isRowSelected(int(r), {}));
    });

    // One entry per header, matched by title since the optional columns shift the places. With
    // Moved but no CAGR the list reads: none, 3, none, 1, none, 2, 0. A renamed header must be
    // renamed here too, or it falls through to no rank.
    std::vector<std::optional<int>> order;
    for (const QString& h : headers_) {
        if (h == QLatin1String("Moved")) order.push_back(0);
        else if (h.isEmpty()) order.push_back(1);
        else if (h == QLatin1String("Won")) order.push_back(2);
        else if (h == QLatin1String("Weight")) order.push_back(3);
        else if (h == QLatin1String("CAGR")) order.push_back(4);
        else order.push_back(std::nullopt);
    }
    // Left until the rows are in, because this call measures them.
    table_->setColumns(barAt, std::move(order));
    return table_;
}

QWidget* StrategiesSection::valueChart(const core::RunFolder& run) {
    const auto& pf = *run.portfolio;
    const QPalette pal = palette();
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* title = new QLabel(strategyText(F::valueChartTitle(pf)));
    title->setFont(Fonts::sectionTitle());
    v->addWidget(title);

    const auto samples = F::samples(pf, run.daily);
    const double first = double(kit::instantOf(run.daily.front().day)) * 1000.0;
    // The factor of 1000 is applied to both ends of the axis and to the points' x values below, so
    // they must keep the same unit.
    const double last = double(kit::instantOf(run.daily.back().day)) * 1000.0;
    // With a single day first and last are equal, and the added 1 keeps the time range from being
    // empty.
    auto* chart = new RunChart(first, std::max(last, first + 1), true, false);
    std::vector<double> all;
    for (size_t s = 0; s < pf.strategies.size(); ++s) {
        std::vector<double> xs, ys;
        for (const auto& point : samples) {
            // The samples of the strategies come in one list. Their strategy is a position in
            // pf.strategies and is compared with s, while the colour below goes by the strategy's
            // own index.
            if (point.strategy != s) continue;
            xs.push_back(double(kit::instantOf(point.day)) * 1000.0);
            ys.push_back(point.value);
        }
        // The values of the lines are pooled so that the one axis set after the loop spans them
        // all.
        all.insert(all.end(), ys.begin(), ys.end());
        QPen pen(strategyColor(pf.strategies[s].index, pal), 1.5);
        chart->addLine(xs, ys, pen, strategyText(pf.strategies[s].name));
    }
    const auto domain = kit::ChartScale::linearDomain(all, 0.05, false);
    // The labels are made from these same ticks, so a change to one has to pass through the other.
    const auto ticks = kit::ChartScale::linearTicks(domain, 4);
    chart->setValueAxis(domain.lower, domain.upper, ticks, kit::ResultsFormat::dollarLabels(ticks, run.currency()), {});
    chart->setFixedHeight(180);
    chart->setAccessibleName(strategyText(F::valueChartLabel(pf)));
    v->addWidget(chart);
    return holder;
}

// Lays out an n by n grid with the names in row 0 and column 0, which is why the cell for
// strategies r and c sits at r + 1, c + 1.
QWidget* StrategiesSection::correlationGrid(const core::RunPortfolio& portfolio) {
    const auto& correlation = *portfolio.correlation;
    const size_t n = portfolio.strategies.size();
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("correlationGrid"));
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("How the strategies moved together"));
    title->setFont(Fonts::sectionTitle());
    v->addWidget(title);

    // Each column as wide as the longest strategy's name over it needs, 90 points at least, so the
    // names show whole where the pane has room; a narrower pane shortens them in their middle.
    const QFont captionFont = Fonts::style(TextStyle::caption);
    // A longest name of 130 gives a column of 138, one of 50 is raised to 90, and one of 300 is
    // held to 220.
    int column = 90;
    for (const auto& s : portfolio.strategies)
        column = std::max(column, QFontMetrics(captionFont).horizontalAdvance(strategyText(s.name)) + 8);
    column = std::min(column, 220);
    auto* gridHolder = new QWidget;
    // The 3 is the grid's spacing. Three strategies with columns of 138 make 140 + 3 * 141 = 563,
    // beyond which the grid does not grow.
    gridHolder->setMaximumWidth(int(140 + (column + 3) * n));
    auto* grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    // The same 140 is used in the maximum width above and for the row names' room and fixed width
    // below.
    grid->setColumnMinimumWidth(0, 140);
    // A strategy's name over its column (in the secondary colour) and beside its row, in one text
    // style, shortened in its middle where its room is short, whole in its tooltip.
    auto nameLabel = [&captionFont](const std::string& name, bool secondary, Qt::Alignment alignment, int room) {
        auto* l = new ElidedLabel(strategyText(name));
        l->setFont(captionFont);
        if (secondary) secondaryInk(l);
        l->setElideMode(Qt::ElideMiddle);
        l->setAlignment(alignment);
        l->setToolTip(l->text());
        l->setRoom(room);
        return l;
    };
    for (size_t c = 0; c < n; ++c) {
        auto* head = nameLabel(portfolio.strategies[c].name, true, Qt::AlignCenter, column);
        head->setObjectName(QStringLiteral("correlationTitle"));
        grid->addWidget(head, 0, int(c) + 1);
    }
    for (size_t r = 0; r < n; ++r) {
        auto* rowName = nameLabel(portfolio.strategies[r].name, false, Qt::AlignLeft | Qt::AlignVCenter, 140);
        rowName->setObjectName(QStringLiteral("correlationRowName"));
        rowName->setFixedWidth(140);
        grid->addWidget(rowName, int(r) + 1, 0);
        for (size_t c = 0; c < n; ++c) {
            const auto value = F::correlation(correlation, r, c);
            const auto help = F::cellHelp(portfolio.strategies[r].name, portfolio.strategies[c].name, value);
            // Passing r == c marks the diagonal, where a strategy meets itself and a number would
            // tell nothing.
            auto* cell = new CorrelationCell(value, r == c, strategyText(help));
            cell->setWidest(column);
            grid->addWidget(cell, int(r) + 1, int(c) + 1);
        }
    }
    // Aligned to the left so that in a wide pane the grid stays under its title.
    v->addWidget(gridHolder, 0, Qt::AlignLeft);
    auto* caption = textLabel(strategyText(F::caption(correlation)), TextStyle::callout, true, true);
    v->addWidget(caption);
    return holder;
}

}  // namespace qm::app
