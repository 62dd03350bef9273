#include "app/Results/StrategiesSection.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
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

namespace {

using F = kit::StrategyFigures;

QString strategyText(const std::string& s) { return QString::fromStdString(s); }

QColor strategyColor(int64_t index, const QPalette& pal) { return Palette::series(int(index % 8), pal); }

// A filled dot of the strategy's colour.
QLabel* strategyDot(const QColor& color) {
    QPixmap dot(8, 8);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 8, 8));
    p.end();
    auto* l = new QLabel;
    l->setPixmap(dot);
    l->setFixedSize(8, 8);
    return l;
}

// A legend key: a short stroke of the strategy's colour and its name.
QWidget* strategyKey(const QString& name, const QColor& color) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QPixmap swatch(14, 4);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0, 1, 14, 2), 1, 1);
    p.end();
    auto* s = new QLabel;
    s->setPixmap(swatch);
    row->addWidget(s);
    row->addWidget(textLabel(name, TextStyle::callout, true));
    return w;
}

// The strategy table's grid: every column as wide as its title and cells need, 16 points apart. It
// never makes its section scroll sideways: as the pane narrows, columns step aside (the cash moved,
// the bar, the win rate, the weight, then the CAGR), keeping the strategy, its P&L and its trades,
// and come back as the pane widens.
class StrategyGrid : public QWidget {
public:
    static constexpr int spacing = 16;

    StrategyGrid() {
        // Its width is the section's to give; the columns that fit decide what it shows.
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Each column's widgets (title and cells) and its place among those that step aside.
    void setColumns(std::vector<std::vector<QWidget*>> columns, std::vector<std::optional<int>> order) {
        columns_ = std::move(columns);
        order_ = std::move(order);
        fit();
    }
    QSize sizeHint() const override {
        QSize hint = QWidget::sizeHint();
        hint.setWidth(std::max(hint.width(), wholeWidth()));
        return hint;
    }

    // The row under the titles where the rule is drawn: the rule spans the shown columns, so it takes
    // no width of its own in the grid (a widget spanning every column would keep a gap for each
    // column stepped aside).
    void setRuleRow(QWidget* row) { ruleRow_ = row; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fit();
    }
    void paintEvent(QPaintEvent*) override {
        if (!ruleRow_ || columns_.empty()) return;
        int right = 0;
        for (const auto& column : columns_)
            for (const QWidget* w : column)
                if (w->isVisibleTo(this)) right = std::max(right, w->geometry().right() + 1);
        QPainter p(this);
        p.fillRect(QRect(0, ruleRow_->geometry().top(), right, 1), palette().color(QPalette::Mid));
    }

private:
    int least(size_t column) const {
        int widest = 0;
        // A bar gives way down to its least; text and figures take their whole width.
        for (const QWidget* w : columns_[column]) widest = std::max(widest, w->minimumWidth() > 0 ? w->minimumWidth() : w->sizeHint().width());
        return widest + spacing;
    }
    int wholeWidth() const {
        int sum = 0;
        for (size_t c = 0; c < columns_.size(); ++c) sum += least(c);
        return sum - spacing;
    }
    void fit() {
        std::vector<int> leasts;
        for (size_t c = 0; c < columns_.size(); ++c) leasts.push_back(least(c));
        // The first column has no spacing before it.
        const std::set<int> aside = TableStyle::stepAside(leasts, order_, width() + spacing);
        for (size_t c = 0; c < columns_.size(); ++c)
            for (QWidget* w : columns_[c]) w->setVisible(!aside.count(int(c)));
    }

    std::vector<std::vector<QWidget*>> columns_;
    std::vector<std::optional<int>> order_;
    QWidget* ruleRow_ = nullptr;
};

QLabel* figureLabel(const QString& text) {
    auto* l = textLabel(text, TextStyle::callout);
    l->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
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

double ContributionBar::fillWidth(double track) const {
    if (pnl_ == 0) return 0;
    return std::max(3.0, track * F::barFraction(pnl_, biggest_));
}

void ContributionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), height());
    p.setBrush(Palette::withAlpha(Palette::quaternary(palette()), 0.4));
    p.drawRoundedRect(track, height() / 2.0, height() / 2.0);
    const double w = std::min(fillWidth(width()), double(width()));
    if (w <= 0) return;
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(0, 0, w, height()), height() / 2.0, height() / 2.0);
}

// ---- Correlation cell ----

CorrelationCell::CorrelationCell(std::optional<double> value, bool diagonal, const QString& help, QWidget* parent)
    : QWidget(parent), value_(value) {
    text_ = diagonal ? QString() : strategyText(kit::Format::ratio(value, 2));
    const QString shown = value ? QLocale().toString(*value, 'f', 2) : QStringLiteral("undefined");
    setToolTip(help);
    setAccessibleName(help.section(QStringLiteral(": "), 0, 0) + QStringLiteral(", correlation ") + shown);
    setMaximumWidth(widest_);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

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
    if (value_) {
        const auto [fill, textColor] = Palette::diverging(*value_, Palette::isDark(palette()));
        p.setBrush(fill);
        ink = textColor;
    } else {
        p.setBrush(Palette::withAlpha(Palette::quaternary(palette()), 0.25));
    }
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    if (text_.isEmpty()) return;
    p.setPen(ink);
    p.setFont(Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption))));
    p.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- Section ----

StrategiesSection::StrategiesSection(const core::RunFolder& run, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("strategiesSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!run.portfolio) return;
    const auto& pf = *run.portfolio;
    const QPalette pal = palette();

    // The keys run on to a second line where the section is too narrow for them on one.
    auto* legend = new QWidget;
    legend->setObjectName(QStringLiteral("strategyLegend"));
    auto* keys = new FlowLayout(16, 4, legend);
    keys->setContentsMargins(0, 0, 0, 0);
    for (const auto& s : pf.strategies) keys->addWidget(strategyKey(strategyText(s.name), strategyColor(s.index, pal)));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The legend over the table, across the section's width: beside the titles it would hold the
    // section wider than a narrow pane.
    column->addWidget(legend);
    column->addWidget(table(run, F::moved(pf, run.events)));
    if (F::showsValueChart(pf, run.daily.size())) column->addWidget(valueChart(run));
    if (F::showsCorrelation(pf)) column->addWidget(correlationGrid(pf));
    outer->addWidget(resultSection(QStringLiteral("By strategy"), strategyText(F::subtitle(pf)), nullptr, content, pal));
}

QWidget* StrategiesSection::table(const core::RunFolder& run, const std::optional<std::vector<core::Money>>& moved) {
    const auto& pf = *run.portfolio;
    const QPalette pal = palette();
    const bool sleeves = pf.mode == core::PortfolioMode::sleeves;
    const int64_t biggest = F::biggest(pf);
    auto* holder = new StrategyGrid;
    holder->setObjectName(QStringLiteral("strategyTable"));
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(StrategyGrid::spacing);
    grid->setVerticalSpacing(12);

    headers_ = {QStringLiteral("Strategy"), QStringLiteral("Weight"), QStringLiteral("P&L"), QString(),
                QStringLiteral("Trades"), QStringLiteral("Won")};
    if (sleeves) headers_ << QStringLiteral("CAGR");
    if (moved) headers_ << QStringLiteral("Moved");
    std::vector<std::vector<QWidget*>> columns(size_t(headers_.size()));
    for (int c = 0; c < headers_.size(); ++c) {
        auto* h = textLabel(headers_[c], TextStyle::caption, true);
        if (c > 0) h->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (headers_[c] == QLatin1String("Moved"))
            h->setToolTip(QStringLiteral("Cash rebalancing moved into the sleeve, net: out of it when negative"));
        grid->addWidget(h, 0, c);
        columns[size_t(c)].push_back(h);
    }
    auto* ruleRow = new QWidget;
    ruleRow->setFixedHeight(1);
    grid->addWidget(ruleRow, 1, 0);
    holder->setRuleRow(ruleRow);

    const auto& currency = run.currency();
    rows_.clear();
    int r = 2;
    for (const auto& s : pf.strategies) {
        QStringList cells;
        const QColor color = strategyColor(s.index, pal);
        auto* name = new QWidget;
        auto* nameRow = new QHBoxLayout(name);
        nameRow->setContentsMargins(0, 0, 0, 0);
        nameRow->setSpacing(8);
        nameRow->addWidget(strategyDot(color));
        auto* nameLabel = textLabel(strategyText(s.name), TextStyle::callout);
        // One line, shortened in the middle past 220 points.
        nameLabel->setToolTip(nameLabel->text());
        const QString fullName = nameLabel->text();
        nameLabel->setText(nameLabel->fontMetrics().elidedText(fullName, Qt::ElideMiddle, 220));
        nameRow->addWidget(nameLabel, 1);
        grid->addWidget(name, r, 0);
        cells << fullName;

        const QString weight = strategyText(kit::PortfolioReadiness::percent(s.weight));
        grid->addWidget(figureLabel(weight), r, 1);
        cells << weight;

        const std::string pnl = kit::Format::signedDollars(s.pnl.asDollars(), currency);
        auto* pnlCell = new SignedValue(strategyText(pnl), F::tone(pnl));
        pnlCell->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
        pnlCell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(pnlCell, r, 2);
        cells << pnlCell->text();

        auto* bar = new ContributionBar(s.pnl.micros, biggest, color);
        grid->addWidget(bar, r, 3, Qt::AlignVCenter);
        cells << QString();

        const QString trades = QLocale().toString(qlonglong(s.trades));
        grid->addWidget(figureLabel(trades), r, 4);
        cells << trades;
        const QString won = strategyText(kit::Format::percent(s.winRate, 1));
        grid->addWidget(figureLabel(won), r, 5);
        cells << won;
        int c = 6;
        if (sleeves) {
            const std::string cagr = kit::Format::signedPercent(s.cagr, 1);
            auto* cagrCell = new SignedValue(strategyText(cagr), F::tone(cagr, s.cagr ? kit::Tone::neutral : kit::Tone::missing));
            cagrCell->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
            cagrCell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(cagrCell, r, c++);
            cells << cagrCell->text();
        }
        if (moved) {
            QString text;
            if (s.index >= 0 && size_t(s.index) < moved->size())
                text = strategyText(kit::Format::signedDollars((*moved)[size_t(s.index)].asDollars(), currency));
            grid->addWidget(figureLabel(text), r, c++);
            cells << text;
        }
        for (int k = 0; k < headers_.size(); ++k)
            if (QLayoutItem* item = grid->itemAtPosition(r, k); item && item->widget()) columns[size_t(k)].push_back(item->widget());
        name->setAccessibleName(cells.filter(QRegularExpression(QStringLiteral("."))).join(QStringLiteral(", ")));
        rows_.push_back(cells);
        ++r;
    }
    // The table keeps to its content at the leading edge; what the section has left stays empty.
    grid->setColumnStretch(int(headers_.size()), 1);
    std::vector<std::optional<int>> order;
    for (const QString& h : headers_) {
        if (h == QLatin1String("Moved")) order.push_back(0);
        else if (h.isEmpty()) order.push_back(1);
        else if (h == QLatin1String("Won")) order.push_back(2);
        else if (h == QLatin1String("Weight")) order.push_back(3);
        else if (h == QLatin1String("CAGR")) order.push_back(4);
        else order.push_back(std::nullopt);
    }
    holder->setColumns(std::move(columns), std::move(order));
    return holder;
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
    const double last = double(kit::instantOf(run.daily.back().day)) * 1000.0;
    auto* chart = new RunChart(first, std::max(last, first + 1), true, false);
    std::vector<double> all;
    for (size_t s = 0; s < pf.strategies.size(); ++s) {
        std::vector<double> xs, ys;
        for (const auto& point : samples) {
            if (point.strategy != s) continue;
            xs.push_back(double(kit::instantOf(point.day)) * 1000.0);
            ys.push_back(point.value);
        }
        all.insert(all.end(), ys.begin(), ys.end());
        QPen pen(strategyColor(pf.strategies[s].index, pal), 1.5);
        chart->addLine(xs, ys, pen, strategyText(pf.strategies[s].name));
    }
    const auto domain = kit::ChartScale::linearDomain(all, 0.05, false);
    const auto ticks = kit::ChartScale::linearTicks(domain, 4);
    chart->setValueAxis(domain.lower, domain.upper, ticks, kit::ResultsFormat::dollarLabels(ticks, run.currency()), {});
    chart->setFixedHeight(180);
    chart->setAccessibleName(strategyText(F::valueChartLabel(pf)));
    v->addWidget(chart);
    return holder;
}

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
    int column = 90;
    for (const auto& s : portfolio.strategies)
        column = std::max(column, QFontMetrics(captionFont).horizontalAdvance(strategyText(s.name)) + 8);
    column = std::min(column, 220);
    auto* gridHolder = new QWidget;
    gridHolder->setMaximumWidth(int(140 + (column + 3) * n));
    auto* grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    grid->setColumnMinimumWidth(0, 140);
    auto nameLabel = [](const std::string& name, bool secondary, int width) {
        auto* l = textLabel(strategyText(name), TextStyle::caption, secondary);
        l->setToolTip(l->text());
        const QString elided = l->fontMetrics().elidedText(l->text(), Qt::ElideMiddle, width);
        l->setText(elided);
        l->setMaximumWidth(width);
        return l;
    };
    for (size_t c = 0; c < n; ++c) {
        auto* head = new ElidedLabel(strategyText(portfolio.strategies[c].name));
        head->setObjectName(QStringLiteral("correlationTitle"));
        head->setFont(captionFont);
        QPalette secondary = head->palette();
        secondary.setColor(QPalette::WindowText, Palette::secondary(secondary));
        head->setPalette(secondary);
        head->setElideMode(Qt::ElideMiddle);
        head->setAlignment(Qt::AlignCenter);
        head->setToolTip(head->text());
        head->setRoom(column);
        grid->addWidget(head, 0, int(c) + 1);
    }
    for (size_t r = 0; r < n; ++r) {
        auto* rowName = nameLabel(portfolio.strategies[r].name, false, 140);
        rowName->setFixedWidth(140);
        grid->addWidget(rowName, int(r) + 1, 0);
        for (size_t c = 0; c < n; ++c) {
            const auto value = F::correlation(correlation, r, c);
            const auto help = F::cellHelp(portfolio.strategies[r].name, portfolio.strategies[c].name, value);
            auto* cell = new CorrelationCell(value, r == c, strategyText(help));
            cell->setWidest(column);
            grid->addWidget(cell, int(r) + 1, int(c) + 1);
        }
    }
    v->addWidget(gridHolder, 0, Qt::AlignLeft);
    auto* caption = textLabel(strategyText(F::caption(correlation)), TextStyle::callout, true, true);
    v->addWidget(caption);
    return holder;
}

}  // namespace qm::app
