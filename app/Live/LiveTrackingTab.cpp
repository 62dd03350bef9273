#include "app/Live/LiveTrackingTab.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/FigureList.h"
#include "app/Design/Fonts.h"
#include "app/Design/MetricTable.h"
#include "app/Design/Palette.h"
#include "app/Results/EquityPanel.h"
#include "app/Results/ResultSection.h"
#include "app/Results/SideBySide.h"
#include "kit/Design/ChartHover.h"
#include "kit/Results/Series.h"
#include "kit/Results/TrackingTexts.h"

namespace qm::app {

namespace {

QString trackingText(const std::string& s) { return QString::fromStdString(s); }

std::vector<FigureList::Item> trackingItems(const std::vector<kit::TrackingTexts::Item>& items) {
    std::vector<FigureList::Item> out;
    for (const auto& i : items)
        out.push_back({trackingText(i.label), trackingText(i.value), i.tone,
                       i.help ? std::optional<QString>(trackingText(*i.help)) : std::nullopt});
    return out;
}

}  // namespace

LiveTrackingTab::LiveTrackingTab(const kit::LiveLoaded& loaded, QWidget* parent)
    : QWidget(parent), hover_(new kit::ChartHover(this)) {
    if (!loaded.tracking) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(centredNotice(QStringLiteral("Nothing to Compare Yet"),
                                   QStringLiteral("Import your broker\u2019s file: File \u25B8 Import Broker File\u2026")));
        return;
    }
    const auto& t = *loaded.tracking;
    const core::Currency currency = loaded.currency();
    const QPalette pal = palette();
    QVBoxLayout* col = scrollingColumn(this);
    col->setSpacing(24);

    auto* headline = resultLabel(trackingText(kit::TrackingTexts::headline(t.headline, currency)),
                                 Fonts::style(TextStyle::title3), Palette::primary(pal));
    headline->setObjectName(QStringLiteral("trackingHeadline"));
    col->addWidget(headline);

    if (loaded.replay && loaded.backtest) {
        kit::EquityCurve yours(loaded.replay->daily, nullptr);
        kit::EquityCurve backtest(loaded.backtest->daily, nullptr);
        chart_ = new EquityPanel(std::move(yours), std::nullopt, false, hover_,
                                 EquityPanel::Compared{std::move(backtest), QStringLiteral("Backtest")}, {}, currency);
        const QString title = QStringLiteral("Your account and the backtest");
        col->addWidget(resultSection(title,
                                     QStringLiteral("The backtest is the strategy from your first session with your "
                                                    "cash and deposits, filled as Quillmar models it; it\u2019s the "
                                                    "dashed line."),
                                     nullptr, chart_, pal));
        titles_ << title;
    }

    auto* block = new SideBySide(360, 300, 24);
    auto* table = new MetricTable(kit::TrackingTexts::rows(t, currency), QStringLiteral("You"), std::nullopt,
                                  QStringLiteral("Backtest"));
    table->setObjectName(QStringLiteral("trackingFigures"));
    table->verticalHeader()->setMinimumSectionSize(24);
    table->verticalHeader()->setDefaultSectionSize(24);
    table->horizontalHeader()->setFixedHeight(28);
    table->setFixedSize(std::min(440, MetricTable::width(false, true)), 176);
    auto* figures = resultSection(QStringLiteral("Figures"), QString(), nullptr, table, pal);
    figures->setMaximumWidth(440);
    block->addWidget(figures);
    block->addWidget(resultSection(QStringLiteral("Day by day"), QStringLiteral("Time-weighted daily returns, deposits left out."),
                                   nullptr, new FigureList(trackingItems(kit::TrackingTexts::relation(t.relation))), pal));
    col->addLayout(block);
    titles_ << QStringLiteral("Figures") << QStringLiteral("Day by day");

    auto* execution = new FigureList(trackingItems(kit::TrackingTexts::execution(t.execution, currency)));
    execution->setObjectName(QStringLiteral("trackingExecution"));
    col->addWidget(resultSection(QStringLiteral("Execution"),
                                 QStringLiteral("Each day\u2019s fills beside the strategy\u2019s orders on your account: "
                                                "the Fills tab lists them."),
                                 nullptr, execution, pal));
    titles_ << QStringLiteral("Execution");

    if (auto warning = kit::TrackingTexts::warnings(t.account.warnings)) {
        auto* callout = new Callout(kit::NoticeKind::warning, QString(), trackingText(*warning));
        callout->setObjectName(QStringLiteral("trackingWarnings"));
        col->addWidget(callout);
    }
    col->addStretch(1);
}

}  // namespace qm::app
