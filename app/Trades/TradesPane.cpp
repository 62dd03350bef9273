#include "app/Trades/TradesPane.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStackedLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Trades/SecurityResults.h"
#include "app/Trades/TradeChartPane.h"
#include "app/Trades/TradeDistribution.h"
#include "app/Trades/TradeExcursions.h"
#include "app/Trades/TradeTable.h"
#include "kit/Design/Format.h"
#include "kit/Trades/BarHistoryCache.h"

namespace qm::app {

TradesPane::TradesPane(const core::RunFolder& run, Project project, QWidget* parent)
    : QWidget(parent), project_(std::move(project)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (run.trades.empty()) {
        auto* title = new QLabel(QStringLiteral("No Trades"), this);
        title->setFont(Fonts::sectionTitle());
        title->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(QStringLiteral("This run didn\u2019t enter a position."), this);
        text->setAlignment(Qt::AlignCenter);
        outer->addStretch();
        outer->addWidget(title);
        outer->addWidget(text);
        outer->addStretch();
        return;
    }
    model_ = kit::TradesModel::model(run);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 8, 24, 8);
    row->setSpacing(12);
    auto* view = view_ = new QComboBox(header);
    for (auto v : kit::TradesViewInfo::allCases)
        view->addItem(QString::fromUtf8(kit::TradesViewInfo::title(v).data()), int(v));
    view->setToolTip(QStringLiteral("The trade list, how trade results spread, each trade's worst and best moves, or where the money came from"));
    row->addWidget(view);
    group_ = new QComboBox(header);
    for (auto g : kit::MoneyGroupInfo::allCases) group_->addItem(QString::fromUtf8(kit::MoneyGroupInfo::title(g).data()));
    group_->setCurrentIndex(int(model_->moneyGroup()));
    group_->setToolTip(QStringLiteral("The money by security, or summed by sector or by industry"));
    row->addWidget(group_);
    figures_ = new QLabel(header);
    figures_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    figures_->setTextFormat(Qt::RichText);
    row->addWidget(figures_);
    row->addStretch();
    filter_ = new QComboBox(header);
    for (auto f : kit::TradeFilterInfo::allCases) filter_->addItem(QString::fromUtf8(kit::TradeFilterInfo::title(f).data()));
    filter_->setCurrentIndex(int(model_->filter()));
    filter_->setToolTip(QStringLiteral("Show all trades, one side, or winners or losers by P&L"));
    row->addWidget(filter_);
    search_ = new QLineEdit(header);
    search_->setPlaceholderText(QStringLiteral("Ticker, 2020, pnl < 0\u2026"));
    search_->setFixedWidth(160);
    search_->setText(QString::fromStdString(model_->query()));
    search_->setToolTip(QStringLiteral(
        "A ticker or name, and as many of these as you like: 2020 or 2020-03 (entered then), held > 20 (bars), pnl < 0, "
        "exit:stop, open, flagged, doubtful. The count, win rate and P&L are of what\u2019s listed. Esc clears it."));
    search_->installEventFilter(this);
    row->addWidget(search_);
    outer->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    outer->addWidget(line);

    auto* body = new QWidget(this);
    split_ = new QBoxLayout(QBoxLayout::TopToBottom, body);
    split_->setContentsMargins(0, 0, 0, 0);
    split_->setSpacing(1);
    table_ = new TradeTable(model_, body);
    table_->setShowOnChart(project_.showOnChart);
    if (project_.loadColumns) table_->restoreColumnState(project_.loadColumns());
    connect(table_, &TradeTable::columnsChanged, this, [this] {
        if (project_.saveColumns) project_.saveColumns(table_->columnState());
    });
    chart_ = new TradeChartPane(model_, body);
    split_->addWidget(table_, 1);
    split_->addWidget(chart_, 0);
    listBody_ = body;
    views_ = new QStackedLayout;
    views_->addWidget(body);
    outer->addLayout(views_, 1);
    connect(view_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (i < 0) return;
        const auto v = kit::TradesView(view_->itemData(i).toInt());
        if (v != model_->view())
            model_->setView(v);
        else
            showView();  // choosing the view again retries a failed breakdown
    });
    connect(group_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0) model_->setMoneyGroup(kit::MoneyGroupInfo::allCases[size_t(i)]);
    });
    connect(model_.get(), &kit::TradesModel::viewChanged, this, &TradesPane::showView);
    connect(model_.get(), &kit::TradesModel::moneyGroupChanged, this, [this] {
        if (group_->currentIndex() != int(model_->moneyGroup())) group_->setCurrentIndex(int(model_->moneyGroup()));
    });

    connect(filter_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0) model_->setFilter(kit::TradeFilterInfo::allCases[size_t(i)]);
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->setQuery(text.toStdString()); });
    connect(model_.get(), &kit::TradesModel::rowsChanged, this, &TradesPane::updateFigures);
    connect(model_.get(), &kit::TradesModel::selectionChanged, this, [this] {
        const auto open = project_.openData ? project_.openData() : std::nullopt;
        model_->loadChart(project_.bars, open ? std::optional<std::string>(open->fingerprint) : std::nullopt,
                          kit::BarHistoryCache::shared());
    });
    updateFigures();
    arrange();
    reload();
    showView();
}

void TradesPane::showView() {
    const kit::TradesView v = model_->view();
    const int at = view_->findData(int(v));
    if (at >= 0 && view_->currentIndex() != at) view_->setCurrentIndex(at);
    group_->setVisible(v == kit::TradesView::bySecurity);
    if (excursions_) excursions_->setVisible(v == kit::TradesView::excursions);
    table_->setVisible(v != kit::TradesView::excursions);
    if (v == kit::TradesView::list) {
        views_->setCurrentWidget(listBody_);
        return;
    }
    if (v == kit::TradesView::excursions) {
        // In the table's place, with the selected trade's chart beside or below; its points come
        // from the listed trades, so the engine's breakdown is not needed.
        if (!excursions_) {
            excursions_ = new TradeExcursions(model_, listBody_);
            split_->insertWidget(0, excursions_, 1);
            excursions_->show();
        }
        views_->setCurrentWidget(listBody_);
        return;
    }
    if (project_.analyze) {
        const auto open = project_.openData ? project_.openData() : std::nullopt;
        model_->loadBreakdown(project_.analyze, open ? std::optional<std::string>(open->store) : std::nullopt);
    }
    if (v == kit::TradesView::bySecurity) {
        if (!bySecurity_) {
            bySecurity_ = new SecurityResults(model_, project_.showSecurity, this);
            views_->addWidget(bySecurity_);
        }
        views_->setCurrentWidget(bySecurity_);
    } else if (v == kit::TradesView::distribution) {
        if (!distribution_) {
            distribution_ = new TradeDistribution(model_, this);
            views_->addWidget(distribution_);
        }
        views_->setCurrentWidget(distribution_);
    }
}

void TradesPane::reload() {
    if (!model_) return;
    const auto open = project_.openData ? project_.openData() : std::nullopt;
    const std::optional<std::string> fingerprint = open ? std::optional<std::string>(open->fingerprint) : std::nullopt;
    const std::optional<std::string> store = open ? std::optional<std::string>(open->store) : std::nullopt;
    if (project_.analyze) model_->loadDoubtful(project_.analyze, store, fingerprint);
    model_->loadChart(project_.bars, fingerprint, kit::BarHistoryCache::shared());
}

QString TradesPane::figuresText() const { return figures_ ? figures_->text() : QString(); }

bool TradesPane::chartBeside() const { return split_ && split_->direction() == QBoxLayout::LeftToRight; }

void TradesPane::updateFigures() {
    const kit::TradeSummary s = model_->headerSummary();
    const QLocale locale;
    const QString secondary = Palette::secondary(palette()).name();
    auto figure = [&](const QString& value, const QString& label) {
        return QStringLiteral("<b>%1</b> <span style=\"color:%2\">%3</span>").arg(value.toHtmlEscaped(), secondary, label);
    };
    QStringList parts;
    parts << figure(locale.toString(qlonglong(s.count)), s.count == 1 ? QStringLiteral("trade") : QStringLiteral("trades"));
    if (s.open > 0) parts << figure(locale.toString(qlonglong(s.open)), QStringLiteral("open"));
    parts << figure(QString::fromStdString(kit::Format::percent(s.winRate, 1)), QStringLiteral("win rate"));
    const QColor tone = s.pnl.micros > 0 ? Palette::gainInk(palette()) : (s.pnl.micros < 0 ? Palette::lossInk(palette()) : Palette::primary(palette()));
    parts << QStringLiteral("<b style=\"color:%1\">%2</b>")
                 .arg(tone.name(), QString::fromStdString(kit::Format::signedMoney(s.pnl, model_->run().currency())).toHtmlEscaped());
    figures_->setText(parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")));
}

void TradesPane::arrange() {
    if (!split_) return;
    const double w = width(), h = height();
    if (w >= 1080) {
        split_->setDirection(QBoxLayout::LeftToRight);
        chart_->setMinimumSize(0, 0);
        chart_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        chart_->setFixedWidth(int(std::lround(0.42 * w)));
    } else {
        split_->setDirection(QBoxLayout::TopToBottom);
        chart_->setMinimumSize(0, 0);
        chart_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        chart_->setFixedHeight(int(std::lround(std::min(std::max(0.5 * h, 240.0), 520.0))));
    }
}

void TradesPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool TradesPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (!search_->text().isEmpty()) search_->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::app
