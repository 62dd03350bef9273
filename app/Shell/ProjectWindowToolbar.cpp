/*
 * Shows what the project is doing, and lets the user start, stop and steer it, in three widgets
 * nested in each other: a toolbar, the activity strip at its middle and the progress of the active
 * job inside the strip. They keep almost no state of their own: on a change signal the toolbar and
 * the strip each read the model again and rewrite their labels, icons and visibility. Clicks go to
 * the model, or to a link made over it, and the buttons aren't updated by hand. The progress view
 * also runs on a one-second timer, since time passes without a change in the model.
 */
#include "app/Shell/ProjectWindowToolbar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QFutureWatcher>

#include "app/Design/Fonts.h"
#include "app/Shell/MenuBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "kit/Design/TextMarks.h"
#include "kit/App/ProjectLink.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ActivityStatus.h"

namespace qm::app {

namespace {

// Sets the two roles that text is drawn in, WindowText for labels and ButtonText for tool buttons,
// so one helper serves both kinds of widget. The rest of the widget's palette stays as it was.
void tone(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

// The fixed 16 by 16 box leaves room around the 14-point symbol drawn later, so swapping symbols
// never shifts the row. The label is blank until setSymbol is called on it.
QLabel* symbolLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedSize(16, 16);
    return l;
}

// The colour is drawn into the pixmap, so a new colour takes another call. The pixel ratio is the
// label's at the time of the call.
void setSymbol(QLabel* l, const QString& name, const QColor& color) {
    l->setPixmap(Symbols::pixmap(name, color, 14, l->devicePixelRatioF()));
}

// The icon's tint is taken from the button's palette once, here. A caller that wants only the icon
// changes the style afterwards, and the title stays on as the button's text.
QToolButton* toolButton(const QString& title, const QString& symbol, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(title);
    b->setIcon(Symbols::icon(symbol, Palette::secondary(b->palette())));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

// The parts of the window the activity strip's words read.
kit::ActivityModels activityOf(const kit::ProjectModel& m) {
    // Values are matched to the members of ActivityModels by position, so this order has to follow
    // that type's own.
    return {m.jobs(),     m.startup(), m.projectData(),  m.contents(),         m.folders(),  m.selectionState(),
            m.previews(), m.running(), m.scriptChecks(), m.portfolioActions(), m.runPanel()};
}

// False with nothing selected and for any kind of sidebar item other than these four. The toolbar
// enables its inspector button by this answer.
bool selectionHasInspector(const kit::ProjectModel& model) {
    const auto& s = model.selection();
    if (!s) return false;
    using C = kit::SidebarItem::Case;
    return s->kind == C::script || s->kind == C::portfolio || s->kind == C::run || s->kind == C::search;
}

}  // namespace

// ---- Run progress ----

RunProgressView::RunProgressView(kit::ProjectModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    phase_ = new QLabel(this);
    phase_->setObjectName(QStringLiteral("runPhase"));
    phase_->setFont(Fonts::figures(phase_->font()));
    tone(phase_, Palette::secondary(palette()));
    bar_ = new QProgressBar(this);
    bar_->setFixedSize(72, 8);
    bar_->setTextVisible(false);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("runTime"));
    time_->setFont(Fonts::figures(time_->font()));
    tone(time_, Palette::secondary(palette()));
    row->addWidget(phase_);
    row->addWidget(bar_);
    row->addWidget(time_);
    // The elapsed time has to move even when the job reports nothing new. The timer runs for as
    // long as the view exists, hidden or not, and a tick without an active job returns early.
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &RunProgressView::refresh);
    tick_.start();
}

void RunProgressView::refresh() {
    const auto& run = model_.jobs().activeRun();
    // With no active job the labels keep their last words.
    if (!run) return;
    const auto& progress = model_.jobs().activeProgress();
    phase_->setText(kit::ActivityStatus::phaseText(progress, run->kind, run->upTo));
    // The bar counts in thousandths: a value of 0.4567 becomes 456, and anything outside 0 to 1 is
    // clamped first, so the bar never gets a number beyond its range.
    if (auto value = kit::ActivityStatus::progressValue(progress)) {
        bar_->setRange(0, 1000);
        bar_->setValue(int(std::clamp(*value, 0.0, 1.0) * 1000));
    } else {
        // An empty range turns a QProgressBar into a busy indicator, for phases whose share done
        // isn't known. The range is set again in the other branch because a phase with a known
        // value can follow.
        bar_->setRange(0, 0);
    }
    // One reading of the clock serves both the time gone and the time left, so the two agree.
    const auto now = std::chrono::system_clock::now();
    const double going = std::chrono::duration<double>(now - run->started).count();
    if (auto left = model_.jobs().activeTimeLeft().seconds(now)) {
        // The limit matters to the wording only during the trials phase; in other phases, or
        // before any progress has come, the time left is worded without it.
        const bool upTo = run->upTo && progress && progress->phase == core::RunPhase::trials;
        time_->setText(QString::fromStdString(kit::TimeLeft::words(*left, upTo)));
        time_->setToolTip(QStringLiteral("Going ") + kit::ActivityStatus::elapsed(going) +
                          QStringLiteral(", at this phase\u2019s pace so far"));
    } else {
        // Without an estimate the label itself shows the time gone, so the tooltip that would have
        // held it is cleared rather than left over from an earlier estimate.
        time_->setText(kit::ActivityStatus::elapsed(going));
        time_->setToolTip({});
    }
}

// ---- Activity strip ----

ActivityView::ActivityView(kit::ProjectModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("activity"));
    setFont(Fonts::style(TextStyle::callout));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(7);
    ownerIcon_ = symbolLabel(this);
    owner_ = new QLabel(this);
    owner_->setObjectName(QStringLiteral("activityOwner"));
    chevron_ = symbolLabel(this);
    dataIcon_ = symbolLabel(this);
    data_ = new QLabel(this);
    data_->setObjectName(QStringLiteral("activityData"));
    row->addWidget(ownerIcon_);
    row->addWidget(owner_);
    row->addWidget(chevron_);
    row->addWidget(dataIcon_);
    row->addWidget(data_);
    row->addStretch(1);
    // The stretch before this can shrink to nothing, and these 16 pixels still part the data's
    // name from the status.
    row->addSpacing(16);
    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);
    spinner_->setFixedSize(28, 8);
    spinner_->setTextVisible(false);
    statusIcon_ = symbolLabel(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("activityStatus"));
    status_->setFont(Fonts::figures(status_->font()));
    action_ = new QToolButton(this);
    action_->setAutoRaise(true);
    action_->setObjectName(QStringLiteral("activityAction"));
    tone(action_, Palette::accent(palette()));
    connect(action_, &QToolButton::clicked, this, &ActivityView::act);
    finished_ = new QToolButton(this);
    finished_->setAutoRaise(true);
    finished_->setObjectName(QStringLiteral("activityFinished"));
    finished_->setFont(Fonts::figures(finished_->font()));
    connect(finished_, &QToolButton::clicked, this, [this] {
        // Looked up at the click and not when the button was filled: the last finished job may
        // have changed since, or its result may no longer be something that can be shown.
        const auto& job = model_.jobs().lastFinished();
        if (!job || !kit::ActivityStatus::canShowFinished(activityOf(model_), *job)) return;
        kit::ProjectLink(model_).select(kit::ShowSelection::of(*job));
    });
    progress_ = new RunProgressView(model_, this);
    issues_ = new QToolButton(this);
    issues_->setObjectName(QStringLiteral("issueCounts"));
    issues_->setAutoRaise(true);
    issues_->setToolTip(QStringLiteral("Show the issues"));
    connect(issues_, &QToolButton::clicked, this, [this] { model_.tabs().showNavigator(kit::NavigatorTab::issues); });
    // Two groups on the button, each a symbol and its count: errors, then warnings. Clicks go
    // through them to the button.
    auto* groups = new QHBoxLayout(issues_);
    groups->setContentsMargins(4, 0, 4, 0);
    groups->setSpacing(8);
    // Takes the member pointers by reference and fills them in, so refresh can reach the icon and
    // count inside each group. The returned widget is what gets hidden when its count is zero.
    const auto group = [this, groups](QLabel*& icon, QLabel*& count, const QString& name) {
        auto* g = new QWidget(issues_);
        g->setObjectName(name);
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(g);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(3);
        icon = symbolLabel(g);
        count = new QLabel(g);
        count->setFont(Fonts::figures(count->font()));
        row->addWidget(icon);
        row->addWidget(count);
        groups->addWidget(g);
        return g;
    };
    errorGroup_ = group(errorIcon_, errorCount_, QStringLiteral("issueErrors"));
    warningGroup_ = group(warningIcon_, warningCount_, QStringLiteral("issueWarnings"));
    row->addWidget(spinner_);
    row->addWidget(statusIcon_);
    row->addWidget(status_);
    row->addWidget(action_);
    row->addWidget(finished_);
    row->addWidget(progress_);
    row->addWidget(issues_);
    setMinimumWidth(280);
    setMaximumWidth(560);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&model_, &kit::ProjectModel::changed, this, [this] { refresh(); });
    // The previews have a change signal of their own, and the strip's status has a state for a
    // preview being updated, so it listens to both.
    connect(&model_.previews(), &kit::PreviewState::changed, this, [this] { refresh(); });
    // Comes last because refresh touches every child made above.
    refresh();
}

// Gives the words of whichever of the three status widgets is in use. A child isn't visible until
// its window is, so the active job is asked about too, and the finished button is tested relative
// to the strip; the answer then holds before the window is shown.
QString ActivityView::statusText() const {
    if (progress_->isVisible() || model_.jobs().activeRun()) return progress_->phaseLabel()->text();
    if (finished_->isVisibleTo(this)) return finished_->text();
    return status_->text();
}

// Works out the status afresh, so the click acts on the present state and not on the one the
// button was last labelled for. States other than failed and engineStopped do nothing here.
void ActivityView::act() {
    auto status = kit::ActivityStatus::of(activityOf(model_));
    if (status.state == kit::ActivityStatus::State::failed) {
        if (const auto& script = model_.runPanel().failedScript())
            model_.setSelection(kit::SidebarItem::script(script->relativePath));
        return;
    }
    if (status.state == kit::ActivityStatus::State::engineStopped && !restarting_) {
        // One restart at a time: quick clicks would start the engine or open the data twice.
        restarting_ = true;
        action_->setEnabled(false);
        // The watcher belongs to the strip: if the strip goes first, the watcher goes with it and
        // the handler never runs. Otherwise it deletes itself once the future finishes.
        auto* watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            // Cleared before refresh, which enables the button again only when no restart is under
            // way.
            restarting_ = false;
            refresh();
        });
        // Set after the signal is connected, so a future that finishes at once is still noticed.
        watcher->setFuture(model_.start());
    }
}

void ActivityView::refresh() {
    const QPalette pal = palette();
    // Subject.
    auto owner = kit::ActivityStatus::ownerName(activityOf(model_));
    // The owner's icon, its name and the chevron come and go together; without an owner the strip
    // begins at the data.
    ownerIcon_->setVisible(owner.has_value());
    owner_->setVisible(owner.has_value());
    chevron_->setVisible(owner.has_value());
    if (owner) {
        setSymbol(ownerIcon_, kit::ActivityStatus::ownerIsPortfolio(activityOf(model_)) ? QStringLiteral("square.stack.3d.up")
                                                                           : QStringLiteral("doc.text.fill"),
                  Palette::accent(pal));
        owner_->setText(*owner);
        owner_->setAccessibleName(kit::TextMarks::plain(*owner));
        setSymbol(chevron_, QStringLiteral("chevron.right"), Palette::tertiary(pal));
    }
    setSymbol(dataIcon_, QStringLiteral("cylinder.split.1x2"),
              model_.projectData().dataProblem() ? Palette::warning(pal) : Palette::secondary(pal));
    data_->setText(kit::ActivityStatus::dataName(activityOf(model_)));
    data_->setAccessibleName(kit::TextMarks::plain(data_->text()));
    setToolTip(kit::ActivityStatus::dataHelp(activityOf(model_)));
    setAccessibleDescription(kit::TextMarks::plain(toolTip()));

    // Status.
    using S = kit::ActivityStatus::State;
    // One status is used for everything below, so the icon, words and action describe the same
    // moment.
    const auto status = kit::ActivityStatus::of(activityOf(model_));
    spinner_->setVisible(status.state == S::startingEngine || status.state == S::openingData ||
                         status.state == S::updatingPreview);
    statusIcon_->setVisible(status.state == S::failed || status.state == S::engineStopped);
    if (status.state == S::failed) setSymbol(statusIcon_, QStringLiteral("xmark.octagon.fill"), Palette::loss(pal));
    if (status.state == S::engineStopped)
        setSymbol(statusIcon_, QStringLiteral("exclamationmark.triangle.fill"), Palette::loss(pal));
    progress_->setVisible(status.state == S::running);
    // Fills the progress at once instead of at the next tick, and before the strip's width is
    // measured further down.
    if (status.state == S::running) progress_->refresh();
    finished_->setVisible(status.state == S::finished);
    // Exactly one of the progress view, the finished button and this label is shown: running takes
    // the first, finished the second, and every other state the label.
    status_->setVisible(status.state != S::running && status.state != S::finished);
    if (status.state == S::finished) {
        finished_->setText(status.text);
        finished_->setEnabled(status.enabled);
        finished_->setToolTip(status.help);
        finished_->setAccessibleName(kit::TextMarks::plain(status.text));
        finished_->setAccessibleDescription(kit::TextMarks::plain(status.help));
        tone(finished_, Palette::secondary(pal));
    } else {
        status_->setText(status.text);
        status_->setToolTip(status.help);
        status_->setAccessibleName(kit::TextMarks::plain(status.text));
        status_->setAccessibleDescription(kit::TextMarks::plain(status.help));
        tone(status_, status.state == S::noData ? Palette::warningInk(pal) : Palette::secondary(pal));
        // Overrides the tone just set, so a failure or a stopped engine reads in the primary
        // colour.
        if (status.state == S::failed || status.state == S::engineStopped) tone(status_, Palette::primary(pal));
    }
    action_->setVisible(!status.action.isEmpty());
    action_->setText(status.action);
    // The tooltip is chosen by the action's wording, so this literal must match the label
    // ActivityStatus gives.
    action_->setToolTip(status.action == QStringLiteral("Show") ? QStringLiteral("Show the script and why it didn\u2019t run")
                                                               : QString());
    // The model can change while a restart is still going, and enabling the button then would undo
    // what act did when it started.
    if (!restarting_) action_->setEnabled(true);
    // The strip keeps room for what it says now (a running job's progress is wider than a line).
    setMinimumWidth(std::clamp(layout()->sizeHint().width(), 280, 560));

    // Issue counts.
    auto [errors, warnings] = kit::ActivityStatus::issueCounts(activityOf(model_));
    issues_->setVisible(errors + warnings > 0);
    errorGroup_->setVisible(errors > 0);
    warningGroup_->setVisible(warnings > 0);
    setSymbol(errorIcon_, QStringLiteral("xmark.octagon.fill"), Palette::loss(pal));
    setSymbol(warningIcon_, QStringLiteral("exclamationmark.triangle.fill"), Palette::warning(pal));
    errorCount_->setText(QString::number(errors));
    warningCount_->setText(QString::number(warnings));
    // Drops the cached size, since the counts and the groups shown have just changed.
    issues_->layout()->invalidate();
    // A tool button sizes itself by its own text and icon, not by a layout placed inside it, so
    // the size is set from the layout here. It is at least 22 high: a hint of 40 by 16 gives 40 by
    // 22.
    issues_->setFixedSize(issues_->layout()->sizeHint().expandedTo(QSize(0, 22)));
    issues_->setAccessibleName(QStringLiteral("%1 errors, %2 warnings").arg(errors).arg(warnings));
}

// ---- Toolbar ----

ProjectToolbar::ProjectToolbar(kit::ProjectModel& model, QWidget* parent)
    : QToolBar(QStringLiteral("Project"), parent), model_(model) {
    setObjectName(QStringLiteral("projectToolbar"));
    setMovable(false);
    setFloatable(false);
    run_ = toolButton(QStringLiteral("Run"), QStringLiteral("play.fill"), this);
    run_->setObjectName(QStringLiteral("runButton"));
    run_->setAccessibleName(QStringLiteral("Run (toolbar)"));
    connect(run_, &QToolButton::clicked, this, [this] {
        // The button takes no focus: a value still being typed is taken first.
        if (QWidget* w = window()) MenuBar::takeTyping(*w);
        kit::ProjectLink(model_).perform(kit::Command::run);
    });
    stop_ = toolButton(QStringLiteral("Stop"), QStringLiteral("stop.fill"), this);
    stop_->setObjectName(QStringLiteral("stopButton"));
    connect(stop_, &QToolButton::clicked, this, [this] {
        // The job may have ended by the time of the click, or may have no cancel function; either
        // way nothing happens.
        if (const auto& run = model_.jobs().activeRun(); run && run->cancel) run->cancel();
    });
    addWidget(run_);
    addWidget(stop_);
    // This empty widget and its twin after the strip share the spare width, which holds the strip
    // between the buttons at either end.
    auto* left = new QWidget(this);
    left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(left);
    activity_ = new ActivityView(model_, this);
    addWidget(activity_);
    auto* right = new QWidget(this);
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(right);
    // Holds only an empty row here, ready to take a widget.
    searchPlace_ = new QWidget(this);
    searchPlace_->setObjectName(QStringLiteral("toolbarSearch"));
    auto* searchRow = new QHBoxLayout(searchPlace_);
    searchRow->setContentsMargins(0, 0, 6, 0);
    searchRow->setSpacing(0);
    addWidget(searchPlace_);
    auto_ = toolButton(QStringLiteral("Run Automatically"), QStringLiteral("arrow.triangle.2.circlepath"), this);
    auto_->setObjectName(QStringLiteral("runAutomatically"));
    auto_->setCheckable(true);
    auto_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Listens to clicked, which setChecked doesn't send, so refresh can set the button from the
    // model without writing back to it.
    connect(auto_, &QToolButton::clicked, this, [this](bool on) { model_.previews().setRunsAutomatically(on); });
    inspector_ = toolButton(QStringLiteral("Inspector"), QStringLiteral("sidebar.trailing"), this);
    inspector_->setObjectName(QStringLiteral("inspectorButton"));
    inspector_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button isn't checkable: the model alone holds whether the inspector shows, and a click
    // flips that value.
    connect(inspector_, &QToolButton::clicked, this, [this] { model_.tabs().setShowsInspector(!model_.tabs().showsInspector()); });
    addWidget(auto_);
    addWidget(inspector_);
    connect(&model_, &kit::ProjectModel::changed, this, [this] { refresh(); });
    refresh();
}

void ProjectToolbar::refresh() {
    const auto& run = model_.jobs().activeRun();
    run_->setEnabled(kit::ProjectLink(model_).canPerform(kit::Command::run));
    run_->setToolTip(kit::ActivityStatus::runHelp(activityOf(model_)));
    run_->setAccessibleDescription(kit::TextMarks::plain(run_->toolTip()));
    stop_->setEnabled(run.has_value());
    stop_->setToolTip(kit::ActivityStatus::stopHelp(run ? std::optional(run->kind) : std::nullopt));
    const bool on = model_.previews().runsAutomatically();
    // A click has already flipped the button by itself; this sets it to what the model really
    // holds.
    auto_->setChecked(on);
    auto_->setToolTip(kit::ActivityStatus::runAutomaticallyHelp(on));
    const bool inspectable = selectionHasInspector(model_);
    inspector_->setEnabled(inspectable);
    // Offers to hide only when the inspector is switched on and the selection has one; a selection
    // without one reads "Show the inspector" on a disabled button.
    inspector_->setToolTip(inspectable && model_.tabs().showsInspector() ? QStringLiteral("Hide the inspector")
                                                                 : QStringLiteral("Show the inspector"));
}

}  // namespace qm::app
