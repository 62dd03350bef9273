/*
 * Lays out one page for a live account's replayed run: a bar with a tab picker, a line saying
 * where the figures start, and the result pane below. The constructor builds these once, and
 * follow() then decides what is seen. A pick goes from the picker to the project's shared run tab,
 * whose change signal calls follow(), so a choice made elsewhere arrives the same way. follow()
 * either points the pane at the replay's folder or, for robustness and orders, hides it and puts a
 * note in its place. It uses the picker, the pane and the line, so it must run after all three
 * exist.
 */
#include "app/Live/LiveAccountTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Chart/ChartTab.h"
#include "app/Design/Bars.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Results/ResultSection.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/RunTabPicker.h"
#include "app/Results/ResultsPane.h"
#include "core/run/RunFolder.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/TrackingTexts.h"

namespace qm::app {

// Built once, on the first call, in the order of RunTabInfo::allCases, and returned by reference
// from then on. A tab added to allCases is offered here too unless the filter names it.
const std::vector<kit::RunTab>& LiveAccountTab::tabs() {
    static const std::vector<kit::RunTab> offered = [] {
        std::vector<kit::RunTab> out;
        for (kit::RunTab tab : kit::RunTabInfo::allCases)
            if (tab != kit::RunTab::robustness && tab != kit::RunTab::orders) out.push_back(tab);
        return out;
    }();
    return offered;
}

LiveAccountTab::LiveAccountTab(std::shared_ptr<const core::RunFolder> replay, LiveAccountTabModels project,
                               std::optional<core::Money> startCash, QWidget* parent)
    : QWidget(parent), replay_(std::move(replay)), project_(project) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new PaneBar(this);
    bar->addStretch();
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 8, 0);
    picker_ = new RunTabPicker(tabs());
    row->addWidget(picker_);
    bar->addWidget(holder);
    col->addWidget(bar);
    // The replay's figures start at its first close, not at the cash the account started with as
    // the Tracking tab's do: said above them, so the two tabs' figures are read for what they are.
    measure_ = new QLabel(this);
    measure_->setObjectName(QStringLiteral("accountMeasureNote"));
    measure_->setFont(Fonts::note());
    measure_->setWordWrap(true);
    measure_->setContentsMargins(24, 8, 24, 0);
    QPalette notePalette = measure_->palette();
    notePalette.setColor(QPalette::WindowText, Palette::secondary(notePalette));
    measure_->setPalette(notePalette);
    // front() and back() need at least one day. Without days the text stays empty, and that is
    // what keeps the line hidden here and in follow().
    if (!replay_->daily.empty())
        measure_->setText(QString::fromStdString(kit::TrackingTexts::accountNote(
            replay_->daily.front().equity, replay_->daily.front().day, replay_->daily.back().day, startCash, replay_->currency())));
    measure_->setVisible(!measure_->text().isEmpty());
    col->addWidget(measure_);
    connect(picker_, &RunTabPicker::tabChosen, this, [this](kit::RunTab tab) { project_.tabs.setRunTab(tab); });

    ResultsSource source;
    source.engine = &project_.engine;
    source.openData = [this] { return project_.data.openData(); };
    // The replay is brought to the project's data by the page's Update, not by running the script.
    source.resultWord = "replay";
    source.againWords = "Update the account";
    // Its figures are the account's, as the Tracking tab's "You" column is.
    source.summary.figuresTitle = QStringLiteral("Your account");
    const ChartTab::Models chart{project_.data, project_.navigation, project_.engine};
    // The slot below holds its own share of the folder, so *run stays valid for as long as the
    // function is kept.
    std::shared_ptr<const core::RunFolder> run = replay_;
    source.tabSlot = [chart, run](kit::RunTab tab, const std::filesystem::path&) -> QWidget* {
        if (tab == kit::RunTab::chart) return new ChartTab(*run, chart);
        return nullptr;
    };
    pane_ = new ResultsPane(source, this);
    col->addWidget(pane_, 1);

    connect(&project_.tabs, &kit::ProjectTabs::changed, this, [this](const QString& member) {
        if (member == QStringLiteral("runTab")) follow();
    });
    follow();
}

QString LiveAccountTab::noteTitle() const { return noteTitle_; }

void LiveAccountTab::follow() {
    const kit::RunTab tab = project_.tabs.runTab();
    picker_->setTab(tab);
    QString title, text, symbol;
    if (tab == kit::RunTab::robustness) {
        title = QStringLiteral("Not for an Account");
        symbol = QStringLiteral("die.face.5");
        text = QStringLiteral("Robustness asks whether a backtest was luck. Your account follows your own fills: "
                              "Tracking sets it beside the backtest.");
    } else if (tab == kit::RunTab::orders) {
        title = QStringLiteral("On the Live Page");
        symbol = QStringLiteral("dot.radiowaves.left.and.right");
        text = QStringLiteral("Tomorrow\u2019s orders are on the Orders tab above.");
    }
    // The note is kept while its title stays the same and dropped on any change. Going from
    // robustness to orders deletes the first note and builds the second below; going from
    // robustness to a result tab compares with an empty title, so the note is deleted and none is
    // built.
    if (note_ && title != noteTitle_) {
        delete note_;
        note_ = nullptr;
    }
    noteTitle_ = title;
    if (!title.isEmpty()) {
        pane_->setVisible(false);
        measure_->setVisible(false);
        if (!note_) {
            // Only a symbol the design system draws: a note without one beats a placeholder dot.
            note_ = centredNotice(title, text, Symbols::known(symbol) ? symbol : QString());
            note_->setParent(this);
            layout()->addWidget(note_);
        }
        note_->show();
        return;
    }
    pane_->setVisible(true);
    // The note branch hides this line whatever it holds, so its text decides again whether it
    // comes back.
    measure_->setVisible(!measure_->text().isEmpty());
    pane_->show(replay_->url, tab);
}

}  // namespace qm::app
