/*
 * Shows a run's figures over a picked span of days, with buttons to run the selected script on
 * that span or to drop it. The figures come from the inspection, whose change signal rebuilds the
 * whole form; changes in the project's jobs, selection, data and contents touch just the run
 * button. Both paths meet in updateRunButton, which reads the current state afresh. The button
 * pointers refer into the current form and are null while it shows a spinner or a failure.
 */
#include "app/Run/RangeInspector.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/SignedValue.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectSelection.h"

namespace qm::app {

namespace {

QString rangeText(const std::string& s) { return QString::fromStdString(s); }

// One figure: signed ones in their tone, the others in monospaced digits.
QWidget* rangeFigure(const std::string& text, bool isSigned, QWidget* parent) {
    // The tone is taken from the finished text, not from the number behind it, so the colour goes
    // with the digits the reader sees.
    if (isSigned) {
        auto* v = new SignedValue(rangeText(text), kit::RangeInspection::tone(text), parent);
        v->setObjectName("rangeFigure");
        return v;
    }
    auto* l = new QLabel(rangeText(text), parent);
    l->setFont(Fonts::figures(l->font()));
    l->setObjectName("rangeFigure");
    return l;
}

// The folder is used during this call to find the ticker's text and isn't kept, while the show
// function moves on into the ticker's button.
QWidget* rangeTrade(const core::TradeRow& trade, const core::RunFolder* folder, std::function<void()> show, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(inspectorTicker(rangeText(kit::RangeInspection::ticker(trade, folder)), QFont::Normal, std::move(show), box),
                   0, Qt::AlignVCenter);
    const auto ret = kit::RangeStats::returnOnEntry(trade);
    const std::string text = kit::Format::signedPercent(ret, 1);
    // A trade without a return on entry gets the tone for a missing figure instead of one read
    // from its placeholder text.
    const kit::Tone tone = ret ? kit::RangeInspection::tone(text) : kit::Tone::missing;
    // As tall as the ticker's button and centred as its text is, so both stand on one baseline.
    auto* value = new SignedValue(rangeText(text), tone, box);
    value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(value);
    row->addStretch(1);
    return box;
}

}  // namespace

// The models are moved into m_ first, so the inspection is set up from m_.folders and not from the
// parameter, which no longer holds them.
RangeInspector::RangeInspector(RangeInspectorModels models, const kit::RunEntry& run, kit::ClosedSpan<int64_t> range,
                               QWidget* parent)
    : QWidget(parent), m_(std::move(models)), inspection_(m_.folders, run), page_(this) {
    setObjectName("rangeInspector");
    connect(&inspection_, &kit::RangeInspection::changed, this, &RangeInspector::rebuild);
    // Whether the selection runs follows the job, the selection, the open data and the lists.
    const auto onChange = [this](const QString& member) {
        // One filter serves all four connections: each sender reports its changed member by name,
        // and names not listed here leave the button as it is.
        if (member == "activeRun" || member == "selection" || member == "openData" || member == "scripts" ||
            member == "runs")
            updateRunButton();
    };
    connect(&m_.jobs, &kit::ProjectJobs::changed, this, onChange);
    connect(&m_.selection, &kit::ProjectSelection::changed, this, onChange);
    connect(&m_.data, &kit::ProjectData::changed, this, onChange);
    connect(&m_.contents, &kit::ProjectContents::changed, this, onChange);
    // Draws the page before a range is set, so there is a form from the start; the signal is
    // already connected and redraws it once the inspection reports a change.
    rebuild();
    inspection_.setRange(range);
}

void RangeInspector::updateRunButton() {
    // Project changes can arrive while the page shows a spinner or a failure, when there is no
    // button to update.
    if (!run_) return;
    // The callback is optional. Without one the button stays disabled, and testing it first avoids
    // calling an empty function.
    run_->setEnabled(m_.canRunSelection && m_.canRunSelection());
    // Named as the run's script is named now, after any rename.
    if (const auto& stats = inspection_.stats()) {
        const auto now = m_.folders.runEntry(inspection_.run().id());
        // Falls back on the name kept in the inspection when the folders no longer list the run.
        // The reference may point into now, so it must not be used beyond this block.
        const std::string& script = now ? now->script : inspection_.run().script;
        run_->setToolTip(rangeText(kit::RangeInspection::runHelp(*stats, script, QLocale())));
    }
}

void RangeInspector::rebuild() {
    InspectorForm* form = page_.freshForm();
    QWidget* body = form->body();
    // The old buttons go with the old form, which is deleted later. Clearing both pointers before
    // the early return below keeps updateRunButton from reaching a button that is gone.
    run_ = nullptr;
    clear_ = nullptr;
    const auto& stats = inspection_.stats();
    // Without figures the page is a failure text or a spinner and nothing more. The rest
    // dereferences stats, so it must not be reached.
    if (!stats) {
        auto* box = new QWidget(body);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        if (const auto& failure = inspection_.failure()) col->addWidget(inspectorAside(rangeText(*failure), box));
        else col->addWidget(inspectorSpinner(box), 0, Qt::AlignHCenter);
        form->addSection(box);
        return;
    }
    const auto* folder = inspection_.folder().get();
    const QLocale locale;
    form->addSection(new InspectorSection(QStringLiteral("Inspection Range"),
                                          rangeText(kit::RangeInspection::note(*stats, locale)), body));
    form->addSection(inspectorDivider(body));

    auto* ret = new InspectorSection(QStringLiteral("Return"), {}, body);
    const std::string strategy = kit::Format::signedPercent(stats->strategyReturn, 1, locale);
    ret->addRow(QStringLiteral("Strategy"), rangeFigure(strategy, true, ret));
    // A run without a benchmark return has neither this row nor the difference, and the difference
    // can be missing on its own as well.
    if (stats->benchmarkReturn) {
        ret->addRow(rangeText(kit::RangeInspection::benchmarkLabel(folder)),
                    rangeFigure(kit::Format::signedPercent(stats->benchmarkReturn, 1, locale), true, ret));
        if (auto diff = kit::RangeInspection::difference(*stats))
            ret->addRow(QStringLiteral("Difference"), rangeFigure(*diff, true, ret));
    }
    form->addSection(ret);
    form->addSection(inspectorDivider(body));

    auto* risk = new InspectorSection(QStringLiteral("Risk"), {}, body);
    risk->addRow(QStringLiteral("Worst fall"), rangeFigure(kit::Format::percent(stats->worstFall, 1, locale), false, risk));
    risk->addRow(QStringLiteral("Invested"), rangeFigure(kit::Format::percent(stats->invested, 1, locale), false, risk));
    form->addSection(risk);
    form->addSection(inspectorDivider(body));

    auto* trades = new InspectorSection(QStringLiteral("Trades"), {}, body);
    trades->addRow(QStringLiteral("Entered"),
                   rangeFigure(locale.toString(qlonglong(stats->trades)).toStdString(), false, trades));
    trades->addRow(QStringLiteral("Won"), rangeFigure(kit::Format::percent(stats->won, 1, locale), false, trades));
    // A trade's ticker opens its security on the Chart tab over the trade's days.
    auto showTrade = [this, last = stats->last](const core::TradeRow& t) -> std::function<void()> {
        const kit::RunEntry run = inspection_.run();
        // A trade still open has no exit day, so the range's last day stands in: entered on the
        // 3rd in a range ending on the 10th, it is shown from the 3rd to the 10th.
        const core::Day from = t.entry.day, to = t.exit ? t.exit->day : last;
        const core::SecurityID security = t.security;
        const std::optional<int64_t> strategy = t.strategy;
        kit::ProjectFigureLinks* links = &m_.links;
        return [links, run, security, strategy, from, to] { links->showSecurityOfRun(run, security, strategy, from, to); };
    };
    // Best and worst are both optional, and each row is left out when its trade is missing.
    if (stats->best) trades->addRow(QStringLiteral("Best"), rangeTrade(*stats->best, folder, showTrade(*stats->best), trades));
    if (stats->worst) trades->addRow(QStringLiteral("Worst"), rangeTrade(*stats->worst, folder, showTrade(*stats->worst), trades));
    form->addSection(trades);
    form->addSection(inspectorDivider(body));

    auto* actions = new QWidget(body);
    auto* col = new QVBoxLayout(actions);
    // Indents the buttons by the width of a row's label and its gap, so they stand under the
    // values of the rows above.
    col->setContentsMargins(InspectorRow::labelWidth + InspectorRow::gap, 0, 0, 0);
    col->setSpacing(8);
    run_ = new QPushButton(QStringLiteral("Run on This Range"), actions);
    // A copy, so the press runs the range that this button was drawn for and doesn't depend on
    // stats still being alive.
    const kit::RangeStats shown = *stats;
    connect(run_, &QPushButton::clicked, this, [this, shown] {
        kit::RangeInspection::runOnRange({m_.contents, m_.params, m_.memory, m_.runSelection}, shown);
    });
    clear_ = new QPushButton(QStringLiteral("Clear Range"), actions);
    clear_->setToolTip(QStringLiteral("Forget the picked days and show the run\u2019s info"));
    // Copied for the same reason: the closure must not hold a reference into the inspection.
    const std::string name = inspection_.run().id();
    connect(clear_, &QPushButton::clicked, this, [this, name] { kit::RangeInspection::clearRange(m_.comparisons, m_.tabs, name); });
    col->addWidget(run_, 0, Qt::AlignLeft);
    col->addWidget(clear_, 0, Qt::AlignLeft);
    form->addSection(actions);
    // Comes last because it needs run_ to be set; it gives the new button its enabled state and
    // tooltip.
    updateRunButton();
}

}  // namespace qm::app
