/*
 * Draws a run's equity above its drawdown, with the benchmark and a compared run where there are
 * any, and answers the pointer with readouts. The constructor turns the curve into point lists,
 * builds both charts from them and ties each to a crosshair. The crosshairs share one hover object
 * and call back into the panel with sample indices, from which the dots, the day's readout and the
 * readout of a dragged stretch are made. Those callbacks read the stored curve, so indices and
 * plotted points have to stay in step.
 */
#include "app/Results/EquityPanel.h"

#include <QLabel>
#include <QLineSeries>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "app/Design/ChartStyle.h"
#include "app/Design/Crosshair.h"
#include "app/Design/Fonts.h"
#include "app/Design/HoverReadout.h"
#include "app/Design/Palette.h"
#include "app/Design/ChartAccess.h"
#include "app/Results/RunChart.h"
#include "kit/Design/DateText.h"
#include "kit/Results/ChartWords.h"
#include "kit/Design/Format.h"
#include "kit/Results/RangeStats.h"
#include "kit/Results/ResultsFormat.h"

namespace qm::app {

namespace {

const char* const kMeasuredKey = "measuredOnAChart";

QString equityText(const std::string& s) { return QString::fromStdString(s); }

// Dates come in seconds while the charts' x values are in milliseconds: 86400 becomes 86400000.
std::vector<double> equityMs(const std::vector<int64_t>& seconds) {
    std::vector<double> out;
    out.reserve(seconds.size());
    for (int64_t s : seconds) out.push_back(double(s) * 1000.0);
    return out;
}

}  // namespace

// Kept in the application's settings, so it outlasts the panel and the session. Without a stored
// value it is false.
bool EquityPanel::hasMeasured() { return QSettings().value(kMeasuredKey, false).toBool(); }

EquityPanel::EquityPanel(kit::EquityCurve curve, std::optional<QString> benchmarkName, bool logScale,
                         kit::ChartHover* hover, std::optional<Compared> compared, Inspect inspect,
                         const core::Currency& currency, QWidget* parent)
    : QWidget(parent),
      curve_(std::move(curve)),
      benchmarkName_(benchmarkName.value_or(QStringLiteral("Benchmark"))),
      hover_(hover),
      compared_(std::move(compared)),
      inspect_(std::move(inspect)),
      currency_(currency),
      axes_(curve_, logScale, {}, currency) {
    // The axes were first made in the initialiser list without a compared run, and are made again
    // below once its values have been gathered. The chart calls have to follow that second step.
    const QPalette pal = palette();
    const auto dates = curve_.dates();
    const auto xs = equityMs(dates);
    // The compared run's equity on the dates it shares with this run's range.
    std::vector<double> cx, cy;
    if (compared_) {
        for (const auto& s : compared_->curve.samples) {
            // The empty test comes first, since front() and back() may not be called on an empty
            // vector. Dates equal to either end are kept.
            if (dates.empty() || s.date() < dates.front() || s.date() > dates.back()) continue;
            cx.push_back(double(s.date()) * 1000.0);
            cy.push_back(s.equity);
        }
    }
    // Takes the compared values that were kept, not the whole other run, so points outside this
    // run's dates have no say in the axes.
    axes_ = kit::EquityAxes(curve_, logScale, cy, currency);
    // A curve without samples gets a range of 0 to 0.
    const double lower = xs.empty() ? 0 : xs.front(), upper = xs.empty() ? 0 : xs.back();

    std::vector<double> eq, dd;
    for (const auto& s : curve_.samples) {
        eq.push_back(s.equity);
        dd.push_back(s.drawdown);
    }
    const QColor accent = Palette::accent(pal), bench = Palette::benchmark(pal), loss = Palette::loss(pal);

    equity_ = new RunChart(lower, upper, false, logScale);
    // The fill goes down to the axis's lower edge and not to 0, which has no place on a log scale.
    equity_->addArea(xs, eq, axes_.equityDomain.lower, Palette::withAlpha(accent, 0.10), QStringLiteral("Strategy"));
    std::vector<double> bx, by, bd;
    for (const auto& b : curve_.benchmarkSamples) {
        bx.push_back(double(b.date) * 1000.0);
        by.push_back(b.equity);
        bd.push_back(b.drawdown);
    }
    if (!bx.empty()) equity_->addLine(bx, by, ChartStyle::benchmarkLine(bench), QStringLiteral("Benchmark"));
    if (!cx.empty()) equity_->addLine(cx, cy, ChartStyle::comparedLine(Palette::secondary(pal)), QStringLiteral("Compared"));
    // Added after the benchmark and the compared line. The returned series is kept because the
    // equity crosshair is attached to it.
    auto* strategy = equity_->addLine(xs, eq, ChartStyle::strategyLine(accent), QStringLiteral("Strategy"));
    const auto labels = axes_.labels();
    equity_->setValueAxis(axes_.equityDomain.lower, axes_.equityDomain.upper, axes_.equityTicks,
                          kit::ResultsFormat::dollarLabels(axes_.equityTicks, currency), labels);
    const QString equityWords = accessibilitySummary();
    setChartAccess(equity_, QStringLiteral("Equity chart"), equityWords, equityWords);
    equity_->setMinimumHeight(180);

    // Linear whatever the equity chart's scale, with the fill starting from 0, where there is no
    // drawdown. The compared run is not drawn here.
    drawdown_ = new RunChart(lower, upper, true, false);
    drawdown_->addArea(xs, dd, 0, Palette::withAlpha(loss, 0.28), QStringLiteral("Strategy"));
    if (!bx.empty()) {
        QPen pen(Palette::withAlpha(bench, 0.8), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        drawdown_->addLine(bx, bd, pen, QStringLiteral("Benchmark"));
    }
    auto* ddLine = drawdown_->addLine(xs, dd, QPen(loss, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                                      QStringLiteral("Strategy"));
    drawdown_->setValueAxis(axes_.drawdownDomain.lower, axes_.drawdownDomain.upper, axes_.drawdownTicks,
                            kit::ResultsFormat::percentLabels(axes_.drawdownTicks), labels);
    // Tests the argument, not benchmarkName_: the member has already fallen back to "Benchmark",
    // and the words need to know when no name was given.
    const QString drawdownWords = equityText(
        kit::ChartWords::drawdown(curve_, benchmarkName ? std::optional(benchmarkName->toStdString()) : std::nullopt));
    setChartAccess(drawdown_, QStringLiteral("Drawdown chart"), drawdownWords, drawdownWords);
    drawdown_->setFixedHeight(110);

    auto* caption = new QLabel(QStringLiteral("Drawdown"));
    QFont f = Fonts::style(TextStyle::caption);
    f.setWeight(QFont::Medium);
    caption->setFont(f);
    QPalette cp = caption->palette();
    cp.setColor(QPalette::WindowText, Palette::secondary(cp));
    caption->setPalette(cp);
    caption->setContentsMargins(0, 4, 0, 0);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The stretch of 1 gives spare height to the equity chart, as the drawdown chart's height is
    // fixed.
    col->addWidget(equity_, 1);
    col->addWidget(caption);
    col->addWidget(drawdown_);
    stacked_ = new StackedPlots(this);
    stacked_->add(equity_);
    stacked_->add(drawdown_);

    const bool log = logScale;
    // On a log scale the dots are placed by base-10 logarithm, so an equity of 100000 sits at 5.
    // Values of zero or less have no logarithm and get no dot. The index is used as it comes and
    // must lie within the samples.
    auto equityDots = [this, accent, bench, log](int64_t i) {
        std::vector<HoverDot> dots;
        const auto& s = curve_.samples[size_t(i)];
        auto y = [log](double v) { return log ? std::log10(v) : v; };
        if (s.benchmark && (!log || *s.benchmark > 0)) dots.push_back({QStringLiteral("benchmark"), y(*s.benchmark), bench});
        if (!log || s.equity > 0) dots.push_back({QStringLiteral("strategy"), y(s.equity), accent});
        return dots;
    };
    auto drawdownDots = [this, loss, bench](int64_t i) {
        std::vector<HoverDot> dots;
        const auto& s = curve_.samples[size_t(i)];
        if (s.benchmarkDrawdown) dots.push_back({QStringLiteral("benchmark"), *s.benchmarkDrawdown, bench});
        dots.push_back({QStringLiteral("strategy"), s.drawdown, loss});
        return dots;
    };
    auto readoutFn = [this](int64_t i) { return readout(i); };
    auto measuredFn = [this](kit::IndexSpan span) { return measureReadout(span); };
    // Both crosshairs use the same hover object, but only the equity one is given readout
    // functions; the drawdown one gets empty ones and shows its dots. The callbacks capture the
    // panel, so they must not be called after it is gone.
    equityHair_ = new Crosshair(equity_, strategy, xs, hover_, equityDots, readoutFn, true, measuredFn);
    drawdownHair_ = new Crosshair(drawdown_, ddLine, xs, hover_, drawdownDots, {}, true, {});
    connect(hover_, &kit::ChartHover::measureChanged, this, [this] {
        // Written at the first measurement only, after which readout() leaves out its hint about
        // dragging.
        if (hover_->measure() && !hasMeasured()) QSettings().setValue(kMeasuredKey, true);
    });
}

// Binary search, so the compared samples must be in date order. It finds the first sample not
// before the date and accepts it only on an exact match: with samples at 10, 20 and 30, asking for
// 20 gives that one, while 25 lands on 30 and gives nothing.
std::optional<double> EquityPanel::comparedAt(int64_t date) const {
    if (!compared_) return std::nullopt;
    const auto& s = compared_->curve.samples;
    auto it = std::lower_bound(s.begin(), s.end(), date, [](const kit::EquitySample& a, int64_t d) { return a.date() < d; });
    if (it == s.end() || it->date() != date) return std::nullopt;
    return it->equity;
}

HoverReadout EquityPanel::readout(int64_t index) const {
    const QPalette pal = palette();
    const auto& s = curve_.samples[size_t(index)];
    HoverReadout r;
    r.title = equityText(kit::DateText::day(s.day));
    r.columns = {QStringLiteral("Equity"), QStringLiteral("Drawdown")};
    r.rows.push_back({QStringLiteral("Strategy"), Palette::accent(pal),
                      {equityText(kit::Format::dollars(s.equity, currency_, false)),
                       equityText(kit::Format::percent(s.drawdown, 1))}});
    // On a day the compared run has no sample for, its row is left out. Where there is one, the
    // drawdown cell is an empty string, which keeps the row at two columns.
    if (compared_)
        if (auto v = comparedAt(s.date()))
            r.rows.push_back({compared_->title, Palette::secondary(pal),
                              {equityText(kit::Format::dollars(*v, currency_, false)), QString()}});
    // Depends on the curve as a whole, not on this day, so the row stays in place as the pointer
    // moves over days without a benchmark value.
    if (curve_.hasBenchmark())
        r.rows.push_back({benchmarkName_, Palette::benchmark(pal),
                          {equityText(kit::Format::dollars(s.benchmark, currency_, false)),
                           equityText(kit::Format::percent(s.benchmarkDrawdown, 1))}});
    if (!hasMeasured()) r.footnote = QStringLiteral("Drag across the chart to measure a stretch");
    return r;
}

HoverReadout EquityPanel::measureReadout(kit::IndexSpan span) const {
    const QPalette pal = palette();
    const int64_t last = int64_t(curve_.samples.size()) - 1;
    // Holds both ends to the last sample before they are used as indices: with 250 samples an end
    // of 260 becomes 249.
    const int64_t lo = std::min(span.lo, last), hi = std::min(span.hi, last);
    auto stats = kit::RangeStats::make(curve_, {}, {}, span.lo, span.hi);
    HoverReadout r;
    r.title = equityText(kit::DateText::day(curve_.samples[size_t(lo)].day) + " \u2013 " +
                         kit::DateText::day(curve_.samples[size_t(hi)].day));
    r.columns = {QStringLiteral("Return"), QStringLiteral("Worst fall")};
    r.rows.push_back({QStringLiteral("Strategy"), Palette::accent(pal),
                      {equityText(kit::Format::signedPercent(stats ? stats->strategyReturn : std::nullopt, 1)),
                       equityText(kit::Format::percent(stats ? std::optional<double>(stats->worstFall) : std::nullopt, 1))}});
    // The compared run is measured only if it has a value on each day of the stretch; the loop
    // stops at the first gap and the row is dropped, as a fall within the gap would go unseen.
    if (compared_) {
        std::vector<double> values;
        bool whole = true;
        for (int64_t i = lo; i <= hi && whole; ++i) {
            auto v = comparedAt(curve_.samples[size_t(i)].date());
            if (v)
                values.push_back(*v);
            else
                whole = false;
        }
        // The first value is the divisor, so it must be above zero. Values of 100, 90 and 120 give
        // 120 / 100 - 1, a return of 20%.
        if (whole && !values.empty() && values.front() > 0)
            r.rows.push_back({compared_->title, Palette::secondary(pal),
                              {equityText(kit::Format::signedPercent(values.back() / values.front() - 1, 1)),
                               equityText(kit::Format::percent(kit::RangeStats::worstFallOf(values), 1))}});
    }
    if (curve_.hasBenchmark())
        r.rows.push_back({benchmarkName_, Palette::benchmark(pal),
                          {equityText(kit::Format::signedPercent(stats ? stats->benchmarkReturn : std::nullopt, 1)),
                           equityText(kit::Format::percent(stats ? stats->benchmarkWorstFall : std::nullopt, 1))}});
    const QString span_ = QString::fromStdString(
        kit::ResultsFormat::calendarSpan(curve_.samples[size_t(lo)].day, curve_.samples[size_t(hi)].day));
    r.footnote = span_ + QStringLiteral(" \u00b7 ") + QLocale().toString(qlonglong(span.hi - span.lo + 1)) +
                 QStringLiteral(" trading days");
    // The action is offered only when a callback was given. It holds its own copies of callback
    // and span, so it does not need the panel when it is run.
    if (inspect_) {
        auto inspect = inspect_;
        r.action = HoverReadout::Action{QStringLiteral("Inspect on Timeline"), [inspect, span] { inspect(span); }};
    }
    return r;
}

// Reads curve, currency and benchmark name, which the initialiser list sets before the constructor
// body calls this. An empty curve gives an empty text.
QString EquityPanel::accessibilitySummary() const {
    if (curve_.samples.empty()) return {};
    const auto& a = curve_.samples.front();
    const auto& b = curve_.samples.back();
    QString text = QStringLiteral("From %1 on %2 to %3 on %4.")
                       .arg(equityText(kit::Format::dollars(a.equity, currency_, false)),
                            equityText(kit::DateText::day(a.day)),
                            equityText(kit::Format::dollars(b.equity, currency_, false)),
                            equityText(kit::DateText::day(b.day)));
    if (!curve_.benchmarkSamples.empty()) {
        // The benchmark's own last sample, which need not fall on the run's last day; the sentence
        // therefore gives no date.
        const auto& l = curve_.benchmarkSamples.back();
        text += QStringLiteral(" %1 ended at %2.")
                    .arg(benchmarkName_.isEmpty() ? QStringLiteral("Benchmark") : benchmarkName_,
                         equityText(kit::Format::dollars(l.equity, currency_, false)));
    }
    return text;
}

}  // namespace qm::app
