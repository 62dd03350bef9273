/*
 * Builds the Robustness page: one run's verdicts, spread charts and figures, with an offer to
 * start a check where its result is still missing. setInputs stores the inputs, renews the
 * subscription to the window's job and calls rebuild, which discards the old page and asks each
 * section method for a widget, or null where there is nothing to show. News of the job comes
 * through jobChanged, which moves the progress row in place, or queues a rebuild when a check
 * starts or ends. The kept pointers to buttons, bar and labels belong to the current page, so
 * rebuild clears them before anything else is made. SpreadCard, used by several sections, draws a
 * distribution with the run's own figure on it and lists the numbers below.
 */
#include "app/Results/RobustnessTab.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/Design/FigureList.h"
#include "app/Design/Fonts.h"
#include "app/Design/InfoButton.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/SignedValue.h"
#include "app/Design/Symbols.h"
#include "app/Results/CapacityChart.h"
#include "app/Results/ResultSection.h"
#include "app/Results/StressDumbbell.h"
#include "app/Search/VerdictPieces.h"
#include "app/Design/ViewCommands.h"
#include "core/records/LuckVerdict.h"
#include "kit/Design/Format.h"
#include "kit/Results/CapacityResult.h"
#include "kit/Results/EveryTryCopy.h"
#include "kit/Results/RandomVerdict.h"
#include "kit/Results/ReplayTexts.h"
#include "kit/Results/RobustnessTexts.h"
#include "kit/Results/SpreadScale.h"

namespace qm::app {

namespace {

QString robustQ(const std::string& s) { return QString::fromStdString(s); }

// Declared ahead because robustSection calls it, while its body needs robustCapped and the width
// constant, which come later.
QWidget* robustChart(QWidget* chart);

// A section of the page. One with an accessory (an info button) stands no wider than the page's
// charts, so the button sits at the end of the chart it speaks of, not at the far edge of a wide
// window.
QWidget* robustSection(const QString& title, const QString& subtitle, QWidget* content, const QPalette& pal,
                       QWidget* accessory = nullptr) {
    QWidget* section = resultSection(title, subtitle, accessory, content, pal);
    return accessory ? robustChart(section) : section;
}

// A widget held at the leading edge at its own maximum width; a wrapping label so held has its height
// reckoned at the width it gets.
QWidget* robustCapped(QWidget* widget) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // The widget's stretch of 1 against the spacer's 0 lets it take the width first; the spacer
    // gets what is left once the widget reaches its maximum width.
    row->addWidget(widget, 1);
    row->addStretch(0);
    return holder;
}

// The widest a chart of the page stands (the stress plot's width), at the leading edge: a chart of
// one row of figures doesn't stretch across a wide window, and the page's charts end together.
constexpr int robustChartWidth = 820;

// The maximum is set on the chart, but the widget returned is the holder around it. Callers must
// add the returned widget to their layout, not the chart they passed in.
QWidget* robustChart(QWidget* chart) {
    chart->setMaximumWidth(robustChartWidth);
    return robustCapped(chart);
}

// The noun that opens the progress text. Capacity leaves the switch for the final return, so every
// path returns a value although the switch has no default.
std::string checkNoun(RunCheckKind kind) {
    switch (kind) {
        case RunCheckKind::random: return "Random";
        case RunCheckKind::stress: return "Stress";
        case RunCheckKind::capacity: break;
    }
    return "Capacity";
}

// Handed to SpreadCard as the formatter for CAGR and drawdown; it takes an optional so that a
// missing figure can be passed straight through.
std::string robustSignedPct(std::optional<double> v) { return kit::Format::signedPercent(v, 1); }

// A check's verdict: its symbol and its title in the third-title font, semibold, coloured as the
// verdict is good, bad, undecided or not enough to tell; read as one heading.
QWidget* robustVerdict(const QString& title, core::LuckVerdict look) {
    QFont font = Fonts::style(TextStyle::title3);
    font.setWeight(QFont::DemiBold);
    return verdictHeadline(title, look, font);
}

// The random entries' verdict in the look of the verdict it stands for.
core::LuckVerdict robustVerdictLook(kit::RandomVerdict v) {
    switch (v) {
        case kit::RandomVerdict::better: return core::LuckVerdict::probablyNotLuck;
        case kit::RandomVerdict::noBetter: return core::LuckVerdict::probablyLuck;
        case kit::RandomVerdict::cantTell: return core::LuckVerdict::cantTell;
        case kit::RandomVerdict::notEnough: break;
    }
    return core::LuckVerdict::notEnough;
}

// The formatter for the Sharpe card, with two decimals; its signature has to match
// robustSignedPct's, since both go into the same SpreadCard parameter.
std::string robustRatio(std::optional<double> v) { return kit::Format::ratio(v, 2); }

}  // namespace

// MARK: spread card

class SpreadCard::Chart : public QWidget {
public:
    Chart(core::Distribution d, std::optional<double> actual, bool percent, QString actualLabel)
        : d_(d), actual_(actual), percent_(percent), actualLabel_(std::move(actualLabel)) {
        // The rows stand at fixed offsets: the run's label from 0 to 14, the rulings from 14 to 46
        // with the bars centred on 30, the tick labels from 48 to 62. A change to one of them has
        // to be checked against the others and this height.
        setFixedHeight(64);
    }

    // What layout() works out for the current width. Painting and the card's axisLabels and
    // actualLabel read the same result, so the positions reported are the positions drawn.
    struct Layout {
        std::vector<double> ticks;  // every tick's value, ruled whether labelled or not
        std::vector<AxisLabel> labels;
        std::optional<AxisLabel> actual;
    };

    static QFont tickFont() { return Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2))); }
    static QFont actualFont() {
        QFont f = Fonts::legible(Fonts::style(TextStyle::caption2));
        f.setWeight(QFont::Medium);
        return f;
    }

    // Maps a value linearly onto the chart, with 4 pixels kept free at both ends. In a chart 208
    // wide with a domain from 0 to 0.4, the value 0.1 lands at 4 + 200 × 0.25 = 54. The domain's
    // ends must differ, as their distance is the divisor.
    double xOf(const kit::ClosedRange& dom, double v) const {
        return 4 + (width() - 8) * (v - dom.lower) / (dom.upper - dom.lower);
    }

    // The ticks and their labels at this width: as many ticks (five at most) as leave every label
    // clear of its neighbours, each label centred on its tick but kept inside the chart; a label
    // that would still touch the one before it is left out. The run's own label sits over its
    // diamond, moved inward where the diamond is near an edge.
    Layout layout() const {
        Layout out;
        const kit::ClosedRange dom = kit::SpreadScale::domain(d_, actual_, percent_);
        const QFontMetricsF fm(tickFont());
        const double gap = 8, right = width();
        auto place = [&](double cx, const QString& text, double top, const QFontMetricsF& m) {
            // Rounded up with 2 pixels to spare, so that the text isn't cut by a fraction of a
            // pixel.
            const double w = std::ceil(m.horizontalAdvance(text)) + 2;
            // A label 40 wide centred on 10 would start at −10 and is moved to 0. The inner max
            // keeps the upper bound from falling below 0 when the label is wider than the chart,
            // because std::clamp needs its bounds in order.
            const double left = std::clamp(cx - w / 2, 0.0, std::max(0.0, right - w));
            return AxisLabel{QRectF(left, top, std::min(w, right), 14), text};
        };
        // Tries five ticks first and asks for one fewer until no label had to be dropped. The
        // result is stored before the test, so if even two ticks don't fit clear, that last
        // attempt stands, with all its rulings and the labels that had room.
        for (int want = 5; want >= 2; --want) {
            const auto ticks = kit::SpreadScale::ticks(dom, want);
            const auto texts = kit::SpreadScale::tickLabels(ticks, percent_);
            std::vector<AxisLabel> labels;
            bool clear = true;
            for (size_t i = 0; i < ticks.size(); ++i) {
                const AxisLabel l = place(xOf(dom, ticks[i]), robustQ(texts[i]), 48, fm);
                // Compared with the last label kept, not the last tick. If that one ends at 100, a
                // label starting at 105 is under the 108 needed and is dropped, and the next is
                // again measured from 100.
                if (!labels.empty() && l.rect.left() < labels.back().rect.right() + gap) {
                    clear = false;
                    continue;
                }
                labels.push_back(l);
            }
            out.ticks = ticks;
            out.labels = std::move(labels);
            if (clear) break;
        }
        // A missing or non-finite figure leaves this empty, and paintEvent draws no diamond under
        // the same condition.
        if (actual_ && std::isfinite(*actual_))
            out.actual = place(xOf(dom, *actual_), actualLabel_, 0, QFontMetricsF(actualFont()));
        return out;
    }

protected:
    // The domain and layout are worked out anew at each paint, so a resize needs no stored
    // geometry refreshed. Things are drawn from back to front: rulings, tick labels, wide bar,
    // narrow bar, median, then the run's diamond, which must stay visible over the rest.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette pal = palette();
        const kit::ClosedRange dom = kit::SpreadScale::domain(d_, actual_, percent_);
        auto x = [&](double v) { return xOf(dom, v); };
        const double rowY = 30;
        const Layout lay = layout();
        p.setPen(QPen(Palette::quaternary(pal), 0.5));
        for (double t : lay.ticks) p.drawLine(QPointF(x(t), 14), QPointF(x(t), 46));
        p.setFont(tickFont());
        p.setPen(Palette::secondary(pal));
        for (const auto& l : lay.labels) p.drawText(l.rect, Qt::AlignCenter, l.text);
        auto bar = [&](double a, double b, double opacity) {
            // A quantile that isn't finite has no place on the axis, so its bar is left out while
            // the rest is still drawn.
            if (!std::isfinite(a) || !std::isfinite(b)) return;
            QPainterPath path;
            const double x0 = x(std::min(a, b)), x1 = x(std::max(a, b));
            // The ends were put in order just above, so the width isn't negative; the minimum of 1
            // keeps a bar visible when both quantiles are equal.
            path.addRoundedRect(QRectF(x0, rowY - 7, std::max(x1 - x0, 1.0), 14), 7, 7);
            p.fillPath(path, Palette::withAlpha(Palette::accent(pal), opacity));
        };
        // The wide bar spans the 5th to 95th percentile and the narrow one, the 25th to 75th, is
        // laid over it. Where they overlap the colours add up to about 0.6 + 0.4 × 0.25 = 0.7 of
        // the accent, so the middle half reads clearly darker or stronger.
        bar(d_.q05, d_.q95, 0.25);
        bar(d_.q25, d_.q75, 0.6);
        if (std::isfinite(d_.q50)) {
            p.setPen(QPen(Palette::accentInk(pal), 2));
            p.drawLine(QPointF(x(d_.q50), 14), QPointF(x(d_.q50), 46));
            p.setBrush(Palette::accentInk(pal));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(x(d_.q50), rowY), 4.5, 4.5);
        }
        if (actual_ && std::isfinite(*actual_)) {
            const double ax = x(*actual_);
            QPainterPath diamond;
            diamond.moveTo(ax, rowY - 6);
            diamond.lineTo(ax + 6, rowY);
            diamond.lineTo(ax, rowY + 6);
            diamond.lineTo(ax - 6, rowY);
            diamond.closeSubpath();
            p.fillPath(diamond, Palette::primary(pal));
            p.setFont(actualFont());
            p.setPen(Palette::secondary(pal));
            if (lay.actual) p.drawText(lay.actual->rect, Qt::AlignCenter, lay.actual->text);
        }
    }

private:
    core::Distribution d_;
    std::optional<double> actual_;
    bool percent_;
    QString actualLabel_;
};

// `format` writes the figures in the list and in the spoken description, while `percent` steers
// the axis, its tick labels and the tone of the figures; the two must agree. `titled` is false
// where the surrounding section already carries the label, which still goes into the chart's
// accessible name, as in "CAGR across the replays".
SpreadCard::SpreadCard(core::Distribution dist, std::optional<double> actual, Format format, QString label, bool percent,
                       QString actualLabel, QString among, bool titled, QWidget* parent)
    : QWidget(parent) {
    const QPalette pal = palette();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    if (titled) col->addWidget(resultLabel(label, Fonts::sectionTitle(), Palette::primary(pal)));
    auto* chart = new Chart(dist, actual, percent, actualLabel);
    chart_ = chart;
    chart->setAccessibleName(label + " across " + among);
    chart->setAccessibleDescription(robustQ(kit::SpreadScale::spoken(dist, actual, actualLabel.toStdString(), format)));
    col->addWidget(chart);
    auto* list = new QWidget;
    list->setObjectName("figures");
    auto* g = new QGridLayout(list);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(16);
    g->setVerticalSpacing(4);
    const std::pair<QString, std::optional<double>> items[] = {
        {"5th percentile", dist.q05}, {"Median", dist.q50}, {"95th percentile", dist.q95}, {actualLabel, actual}};
    int r = 0;
    // The run's own value may be missing, yet its row stays: the empty optional goes to the
    // formatter and the tone like the others, so the list keeps its four rows.
    for (const auto& [name, value] : items) {
        g->addWidget(resultLabel(name, Fonts::style(TextStyle::callout), Palette::secondary(pal)), r, 0);
        auto* v = resultLabel(robustQ(format(value)), Fonts::figures(Fonts::style(TextStyle::callout)),
                              toneInk(kit::SpreadScale::tone(value, percent), pal));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // figureTexts finds the value labels by this name. The list around them is called
        // "figures", which an exact match on "figure" doesn't pick up.
        v->setObjectName("figure");
        g->addWidget(v, r, 1);
        ++r;
    }
    // The empty third column takes the spare width, so the values stay beside their names instead
    // of moving to the far edge.
    g->setColumnStretch(2, 1);
    col->addWidget(list);
}

// The chart's layout is in its own coordinates; adding the chart's position turns the rectangles
// into the card's, comparable with chartRect.
std::vector<SpreadCard::AxisLabel> SpreadCard::axisLabels() const {
    const auto lay = chart_->layout();
    auto out = lay.labels;
    for (auto& l : out) l.rect.translate(chart_->pos());
    return out;
}

std::optional<SpreadCard::AxisLabel> SpreadCard::actualLabel() const {
    auto l = chart_->layout().actual;
    if (l) l->rect.translate(chart_->pos());
    return l;
}

QRect SpreadCard::chartRect() const { return chart_->geometry(); }

QStringList SpreadCard::figureTexts() const {
    QStringList out;
    for (auto* l : findChildren<QLabel*>("figure")) out << l->text();
    return out;
}

// MARK: tab

RobustnessTab::RobustnessTab(QWidget* parent) : QWidget(parent) {
    // The layout that rebuild puts each new page into; it lasts as long as the tab, while the page
    // in it is replaced.
    column_ = scrollingColumn(this, QStringLiteral("Robustness"));
}

void RobustnessTab::setInputs(RobustnessInputs inputs) {
    inputs_ = std::move(inputs);
    // The host connects the job's signal with watch_ as its context object, so deleting it cuts
    // the connection to the previous inputs' callbacks at once. Without this, each call would add
    // another subscription, and a change would be handled several times.
    delete watch_;
    watch_ = new QObject(this);
    if (inputs_.watchJob) inputs_.watchJob(watch_, [this](bool started) { jobChanged(started); });
    rebuild();
}

void RobustnessTab::jobChanged(bool started) {
    // Kept before readJob overwrites it, so that a change of the running check can be told from
    // mere progress.
    const auto running = inputs_.running;
    if (inputs_.readJob) inputs_.readJob(inputs_);
    // A job that starts or ends changes every offer (its refusal, its progress row): draw them anew.
    if (started || running != inputs_.running) {
        // Queued because the news can arrive while a click on Start or Cancel is still being
        // handled; the page those buttons belong to is replaced only after the handler has
        // returned. Qt drops the call if the tab is destroyed first.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        return;
    }
    // There is no progress row when the running check already has a result, since its section then
    // shows that result and not the offer. The pointers are null in that case.
    if (!inputs_.running || !bar_ || !progress_) return;
    // A total below 1 counts as unknown, which also keeps the division off zero. The bar runs from
    // 0 to 1000: 51 of 200 gives 255, and an unknown count gives 0.
    const bool counted = inputs_.done && inputs_.total && *inputs_.total >= 1;
    bar_->setValue(counted ? int(1000 * double(*inputs_.done) / double(*inputs_.total)) : 0);
    progress_->setText(robustQ(kit::RobustnessTexts::checkProgress(checkNoun(*inputs_.running), inputs_.done, inputs_.total)));
}

// Found by type in the current page, so there is no pointer for rebuild to clear. Null while there
// is no page or the section shows its offer.
CapacityChart* RobustnessTab::capacityChart() const {
    return content_ ? content_->findChild<CapacityChart*>() : nullptr;
}

// starts_ holds just the checks offered for starting on the current page. One that is running or
// already has its result has no entry, and the answer is null.
QPushButton* RobustnessTab::startButton(RunCheckKind kind) const {
    auto it = starts_.find(kind);
    return it == starts_.end() ? nullptr : it->second;
}

QStringList RobustnessTab::sectionTitles() const {
    QStringList out;
    if (!content_) return out;
    for (QObject* o : content_->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->objectName().isEmpty()) out << w->objectName();
    return out;
}

// Label texts at any depth of the current page. What the charts paint and what stands on buttons
// is not among them.
QStringList RobustnessTab::texts() const {
    QStringList out;
    if (!content_) return out;
    for (auto* l : content_->findChildren<QLabel*>()) out << l->text();
    return out;
}

// What a check's section shows before it has a result: the explanation, then a progress row with
// Cancel if this check is running on the run, or else its start button. The running form adds no
// entry to starts_, and the other leaves bar_, progress_ and cancel_ alone, as another section may
// have set them.
QWidget* RobustnessTab::offer(RunCheckKind kind, const QString& explanation, const QString& button) {
    const QPalette pal = palette();
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(robustCapped(resultLabel(explanation, Fonts::style(TextStyle::body), Palette::primary(pal), true, 720)));
    if (inputs_.running == kind) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* bar = new QProgressBar;
        bar->setMaximumWidth(240);
        bar->setTextVisible(false);
        // Thousandths, the same scale jobChanged uses when it moves the bar; the two must change
        // together.
        bar->setRange(0, 1000);
        const bool counted = inputs_.done && inputs_.total && *inputs_.total >= 1;
        bar->setValue(counted ? int(1000 * double(*inputs_.done) / double(*inputs_.total)) : 0);
        bar_ = bar;
        row->addWidget(bar);
        progress_ = resultLabel(robustQ(kit::RobustnessTexts::checkProgress(checkNoun(kind), inputs_.done, inputs_.total)),
                                Fonts::figures(Fonts::style(TextStyle::body)), Palette::secondary(pal), false);
        row->addWidget(progress_);
        cancel_ = new QPushButton("Cancel");
        connect(cancel_, &QPushButton::clicked, this, [this] {
            if (inputs_.cancel) inputs_.cancel();
        });
        row->addWidget(cancel_);
        row->addStretch(1);
        col->addLayout(row);
        return box;
    }
    auto* start = new QPushButton(button);
    // Where the same command sits in the menus.
    if (kind == RunCheckKind::random) start->setToolTip(QStringLiteral("Run \u25B8 Compare with Random Entries"));
    if (kind == RunCheckKind::stress) start->setToolTip(QStringLiteral("Run \u25B8 Stress Test"));
    starts_[kind] = start;
    // Three answers are told apart: none lets the check start, a sentence disables the button and
    // is shown below it, and an empty string disables it without a word.
    const auto blocked = inputs_.blocker ? inputs_.blocker(kind) : std::nullopt;
    start->setEnabled(!blocked && inputs_.start);
    connect(start, &QPushButton::clicked, this, [this, kind] {
        if (inputs_.start) inputs_.start(kind);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(start);
    row->addStretch(1);
    col->addLayout(row);
    if (blocked && !blocked->empty())
        col->addWidget(robustCapped(resultLabel(robustQ(*blocked), Fonts::style(TextStyle::callout), Palette::secondary(pal), true, 720)));
    return box;
}

// Like the other sections it reads inputs_.run without a test, since rebuild makes no section
// unless there is a run.
QWidget* RobustnessTab::randomSection() {
    const QPalette pal = palette();
    const auto& result = inputs_.run->randomEntries;
    if (!result) {
        return robustSection(
            "Random entries", "Would entries drawn at random have done as well?",
            offer(RunCheckKind::random,
                  robustQ(kit::RobustnessTexts::randomOffer()),
                  "Compare with Random Entries"),
            pal);
    }
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    const auto v = kit::RandomVerdicts::of(*result);
    col->addWidget(robustVerdict(robustQ(kit::RobustnessTexts::verdict(v).title), robustVerdictLook(v)));
    col->addWidget(resultLabel(robustQ(kit::RobustnessTexts::randomHeadline(*result)), Fonts::style(TextStyle::body),
                               Palette::primary(pal), true, 720));
    // The spreads and the like-for-like figures need the random runs' statistics; without them the
    // verdict, the headline and the note still stand. A card is added just for the measures that
    // have a distribution.
    if (result->random) {
        auto* cards = new QHBoxLayout;
        cards->setSpacing(24);
        const auto& s = *result->random;
        if (s.sharpe.dist)
            cards->addWidget(new SpreadCard(*s.sharpe.dist, result->run.sharpe, robustRatio, "Sharpe ratio", false,
                                            "This run", "the random runs", true));
        if (s.cagr.dist)
            cards->addWidget(new SpreadCard(*s.cagr.dist, result->run.cagr, robustSignedPct, "CAGR", true, "This run",
                                            "the random runs", true));
        if (s.maxDrawdown.dist)
            cards->addWidget(new SpreadCard(*s.maxDrawdown.dist, result->run.maxDrawdown, robustSignedPct, "Max drawdown",
                                            true, "This run", "the random runs", true));
        auto* cardsRow = new QWidget;
        cardsRow->setLayout(cards);
        cards->setContentsMargins(0, 0, 0, 0);
        // The row is capped as a whole: at 820 wide, three cards with two gaps of 24 have 772 to
        // share.
        col->addWidget(robustChart(cardsRow));
        std::vector<FigureList::Item> items;
        // An empty help text is turned into no value, so that the list can tell a figure without
        // help from one with it.
        for (const auto& f : kit::RobustnessTexts::likeForLike(*result))
            items.push_back({robustQ(f.label), robustQ(f.value), kit::Tone::neutral,
                             f.help.empty() ? std::nullopt : std::optional<QString>(robustQ(f.help))});
        auto* likeForLike = new FigureList(items);
        likeForLike->setMaximumWidth(480);
        auto* holder = new QWidget;
        auto* holderRow = new QHBoxLayout(holder);
        holderRow->setContentsMargins(0, 0, 0, 0);
        holderRow->addWidget(likeForLike);
        holderRow->addStretch(1);
        col->addWidget(robustSection("Like for like", "How the random runs traded, beside this run", holder, pal));
    }
    col->addWidget(resultLabel(
        "Kept: the universe and filter, exits, stops, sizing, slots and costs. Random: which securities were entered, "
        "on which days, and their order when slots ran short. Better than random entries: at most a 5% chance random "
        "entries would do as well (p \u2264 5%). No better: more than half the random runs did at least as well.",
        Fonts::style(TextStyle::callout), Palette::secondary(pal), true, 720));
    return robustSection("Random entries", robustQ(kit::RobustnessTexts::randomSubtitle(*result)), box, pal);
}

QWidget* RobustnessTab::stressSection() {
    const QPalette pal = palette();
    const auto& result = inputs_.run->stressTests;
    if (!result) {
        return robustSection("Stress tests", "Would it survive the frictions of trading it?",
                             offer(RunCheckKind::stress,
                                   robustQ(kit::RobustnessTexts::stressOffer()),
                                   "Run Stress Tests"),
                             pal);
    }
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* controls = new QHBoxLayout;
    // The figure plotted, picked beside the section's title: CAGR, Sharpe or Max drawdown, in the
    // order of the metrics.
    picker_ = new SegmentedChoice({"CAGR", "Sharpe", "Max drawdown"}, int(metric_), [this](int i) {
        // The segment's index is cast straight to the metric and back when the picker is made, so
        // labels and enum values must keep the same order from 0. metric_ outlives the page, which
        // is how the new picker and plot keep the choice.
        metric_ = kit::StressMetric(i);
        // The callback comes from the picker itself, which rebuild discards, so the rebuild waits
        // until the callback has returned.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    picker_->setAccessibleName("Figure");
    picker_->setFont(Fonts::style(TextStyle::callout));
    copy_ = new QPushButton("Copy");
    copy_->setToolTip("Copy the stress table, tab-separated");
    // Captures the tab and not `result`, a reference into inputs_ that is fit for use only while
    // the section is being built. The rows are made from the run held at the moment of the click.
    connect(copy_, &QPushButton::clicked, this, [this] {
        copyToClipboard(robustQ(kit::RobustnessTexts::stressTable(kit::RobustnessTexts::stressRows(*inputs_.run->stressTests))));
    });
    controls->addWidget(copy_);
    controls->addStretch(1);
    col->addLayout(controls);
    dumbbell_ = new StressDumbbell(*result, metric_);
    dumbbell_->setMaximumWidth(robustChartWidth);
    col->addWidget(dumbbell_);
    auto* info = new InfoButton(QStringLiteral(
        "Stops, targets, trailing stops and time exits stay on time; a rebalancing strategy a day late ranks on the "
        "day before\u2019s scores. Quillmar gives no verdict here: how much worse is too much is yours to judge. Check "
        "It Reproduces checks these too."));
    // robustSection takes a single accessory, so the picker and the info button share one widget.
    // Passing it also caps the section at the charts' width, in line with the plot's own maximum.
    auto* accessory = new QWidget;
    auto* ar = new QHBoxLayout(accessory);
    ar->setContentsMargins(0, 0, 0, 0);
    ar->setSpacing(8);
    ar->addWidget(picker_);
    ar->addWidget(info);
    return robustSection("Stress tests", "This run again with costs doubled, a day late, missing entries and started later",
                         box, pal, accessory);
}

// Without a result this is the offer; with one, the chart, a sentence on volume with its icon, and
// the notes behind the info button.
QWidget* RobustnessTab::capacitySection() {
    const QPalette pal = palette();
    const auto& result = inputs_.run->capacityTest;
    if (!result) {
        return robustSection(
            "Capacity", "Would it hold with more money?",
            offer(RunCheckKind::capacity,
                  "Quillmar runs this strategy again with 1, 3, 10, 30 and 100 times its starting cash. Its deposits and "
                  "withdrawals, a fixed size, and the commission per trade and its minimum grow with the cash. Every "
                  "run keeps to a volume cap, this run\u2019s own or 1% of each bar\u2019s volume, so you see how much "
                  "of its buying the market couldn\u2019t take.",
                  "Run Capacity Test"),
            pal);
    }
    auto* box = new QWidget;
    // Set on the box, the tooltip also appears over children that have none of their own, because
    // Qt passes an unhandled tooltip event up to the parent.
    box->setToolTip(robustQ(kit::CapacityResult::capSentence(*result)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(new CapacityChart(*result, inputs_.run->currency()));
    // One scale with anything over volume is enough: counts of 0, 0 and 2 give the warning icon
    // and the stronger ink for the sentence below.
    bool over = false;
    for (const auto& s : result->scales) over = over || s.overVolume > 0;
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(over ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.seal.fill"),
                                    over ? Palette::warning(pal) : Palette::accent(pal), 14));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(resultLabel(robustQ(kit::CapacityResult::overVolumeSentence(*result)), Fonts::style(TextStyle::body),
                               over ? Palette::primary(pal) : Palette::secondary(pal), true, 700),
                   1, Qt::AlignTop);
    row->addStretch(0);
    col->addLayout(row);
    auto* info = new InfoButton(QStringLiteral(
        "Cut by the cap: the share of what the strategy meant to buy, or sell short, that the cap cut. Order size: the "
        "median order that filled, then the 90th percentile, each as a share of its bar\u2019s volume. Slippage stays "
        "a flat cost with no model of market impact, so these runs show only what the cap cuts; orders this large "
        "would also move the price. Quillmar gives no verdict here. Check It Reproduces checks this too."));
    return robustSection("Capacity", robustQ(kit::CapacityResult::subtitle(*result)), box, pal, info);
}

// Null without a breakdown or without counted tries, and rebuild then leaves the section out:
// unlike the checks, there is nothing to offer here.
QWidget* RobustnessTab::everyTrySection() {
    if (!inputs_.breakdown || !inputs_.breakdown->tries) return nullptr;
    const QPalette pal = palette();
    const auto& tries = *inputs_.breakdown->tries;
    // Stands in when the run has no metrics or they give no positive number of days per year. The
    // headline and the figures get the same value, so they agree with each other.
    int64_t year = 252;
    if (inputs_.run->metrics)
        if (auto per = inputs_.run->metrics->daysPerYear(); per > 0) year = per;
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    // Already in the form the headline takes, so it doesn't pass through robustVerdictLook as the
    // random entries' verdict does.
    const core::LuckVerdict v = tries.verdict();
    col->addWidget(robustVerdict(robustQ(std::string(core::luckVerdictTitle(v))), v));
    col->addWidget(resultLabel(robustQ(kit::EveryTryCopy::headline(tries, year)), Fonts::style(TextStyle::body),
                               Palette::primary(pal), true, 720));
    if (auto problem = core::triesStatusProblem(tries.status))
        col->addWidget(new NoticeBar(kit::NoticeKind::warning, robustQ(*problem)));
    // The figures appear only with a deflated Sharpe; the verdict, the headline and any warning on
    // the tries' status are shown either way.
    if (tries.deflatedSharpe) {
        std::vector<FigureList::Item> items;
        for (const auto& f : kit::EveryTryCopy::figures(tries, year))
            items.push_back({robustQ(f.label), robustQ(f.value), kit::Tone::neutral,
                             f.help.empty() ? std::nullopt : std::optional<QString>(robustQ(f.help))});
        auto* figures = new FigureList(items);
        figures->setMaximumWidth(480);
        col->addWidget(figures);
    }
    col->addWidget(resultLabel(
        "The count is a minimum: tries made outside Quillmar, in another project, or before its tries log began "
        "can\u2019t be counted. Probably not luck: Deflated Sharpe at least 95%. Probably luck: under 50%. In between, "
        "the numbers can\u2019t tell.",
        Fonts::style(TextStyle::callout), Palette::secondary(pal), true, 720));
    return robustSection("Every try", robustQ("Every try of " + tries.script + " in this project, counted"), box, pal);
}

QWidget* RobustnessTab::monteCarloSection() {
    const QPalette pal = palette();
    const auto& mc = inputs_.run->monteCarlo;
    if (!mc) {
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        const std::string sentence = kit::RobustnessTexts::monteCarloUnavailable(*inputs_.run);
        col->addWidget(resultLabel(robustQ(sentence), Fonts::style(TextStyle::body), Palette::secondary(pal)));
        // The button hangs on the wording of this sentence, which RobustnessTexts supplies.
        // Changing its opening words there without changing them here would take Run Again off the
        // page.
        if (sentence.starts_with("This run was made before")) {
            auto* again = new QPushButton("Run Again");
            again->setToolTip("Run the script again with its current setup (Ctrl+R)");
            again->setEnabled(inputs_.canRunAgain && inputs_.canRunAgain());
            connect(again, &QPushButton::clicked, this, [this] {
                if (inputs_.runAgain) inputs_.runAgain();
            });
            col->addWidget(again, 0, Qt::AlignLeft);
        }
        return robustSection("Monte Carlo", "Replays of this run\u2019s daily returns in other orders", box, pal);
    }
    // Four sections one under another: the headline, the two figures and what the replays depend on.
    auto* box = new QWidget;
    // This box wraps several titled sections, so it is given the name that sectionTitles reads
    // from the page's direct children.
    box->setObjectName("Monte Carlo");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(24);
    QFont headlineFont = Fonts::style(TextStyle::title3);
    auto* headline = resultLabel(robustQ(kit::ReplayTexts::monteCarloSummary(*mc)), headlineFont, Palette::primary(pal), true, 720);
    headline->setAccessibleName(headline->text());
    col->addWidget(robustSection("Monte Carlo", robustQ(kit::ReplayTexts::monteCarloSubtitle(*mc)), robustCapped(headline), pal));
    const auto& metrics = inputs_.run->metrics;
    // Both cards are untitled because the section above each already names the measure. Without
    // metrics the run's own value is empty, so the replays' spread is drawn without a diamond.
    col->addWidget(robustSection("CAGR", "Growth per year across the replays",
                                 robustChart(new SpreadCard(mc->cagr, metrics ? metrics->cagr : std::nullopt, robustSignedPct,
                                                            "CAGR", true, "This run", "the replays", false)),
                                 pal));
    col->addWidget(robustSection("Max drawdown", "The deepest fall from a peak in each replay",
                                 robustChart(new SpreadCard(mc->maxDrawdown,
                                                            metrics ? std::optional<double>(metrics->maxDrawdown) : std::nullopt,
                                                            robustSignedPct, "Max drawdown", true, "This run", "the replays",
                                                            false)),
                                 pal));
    auto* inputsBox = new QWidget;
    auto* inputsCol = new QVBoxLayout(inputsBox);
    inputsCol->setContentsMargins(0, 0, 0, 0);
    inputsCol->setSpacing(12);
    const QLocale locale;
    // The counts are written with the locale's digit grouping, but the seed as plain digits, so it
    // reads as the exact number to enter again.
    std::vector<FigureList::Item> items{
        {"Replays", locale.toString(qlonglong(mc->paths)), kit::Tone::neutral, std::nullopt},
        {"Mean block", robustQ(kit::ReplayTexts::meanBlock(mc->meanBlock)), kit::Tone::neutral,
         QStringLiteral("Blocks of consecutive days have random lengths averaging this, so streaks and quiet spells "
                        "stay together")},
        {"Daily returns", locale.toString(qlonglong(mc->observations)), kit::Tone::neutral, std::nullopt},
        {"Seed", robustQ(std::to_string(mc->seed)), kit::Tone::neutral,
         QStringLiteral("The same seed gives the same replays every time")}};
    auto* figures = new FigureList(items);
    figures->setMaximumWidth(480);
    inputsCol->addWidget(figures);
    inputsCol->addWidget(robustCapped(resultLabel(
        "Replays keep short-run patterns but assume the past\u2019s returns could have come in another order. They "
        "can\u2019t show a risk this history never had.",
        Fonts::style(TextStyle::callout), Palette::secondary(pal), true, 720)));
    col->addWidget(robustSection("Inputs", "Everything the replays depend on", inputsBox, pal));
    return box;
}

// Three outcomes: the spreads when the orders were drawn, a sentence with the reason when they
// were skipped, and null when there is no breakdown or it holds neither.
QWidget* RobustnessTab::tradeOrderSection() {
    const QPalette pal = palette();
    if (!inputs_.breakdown) return nullptr;
    if (inputs_.breakdown->tradeOrder) {
        const auto& t = *inputs_.breakdown->tradeOrder;
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        col->addWidget(robustChart(new SpreadCard(t.maxDrawdown, t.asTraded.maxDrawdown, robustSignedPct, "Max drawdown",
                                                  true, "As traded", "the orders", true)));
        // A streak is a count of trades, hence its own formatter and `percent` off; the cast is
        // there because the card takes its figure as a double.
        col->addWidget(robustChart(new SpreadCard(t.losingStreak, double(t.asTraded.losingStreak), kit::ReplayTexts::streak,
                                                  "Longest losing streak, in trades", false, "As traded", "the orders", true)));
        col->addWidget(robustCapped(resultLabel(robustQ(kit::ReplayTexts::tradeOrderNote(t)), Fonts::style(TextStyle::callout),
                                                Palette::secondary(pal), true, 720)));
        return robustSection("Trade order", robustQ(kit::ReplayTexts::tradeOrderSubtitle(t)), box, pal);
    }
    if (inputs_.breakdown->tradeOrderSkipped)
        return robustSection("Trade order", "The closed trades in other orders",
                             resultLabel(robustQ("No trade order: " + *inputs_.breakdown->tradeOrderSkipped + "."),
                                         Fonts::style(TextStyle::body), Palette::secondary(pal)),
                             pal);
    return nullptr;
}

// Replaces the whole page from inputs_. The old one is let go with deleteLater and content_ is
// emptied at once, so lookups such as texts() don't reach into a page that is on its way out.
void RobustnessTab::rebuild() {
    if (content_) {
        column_->removeWidget(content_);
        content_->deleteLater();
        content_ = nullptr;
    }
    // These point into the page just discarded. They are cleared before the early return below, so
    // a tab left without a run holds no dangling pointers; the section methods set them again as
    // they build.
    starts_.clear();
    cancel_ = nullptr;
    progress_ = nullptr;
    bar_ = nullptr;
    picker_ = nullptr;
    copy_ = nullptr;
    dumbbell_ = nullptr;
    if (!inputs_.run) return;
    content_ = new QWidget;
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(24);
    column_->addWidget(content_);
    if (inputs_.mismatch) col->addWidget(dataChangedBanner(*inputs_.mismatch));
    // A braced list is evaluated from left to right, so the sections are built in the order they
    // are read. They are made without a parent, and adding them to the column hands them to the
    // page, which deletes them with itself.
    for (QWidget* w : {everyTrySection(), randomSection(), stressSection(), capacitySection(), monteCarloSection(),
                       tradeOrderSection()})
        if (w) col->addWidget(w);
    // Takes the spare height below the last section, so that a short page stays at the top instead
    // of spreading out.
    col->addStretch(1);
}

}  // namespace qm::app
