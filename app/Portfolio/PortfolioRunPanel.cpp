/*
 * Shows a portfolio's run panel by discarding its whole body and building a new one for the mode
 * held in the panel memory. Changes in the models and requests from the sections start a
 * single-shot timer, and its timeout draws the panel again. What must outlive a redraw, such as
 * the scroll offset and the typed form and formula state, is held by the panel and not by the
 * body. The Run action and its note are worked out by static functions from a few models, so they
 * need no panel. The strategies' scripts are checked once per panel, when it is visible and the
 * portfolio file has been read.
 */
#include "app/Portfolio/PortfolioRunPanel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Design/ElidedLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "app/Run/RunPanel.h"
#include "app/Run/RunSettingsSections.h"
#include "app/Search/SearchPanel.h"
#include "kit/Design/TextMarks.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectPortfolios.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Run/PanelMode.h"
#include "kit/Run/PanelNotes.h"

namespace qm::app {

namespace {

QLabel* runPanelValue(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    return l;
}

// With a plain shadow the line is drawn in the frame's foreground role, so setting that role to
// Mid is what gives the line its colour.
QFrame* runPanelDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

// A null form or formula state is replaced by a fresh one, so the sections get a usable object
// whether or not a window shares its own.
PortfolioRunPanel::PortfolioRunPanel(PortfolioRunModels models, kit::PortfolioFile portfolio, QWidget* parent,
                                     std::shared_ptr<SettingsFormState> formState, std::shared_ptr<FormulaDraft> formula)
    : QWidget(parent),
      m_(std::move(models)),
      portfolio_(std::move(portfolio)),
      formState_(formState ? std::move(formState) : std::make_shared<SettingsFormState>()),
      formula_(formula ? std::move(formula) : std::make_shared<FormulaDraft>()) {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    // An interval of zero fires when control returns to the event loop, after the code that made
    // the changes has finished.
    redrawTimer_ = new QTimer(this);
    redrawTimer_->setSingleShot(true);
    redrawTimer_->setInterval(0);
    connect(redrawTimer_, &QTimer::timeout, this, &PortfolioRunPanel::redraw);
    // Changes are filtered by member name, and a name that isn't in the list leads to a redraw. A
    // member added to these models therefore refreshes the panel unless it is listed here.
    const auto onChange = [this](const QString& member) {
        // Members the panel never shows redraw nothing.
        static const QStringList ignored{"activeProgress", "activeTimeLeft", "resultsHeight", "dayPicks", "runFolderReloads",
                                         "revealRequest", "visited", "lookAheadCommand", "splitCondition", "timelines",
                                         "inspectionRange", "timelineDay", "runTab"};
        if (!ignored.contains(member)) scheduleRedraw();
    };
    kit::followChanges({&m_.contents, &m_.data, &m_.selection, &m_.checks, &m_.jobs}, this, onChange);
    connect(&m_.unsaved, &kit::UnsavedEdits::changed, this, onChange);
    // The memory's signals go straight to scheduleRedraw and bypass the list of ignored names.
    auto& m = m_.memory;
    for (auto signal : {&kit::RunPanelMemory::modeChanged, &kit::RunPanelMemory::showsAdvancedChanged,
                        &kit::RunPanelMemory::fitnessChecksChanged, &kit::RunPanelMemory::benchmarkChanged,
                        &kit::RunPanelMemory::lastGoodChanged})
        connect(&m, signal, this, &PortfolioRunPanel::scheduleRedraw);
    // The first drawing doesn't wait for the timer: runButton() and noteLabel() dereference the
    // action bar, which redraw() creates.
    redraw();
}

StrategyWeights::StrategyWeights(const std::vector<std::pair<std::string, std::string>>& lines, QWidget* parent)
    : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(InspectorRow::gap);
    grid->setVerticalSpacing(7);
    // The labels take the inspector's column, so the values stand where the values of the sections
    // below stand; a longer name widens the column as far as the values leave it room, and only
    // then is cut in its middle (whole in its tooltip).
    grid->setColumnMinimumWidth(0, InspectorRow::labelWidth);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    const QColor secondary = Palette::secondary(palette());
    for (const auto& [label, value] : lines) {
        // Both vectors grow by one per line, so the number of labels so far is the next grid row,
        // and label(i) and value(i) belong to the same row.
        const int row = int(labels_.size());
        auto* name = new ElidedLabel(QString::fromStdString(label), this);
        name->setElideMode(Qt::ElideMiddle);
        name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        name->setMinimumWidth(InspectorRow::labelWidth);
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QPalette p = name->palette();
        p.setColor(QPalette::WindowText, secondary);
        name->setPalette(p);
        name->setToolTip(name->text());
        auto* figure = runPanelValue(QString::fromStdString(value), this);
        // With the Minimum policy the size hint is the least width, so a shortage of room falls on
        // the name, which can be cut.
        figure->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->addWidget(name, row, 0);
        grid->addWidget(figure, row, 1);
        labels_.push_back(name);
        values_.push_back(figure);
    }
}

PortfolioRunPanel::~PortfolioRunPanel() = default;

void PortfolioRunPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    checkScripts();
}

// Reached from showEvent() and from redraw(), because the panel may be shown before the file reads
// or the file may read first. The flag is set before ensureChecks(), so a redraw caused by that
// call doesn't ask again.
void PortfolioRunPanel::checkScripts() {
    // The readiness of the strategies' scripts, and their parameters for a search, need checks; a
    // file that can't be read has its strategies checked once it reads.
    if (checked_ || !m_.contents.portfolioSpecs().count(portfolio_.relativePath)) return;
    checked_ = true;
    m_.portfolios.ensureChecks(portfolio_);
}

// The button and the note belong to the current action bar, and a redraw replaces that bar, so
// fetch them again instead of keeping the pointers.
QPushButton* PortfolioRunPanel::runButton() const { return actions_->button(); }
QLabel* PortfolioRunPanel::noteLabel() const { return actions_->noteLabel(); }

std::vector<std::pair<std::string, std::string>> PortfolioRunPanel::strategyLines(const kit::ProjectContents& contents,
                                                                                  const kit::ProjectStudies& studies,
                                                                                  const kit::PortfolioFile& portfolio) {
    std::vector<std::pair<std::string, std::string>> out;
    auto it = contents.portfolioSpecs().find(portfolio.relativePath);
    if (it == contents.portfolioSpecs().end()) return out;
    const auto& spec = it->second;
    out.emplace_back("Capital", spec.mode == core::PortfolioMode::sleeves ? "Fixed sleeves" : "Shared cash");
    // The index passed to strategyName() counts from zero and the printed number from one. Two
    // strategies give three lines: "Capital", then those starting "1. " and "2. ".
    for (size_t i = 0; i < spec.strategies.size(); ++i)
        out.emplace_back(std::to_string(i + 1) + ". " + studies.strategyName(i, portfolio, spec),
                         kit::PortfolioReadiness::percent(spec.strategies[i].weight));
    return out;
}

std::string PortfolioRunPanel::note(const PortfolioActionModels& project, const kit::PortfolioFile& portfolio) {
    // The first thing that applies wins: a problem of the portfolio, then a problem with the data
    // or the wait for it, then the summary. With three strategies and a selected run the summary
    // begins "3 strategies together again".
    auto problems = project.portfolios.problems(portfolio);
    if (!problems.empty()) return problems.front();
    if (!project.data.openData())
        return project.data.dataProblem().value_or("Waiting for the project\u2019s data\u2026");
    auto it = project.contents.portfolioSpecs().find(portfolio.relativePath);
    const size_t n = it == project.contents.portfolioSpecs().end() ? 0 : it->second.strategies.size();
    const std::string keys = kit::PanelNotes::runKeys();
    return std::to_string(n) + " strategies together" + (project.selection.selectedRun() ? " again" : "") +
           (keys.empty() ? "" : " \u00b7 " + keys);
}

PanelAction PortfolioRunPanel::runAction(const PortfolioActionModels& project, const kit::PortfolioFile& portfolio) {
    // The press captures the portfolios object itself and not `project`, which redraw() passes as
    // a temporary. The enabled state and the texts are worked out now, so a change in readiness
    // needs a new action.
    const std::string keys = kit::PanelNotes::runKeys();
    return PanelAction{QStringLiteral("Run"), QStringLiteral("play.fill"), project.portfolios.canRunPortfolio(),
                       QString::fromStdString("Run " + portfolio.name() + "\u2019s strategies together" +
                                              (keys.empty() ? "" : " (" + keys + ")")),
                       QString::fromStdString(note(project, portfolio)),
                       [&portfolios = project.portfolios] { portfolios.runPortfolio(); }};
}

void PortfolioRunPanel::scheduleRedraw() {
    // A timer that is already waiting is left alone, so several changes in one turn end in one
    // redraw.
    if (!redrawTimer_->isActive()) redrawTimer_->start();
}

QWidget* PortfolioRunPanel::strategiesSection(QWidget* parent) {
    const auto lines = strategyLines(m_.contents, m_.studies, portfolio_);
    // A spec that was read gives at least the "Capital" line, so no lines means that there is no
    // spec. The caller then adds no section.
    if (lines.empty()) return nullptr;
    summary_ = new InspectorSection(kit::TextMarks::isolated(QString::fromStdString(portfolio_.name())),
                                    kit::TextMarks::isolated(QString::fromStdString(portfolio_.relativePath)),
                                    parent);
    summary_->addWidget(new StrategyWeights(lines, summary_));
    return summary_;
}

void PortfolioRunPanel::redraw() {
    // A field being typed in keeps its text: wait for it to commit.
    if (PanelFocus::redrawsLater(this, *redrawTimer_)) return;
    // Focus and scroll offset are taken from the old body, so this has to come before it is hidden
    // and its pointers are cleared.
    const PanelFocus focus = PanelFocus::of(this);
    if (form_) scrollValue_ = form_->verticalScrollBar()->value();
    setUpdatesEnabled(false);
    // Deletion waits for the event loop, so code still running in one of the old widgets returns
    // to a live object. Until then the old body is hidden and takes no room in the layout.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    // The sections made below depend on the mode. Without this reset an accessor could return a
    // widget of the old body that is about to be deleted.
    form_ = nullptr;
    summary_ = nullptr;
    optimize_ = nullptr;
    walkForward_ = nullptr;
    actions_ = nullptr;

    body_ = new QWidget(this);
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    form_ = new InspectorForm(body_);
    form_->addSection(new ModePicker(m_.memory, form_->body()));
    const auto mode = m_.memory.mode();
    const auto subject = kit::SearchSubject::portfolio(portfolio_);
    // Shared by the two search modes. It adds the section itself, so the place of the call decides
    // the section's place in the form.
    const auto hookOptimize = [this](bool walkForward) {
        optimize_ = new OptimizeSection(m_.contents, m_.studies, m_.memory,
                                        kit::SearchSubject::portfolio(portfolio_), walkForward, formula_, form_->body());
        connect(optimize_, &OptimizeSection::redrawNeeded, this, &PortfolioRunPanel::scheduleRedraw);
        form_->addSection(optimize_);
    };
    if (mode == kit::PanelMode::run) {
        if (QWidget* section = strategiesSection(form_->body())) form_->addSection(section);
    } else if (mode == kit::PanelMode::optimize) {
        hookOptimize(false);
    } else {
        walkForward_ = new WalkForwardSection(m_.studies, m_.memory, subject, form_->body());
        form_->addSection(walkForward_);
        form_->addSection(runPanelDivider(form_->body()));
        hookOptimize(true);
    }
    form_->addSection(runPanelDivider(form_->body()));
    // The settings widgets are new each time, but formState_ is the panel's, which carries their
    // state from one drawing to the next.
    auto* settings = new RunSettingsSections(
        RunSettingsModels{m_.contents, m_.params, m_.data, m_.studies, m_.memory, m_.engine, m_.home},
        formState_, form_->body());
    connect(settings, &RunSettingsSections::redrawNeeded, this, &PortfolioRunPanel::scheduleRedraw);
    form_->addSection(settings);
    // The form takes all spare height, and the action bar is added outside it, so the bar stays at
    // the foot while the form scrolls.
    col->addWidget(form_, 1);

    actions_ = new PanelActionBar(body_);
    actions_->setPlace(QStringLiteral("portfolio panel"));
    if (mode == kit::PanelMode::run)
        actions_->setAction(runAction(PortfolioActionModels{m_.portfolios, m_.contents, m_.data, m_.selection}, portfolio_));
    else if (mode == kit::PanelMode::optimize) actions_->setAction(searchAction(m_.studies, m_.data));
    else actions_->setAction(walkForwardAction(m_.studies, m_.data));
    col->addWidget(actions_);
    stack_->addWidget(body_);
    // A widget created under a parent that is already visible starts hidden, so the new body has
    // to be shown explicitly.
    body_->show();
    // The drawing made in the constructor is not yet visible and leaves the checks to showEvent().
    // Later drawings catch a file that has since become readable.
    if (isVisible()) checkScripts();
    // A scroll bar clamps its value to its range, so the content must have its size first. A saved
    // offset of 300 set while the maximum is still 0 would end up as 0.
    form_->widget()->adjustSize();
    form_->verticalScrollBar()->setValue(scrollValue_);
    setUpdatesEnabled(true);
    focus.restore(this);
}

}  // namespace qm::app
