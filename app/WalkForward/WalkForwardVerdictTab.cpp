/*
 * Builds the verdict page from findings worked out once in the constructor: notices first, then
 * the verdict with its ribbon and meters, the sentences and the buttons. The buttons don't swap
 * pages themselves; they change the window's walk-forward tab or selection, and whatever listens
 * to those models responds. After construction the remaining work is sizing: a filter on the
 * scroll viewport calls fitChart() on each resize. The folder is held by reference, so it must
 * outlive the tab.
 */
#include "app/WalkForward/WalkForwardVerdictTab.h"

#include <QBoxLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/InfoButton.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/ZoneBar.h"
#include "app/Results/ResultSection.h"
#include "app/Search/VerdictMeters.h"
#include "app/Search/VerdictPieces.h"
#include "app/WalkForward/FoldRibbon.h"
#include "app/WalkForward/FoldStrip.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectStudies.h"
#include "app/Results/LateStartCallout.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Search/SearchRowText.h"
#include "kit/Search/WalkForwardCopy.h"
#include "kit/Search/WalkForwardVerdict.h"

namespace qm::app {

namespace {

QString verdictTabText(const std::string& s) { return QString::fromStdString(s); }

// Symbols and text take different shades of the same colour. The secondary ink has one shade for
// both, so it leaves the switch for the shared return, which also catches a value outside the
// enum.
QColor verdictTabInk(kit::VerdictInk ink, const QPalette& p, bool symbol) {
    switch (ink) {
    case kit::VerdictInk::gain: return symbol ? Palette::gain(p) : Palette::gainInk(p);
    case kit::VerdictInk::loss: return symbol ? Palette::loss(p) : Palette::lossInk(p);
    case kit::VerdictInk::warning: return symbol ? Palette::warning(p) : Palette::warningInk(p);
    case kit::VerdictInk::secondary: break;
    }
    return Palette::secondary(p);
}

// Wraps by default; callers that need a single line turn wrapping off afterwards.
QLabel* verdictTabLabel(const QString& text, TextStyle style, const QColor& ink, QWidget* parent) {
    auto* l = new CappedText(text, parent);
    l->setFont(Fonts::style(style));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ink);
    l->setPalette(pal);
    l->setWordWrap(true);
    return l;
}

}  // namespace

// ---- Chance meter ----

ChanceMeter::ChanceMeter(double chance, std::optional<std::string> sentence, QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* head = new QHBoxLayout();
    // One line: a wrapping label gives up its width to the stretch beside it.
    auto* name = verdictTabLabel(QStringLiteral("Chance its Sharpe is above zero"), TextStyle::body, Palette::secondary(palette()), this);
    name->setWordWrap(false);
    head->addWidget(name);
    head->addStretch(1);
    percent_ = verdictTabText(kit::Format::chance(chance, 1));
    auto* figure = new QLabel(percent_, this);
    QFont f = Fonts::figures(Fonts::style(TextStyle::body));
    f.setWeight(QFont::DemiBold);
    figure->setFont(f);
    head->addWidget(figure);
    v->addLayout(head);
    const QPalette& p = palette();
    // The bounds are positions along the bar, not chances, and must share the scale of
    // meterPosition(). They fit -log10(1 - chance) / 2: a chance of 0.5 gives 0.1505 and 0.95
    // gives 0.6505, which leaves the high chances more room than an even scale would. If one
    // side's scale changes, the other must follow, or the marker lands in the wrong zone.
    std::vector<ZoneBar::Zone> zones = {
        {0, 0.15051499783199063, QStringLiteral("even or worse"), Palette::loss(p), Palette::lossInk(p)},
        {0.15051499783199063, 0.6505149978319905, QStringLiteral("likely"), Palette::warning(p), Palette::warningInk(p)},
        {0.6505149978319905, 1.0, QStringLiteral("95% or more"), Palette::gain(p), Palette::gainInk(p)}};
    bar_ = new ZoneBar(std::move(zones), kit::WalkForwardCopy::meterPosition(chance), std::nullopt, this);
    // A header that needs 380 raises the limit to 380; one that needs 250 leaves it at 340. A
    // maximum below the header's need would cut the text.
    v->addWidget(bar_);
    // A meter at most 340 wide on a wide page, unless its header needs more.
    setMaximumWidth(std::max(340, minimumSizeHint().width()));
    setToolTip(verdictTabText(sentence.value_or("")));
    setAccessibleName(QStringLiteral("Chance its Sharpe is above zero ") + percent_);
    setAccessibleDescription(verdictTabText(sentence.value_or("")));
}

// ---- Verdict tab ----

WalkForwardVerdictTab::WalkForwardVerdictTab(const core::WalkForwardFolder& folder, const core::RunFolder* run,
                                             std::optional<kit::DataMismatch> mismatch, WalkForwardModels models,
                                             kit::SearchEntry entry, QWidget* parent)
    : QWidget(parent), folder_(folder), models_(std::move(models)), entry_(std::move(entry)),
      findings_(kit::WalkForwardFindings::of(folder, run)) {
    auto* column = scrollingColumn(this, QStringLiteral("Verdict"));
    column->setSpacing(24);
    if (mismatch) column->addWidget(searchDataBanner(*mismatch));
    // make() may answer null, in which case late_ stays null and no callout is added.
    if ((late_ = LateStartCallout::make(folder.warnings, true, models_.lateStart)))
        column->addWidget(late_);

    // The verdict.
    const kit::WalkForwardVerdict verdict(folder.luck);
    const auto mark = kit::VerdictMark::of(verdict);
    auto* accessory = new QWidget;
    auto* acc = new QHBoxLayout(accessory);
    acc->setContentsMargins(0, 0, 0, 0);
    acc->setSpacing(6);
    auto* icon = new QLabel(accessory);
    icon->setPixmap(Symbols::pixmap(verdictTabText(mark.symbol), verdictTabInk(mark.ink, palette(), true), 18, devicePixelRatioF()));
    acc->addWidget(icon);
    verdict_ = verdictTabLabel(verdictTabText(mark.title), TextStyle::headline, verdictTabInk(mark.ink, palette(), false), accessory);
    // The title sits beside its icon in the section's header, so it must keep to one line.
    verdict_->setWordWrap(false);
    verdict_->setObjectName(QStringLiteral("verdict"));
    verdict_->setAccessibleName(verdict_->text());
    acc->addWidget(verdict_);
    acc->addWidget(new InfoButton(QStringLiteral(
        "Held up: at least a 95% chance the out-of-sample Sharpe is above zero, keeping at least half its in-sample "
        "fitness. Didn\u2019t hold up: under 50%, or nothing kept. In between: mixed.")));

    auto* content = new QWidget;
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(16);
    ribbon_ = new FoldRibbon(folder, run, findings_.performance, content);
    cv->addWidget(ribbon_);
    cv->addWidget(meters(findings_));
    // The settings count is grouped by the user's locale: 1200 reads "1,200" in US English.
    const QString subtitle = QString::number(folder.luck.folds) + QStringLiteral(" folds, ") +
                             QLocale().toString(qlonglong(folder.luck.configurations)) + QStringLiteral(" settings searched in each");
    column->addWidget(resultSection(QStringLiteral("Did it hold up out of sample?"), subtitle, accessory, content, palette()));
    // The numbers in words: what the out-of-sample trading made, the Sharpe test (unless the
    // meters already say it) and the fitness kept.
    auto* words = new QVBoxLayout();
    words->setSpacing(6);
    // An absent sentence adds no label, so it leaves no empty gap in the column. The lambda
    // captures by reference, which holds because it is called just within this constructor.
    const auto addWords = [&](const std::optional<std::string>& text, const char* name) {
        if (!text) return;
        auto* l = verdictTabLabel(verdictTabText(*text), TextStyle::callout, palette().color(QPalette::WindowText), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setMaximumWidth(760);
        words->addWidget(l);
    };
    addWords(findings_.performance, "performance");
    // Without a deflated Sharpe, meters() shows this same sentence in the chance meter's place,
    // and adding it here would say it twice.
    if (folder.luck.deflatedSharpe) addWords(findings_.sharpeTest, "sharpeSentence");
    addWords(findings_.keptFitness, "keptSentence");
    column->addLayout(words);

    // The ways on.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    outOfSample_ = new QPushButton(QStringLiteral("Open the Out-of-Sample Run"), this);
    connect(outOfSample_, &QPushButton::clicked, this, [this] {
        // Setting the tab can make the page replace this widget, so nothing that uses this tab
        // should follow the call.
        if (models_.tabs.walkForwardTab() != kit::ProjectTabs::WalkForwardTab::outOfSample)
            models_.tabs.setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::outOfSample);
    });
    buttons->addWidget(outOfSample_);
    folds_ = new QPushButton(QStringLiteral("See the Folds"), this);
    connect(folds_, &QPushButton::clicked, this, [this] {
        if (models_.tabs.walkForwardTab() != kit::ProjectTabs::WalkForwardTab::folds)
            models_.tabs.setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::folds);
    });
    buttons->addWidget(folds_);
    // The subject is looked up when the tab is built. If none is found there is no button and
    // subject_ stays null; the page rebuilds this tab when the project's scripts or portfolios
    // change.
    if (auto subject = models_.studies.studySubject(entry_)) {
        const bool script = subject->asScript() != nullptr;
        subject_ = new QPushButton(script ? QStringLiteral("Show Script") : QStringLiteral("Show Portfolio"), this);
        subject_->setFlat(true);
        subject_->setCursor(Qt::PointingHandCursor);
        QPalette link = subject_->palette();
        link.setColor(QPalette::ButtonText, Palette::accentInk(palette()));
        subject_->setPalette(link);
        // Copied out because the subject is gone once this block ends, while the click handler
        // lives on.
        const std::string path = subject->relativePath();
        connect(subject_, &QPushButton::clicked, this, [this, script, path] {
            models_.selection.setSelection(script ? kit::SidebarItem::script(path) : kit::SidebarItem::portfolio(path));
        });
        buttons->addWidget(subject_);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Takes up the height left over, so the sections stay together at the top instead of spreading
    // apart.
    column->addStretch(1);
    // The layout's parent is the scrolled body, and the body's parent is the viewport, whose size
    // decides the chart's height. If either is missing, fitChart() does nothing.
    body_ = column->parentWidget();
    viewport_ = body_ ? body_->parentWidget() : nullptr;
    if (viewport_) viewport_->installEventFilter(this);
}

// Passes the event on after fitting, so the viewport still handles its own resize.
bool WalkForwardVerdictTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) fitChart();
    return QWidget::eventFilter(watched, event);
}

void WalkForwardVerdictTab::fitChart() {
    FoldEquityLines* lines = ribbon_ ? ribbon_->equityLines() : nullptr;
    // fitting_ stops a second entry: changing the chart's height below can lay the page out again
    // and bring another resize here before the first call is done.
    if (fitting_ || !lines || !body_ || !viewport_ || !body_->layout()) return;
    fitting_ = true;
    QLayout* layout = body_->layout();
    const int width = viewport_->width();
    // Wrapped text grows taller as the page narrows, so the height is asked for at the viewport's
    // present width where the layout supports that.
    const int natural = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    const int band = lines->labelBand();
    const int least = FoldEquityLines::leastPlotHeight + band, most = FoldEquityLines::mostPlotHeight + band;
    // The page's height with the chart at its least, and what the viewport has beyond it.
    const int spare = viewport_->height() - (natural - lines->height() + least);
    // With a viewport of 900, a natural height of 800, a chart now at 200 and a least of 160, the
    // page needs 760 with the chart at its least. That leaves 140 spare, so the chart gets 300, or
    // the most if that is lower. Where the page is already too tall, spare is negative, the clamp
    // holds the chart at its least and the page scrolls.
    const int wanted = std::clamp(least + spare, least, most);
    // Skipping an unchanged height avoids a needless new layout.
    if (wanted != lines->height()) lines->setFixedHeight(wanted);
    fitting_ = false;
}

// The second meter depends on what the study could work out: the chance meter when there is a
// deflated Sharpe, else the test's sentence as plain text, else null. chance_ is set just in the
// first case, so chanceMeter() can answer null. A further call points kept_, and chance_ where it
// applies, at the new widgets.
QWidget* WalkForwardVerdictTab::meters(const kit::WalkForwardFindings& findings) {
    kept_ = new KeptBars(folder_, findings.keptFitness);
    QWidget* second = nullptr;
    if (folder_.luck.deflatedSharpe) {
        chance_ = new ChanceMeter(folder_.luck.deflatedSharpe->dsr, findings.sharpeTest);
        second = chance_;
    } else if (findings.sharpeTest) {
        second = verdictTabLabel(verdictTabText(*findings.sharpeTest), TextStyle::body, Palette::secondary(palette()), nullptr);
        second->setObjectName(QStringLiteral("sharpeTest"));
    }
    return new VerdictMeters(kept_, second, this);
}

}  // namespace qm::app
