#include "app/Results/ReturnsTab.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTableView>
#include <QTextDocument>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>
#include <QAction>
#include <QVBoxLayout>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Results/ConditionSplitSection.h"
#include "app/Results/ResultSection.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/ChartScale.h"

namespace qm::app {

namespace {

QString returnsQ(const std::string& s) { return QString::fromStdString(s); }

QLabel* returnsSecondaryLabel(const QString& text, QWidget* owner) {
    auto* l = new QLabel(text);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(owner->palette()));
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

// A section: its title, subtitle and an accessory on the right, then its content.
QWidget* returnsSection(const QString& title, const QString& subtitle, QWidget* accessory, QWidget* content,
                        QWidget* owner, QLabel** subtitleOut = nullptr) {
    return resultSection(title, subtitle, accessory, content, owner->palette(), subtitleOut);
}

}  // namespace

class ReturnsFallsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    std::vector<core::RunBreakdown::Fall> falls;
    void setFalls(std::vector<core::RunBreakdown::Fall> f) {
        beginResetModel();
        falls = std::move(f);
        endResetModel();
    }
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(falls.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 7; }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        static const char* names[] = {"Peak", "Bottom", "Recovered", "Depth", "To Bottom", "To Recover", "Length"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < 7) return QString(names[s]);
        return {};
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid() || size_t(i.row()) >= falls.size()) return {};
        const auto& f = falls[size_t(i.row())];
        const QPalette pal;
        if (role == Qt::DisplayRole) {
            switch (i.column()) {
            case 0: return returnsQ(kit::DateText::day(f.peak));
            case 1: return returnsQ(kit::DateText::day(f.bottom));
            case 2: return f.recovered ? returnsQ(kit::DateText::day(*f.recovered)) : QString("Not yet");
            case 3: return returnsQ(kit::WorstFalls::depth(f.depth));
            case 4: return returnsQ(kit::WorstFalls::days(f.toBottomDays));
            case 5: return returnsQ(kit::WorstFalls::days(f.toRecoverDays));
            case 6: return returnsQ(kit::WorstFalls::days(f.lengthDays));
            }
        }
        if (role == Qt::TextAlignmentRole && i.column() >= 3) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole) {
            if (i.column() == 3) return toneInk(kit::WorstFalls::depthTone(f.depth), pal);
            if (i.column() == 2 && !f.recovered) return Palette::secondary(pal);
        }
        if (role == Qt::FontRole) return Fonts::figures(Fonts::style(TextStyle::body));
        return {};
    }
};

// MARK: tab

ReturnsTab::ReturnsTab(QWidget* parent) : QWidget(parent) {
    column_ = scrollingColumn(this);
    body_ = column_->parentWidget();
    column_->setSpacing(24);

    empty_ = new QWidget;
    auto* el = new QVBoxLayout(empty_);
    auto* et = new QLabel("No Returns");
    et->setFont(Fonts::style(TextStyle::title3));
    et->setAlignment(Qt::AlignCenter);
    el->addWidget(et);
    auto* ed = returnsSecondaryLabel("This run has no daily records to measure.", this);
    ed->setAlignment(Qt::AlignCenter);
    el->addWidget(ed);
    auto* banners = new QWidget;
    bannerHolder_ = new QVBoxLayout(banners);
    bannerHolder_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(banners);
    column_->addWidget(empty_);

    callouts_ = new QWidget;
    auto* cr = new QHBoxLayout(callouts_);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(16);
    best_ = new QLabel;
    worst_ = new QLabel;
    for (QLabel* l : {best_, worst_}) {
        l->setTextFormat(Qt::RichText);
        l->setMinimumWidth(200);
        cr->addWidget(l, 1);
    }
    column_->addWidget(callouts_);

    toggle_ = new QCheckBox;
    toggle_->setFont(Fonts::style(TextStyle::caption));
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (inputs_.setComparesOnTabs && inputs_.comparesOnTabs && inputs_.comparesOnTabs() != on)
            inputs_.setComparesOnTabs(on);
        rebuild();
    });
    years_ = new ReturnsYearTable;
    column_->addWidget(returnsSection("Yearly returns", "Calendar years, each from the previous year\u2019s close",
                                      toggle_, years_, this));
    heatmap_ = new ReturnsHeatmap;
    column_->addWidget(
        returnsSection("Monthly returns", "Each month from the previous month\u2019s close", nullptr, heatmap_, this));
    rolling_ = new ReturnsRolling;
    rollingSection_ = returnsSection("Rolling 12 months", {}, nullptr, rolling_, this, &rollingSubtitle_);
    column_->addWidget(rollingSection_);

    auto* fallsBox = new QWidget;
    auto* fb = new QVBoxLayout(fallsBox);
    fb->setContentsMargins(0, 0, 0, 0);
    fb->setSpacing(8);
    falls_ = new QTableView;
    fallsModel_ = new ReturnsFallsModel(falls_);
    falls_->setModel(fallsModel_);
    falls_->verticalHeader()->hide();
    falls_->verticalHeader()->setDefaultSectionSize(24);
    falls_->setSelectionBehavior(QAbstractItemView::SelectRows);
    falls_->setSelectionMode(QAbstractItemView::SingleSelection);
    falls_->setAlternatingRowColors(true);
    falls_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {100, 100, 100, 64, 70, 76, 64};
    for (int c = 0; c < 7; ++c) falls_->setColumnWidth(c, widths[c]);
    falls_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* showAction = new QAction("Show on Timeline", falls_);
    connect(showAction, &QAction::triggered, this, [this] {
        const auto rows = falls_->selectionModel()->selectedRows();
        if (!rows.isEmpty()) showFall(rows.first().row());
    });
    falls_->addAction(showAction);
    connect(falls_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { showFall(i.row()); });
    fb->addWidget(falls_);
    fb->addWidget(returnsSecondaryLabel("Measured as the max drawdown is, on returns that leave out deposits and "
                                        "withdrawals. Double-click a fall to see it on the Timeline.",
                                        this));
    fallsSection_ = returnsSection("Worst falls",
                                   "The deepest falls from a peak, and how long the climb back took, in calendar days",
                                   nullptr, fallsBox, this);
    column_->addWidget(fallsSection_);

    auto* splitBox = new QWidget;
    splitHolder_ = new QVBoxLayout(splitBox);
    splitHolder_->setContentsMargins(0, 0, 0, 0);
    splitSection_ = returnsSection("By condition", "Each day by whether a condition of the market held at the close before it",
                                   nullptr, splitBox, this);
    column_->addWidget(splitSection_);
    column_->addStretch(1);
}

void ReturnsTab::setInputs(kit::ReturnsInputs inputs) {
    const bool sameCompared = inputs.comparedFolder == inputs_.comparedFolder && inputs.comparedRun == inputs_.comparedRun;
    inputs_ = std::move(inputs);
    if (!sameCompared || !comparedYears_) {
        comparedYears_.reset();
        if (inputs_.comparedRun)
            comparedYears_ = kit::ComparedYears::of(*inputs_.comparedRun, inputs_.comparedFolder, inputs_.comparedTitle);
    }
    rebuild();
}

std::optional<kit::ComparedYears> ReturnsTab::shownCompared() const {
    if (!inputs_.comparedRun || !comparedYears_) return std::nullopt;
    if (inputs_.comparesOnTabs && !inputs_.comparesOnTabs()) return std::nullopt;
    if (comparedYears_->run != inputs_.comparedFolder) return std::nullopt;
    return comparedYears_;
}

bool ReturnsTab::showsEmptyState() const { return !empty_->isHidden(); }

QStringList ReturnsTab::calloutTexts() const {
    QStringList out;
    for (QLabel* l : {best_, worst_})
        if (!l->isHidden()) {
            QTextDocument doc;
            doc.setHtml(l->text());
            out << doc.toPlainText();
        }
    return out;
}

void ReturnsTab::showFall(int row) {
    if (row < 0 || size_t(row) >= fallsModel_->falls.size() || !inputs_.inspectOnTimeline || !inputs_.analysis) return;
    const auto* fall = kit::WorstFalls::find(fallsModel_->falls, fallsModel_->falls[size_t(row)].peak);
    if (fall && inputs_.showOnTimeline) return inputs_.showOnTimeline(*fall);
    std::vector<core::Day> days;
    days.reserve(inputs_.analysis->curve.samples.size());
    for (const auto& s : inputs_.analysis->curve.samples) days.push_back(s.day);
    if (auto r = kit::WorstFalls::range(*fall, days)) inputs_.inspectOnTimeline(*r);
}

void ReturnsTab::rebuild() {
    while (QLayoutItem* item = bannerHolder_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (inputs_.mismatch) bannerHolder_->addWidget(dataChangedBanner(*inputs_.mismatch));
    const bool ready = inputs_.run && inputs_.analysis && inputs_.run->metrics && !inputs_.analysis->years.empty();
    empty_->setVisible(!ready);
    for (QWidget* w : {callouts_, static_cast<QWidget*>(years_->parentWidget()), heatmap_->parentWidget()})
        w->setVisible(ready);
    rollingSection_->setVisible(ready && inputs_.breakdown && inputs_.breakdown->rolling.has_value());
    const bool hasFalls = ready && inputs_.breakdown && inputs_.breakdown->drawdowns && !inputs_.breakdown->drawdowns->empty();
    fallsSection_->setVisible(hasFalls);
    toggle_->setVisible(inputs_.comparedRun != nullptr);
    splitSection_->setVisible(ready);
    if (!ready) return;
    const core::RunFolder& run = *inputs_.run;
    const kit::RunAnalysis& analysis = *inputs_.analysis;
    benchmark_ = kit::benchmarkName(run, analysis);
    const auto compared = shownCompared();

    if (inputs_.comparedRun) {
        const QSignalBlocker block(toggle_);
        toggle_->setText(returnsQ("Beside " + inputs_.comparedTitle));
        toggle_->setToolTip(returnsQ("Show " + inputs_.comparedTitle + ", the run set beside this one on the Summary, here too"));
        toggle_->setChecked(!inputs_.comparesOnTabs || inputs_.comparesOnTabs());
    }

    const QPalette pal = palette();
    auto callout = [&](QLabel* label, const char* title, const std::optional<core::Metrics::YearReturn>& year) {
        label->setVisible(year.has_value());
        if (!year) return;
        const kit::YearRow* row = nullptr;
        for (const auto& r : analysis.years)
            if (r.year == year->year) {
                row = &r;
                break;
            }
        const std::string value = kit::Format::signedPercent(year->ret, 1);
        const QColor sc = Palette::secondary(pal);
        const QString secondary = QString("rgba(%1,%2,%3,%4)").arg(sc.red()).arg(sc.green()).arg(sc.blue()).arg(sc.alphaF());
        QString html = QString("<div style='color:%1'>%2%3</div>")
                           .arg(secondary, title, row && row->partial ? QString("&nbsp;&nbsp;<i>partial</i>") : QString());
        html += QString("<div style='font-size:%1pt; font-weight:500'>%2&nbsp;&nbsp;<span style='color:%3'>%4</span></div>")
                    .arg(Fonts::figure().pointSizeF())
                    .arg(year->year)
                    .arg(toneInk(kit::YearTable::tone(value), pal).name(), returnsQ(value));
        if (benchmark_)
            html += QString("<div style='color:%1'>%2 %3</div>")
                        .arg(secondary, returnsQ(*benchmark_),
                             returnsQ(kit::Format::signedPercent(row ? row->benchmark : std::nullopt, 1)));
        if (compared) {
            auto it = compared->returns.find(int(year->year));
            html += QString("<div style='color:%1'>%2 %3</div>")
                        .arg(secondary, returnsQ(compared->name),
                             returnsQ(kit::Format::signedPercent(
                                 it == compared->returns.end() ? std::nullopt : std::optional<double>(it->second), 1)));
        }
        label->setText(html);
        label->setToolTip(row && row->partial ? returnsQ(kit::YearTable::partialHelp(*row)) : QString());
    };
    callout(best_, "Best year", run.metrics->bestYear);
    callout(worst_, "Worst year", run.metrics->worstYear);

    const std::string runPath = run.url.string();
    if (!split_ || splitRun_ != runPath) {
        delete split_;
        split_ = new ConditionSplitSection(inputs_.split, runPath, benchmark_, run.currency());
        splitHolder_->addWidget(split_);
        splitRun_ = runPath;
    }

    years_->setRows(analysis.years, benchmark_, compared);
    heatmap_->setGrid(analysis.months, analysis.periods, inputs_.inspectOnTimeline, benchmark_, analysis.benchmarkMonths);
    if (inputs_.breakdown && inputs_.breakdown->rolling) {
        rolling_->setRolling(*inputs_.breakdown->rolling, benchmark_);
        rollingSubtitle_->setText(returnsQ(kit::RollingFigures::subtitle(inputs_.breakdown->rolling->window)));
    }
    if (hasFalls) {
        fallsModel_->setFalls(*inputs_.breakdown->drawdowns);
        falls_->setFixedHeight(24 * int(fallsModel_->falls.size()) + 28 + 4);
        int total = 2;
        for (int c = 0; c < 7; ++c) total += falls_->columnWidth(c);
        falls_->setFixedWidth(std::min(820, total));
    }
}

// MARK: year table

ReturnsYearTable::ReturnsYearTable(QWidget* parent) : QWidget(parent) {}

void ReturnsYearTable::setRows(std::vector<kit::YearRow> rows, std::optional<std::string> benchmark,
                               std::optional<kit::ComparedYears> compared) {
    rows_ = std::move(rows);
    benchmark_ = std::move(benchmark);
    compared_ = std::move(compared);
    updateGeometry();
    update();
}

QStringList ReturnsYearTable::headers() const {
    QStringList h{"Year", "Return", ""};
    if (compared_) h << returnsQ(compared_->name) << "Change";
    if (benchmark_) h << returnsQ(*benchmark_) << "Difference";
    h << "Max drawdown";
    return h;
}

std::vector<QStringList> ReturnsYearTable::cells() const {
    std::vector<QStringList> out;
    for (const auto& r : rows_) {
        QStringList c{QString::number(r.year) + (r.partial ? " partial" : ""), returnsQ(kit::Format::signedPercent(r.ret, 1)), ""};
        if (compared_) {
            auto it = compared_->returns.find(r.year);
            const std::optional<double> cr = it == compared_->returns.end() ? std::nullopt : std::optional<double>(it->second);
            c << returnsQ(kit::Format::signedPercent(cr, 1)) << returnsQ(kit::YearTable::change(r.ret, cr));
        }
        if (benchmark_) c << returnsQ(kit::Format::signedPercent(r.benchmark, 1)) << returnsQ(kit::Format::signedPercent(r.excess(), 1));
        c << returnsQ(kit::Format::percent(r.maxDrawdown, 1));
        out.push_back(c);
    }
    return out;
}

QSize ReturnsYearTable::sizeHint() const { return {760, 22 + 28 * int(rows_.size())}; }

void ReturnsYearTable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const bool dark = Palette::isDark(pal);
    const QStringList head = headers();
    const auto body = cells();
    QFont headFont = Fonts::style(TextStyle::caption);
    headFont.setWeight(QFont::Medium);
    const QFont cellFont = Fonts::figures(Fonts::style(TextStyle::body));
    // Column widths: the widest text of each column, the bar 140.
    std::vector<double> widths(size_t(head.size()), 0);
    for (int c = 0; c < head.size(); ++c) {
        widths[size_t(c)] = QFontMetricsF(headFont).horizontalAdvance(head[c]);
        for (const auto& row : body) widths[size_t(c)] = std::max(widths[size_t(c)], QFontMetricsF(cellFont).horizontalAdvance(row[c]) + (c == 0 ? 0 : 0));
    }
    widths[2] = 140;
    if (benchmark_) widths[2] = std::max(140.0, QFontMetricsF(headFont).horizontalAdvance("Return " + head[benchmark_ && compared_ ? 5 : 3]) + 30);
    std::vector<double> xs;
    double x = 0;
    for (double w : widths) {
        xs.push_back(x);
        x += w + 16;
    }
    auto cellRect = [&](int c, double y, double h) { return QRectF(xs[size_t(c)], y, widths[size_t(c)], h); };
    p.setFont(headFont);
    p.setPen(Palette::secondary(pal));
    for (int c = 0; c < head.size(); ++c) {
        if (c == 2) {
            if (!benchmark_) continue;
            const QRectF r = cellRect(2, 0, 18);
            double cx = r.left() + 4;
            QPainterPath key;
            key.addRoundedRect(QRectF(cx, r.center().y() - 3, 10, 6), 1.5, 1.5);
            p.fillPath(key, Palette::diverging(1, dark).first);
            cx += 14;
            p.drawText(QRectF(cx, 0, 60, 18), Qt::AlignLeft | Qt::AlignVCenter, "Return");
            cx += QFontMetricsF(headFont).horizontalAdvance("Return") + 8;
            p.fillRect(QRectF(cx, r.center().y() - 5, 2, 10), Palette::benchmark(pal));
            p.drawText(QRectF(cx + 6, 0, 80, 18), Qt::AlignLeft | Qt::AlignVCenter, returnsQ(*benchmark_));
            continue;
        }
        p.drawText(cellRect(c, 0, 18), (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, head[c]);
    }
    const double limit = kit::YearTable::barLimit(rows_);
    double y = 22;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const auto& r = rows_[i];
        p.fillRect(QRectF(0, y, x - 16, 1), Palette::quaternary(pal));
        const double rowTop = y + 1, h = 27;
        p.setFont(cellFont);
        for (int c = 0; c < head.size(); ++c) {
            if (c == 2) {
                const QRectF bar = cellRect(2, rowTop + (h - 14) / 2, 14);
                const double m = bar.width() / 2;
                p.fillRect(QRectF(bar.left() + m - 0.5, bar.top(), 1, bar.height()), Palette::tertiary(pal));
                if (r.ret) {
                    const double len = std::max(1.0, m / limit * std::fabs(*r.ret));
                    QPainterPath b;
                    b.addRoundedRect(QRectF(*r.ret < 0 ? bar.left() + m - len : bar.left() + m, bar.top() + 3, len, bar.height() - 6), 2, 2);
                    p.fillPath(b, Palette::diverging(*r.ret < 0 ? -1 : 1, dark).first);
                }
                if (r.benchmark) {
                    const double d = std::clamp(m / limit * *r.benchmark, -m, m);
                    p.fillRect(QRectF(bar.left() + m + d - 1, bar.top(), 2, bar.height()), Palette::benchmark(pal));
                }
                continue;
            }
            const QString text = body[i][c];
            QColor color = Palette::primary(pal);
            const bool signedCell = c == 1 || (compared_ && c == 4) || (benchmark_ && c == head.size() - 2);
            if (signedCell) color = toneInk(kit::YearTable::tone(text.toStdString()), pal);
            else if (c != 0) color = Palette::secondary(pal);
            p.setPen(color);
            if (c == 0) {
                p.drawText(cellRect(0, rowTop, h), Qt::AlignLeft | Qt::AlignVCenter, QString::number(r.year));
                if (r.partial) {
                    p.setPen(Palette::secondary(pal));
                    p.setFont(Fonts::style(TextStyle::caption2));
                    p.drawText(QRectF(xs[0] + 44, rowTop, 60, h), Qt::AlignLeft | Qt::AlignVCenter, "partial");
                    p.setFont(cellFont);
                }
                continue;
            }
            p.drawText(cellRect(c, rowTop, h), Qt::AlignRight | Qt::AlignVCenter, text);
        }
        y += 28;
    }
}

// MARK: heatmap

ReturnsHeatmap::ReturnsHeatmap(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void ReturnsHeatmap::setGrid(const kit::MonthlyGrid& grid, const kit::PeriodRanges& periods,
                             std::function<void(kit::DayWindow)> inspect, std::optional<std::string> benchmarkName,
                             std::map<kit::YearMonth, double> benchmark) {
    grid_ = grid;
    periods_ = periods;
    inspect_ = std::move(inspect);
    benchmarkName_ = std::move(benchmarkName);
    benchmark_ = std::move(benchmark);
    hovered_.reset();
    updateGeometry();
    update();
}

QSize ReturnsHeatmap::sizeHint() const { return {760, 20 + 28 * int(grid_.rows.size())}; }

QRectF ReturnsHeatmap::cellRect(int row, int month) const {
    const double left = 40, gap = 2, yearGap = 8;
    const double w = std::max(4.0, (width() - left - yearGap - gap * 12) / 13.0);
    const double x = left + (month - 1) * (w + gap) + (month == 13 ? yearGap : 0);
    return QRectF(x, 20 + row * 28, w, 26);
}

std::optional<std::pair<int, int>> ReturnsHeatmap::cellAt(QPointF point) const {
    for (size_t i = 0; i < grid_.rows.size(); ++i)
        for (int m = 1; m <= 13; ++m)
            if (cellRect(int(i), m).contains(point)) return std::pair{int(i), m};
    return std::nullopt;
}

std::optional<kit::DayWindow> ReturnsHeatmap::rangeOf(int row, int month) const {
    const int year = int(grid_.rows[size_t(row)].year);
    if (month == 13) {
        if (auto it = periods_.years.find(year); it != periods_.years.end())
            return kit::DayWindow{it->second.lower, it->second.upper};
    } else if (auto it = periods_.months.find(kit::YearMonth{year, month}); it != periods_.months.end()) {
        return kit::DayWindow{it->second.lower, it->second.upper};
    }
    return std::nullopt;
}

QString ReturnsHeatmap::helpAt(int row, int month) const {
    if (row < 0 || size_t(row) >= grid_.rows.size() || month < 1 || month > 13) return {};
    const auto& r = grid_.rows[size_t(row)];
    std::string help = month == 13 ? kit::Heatmap::yearHelp(r.year, r.total, benchmarkName_, benchmark_)
                                   : kit::Heatmap::monthHelp(kit::YearMonth{int(r.year), month}, r.months[size_t(month - 1)],
                                                             benchmarkName_, benchmark_);
    if (inspect_ && rangeOf(row, month)) help = kit::Heatmap::clickable(help);
    return returnsQ(help);
}

QString ReturnsHeatmap::cellText(int row, int month) const {
    if (row < 0 || size_t(row) >= grid_.rows.size() || month < 1 || month > 13) return {};
    const auto& r = grid_.rows[size_t(row)];
    const std::optional<double> v = month == 13 ? r.total : r.months[size_t(month - 1)];
    if (!v) return {};
    QFont font = Fonts::figures(Fonts::style(TextStyle::caption));
    if (month == 13) font.setWeight(QFont::Medium);
    const QString text = returnsQ(kit::Format::signedPercent(*v, 1));
    // Dropped, never cut, when the tile is too narrow for it.
    if (QFontMetricsF(font).horizontalAdvance(text) + 4 > cellRect(row, month).width()) return {};
    return text;
}

void ReturnsHeatmap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const bool dark = Palette::isDark(pal);
    const QLocale locale;
    const QFont header = Fonts::style(TextStyle::caption);
    p.setFont(header);
    p.setPen(Palette::secondary(pal));
    const QFontMetricsF hm(header);
    for (int m = 1; m <= 13; ++m) {
        const QRectF r = cellRect(0, m);
        QString full = m == 13 ? QStringLiteral("Year") : locale.standaloneMonthName(m, QLocale::ShortFormat);
        QString narrow = m == 13 ? QStringLiteral("Y") : locale.standaloneMonthName(m, QLocale::NarrowFormat);
        p.drawText(QRectF(r.left(), 0, r.width(), 16), Qt::AlignCenter, hm.horizontalAdvance(full) <= r.width() ? full : narrow);
    }
    QFont yearFont = Fonts::figures(Fonts::style(TextStyle::caption));
    yearFont.setWeight(QFont::Medium);
    for (size_t i = 0; i < grid_.rows.size(); ++i) {
        const auto& row = grid_.rows[i];
        p.setPen(Palette::secondary(pal));
        p.setFont(yearFont);
        p.drawText(QRectF(0, 20 + double(i) * 28, 38, 26), Qt::AlignLeft | Qt::AlignVCenter, QString::number(row.year));
        for (int m = 1; m <= 13; ++m) {
            const std::optional<double> v = m == 13 ? row.total : row.months[size_t(m - 1)];
            const QRectF r = cellRect(int(i), m);
            QPainterPath cell;
            cell.addRoundedRect(r, 4, 4);
            if (!v) {
                p.fillPath(cell, Palette::withAlpha(Palette::quaternary(pal), 0.25));
            } else {
                const auto& scale = m == 13 ? grid_.yearScale : grid_.monthScale;
                const double position = std::isfinite(*v) ? scale.position(*v) : 0.0;
                const auto [fill, ink] = Palette::diverging(position, dark);
                p.fillPath(cell, fill);
                const QString text = cellText(int(i), m);
                if (!text.isEmpty()) {
                    QFont font = Fonts::figures(Fonts::style(TextStyle::caption));
                    if (m == 13) font.setWeight(QFont::Medium);
                    p.setFont(font);
                    p.setPen(ink);
                    p.drawText(r, Qt::AlignCenter, text);
                }
            }
            if (hovered_ && hovered_->first == int(i) && hovered_->second == m) {
                p.setPen(QPen(Palette::accent(pal), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
            }
        }
    }
}

void ReturnsHeatmap::mouseMoveEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position());
    if (cell != hovered_) {
        hovered_ = cell;
        setCursor(cell && inspect_ && rangeOf(cell->first, cell->second) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void ReturnsHeatmap::leaveEvent(QEvent* event) {
    hovered_.reset();
    update();
    QWidget::leaveEvent(event);
}

bool ReturnsHeatmap::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto cell = cellAt(help->pos())) QToolTip::showText(help->globalPos(), helpAt(cell->first, cell->second), this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ReturnsHeatmap::mouseReleaseEvent(QMouseEvent* event) {
    if (!inspect_ || event->button() != Qt::LeftButton) return;
    if (const auto cell = cellAt(event->position()))
        if (const auto range = rangeOf(cell->first, cell->second)) inspect_(*range);
}

// MARK: rolling

ReturnsRolling::ReturnsRolling(QWidget* parent) : QWidget(parent) {}

void ReturnsRolling::setRolling(const core::RunBreakdown::Rolling& rolling, std::optional<std::string> benchmark) {
    strategy_ = kit::RollingFigures::points(rolling.dates, rolling.ret, "Strategy");
    benchmark_.clear();
    if (rolling.benchmarkRet) benchmark_ = kit::RollingFigures::points(rolling.dates, *rolling.benchmarkRet, benchmark.value_or("Benchmark"));
    sharpe_ = kit::RollingFigures::points(rolling.dates, rolling.sharpe, "Sharpe");
    setAccessibleName("Rolling 12-month return and Sharpe ratio");
    setAccessibleDescription(returnsQ(kit::RollingFigures::summary(strategy_)));
    update();
}

void ReturnsRolling::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const auto domain = kit::RollingFigures::timeDomain(strategy_);
    if (!domain) return;
    const double labelW = 56;
    const double plotW = std::max(10.0, width() - labelW);
    auto xOf = [&](int64_t date) {
        const double span = std::max<double>(1, double(domain->second - domain->first));
        return plotW * double(date - domain->first) / span;
    };
    auto chart = [&](const QRectF& area, const std::vector<const std::vector<kit::RollingFigures::Point>*>& series,
                     const std::vector<QColor>& colors, bool percent, const QString& caption, int tickCount) {
        QFont cap = Fonts::style(TextStyle::caption);
        cap.setWeight(QFont::Medium);
        p.setFont(cap);
        p.setPen(Palette::secondary(pal));
        p.drawText(QRectF(area.left(), area.top() - 18, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, caption);
        std::vector<double> values;
        for (const auto* s : series)
            for (const auto& pt : *s) values.push_back(pt.value);
        const kit::ClosedRange d = kit::ChartScale::linearDomain(values, 0.05, true);
        auto yOf = [&](double v) { return area.bottom() - area.height() * (v - d.lower) / (d.upper - d.lower); };
        const auto ticks = kit::ChartScale::linearTicks(d, tickCount);
        const auto step = kit::ChartScale::step(ticks);
        p.setFont(Fonts::figures(Fonts::style(TextStyle::caption2)));
        for (double t : ticks) {
            const double y = yOf(t);
            p.setPen(QPen(Palette::quaternary(pal), 0.5));
            p.drawLine(QPointF(area.left(), y), QPointF(area.left() + plotW, y));
            p.setPen(Palette::secondary(pal));
            const std::string label = percent ? kit::Format::percentUpTo(t, step ? kit::ChartScale::decimals(*step * 100) : 0)
                                              : kit::Format::ratio(t, std::max(1, step ? kit::ChartScale::decimals(*step) : 1));
            p.drawText(QRectF(area.left() + plotW + 4, y - 8, labelW - 4, 16), Qt::AlignLeft | Qt::AlignVCenter, returnsQ(label));
        }
        p.setPen(QPen(Palette::withAlpha(Palette::secondary(pal), 0.4), 1));
        p.drawLine(QPointF(area.left(), yOf(0)), QPointF(area.left() + plotW, yOf(0)));
        for (size_t s = 0; s < series.size(); ++s) {
            QPainterPath path;
            bool first = true;
            for (const auto& pt : *series[s]) {
                const QPointF q(area.left() + xOf(pt.date), yOf(pt.value));
                if (first) path.moveTo(q);
                else path.lineTo(q);
                first = false;
            }
            p.strokePath(path, QPen(colors[s], s + 1 == series.size() ? 1.5 : 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    };
    chart(QRectF(0, 20, width(), 180), {&benchmark_, &strategy_}, {Palette::benchmark(pal), Palette::accent(pal)}, true,
          "Return", 4);
    chart(QRectF(0, 236, width(), 100), {&sharpe_}, {Palette::accent(pal)}, false, "Sharpe ratio", 3);
}

}  // namespace qm::app
