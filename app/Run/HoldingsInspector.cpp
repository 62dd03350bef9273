/*
 * Lays out a run's positions and account at one close as sections of a form. The inspection
 * supplies the figures and signals changes; each signal discards the form and builds it again from
 * the top, with the private position method drawing one block per holding. Clicking a ticker
 * leaves the page through the figure links, carrying the run, the security, the strategy and a
 * span of days. Amounts are turned into text here or by the kit's formatters, so the widgets hold
 * finished strings.
 */
#include "app/Run/HoldingsInspector.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/Tag.h"
#include "app/Design/TextLabel.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Results/HoldingsFigures.h"

namespace qm::app {

namespace {

QString holdText(const std::string& s) { return QString::fromStdString(s); }

// Sets the figures font on top of the style's own, so the size of the chosen style is kept.
QLabel* holdLine(const std::string& text, TextStyle style, bool secondary, QWidget* parent) {
    QLabel* l = textLabel(holdText(text), style, secondary, false, parent);
    l->setFont(Fonts::figures(l->font()));
    return l;
}

// The stretch between the two pushes the trailing widget to the right edge. A null trail is
// allowed and leaves the lead alone on the left.
QWidget* holdRow(QWidget* parent, QWidget* lead, QWidget* trail) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(lead, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (trail) row->addWidget(trail, 0, Qt::AlignVCenter);
    return w;
}

}  // namespace

HoldingsInspector::HoldingsInspector(kit::ProjectFolders& folders, kit::EngineClient& engine, kit::ProjectFigureLinks& links,
                                     const kit::RunEntry& run, std::optional<int64_t> index, QWidget* parent)
    : QWidget(parent), links_(links), inspection_(folders, engine, run), page_(this) {
    setObjectName("holdingsInspector");
    connect(&inspection_, &kit::HoldingsInspection::changed, this, &HoldingsInspector::rebuild);
    inspection_.setIndex(index);
    // Setting the index may already have signalled a change and so built the form. Rebuilding
    // without this check would then draw the same page twice; leaving it out would show nothing
    // when no signal came.
    if (!page_.form()) rebuild();
}

// Builds one holding as four lines: ticker and value, size and open profit, close and weight, then
// entry date and time held. The value and the profit are written in the account's currency, the
// close in the currency the security is priced in, so the two must not be swapped.
QWidget* HoldingsInspector::position(const core::Holdings::Position& p, const core::Currency& account,
                                     QWidget* parent) const {
    const QLocale locale;
    const core::Currency priceIn = kit::HoldingsFigures::priceCurrency(p);
    auto* box = new QWidget(parent);
    box->setObjectName("holdingRow");
    box->setToolTip(holdText(kit::HoldingsInspection::details(p, locale)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);

    auto* lead = new QWidget(box);
    auto* leadRow = new QHBoxLayout(lead);
    leadRow->setContentsMargins(0, 0, 0, 0);
    leadRow->setSpacing(6);
    // Stays empty when the inspection has no day, and inspectorTicker then makes a plain label
    // instead of a button.
    std::function<void()> show;
    if (const auto day = inspection_.day()) {
        // The click comes long after this call, when the holdings that p refers to may have been
        // replaced. The closure therefore takes copies of what it needs, and a pointer to the
        // links, which have to outlive the widget.
        const kit::RunEntry run = inspection_.run();
        const core::SecurityID security = p.security;
        const std::optional<int64_t> strategy = p.strategy;
        // The span shown runs from the day of entry to the inspected day: a position entered on
        // the 3rd and viewed at the close of the 10th opens the chart on the 3rd to the 10th.
        const core::Day from = p.entry.day, to = *day;
        kit::ProjectFigureLinks* links = &links_;
        show = [links, run, security, strategy, from, to] { links->showSecurityOfRun(run, security, strategy, from, to); };
    }
    leadRow->addWidget(inspectorTicker(holdText(p.ticker), QFont::Medium, std::move(show), lead));
    if (p.side == core::Direction::short_) leadRow->addWidget(new Tag(QStringLiteral("Short"), {}, Tag::Style::loss, false, lead));
    col->addWidget(holdRow(box, lead, holdLine(kit::Format::money(p.value, account, false, locale), TextStyle::callout, false, box)));

    const double pnl = p.openPnL.asDollars();
    // A profit of 250 takes the gain tone, -40 the loss tone and exactly 0 the neutral one.
    const kit::Tone tone = pnl > 0 ? kit::Tone::gain : pnl < 0 ? kit::Tone::loss : kit::Tone::neutral;
    auto* pnlValue = new SignedValue(holdText(kit::Format::signedDollars(pnl, account, locale)), tone, box);
    pnlValue->setFont(Fonts::figures(Fonts::style(TextStyle::caption)));
    col->addWidget(holdRow(box, holdLine(kit::HoldingsInspection::size(p, locale), TextStyle::caption, false, box), pnlValue));
    col->addWidget(holdRow(box, holdLine("Close " + kit::Format::price(p.close, priceIn, locale), TextStyle::caption, true, box),
                           holdLine(kit::Format::percent(p.weight, 1, locale) + " of equity", TextStyle::caption, true, box)));
    col->addWidget(holdLine("Since " + kit::DateText::formatted(p.entry, locale) + " \u00b7 " +
                                kit::HoldingsInspection::held(p),
                            TextStyle::caption, true, box));
    return box;
}

// Runs from the top on each change. The inspection's holdings decide how far it gets: without them
// the page ends after one box below the heading.
void HoldingsInspector::rebuild() {
    InspectorForm* form = page_.freshForm();
    QWidget* body = form->body();
    const QLocale locale;
    form->addSection(new InspectorSection(
        QStringLiteral("Holdings"),
        holdText(kit::HoldingsInspection::note(inspection_.day(), inspection_.index().has_value(), locale)), body));
    form->addSection(inspectorDivider(body));
    const auto& holdings = inspection_.holdings();
    // No holdings means either a failure, which is written out, or an answer still awaited, which
    // shows the spinner. Returning here protects the code below, which dereferences the holdings.
    if (!holdings) {
        auto* box = new QWidget(body);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        if (const auto& failure = inspection_.failure()) col->addWidget(inspectorAside(holdText(*failure), box));
        else col->addWidget(inspectorSpinner(box), 0, Qt::AlignHCenter);
        form->addSection(box);
        return;
    }
    // An empty list adds a line of text but does not end the page, since the account section still
    // follows.
    if (holdings->positions.empty())
        form->addSection(inspectorAside(QString::fromUtf8(kit::HoldingsInspection::nothingHeld), body));
    for (const auto& group : kit::HoldingsInspection::groups(*holdings)) {
        auto* section = new InspectorSection(holdText(group.title), {}, body);
        for (const auto& p : group.positions) section->addWidget(position(p, holdings->currency, section));
        form->addSection(section);
    }
    form->addSection(inspectorDivider(body));
    auto* account = new InspectorSection(QStringLiteral("Account"), {}, body);
    account->setObjectName("holdingsAccount");
    for (const auto& row : kit::HoldingsInspection::account(*holdings, locale))
        account->addRow(holdText(row.label), holdLine(row.value, TextStyle::callout, false, account));
    // The note about settlement is added just for holdings that contain something settled, so
    // other accounts aren't given an explanation that doesn't apply to them.
    if (kit::HoldingsInspection::anySettled(*holdings))
        account->addWidget(new InspectorNote(QString::fromUtf8(kit::HoldingsInspection::settledNote), account));
    form->addSection(account);
}

}  // namespace qm::app
