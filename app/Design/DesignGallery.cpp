/*
 * Builds a page of the app's design pieces, filled from one run read from disk. The constructor
 * reads the run first, then fills three columns: colours and small graphics, notices and figures,
 * and two charts under bars. Both charts get the same days and share one hover object, so an index
 * or span set there applies to the two of them. A run that can't be read leaves one error callout,
 * and a run of fewer than two days gets a message in place of its charts. After that, resizing
 * only adjusts the page's least height.
 */
#include "app/Design/DesignGallery.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QValueAxis>
#include <QCategoryAxis>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "app/Design/Bars.h"
#include "app/Design/Callout.h"
#include "app/Design/ChartStyle.h"
#include "app/Design/Crosshair.h"
#include "app/Design/FigureList.h"
#include "app/Design/Fonts.h"
#include "app/Design/FolderDrop.h"
#include "app/Design/InfoButton.h"
#include "app/Design/Inspector.h"
#include "app/Design/MetricTable.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/SelectorBar.h"
#include "app/Design/SparkGraphics.h"
#include "app/Design/Symbols.h"
#include "app/Design/Tag.h"
#include "app/Design/VerticalSplit.h"
#include "app/Design/ZoneBar.h"
#include "core/run/RunFolder.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/ChartScale.h"
#include "kit/Results/Series.h"
#include "kit/Results/SummaryFigures.h"

namespace qm::app {

namespace {

using kit::Format;
using kit::Tone;

// `fromStdString` reads the bytes as UTF-8, so signs beyond ASCII in formatted text come through
// whole.
QString galleryText(const std::string& s) { return QString::fromStdString(s); }

// The label has no parent yet: the layout it is added to hands it to the page, which then owns it.
QLabel* galleryHeading(const QString& text) {
    auto* l = new QLabel(text);
    l->setFont(Fonts::sectionTitle());
    return l;
}

// A small painted grid of the palette's named colours, the eight series colours with their inks and
// a diverging strip from −1 to 1.
class GallerySwatches : public QWidget {
public:
    // The policy's flag and `hasHeightForWidth` both say that the height follows the width, so a
    // layout asks `heightForWidth` instead of settling for the size hint.
    GallerySwatches() {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same `arrange` as `paintEvent`, so the height asked for is the height painted. A
    // change to a row's height belongs in both `arrange` and the painting.
    int heightForWidth(int width) const override { return arrange(width).height; }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    // The least height is the one for a width of 400, not of 160: what a narrower width needs
    // comes from `heightForWidth`.
    QSize minimumSizeHint() const override { return {160, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const bool dark = Palette::isDark(pal);
        // The eight names stand again in `arrange`, which measures them, and the loops and row
        // counts use a plain 8. A colour added here has to be added in those places too.
        const Named named[] = {{"accent", Palette::accent(pal)}, {"gain", Palette::gain(pal)},
                               {"gainInk", Palette::gainInk(pal)}, {"loss", Palette::loss(pal)},
                               {"lossInk", Palette::lossInk(pal)}, {"warning", Palette::warning(pal)},
                               {"warningInk", Palette::warningInk(pal)}, {"benchmark", Palette::benchmark(pal)}};
        p.setFont(font());
        const Arrangement a = arrange(width());
        // The gaps of 6 lie only between columns, hence one fewer than the columns: at 400 wide
        // with four, (400 − 18) / 4 = 95.5 each.
        const double namedWidth = (width() - (a.namedColumns - 1) * 6) / double(a.namedColumns);
        for (int i = 0; i < 8; ++i) {
            // The remainder gives the column and the whole quotient the row. With four columns,
            // entry 5 goes to column 1 of row 1, at x = 101.5 and y = 20.
            const QRectF r((i % a.namedColumns) * (namedWidth + 6), (i / a.namedColumns) * 20, 16, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(named[i].color);
            p.drawRoundedRect(r, 3, 3);
            p.setPen(Palette::secondary(pal));
            // The text starts 21 into its column, past the swatch of 16 and a gap of 5, which is
            // why `arrange` also takes 21 off before comparing widths.
            p.drawText(QRectF(r.right() + 5, r.top(), namedWidth - 21, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromLatin1(named[i].name));
        }
        // The same sharing as for the named colours, with gaps of 4: eight chips in a width of 400
        // get (400 − 28) / 8 = 46.5 each.
        const double chip = (width() - (a.seriesPerRow - 1) * 4) / double(a.seriesPerRow);
        for (int i = 0; i < 8; ++i) {
            const QRectF r((i % a.seriesPerRow) * (chip + 4), a.seriesTop + (i / a.seriesPerRow) * 24, chip, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::series(i, pal));
            p.drawRoundedRect(r, 3, 3);
            p.setPen(Palette::seriesInk(i, dark));
            p.drawText(r, Qt::AlignCenter, QStringLiteral("Series %1").arg(i + 1));
        }
        const double w = (width() - (steps - 1) * 2) / double(steps);
        for (int i = 0; i < steps; ++i) {
            // Spreads the cells evenly from −1 to 1: cell 0 gives −1, cell 4 gives 0 and cell 8
            // gives 1.
            const double x = -1 + 2.0 * i / (steps - 1);
            const auto [fill, ink] = Palette::diverging(x, dark);
            const QRectF r(i * (w + 2), a.stripTop, w, 22);
            p.fillRect(r, fill);
            // With `stripEvery` at 2 the labels stay on cells 0, 2, 4, 6 and 8, so both ends and
            // the middle keep theirs. At 1 the remainder is 0 for every cell and none is skipped.
            if (i % a.stripEvery) continue;
            // Centred on its cell, and kept inside the strip at either end.
            const QString label = stripLabel(i);
            QRectF box(0, r.top(), p.fontMetrics().horizontalAdvance(label) + 2, r.height());
            box.moveCenter(r.center());
            if (box.left() < 0) box.moveLeft(0);
            if (box.right() > width()) box.moveRight(width());
            p.setPen(ink);
            p.drawText(box, Qt::AlignCenter, label);
        }
    }
    // The arrangement depends on the widths of the texts, so a new font can change the height.
    // `updateGeometry` makes the layout ask for it again; a repaint alone would keep the old
    // height.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange) updateGeometry();
    }

private:
    struct Named {
        const char* name;
        QColor color;
    };
    // An odd count puts a cell exactly on 0 and lets every other label still end on the last cell.
    // It must stay above 1, as the steps divide by `steps - 1`.
    static constexpr int steps = 9;
    // The label shows the cell's place scaled to a fifth: cell 6 lies at −1 + 1.5 = 0.5 and is
    // written as 0.1, which is 10 percent. `arrange` measures these same texts.
    static QString stripLabel(int i) { return galleryText(Format::signedPercent((-1 + 2.0 * i / (steps - 1)) * 0.2, 0)); }
    // Where the three groups go at a width: the named colours in four columns, else two, else one;
    // the series chips eight to a row, else four, else two; every label of the strip, else every
    // other. A label never has less room than its text.
    struct Arrangement {
        // The defaults are the widest arrangement; `arrange` starts from them and only ever halves
        // the columns.
        int namedColumns = 4;
        int seriesPerRow = 8;
        int stripEvery = 1;
        int seriesTop = 0;
        int stripTop = 0;
        int height = 0;
    };
    // Works from the width and the font alone and keeps nothing, so measuring and painting get the
    // same answer. The column counts halve until the widest text fits or the least count is
    // reached. At 400 wide, four columns leave 95 − 21 = 74 for a name; if the widest takes 80,
    // two columns leave 197 − 21 = 176 and the search stops.
    Arrangement arrange(int width) const {
        const QFontMetrics m(font());
        Arrangement a;
        int widest = 0;
        for (const char* name : {"accent", "gain", "gainInk", "loss", "lossInk", "warning", "warningInk", "benchmark"})
            widest = std::max(widest, m.horizontalAdvance(QString::fromLatin1(name)));
        while (a.namedColumns > 1 && (width - (a.namedColumns - 1) * 6) / a.namedColumns - 21 < widest) a.namedColumns /= 2;
        // One label stands for the eight, which differ only in their digit; the 2 added is room
        // around the text.
        const int chipText = m.horizontalAdvance(QStringLiteral("Series 8")) + 2;
        while (a.seriesPerRow > 2 && (width - (a.seriesPerRow - 1) * 4) / a.seriesPerRow < chipText) a.seriesPerRow /= 2;
        int label = 0;
        for (int i = 0; i < steps; ++i) label = std::max(label, m.horizontalAdvance(stripLabel(i)));
        // At 400 wide a cell is (400 − 16) / 9 = 42. A label may use the gap of 2 as well, so one
        // of 44 still leaves every label shown, while one of 45 drops every other.
        const int cell = (width - (steps - 1) * 2) / steps;
        // Every other label has its neighbours' cells beside it.
        if (cell + 2 < label) a.stripEvery = 2;
        // Adding the columns less one before dividing rounds the rows up. Four columns make 11 / 4
        // = 2 rows, so the chips start at 44; one row of eight chips puts the strip at 44 + 24 + 2
        // = 70, and the whole is 70 + 22 + 2 = 94 high.
        a.seriesTop = ((8 + a.namedColumns - 1) / a.namedColumns) * 20 + 4;
        a.stripTop = a.seriesTop + ((8 + a.seriesPerRow - 1) / a.seriesPerRow) * 24 + 2;
        a.height = a.stripTop + 22 + 2;
        return a;
    }
};

// The two parts a crosshair needs of a built chart: the view it lies over and the series whose
// axes place its points.
struct GalleryChart {
    QChartView* view = nullptr;
    QLineSeries* series = nullptr;
};

// Keeps a date axis's labels whole: every n-th is shown, n the least that lets each label stand
// beside the next with a space's room between them at the plot's present width; the others are
// left out rather than cut to "2…". Refitted whenever the plot area changes.
class WholeDateLabels : public QObject {
public:
    // Copies the axis's range and labels as they stand, so the axis must be filled before this is
    // made. As a child of the chart it is deleted with it.
    WholeDateLabels(QChart* chart, QCategoryAxis* axis) : QObject(chart), chart_(chart), axis_(axis) {
        // Leaving labels out takes the place of cutting them, so the axis's own shortening is
        // turned off.
        axis_->setTruncateLabels(false);
        lower_ = axis_->min();
        upper_ = axis_->max();
        for (const QString& label : axis_->categoriesLabels()) dates_.emplace_back(label, axis_->endValue(label));
        // Queued, so the fit runs from the event loop once the chart's own layout is done. New
        // labels can move the plot area again, and a direct call would change the axis in the
        // middle of that layout.
        connect(chart_, &QChart::plotAreaChanged, this, [this] { fit(); }, Qt::QueuedConnection);
    }

private:
    // Hands over the full list of labels rather than those now on the axis, so that labels left
    // out at a narrow width can come back at a wider one.
    void fit() { ChartStyle::fitDateLabels(axis_, dates_, lower_, upper_, chart_->plotArea().width(), stride_); }

    QChart* chart_;
    QCategoryAxis* axis_;
    // The range is read once at the start and given to each fit, so refitting the labels need not
    // rely on what the axis holds by then.
    double lower_ = 0, upper_ = 0;
    std::vector<std::pair<QString, double>> dates_;
    int stride_ = 1;
};

// Needs at least one point, `xs` ascending in milliseconds since 1970, and a `ys` value for every
// x, as the ends of `xs` make the time range and both lists are read by one index. `percent`
// decides both how the value domain is chosen and how the ticks are written.
GalleryChart galleryChart(const std::vector<double>& xs, const std::vector<double>& ys, const QColor& color,
                          const QPen& stroke, bool percent, const core::Currency& currency, const QPalette& pal) {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    auto* series = new QLineSeries;
    QList<QPointF> points;
    points.reserve(qsizetype(xs.size()));
    for (size_t i = 0; i < xs.size(); ++i) points.append(QPointF(xs[i], ys[i]));
    // Replacing the points in one call makes the series announce one change, where appending them
    // singly would announce one for each point.
    series->replace(points);
    // Only the width and style of `stroke` are kept: its colour gives way to `color`.
    QPen pen = stroke;
    pen.setColor(color);
    series->setPen(pen);
    chart->addSeries(series);
    auto* xAxis = new QCategoryAxis;
    const QDateTime lo = QDateTime::fromMSecsSinceEpoch(qint64(xs.front()));
    const QDateTime hi = QDateTime::fromMSecsSinceEpoch(qint64(xs.back()));
    ChartStyle::applyTimeAxis(xAxis, lo, hi);
    // A category axis takes the label texts made here, so the ticks can carry currency and percent
    // formats that a plain value axis would not write.
    auto* yAxis = new QCategoryAxis;
    yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const auto domain = kit::ChartScale::linearDomain(ys, 0.05, percent);
    yAxis->setRange(domain.lower, domain.upper);
    // On a category axis a label spans from the end before it to its own value. The start is set
    // before any tick is added, so that the first span begins at the foot of the domain.
    yAxis->setStartValue(domain.lower);
    for (double t : kit::ChartScale::linearTicks(domain, 4)) {
        const std::string label = percent ? Format::percent(t, 0) : Format::dollars(t, currency, false);
        ChartStyle::appendTick(yAxis, galleryText(label), t);
    }
    ChartStyle::applyAppearance(chart, pal);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(xAxis), static_cast<QAbstractAxis*>(yAxis)})
        ChartStyle::applyAxis(axis, pal);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // An axis can be attached only once the series and the axis are both in the same chart, so
    // these calls follow `addSeries` and `addAxis`.
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
    // No pointer is kept, as the chart owns the object. It has to come after the time axis has its
    // range and labels, which it copies.
    new WholeDateLabels(chart, xAxis);
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    return {view, series};
}

}  // namespace

// Pieces are made without a parent and get one when their layouts join the page's grid at the end.
// The columns can be built in any order, but the grid takes them last.
DesignGallery::DesignGallery(const std::filesystem::path& runFolder, const Names& names, QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);

    core::RunFolder run;
    // A run that can't be read ends the construction here, with the callout as the page's only
    // piece. The hover object is not made in that case, which is why `showHoverAndSpan` tests for
    // it.
    try {
        run = core::RunFolder::read(runFolder);
    } catch (const std::exception& e) {
        grid->addWidget(new Callout(Callout::Severity::error, QStringLiteral("The run can\u2019t be read"),
                                    QString::fromUtf8(e.what())),
                        0, 0);
        return;
    }
    const core::Currency currency = run.currency();
    // One object serves both crosshairs: an index set from either chart is the other's too. That
    // works because both are built over the same `xs`.
    hover_ = new kit::ChartHover(this);

    // Column 1: colours, callouts, tags, glance graphics and the drop target.
    auto* col1 = new QVBoxLayout;
    col1->setSpacing(8);
    col1->addWidget(galleryHeading(QStringLiteral("Colours")));
    auto* swatches = new GallerySwatches;
    // The font is set after construction, so the swatches hear of it through `changeEvent` and
    // have their height asked for again.
    swatches->setFont(Fonts::style(TextStyle::caption2));
    col1->addWidget(swatches);
    col1->addWidget(galleryHeading(QStringLiteral("Callouts")));
    col1->addWidget(new Callout(Callout::Severity::info, {}, QStringLiteral("Fills are simulated at the next open.")));
    col1->addWidget(new Callout(Callout::Severity::warning, QStringLiteral("Few trades"),
                                QStringLiteral("Fewer than 30 closed trades: the figures below are fragile.")));
    col1->addWidget(new Callout(Callout::Severity::error, {}, QStringLiteral("The data ends before the run\u2019s last day.")));
    col1->addWidget(new Callout(Callout::Severity::success, {}, QStringLiteral("The run reproduces exactly.")));
    col1->addWidget(galleryHeading(QStringLiteral("Tags")));
    auto* tags = new QHBoxLayout;
    tags->setSpacing(10);
    tags->addWidget(Tag::data(galleryText(run.manifest.dataFingerprint), false, names.data));
    tags->addWidget(Tag::data(galleryText(run.manifest.dataFingerprint), true, names.data));
    if (run.manifest.lockbox) tags->addWidget(Tag::lockbox(*run.manifest.lockbox));
    tags->addWidget(new Tag(QStringLiteral("Gain"), {}, Tag::Style::gain));
    tags->addWidget(new Tag(QStringLiteral("Loss"), {}, Tag::Style::loss));
    tags->addStretch(1);
    col1->addLayout(tags);

    // Glance graphics from the trades.
    col1->addWidget(galleryHeading(QStringLiteral("Trades at a glance")));
    // Profit over the money put in: an entry at 50 for 10 units with a point value of 1 costs 500,
    // so a profit of 25 is 0.05. Trades without an exit price are left out, as are those of no
    // cost, which would divide by zero. The cost's sign is dropped so that the return keeps the
    // sign of the profit.
    std::vector<double> returns;
    for (const auto& t : run.trades) {
        const double cost = t.entryPrice.asDollars() * t.qty.units() * t.pointValue;
        if (t.exitPrice && cost != 0) returns.push_back(t.pnl.asDollars() / std::fabs(cost));
    }
    // Starting from −0.1 and 0.1 keeps zero inside the range and the range at least 0.2 wide, so
    // the divisions below hold even with no trades or with equal returns.
    double lo = -0.1, hi = 0.1;
    for (double r : returns) {
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    constexpr int binCount = 24;
    std::vector<int64_t> bins(binCount, 0);
    // With a range of −0.1 to 0.1, a return of 0.03 falls at 0.13 / 0.2 × 24 = 15.6, so bin 15.
    // The greatest return comes out at 24, one past the end, and the clamp puts it in bin 23.
    for (double r : returns) bins[size_t(std::clamp(int((r - lo) / (hi - lo) * binCount), 0, binCount - 1))]++;
    // Where no gain and no loss lies along the graphic, as a fraction of its width: a range of
    // −0.1 to 0.3 puts it at 0.25.
    const double zero = (0 - lo) / (hi - lo);
    auto* glance = new QGridLayout;
    glance->setHorizontalSpacing(10);
    glance->setVerticalSpacing(6);
    auto caption = [](const QString& t) {
        auto* l = new QLabel(t);
        l->setFont(Fonts::style(TextStyle::caption));
        return l;
    };
    // A copy, which the callbacks below take with them. The colours are those of the moment the
    // page is built.
    const QPalette pal = palette();
    // A bin is coloured by its middle, since the one across zero holds both signs. From −0.1 to
    // 0.1, bin 11 has its middle at about −0.004 and is a loss, bin 12 at about 0.004 and is a
    // gain.
    auto* histogram = SparkGraphic::histogram(bins, std::nullopt, {zero}, [pal, lo, hi](int i) {
        return (lo + (i + 0.5) * (hi - lo) / binCount) >= 0 ? Palette::gain(pal) : Palette::loss(pal);
    });
    histogram->setFixedHeight(28);
    glance->addWidget(caption(QStringLiteral("Trade returns")), 0, 0);
    glance->addWidget(histogram, 0, 1);
    auto* dots = SparkGraphic::dots(returns, {lo, hi}, Palette::accent(pal), 4);
    dots->setFixedHeight(28);
    glance->addWidget(caption(QStringLiteral("Each trade")), 1, 0);
    glance->addWidget(dots, 1, 1);
    // Without metrics, or without a win rate in them, the graphic and its caption show 0.
    const double winRate = run.metrics && run.metrics->winRate ? *run.metrics->winRate : 0;
    auto* share = SparkGraphic::share(winRate, Palette::gain(pal));
    share->setFixedHeight(6);
    glance->addWidget(caption(galleryText("Won " + Format::percent(winRate, 1))), 2, 0);
    glance->addWidget(share, 2, 1);
    std::vector<std::optional<double>> monthly;
    std::vector<SparkGraphic::Span> spans;
    if (run.metrics) {
        const auto& m = run.metrics->monthlyReturns;
        // The latest 36 months at most: of 40, the loop reads entries 4 to 39, oldest first.
        const size_t n = std::min<size_t>(m.size(), 36);
        for (size_t i = 0; i < n; ++i) {
            monthly.push_back(m[m.size() - n + i].ret);
            // The 0.01 taken off the end leaves a gap before the next month. With 36 months a span
            // is about 0.028 − 0.01 = 0.018 wide; at 100 months nothing would be left, so the cap
            // above must stay well below that.
            spans.push_back({double(i) / n, double(i + 1) / n - 0.01});
        }
    }
    auto* area = SparkGraphic::area(monthly, spans, std::nullopt, 0.05, Palette::gain(pal));
    area->setFixedHeight(24);
    glance->addWidget(caption(QStringLiteral("Up months")), 3, 0);
    glance->addWidget(area, 3, 1);
    std::vector<std::optional<double>> shares;
    // Sample values worked out from the monthly returns, not a share read from the run: a return
    // of 0.03 gives 0.3, and 0.1 or more gives 1. Months 3, 10, 17 and so on are left without a
    // value. Reading `*monthly[i]` relies on the loop above storing a value for every month.
    for (size_t i = 0; i < monthly.size(); ++i) shares.push_back(i % 7 == 3 ? std::nullopt : std::optional(std::clamp(std::fabs(*monthly[i]) * 10, 0.0, 1.0)));
    auto* strip = SparkGraphic::strip(shares, spans, Palette::accent(pal));
    strip->setFixedHeight(10);
    glance->addWidget(caption(QStringLiteral("Months invested")), 4, 0);
    glance->addWidget(strip, 4, 1);
    const double sharpe = run.metrics && run.metrics->sharpe ? *run.metrics->sharpe : 0;
    auto* zones = new ZoneBar({{-1, 0, QStringLiteral("Losing"), Palette::loss(pal), Palette::lossInk(pal)},
                               {0, 1, QStringLiteral("Modest"), Palette::warning(pal), Palette::warningInk(pal)},
                               {1, 3, QStringLiteral("Strong"), Palette::gain(pal), Palette::gainInk(pal)}},
                              sharpe);
    glance->addWidget(caption(galleryText("Sharpe " + Format::ratio(sharpe, 2))), 5, 0);
    glance->addWidget(zones, 5, 1);
    glance->setColumnStretch(1, 1);
    col1->addLayout(glance);

    auto* dropArea = new QLabel(QStringLiteral("Projects and data"));
    dropArea->setAlignment(Qt::AlignCenter);
    dropArea->setMinimumHeight(96);
    auto* drop = new FolderDrop(dropArea, QStringLiteral("Open the Project or Import the Data"), 18,
                                [](const std::vector<QUrl>&) { return true; });
    // The drop state is set by hand, as no drag is under way on the page.
    drop->setTargeted(true, false);
    col1->addWidget(dropArea);
    col1->addStretch(1);

    // Column 2: notice bars, metric table, figure list and an inspector form.
    auto* col2 = new QVBoxLayout;
    col2->setSpacing(8);
    col2->addWidget(galleryHeading(QStringLiteral("Notice bars")));
    auto* rerun = new QPushButton(QStringLiteral("Run Again"));
    auto* changed = new NoticeBar(kit::NoticeKind::info, QStringLiteral("The script changed since this run."));
    changed->addAction(rerun);
    col2->addWidget(changed);
    col2->addWidget(new NoticeBar(kit::NoticeKind::warning, QStringLiteral("The data is 3 days behind.")));
    col2->addWidget(new NoticeBar(kit::NoticeKind::error, QStringLiteral("The update did not finish.")));
    auto* undo = new NoticeBar(kit::NoticeKind::success, QStringLiteral("Moved 2 runs to the Trash."));
    undo->addAction(new QPushButton(QStringLiteral("Undo")));
    col2->addWidget(undo);

    col2->addWidget(galleryHeading(QStringLiteral("Metrics")));
    // The Summary's own rows, as its table writes them (CAGR and total return signed), then the
    // run's end equity.
    std::vector<kit::MetricRow> rows;
    if (run.metrics) {
        const auto& m = *run.metrics;
        const kit::EquityCurve summaryCurve(run.daily, run.benchmark ? &*run.benchmark : nullptr);
        // Rows are picked by the exact text of their label, so a label renamed in the Summary
        // drops its row here without an error. The order is the Summary's, not this set's.
        static const std::set<std::string> shown{"CAGR", "Total return", "Max drawdown", "Sharpe", "Sortino", "Win rate",
                                                 "Profit factor"};
        for (kit::MetricRow& row : kit::SummaryFigures::rows(m, summaryCurve, std::nullopt, summaryCurve.hasBenchmark()))
            if (shown.contains(row.label)) rows.push_back(std::move(row));
        rows.push_back({"End equity", Format::money(m.endEquity, currency, false), Tone::neutral, {}, Tone::neutral, {}, {}});
    }
    metrics_ = new MetricTable(rows, QStringLiteral("Run"), std::nullopt, QStringLiteral("Benchmark"));
    metrics_->setFixedWidth(MetricTable::width(false, true));
    // Every row shows: the header's own height over the rows' (the two differ), inside the frame.
    metrics_->setFixedHeight(metrics_->horizontalHeader()->sizeHint().height() + metrics_->verticalHeader()->length() +
                             2 * metrics_->frameWidth());
    // The height above already fits every row, so a scroll bar would only take width from the
    // columns.
    metrics_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    metrics_->selectRow(0);
    col2->addWidget(metrics_);

    std::vector<FigureList::Item> figures;
    if (run.metrics) {
        const auto& m = *run.metrics;
        figures.push_back({QStringLiteral("Closed trades"), QLocale().toString(qlonglong(m.closedTrades)), Tone::neutral, {}});
        figures.push_back({QStringLiteral("Average win"), galleryText(Format::dollars(m.avgWin, currency, true)),
                           Tone::gain, {}});
        figures.push_back({QStringLiteral("Average loss"), galleryText(Format::dollars(m.avgLoss, currency, true)),
                           Tone::loss, {}});
        figures.push_back({QStringLiteral("Beta"), galleryText(Format::ratio(m.beta, 2)),
                           m.beta ? Tone::neutral : Tone::missing, {}});
    }
    auto* figureRow = new QHBoxLayout;
    figureRow->addWidget(new FigureList(figures));
    figureRow->addWidget(new InfoButton(QStringLiteral("Averages of closed trades, in the account’s currency.")), 0,
                         Qt::AlignTop);
    figureRow->addStretch(1);
    col2->addLayout(figureRow);

    auto* form = new InspectorForm;
    auto* settings = new InspectorSection(QStringLiteral("Run Settings"),
                                          QStringLiteral("Used by every run of this project."));
    auto* fill = new QComboBox;
    fill->addItems({QStringLiteral("Next open"), QStringLiteral("Next close")});
    settings->addRow(QStringLiteral("Fill"), fill);
    auto* slippage = new QSpinBox;
    slippage->setSuffix(QStringLiteral(" bps"));
    slippage->setValue(5);
    settings->addRow(QStringLiteral("Slippage"), slippage);
    // `front` may not be called on an empty list, so a run without days passes no value to the
    // formatter instead.
    settings->addRow(QStringLiteral("Starting equity"),
                     new QLabel(galleryText(Format::money(run.daily.empty() ? std::nullopt : std::optional(run.daily.front().equity),
                                                          currency, false))));
    settings->addRow(QStringLiteral("Short positions"), new QCheckBox(QStringLiteral("Allow")));
    settings->addWidget(new InspectorNote(QStringLiteral("Costs apply to every fill, entries and exits alike.")));
    form->addSection(settings);
    form->setMinimumHeight(170);
    // The form alone has a stretch here, so it takes the height the rest of the column leaves
    // over.
    col2->addWidget(form, 1);

    // Column 3: pane, path and selector bars over the equity and drawdown charts in a split.
    auto* col3 = new QVBoxLayout;
    col3->setSpacing(0);
    auto* paneBar = new PaneBar;
    auto* runTabs = new QLabel(QStringLiteral("Summary   Timeline   Returns   Trades"));
    paneBar->addWidget(runTabs);
    paneBar->addStretch();
    auto* inspector = new QToolButton;
    inspector->setAutoRaise(true);
    inspector->setIcon(Symbols::icon(QStringLiteral("gearshape"), Palette::secondary(pal), 14));
    inspector->setToolTip(QStringLiteral("Show Inspector"));
    paneBar->addWidget(inspector);
    col3->addWidget(paneBar);
    auto* pathTrailing = new QToolButton;
    pathTrailing->setText(QStringLiteral("Reveal"));
    // The last crumb takes the name given by the caller, or the run's own when that is empty.
    std::vector<PathCrumb> crumbs = {{QStringLiteral("Sample"), QStringLiteral("folder"), std::nullopt},
                                     {QStringLiteral("Runs"), QStringLiteral("list.bullet"), std::nullopt},
                                     {galleryText(names.run.empty() ? run.name() : names.run), QStringLiteral("chart.xyaxis.line"), Palette::accent(pal)}};
    col3->addWidget(new PathBar(crumbs, nullptr, pathTrailing));
    col3->addWidget(new SelectorBar({{QStringLiteral("folder"), QStringLiteral("Project")},
                                     {QStringLiteral("list.bullet"), QStringLiteral("Runs")},
                                     {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Issues")},
                                     {QStringLiteral("cylinder"), QStringLiteral("Data")}},
                                    1));

    // Built apart from the metrics above, so a run without metrics still gets its charts.
    const kit::EquityCurve curve(run.daily, run.benchmark ? &*run.benchmark : nullptr);
    std::vector<double> xs, equity, drawdown;
    for (const auto& s : curve.samples) {
        // From seconds to the milliseconds that the time axis and the crosshairs count in: 86,400
        // becomes 86,400,000.
        xs.push_back(double(s.date()) * 1000.0);
        equity.push_back(s.equity);
        drawdown.push_back(s.drawdown);
    }
    points_ = xs.size();
    QWidget* top = nullptr;
    QWidget* bottom = nullptr;
    // With a single point the time axis would start and end at the same moment, so two are the
    // least for a chart.
    if (xs.size() >= 2) {
        const QColor strategy = Palette::accent(pal);
        auto eq = galleryChart(xs, equity, strategy, ChartStyle::strategyLine(strategy), false, currency, pal);
        auto dd = galleryChart(xs, drawdown, Palette::loss(pal), ChartStyle::line(Palette::loss(pal)), true, currency, pal);
        // The charts outlive this constructor: their builders keep the days and equity they show.
        auto days = std::make_shared<std::vector<core::DailyRow>>(run.daily);
        // Captures by value, as the locals it reads are gone once the constructor returns; the
        // days are shared through their pointer. One index reads both the days and the curve's
        // samples, so the two must match entry for entry.
        auto readout = [=](int64_t i) {
            HoverReadout r;
            r.title = galleryText(kit::DateText::day((*days)[size_t(i)].day));
            r.rows.push_back({QStringLiteral("Equity"), strategy, {galleryText(Format::money((*days)[size_t(i)].equity, currency, false))}});
            r.rows.push_back({QStringLiteral("Drawdown"), Palette::loss(pal), {galleryText(Format::percent(curve.samples[size_t(i)].drawdown, 1))}});
            return r;
        };
        // The change compares the span's two ends: equity of 100 at `lo` and 112 at `hi` gives
        // 0.12. The footnote counts steps between rows, so a span from index 10 to 15 reads 5.
        auto measured = [=](kit::IndexSpan span) {
            HoverReadout r;
            r.title = galleryText(*kit::DateText::range((*days)[size_t(span.lo)].day, (*days)[size_t(span.hi)].day));
            const double change = curve.samples[size_t(span.hi)].equity / curve.samples[size_t(span.lo)].equity - 1;
            r.rows.push_back({QStringLiteral("Change"), strategy, {galleryText(Format::signedPercent(change, 1))}});
            r.footnote = QStringLiteral("%1 days").arg(span.hi - span.lo);
            r.action = HoverReadout::Action{QStringLiteral("Open in Timeline"), [] {}};
            return r;
        };
        equityCrosshair_ = new Crosshair(
            eq.view, eq.series, xs, hover_,
            [=](int64_t i) { return std::vector<HoverDot>{{QStringLiteral("equity"), equity[size_t(i)], strategy}}; },
            readout, true, measured);
        // A drag measures here too, but no builder of the span's figures is given. The span is
        // kept in the shared hover object, and the equity chart's `measured` writes its figures.
        drawdownCrosshair_ = new Crosshair(
            dd.view, dd.series, xs, hover_,
            [=](int64_t i) {
                return std::vector<HoverDot>{{QStringLiteral("drawdown"), drawdown[size_t(i)], Palette::loss(pal)}};
            },
            [=](int64_t i) {
                HoverReadout r;
                r.title = galleryText(kit::DateText::day((*days)[size_t(i)].day));
                r.rows.push_back({QStringLiteral("Drawdown"), Palette::loss(pal),
                                  {galleryText(Format::percent(drawdown[size_t(i)], 1))}});
                return r;
            },
            true, {});
        // The two plots start and end at one x, as the Summary's do.
        auto* stacked = new StackedPlots(this);
        stacked->add(eq.view);
        stacked->add(dd.view);
        // These pointers and the crosshairs are set only in this branch, so a page without charts
        // has none of them to offer.
        equityChart_ = eq.view;
        drawdownChart_ = dd.view;
        top = eq.view;
        bottom = dd.view;
    } else {
        // The split still gets two widgets: the message above and an empty one below.
        top = new Callout(Callout::Severity::info, {}, QStringLiteral("The run has too few days for a chart."));
        bottom = new QWidget;
    }
    auto* split = new VerticalSplit(top, bottom, 200, kit::SplitRule{120, 160});
    col3->addWidget(split, 1);

    grid->addLayout(col1, 0, 0);
    grid->addLayout(col2, 0, 1);
    grid->addLayout(col3, 0, 2);
    // Where no column needs more than its share, the widths go 10 to 9 to 13. A page 1340 wide has
    // 1272 left after margins and gaps, which gives about 398, 358 and 517.
    grid->setColumnStretch(0, 10);
    grid->setColumnStretch(1, 9);
    grid->setColumnStretch(2, 13);
}

void DesignGallery::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Wrapped texts take more lines as the page narrows: the page is never shorter than its
    // layout needs at this width, so that no piece is squeezed to make room for them.
    if (QLayout* l = layout(); l && l->hasHeightForWidth()) {
        // Setting the least height can resize the page and bring this call back. The width is then
        // the same, so the need is too, and the comparison ends the round. Testing for any
        // difference, not only for more, lets the least height fall again when the page widens.
        const int need = l->totalHeightForWidth(width());
        if (need != minimumHeight()) setMinimumHeight(need);
    }
}

// Puts a measured span and a hovered point on the charts without a pointer, through the shared
// hover object. With 100 points the span runs from 20 to 50 and the hover stands at 75; with the
// least, 8, from 1 to 4 and at 6. The hover thus lies past the span and within the points.
void DesignGallery::showHoverAndSpan() {
    if (!hover_ || points_ < 8) return;
    const int64_t n = int64_t(points_);
    hover_->setMeasure(kit::IndexSpan{n / 5, n / 2});
    hover_->setIndex(n * 3 / 4);
}

}  // namespace qm::app
