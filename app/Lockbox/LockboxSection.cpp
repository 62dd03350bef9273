/*
 * Shows a project's lockbox as not set, sealed or revealed, and lets the user seal it, hold back
 * more, reveal it or test on it. The project's models own that state; the section keeps only a
 * draft setting, the measured embargo need and how the last action went. Model changes arrive in
 * projectChanged, which rebuilds the body and, where needed, starts a new measure. Edits in the
 * fields change the draft and go through refreshEditor, which updates labels and buttons in place.
 * Sealing and revealing both run through act, which keeps the section busy until the returned
 * future ends.
 */
#include "app/Lockbox/LockboxSection.h"

#include <QAccessible>
#include <QDate>
#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/TextLabel.h"
#include "kit/Design/DateText.h"
#include "kit/Model/LockboxDraft.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Results/ChartModel.h"

namespace qm::app {

namespace {

QString boxText(const std::string& text) { return QString::fromStdString(text); }

QDate boxDate(const core::Day& day) { return QDate(day.year, day.month, day.day); }

// QDate gives 0 for each part of an invalid date, so a caller that may hold one checks isValid
// first, as the date handler in buildEditor does.
core::Day boxDay(const QDate& date) { return core::Day{date.year(), date.month(), date.day()}; }

// Starts from the label's own palette, so its other colour roles are kept.
void tintLabel(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// A symbol in a colour, beside a column of texts.
QHBoxLayout* boxSymbolRow(const QString& symbol, const QColor& color, QWidget* parent) {
    // Made without a parent: the caller adds its texts and then puts the row into its own layout,
    // which takes it over.
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* icon = new QLabel(parent);
    // Drawn at the parent's pixel ratio, so the symbol stays sharp on a high-density screen.
    icon->setPixmap(Symbols::pixmap(symbol, color, 18, parent->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    return row;
}

// The embargo's field and stepper in one: stepping down never goes under the least embargo the
// scripts and the sealed lockbox allow; typing can.
class EmbargoSpin : public QSpinBox {
public:
    // The floor is a function asked at each step down, not a stored number, so it follows the
    // section's current need and status without the field being told of a change.
    EmbargoSpin(std::function<int64_t()> floor, QWidget* parent) : QSpinBox(parent), floor_(std::move(floor)) {}
    // With a value of 12, a floor of 10 and a step of -5 the result is 10, not 7. A typed value
    // already under the floor, say 3, is raised to 10 by a step down. The last min keeps a floor
    // above the field's maximum from overflowing the cast to int.
    void stepBy(int steps) override {
        if (steps >= 0) return QSpinBox::stepBy(steps);
        const int64_t next = std::max<int64_t>(value() + steps, floor_());
        setValue(static_cast<int>(std::min<int64_t>(next, maximum())));
    }

protected:
    // Both arrows stay on at any value. QSpinBox would turn the down arrow off at its minimum of
    // 0, where a step down here still lifts a typed 0 to the floor.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::function<int64_t()> floor_;
};

}  // namespace

// The status and the script paths are noted before the signals are connected, so projectChanged
// has something to compare the first change with. The section is drawn at once, and drawn again
// when the measure started last comes in.
LockboxSection::LockboxSection(LockboxSectionModels models, QWidget* parent) : QWidget(parent), models_(models) {
    setObjectName(QStringLiteral("lockbox-section"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    lastStatus_ = status();
    for (const auto& s : models_.contents.scripts()) measuredPaths_.push_back(s.relativePath);
    connect(&models_.contents, &kit::ProjectContents::changed, this, &LockboxSection::projectChanged);
    connect(&models_.lockbox, &kit::ProjectLockbox::changed, this, &LockboxSection::projectChanged);
    connect(&models_.data, &kit::ProjectData::changed, this, &LockboxSection::projectChanged);
    connect(&models_.jobs, &kit::ProjectJobs::changed, this, &LockboxSection::projectChanged);
    connect(&models_.scriptChecks, &kit::ProjectScriptChecks::changed, this, &LockboxSection::projectChanged);
    rebuild();
    measure();
}

// Worked out afresh from the project file and the log on each call. No value means that no lockbox
// has been set, and the whole section reads it that way.
std::optional<kit::LockboxStatus> LockboxSection::status() const {
    return kit::LockboxStatus::of(models_.contents.file().lockbox, models_.lockbox.lockboxLog());
}

// The rebuild may still move the draft's start, when buildEditor finds that the date field can't
// show that day. An empty draft takes the editor away.
void LockboxSection::setDraft(std::optional<core::LockboxSetting> draft) {
    draft_ = std::move(draft);
    rebuild();
}

QString LockboxSection::dayText(const core::Day& day) const { return boxText(kit::DateText::day(day)); }

// ---- Editor rules ----

void LockboxSection::resetDraft() {
    // Only the draft changes here, not the widgets, so both callers follow this with rebuild. The
    // old draft goes in too, since the rule may keep some of it.
    draft_ = kit::LockboxDraft::reset(draft_, status(), measured_, need_, defaultStart(), boxDay(QDate::currentDate()));
}

// Without a data entry both bounds go in empty, and it is LockboxDraft that decides whether there
// is a start to offer.
std::optional<core::Day> LockboxSection::defaultStart() const {
    const auto& entry = models_.data.dataEntry();
    return kit::LockboxDraft::defaultStart(entry ? entry->lastDate : std::nullopt, entry ? entry->firstDate : std::nullopt);
}

// Gathers the current state into a gate and leaves the decision to LockboxDraft. The gate knows
// nothing of the text in the date field, so refreshEditor and the click handlers test the field's
// problem themselves.
bool LockboxSection::canSeal(const core::LockboxSetting& setting) const {
    kit::LockboxDraft::Gate gate;
    gate.busy = busy_;
    gate.measured = measured_;
    gate.dataOpen = models_.data.openData().has_value();
    gate.jobRunning = models_.jobs.activeRun().has_value();
    gate.status = status();
    gate.need = need_;
    return kit::LockboxDraft::canSeal(setting, gate);
}

std::string LockboxSection::needLine() const { return kit::LockboxDraft::needLine(need_, measured_); }

std::string LockboxSection::estimate(const core::LockboxSetting& setting) const {
    const auto& entry = models_.data.dataEntry();
    return kit::LockboxDraft::estimate(setting, entry ? entry->lastDate : std::nullopt);
}

// The day comes from the lockbox of the data that is open, not from the draft or the project's
// setting. With no data open, or none held back in it, only the state can be named.
std::string LockboxSection::throughLine() const {
    const auto& open = models_.data.openData();
    if (!open || !open->lockbox) return "Sealed";
    return "Runs, searches and walk-forwards see data through " + kit::DateText::day(open->lockbox->dataThrough);
}

// The seal's date is optional, and the sentence stands without it. An embargo of 20 reads "and the
// 20 trading days before it, are held back."
std::string LockboxSection::sinceLine(const kit::LockboxStatus& status) const {
    std::string line;
    if (status.sealedAt) line = "Sealed " + kit::DateText::day(*status.sealedAt) + ". ";
    return line + "The data from " + kit::DateText::day(status.setting.start) + ", and the " +
           std::to_string(status.setting.embargoDays) + " trading days before it, are held back.";
}

// ---- Following the project ----

void LockboxSection::projectChanged(const QString& member) {
    // A script checked again (its file changed in another program) or other data opened (with
    // other bars per session) can need another embargo than the one measured: measured again.
    if (member == QLatin1String("checks") || member == QLatin1String("openData")) measureAgainIfNeeded();
    // Changes to other members end here without a rebuild, which would replace the fields someone
    // may be typing in. "checks" isn't listed: it acts only through the measure above, whose end
    // rebuilds.
    static const QStringList relevant = {"file", "lockboxLog", "openData", "lockboxRefused", "activeRun", "scripts",
                                         "dataEntry"};
    if (!relevant.contains(member)) return;
    // Only a different list of paths starts a new measure; the same paths in the same order go on
    // to the comparison of the status below.
    if (member == QLatin1String("scripts")) {
        std::vector<std::string> paths;
        for (const auto& s : models_.contents.scripts()) paths.push_back(s.relativePath);
        if (paths != measuredPaths_) {
            measuredPaths_ = std::move(paths);
            measure();
        }
    }
    const auto now = status();
    if (now != lastStatus_) {
        // Must be worked out before lastStatus_ is overwritten. Only the step from sealed to
        // revealed counts, so a lockbox that was already revealed when the section was made isn't
        // announced.
        const bool revealedNow = lastStatus_ && lastStatus_->state == core::LockboxState::sealed && now &&
                                 now->state == core::LockboxState::revealed;
        lastStatus_ = now;
        // The draft was made for the old status, so it is reset before the rebuild that shows it.
        resetDraft();
        rebuild();
        // This is the label that rebuild has just made, so the name is set on the tag now on
        // screen.
        if (revealedNow && stateTag_) {
            // Said to assistive technologies where they look: the state tag's name.
            stateTag_->setAccessibleName(QStringLiteral("Lockbox revealed"));
            QAccessibleEvent event(stateTag_, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        return;
    }
    rebuild();
}

// Works out the need from checks already at hand, without starting any. A script that has no check
// yet is left out, and without open data the bars per session are unknown. Checks are looked up by
// path but passed on under the script's name.
std::optional<kit::EmbargoNeed> LockboxSection::needOfChecks() const {
    std::vector<std::pair<std::string, core::ScriptCheck>> checks;
    for (const auto& script : models_.contents.scripts())
        if (auto it = models_.scriptChecks.checks().find(script.relativePath); it != models_.scriptChecks.checks().end())
            checks.emplace_back(script.name(), it->second);
    const auto& open = models_.data.openData();
    return kit::EmbargoNeed::of(checks, open ? open->sessionBars : std::nullopt);
}

// While measured_ is false there is a measure still to end, and its result will set the need
// anyway, so nothing is started. Otherwise a new measure runs only if the checks now give another
// need than the one in use.
void LockboxSection::measureAgainIfNeeded() {
    if (!measured_ || needOfChecks() == need_) return;
    // Seal waits for the new measure rather than go by the old need.
    measured_ = false;
    // Updates the buttons in place, so the fields stay as they are until the new measure ends.
    refreshEditor();
    measure();
}

// Starts a measure in the background and takes its result in the finished handler. Each call takes
// a new number, and a handler whose number is no longer the latest drops its result: if measure 3
// ends after measure 4 has started, only 4 sets the need. Older measures aren't cancelled.
void LockboxSection::measure() {
    const uint64_t generation = ++measurement_;
    measuring_ = models_.lockbox.embargoNeed();
    auto* watcher = new QFutureWatcher<std::optional<kit::EmbargoNeed>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != measurement_) return;
        std::optional<kit::EmbargoNeed> need;
        // A measure that throws or brings no result still counts as ended: the need stays empty
        // and measured_ becomes true. The future has finished by now, so waiting doesn't block; it
        // rethrows a stored exception. The count is tested because result() may not be called on a
        // future that holds none.
        try {
            auto f = watcher->future();
            f.waitForFinished();
            if (f.resultCount() > 0) need = f.result();
        } catch (...) {
        }
        need_ = std::move(need);
        measured_ = true;
        resetDraft();
        rebuild();
    });
    // Set only after the handler is connected, so that a future that has already finished can't
    // signal before anyone listens.
    watcher->setFuture(measuring_);
}

// Runs one change to the lockbox. Busy is set, the last failure cleared and the body rebuilt
// before the action starts, so the buttons already show the busy state. A std::exception can come
// at once from the call, caught here, or later out of the future, caught in the handler; either
// way its text is kept, busy ends and the body is rebuilt to show it.
void LockboxSection::act(std::function<QFuture<void>()> action) {
    busy_ = true;
    failure_.reset();
    rebuild();
    QFuture<void> running;
    try {
        running = action();
    } catch (const std::exception& e) {
        failure_ = e.what();
        busy_ = false;
        rebuild();
        return;
    }
    lastAction_ = running;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        try {
            // Called for the exception it rethrows, not to wait: the future has already finished.
            watcher->future().waitForFinished();
        } catch (const std::exception& e) {
            failure_ = e.what();
        } catch (...) {
            failure_ = "The lockbox couldn\u2019t be changed.";
        }
        // Cleared before the rebuild, because the new buttons take their enabled state from it.
        busy_ = false;
        rebuild();
    });
    watcher->setFuture(running);
}

// Asks without blocking, and only the Reveal button leads on to act. It does nothing when there is
// no lockbox or when the question is already open.
void LockboxSection::askToReveal() {
    const auto current = status();
    if (!current || question_) return;
    question_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Reveal the lockbox?"),
                                QStringLiteral("Reveal the lockbox?"), QMessageBox::NoButton, this);
    question_->setAttribute(Qt::WA_DeleteOnClose);
    question_->setInformativeText(QStringLiteral("Every run, search and walk-forward will see the data from %1 on. "
                                                 "This is final: a project\u2019s lockbox is used once.")
                                      .arg(dayText(current->setting.start)));
    auto* reveal = question_->addButton(QStringLiteral("Reveal"), QMessageBox::DestructiveRole);
    question_->addButton(QMessageBox::Cancel);
    // Return pressed in haste cancels, since a reveal can't be taken back.
    question_->setDefaultButton(QMessageBox::Cancel);
    connect(question_, &QMessageBox::buttonClicked, this, [this, reveal](QAbstractButton* clicked) {
        if (clicked == reveal) act([this] { return models_.lockbox.revealLockbox(); });
    });
    // The box deletes itself when closed. Unless the pointer is cleared then, it would dangle and
    // the guard at the top would block the question from being asked again.
    connect(question_, &QObject::destroyed, this, [this] { question_ = nullptr; });
    question_->open();
}

// ---- Building ----

void LockboxSection::forgetViews() {
    // These point into the body that rebuild is about to replace. Once cleared, a null pointer
    // means that the current state doesn't show that widget, which is what refreshEditor goes by.
    stateTag_ = nullptr;
    problem_ = refused_ = failureCallout_ = nullptr;
    waiting_ = needLabel_ = startCaption_ = estimate_ = headline_ = secondary_ = nullptr;
    start_ = nullptr;
    embargo_ = nullptr;
    seal_ = holdBack_ = reveal_ = test_ = nullptr;
}

// Replaces the body with one made for the current status, draft and failure. Focus and half-typed
// text go with the old body, so edits in the fields call refreshEditor instead.
void LockboxSection::rebuild() {
    forgetViews();
    if (body_) {
        // The old body may hold the very button whose click led here, so it is hidden now and
        // deleted only once control is back in the event loop.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    column_->addWidget(body_);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    const auto current = status();

    // The heading with the state tag.
    auto* heading = new QVBoxLayout();
    heading->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Lockbox"), body_);
    title->setFont(Fonts::sectionTitle());
    titleRow->addWidget(title, 0, Qt::AlignBaseline);
    // Without a status the tag keeps these values and gets no symbol.
    QString tag = QStringLiteral("Not set"), tagSymbol;
    QColor tagColor = Palette::secondary(palette());
    if (current && current->state == core::LockboxState::sealed) {
        tag = QStringLiteral("Sealed");
        tagSymbol = QStringLiteral("lock.fill");
        tagColor = Palette::accentInk(palette());
    } else if (current) {
        tag = QStringLiteral("Revealed");
        tagSymbol = QStringLiteral("lock.open.fill");
        tagColor = Palette::warningInk(palette());
    }
    if (!tagSymbol.isEmpty()) {
        auto* icon = new QLabel(body_);
        icon->setPixmap(Symbols::pixmap(tagSymbol, tagColor, 14, devicePixelRatioF()));
        titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    }
    stateTag_ = new QLabel(tag, body_);
    stateTag_->setObjectName(QStringLiteral("lockbox-state"));
    tintLabel(stateTag_, tagColor);
    stateTag_->setAccessibleName(tag);
    titleRow->addWidget(stateTag_, 0, Qt::AlignBaseline);
    titleRow->addStretch(1);
    heading->addLayout(titleRow);
    heading->addWidget(textLabel(QStringLiteral("Hold the latest data back while you research, then test on it once."),
                                 TextStyle::body, true, true, body_));
    v->addLayout(heading);

    // Stands above the state's content, not in place of it: the status still decides what is built
    // below.
    if (current && current->problem) {
        problem_ = new Callout(kit::NoticeKind::warning, QStringLiteral("The lockbox counts as revealed"),
                               boxText(*current->problem) +
                                   QStringLiteral(" Quillmar can\u2019t tell what was looked at since, so the held-back "
                                                  "data is open again."),
                               body_);
        v->addWidget(problem_);
    }

    // The state's content, a divider and the footnote.
    auto* state = new QVBoxLayout();
    state->setSpacing(16);
    // The builders parent their widgets to body_ and fill the pointers that forgetViews cleared,
    // so they must run after both steps.
    QWidget* content = !current ? buildSetUp()
                       : current->state == core::LockboxState::revealed ? buildRevealed(*current)
                                                                        : buildSealed(*current);
    state->addWidget(content);
    auto* divider = new QFrame(body_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette line = divider->palette();
    line.setColor(QPalette::WindowText, Palette::tertiary(line));
    divider->setPalette(line);
    state->addWidget(divider);
    auto* foot = textLabel(QStringLiteral("Each seal and the reveal are logged in %1 in the project folder, each line "
                                          "chained to the last by SHA-256, so an edit shows. It keeps research "
                                          "honest; it isn\u2019t security.")
                               .arg(QString::fromLatin1(kit::LockboxLog::fileName)),
                           TextStyle::subheadline, true, true, body_);
    foot->setFont(Fonts::note());
    state->addWidget(foot);
    v->addLayout(state);

    // The failure outlasts rebuilds, whatever causes them, until the next act clears it.
    if (failure_) {
        failureCallout_ = new Callout(kit::NoticeKind::error, QString(), boxText(kit::ChartModel::sentence(*failure_)), body_);
        v->addWidget(failureCallout_);
    }
    // A child made after its parent was shown starts hidden, so it is shown explicitly.
    body_->show();
    // The builders leave the need and estimate labels empty and don't set whether sealing is
    // enabled; this fills them in, so it must follow the builders.
    refreshEditor();
}

QWidget* LockboxSection::buildWaiting() {
    auto* row = new QWidget(body_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* bar = new QProgressBar(row);
    // A range of 0 to 0 turns the bar into a moving busy sign, as there is no progress to report.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(60);
    bar->setMaximumHeight(10);
    h->addWidget(bar, 0, Qt::AlignVCenter);
    waiting_ = textLabel(models_.data.openData() ? QStringLiteral("Measuring the scripts\u2026")
                                             : QStringLiteral("Waiting for the project\u2019s data\u2026"),
                         TextStyle::body, true, false, row);
    h->addWidget(waiting_);
    h->addStretch(1);
    return row;
}

// Without a draft there is nothing to edit, so the waiting row stands in. The end of the measure
// resets the draft and rebuilds, which brings the editor once there is a draft.
QWidget* LockboxSection::buildSetUp() {
    if (!draft_) return buildWaiting();
    auto* box = new QWidget(body_);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(buildEditor(*draft_, std::nullopt));
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    seal_ = new QPushButton(Symbols::icon(QStringLiteral("lock.fill"), Palette::accent(palette())),
                            QStringLiteral("Seal Lockbox"), box);
    seal_->setDefault(true);
    connect(seal_, &QPushButton::clicked, this, [this] {
        // While the typed text is no date the draft keeps its last good day, so without this test
        // a day that isn't on screen could be sealed.
        if (!draft_ || (start_ && !start_->problem().isEmpty())) return;
        // Copied first, because act rebuilds before it runs the action, and buildEditor may move
        // the draft's start during that rebuild.
        const auto setting = *draft_;
        act([this, setting] { return models_.lockbox.sealLockbox(setting); });
    });
    row->addWidget(seal_, 0, Qt::AlignVCenter);
    estimate_ = textLabel({}, TextStyle::callout, true, true, box);
    estimate_->setObjectName(QStringLiteral("lockbox-estimate"));
    row->addWidget(estimate_, 1, Qt::AlignVCenter);
    v->addLayout(row);
    return box;
}

QWidget* LockboxSection::buildEditor(const core::LockboxSetting& setting,
                                     const std::optional<core::LockboxSetting>& sealedAs) {
    // Serves the set-up and the sealed state; sealedAs is empty in the first and chooses the range
    // and captions. Both callers pass the draft itself as the setting, so when the start is moved
    // further down, the setting moves with it.
    auto* editor = new QWidget(body_);
    auto* grid = new QGridLayout(editor);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(2, 1);
    auto* fromLabel = textLabel(QStringLiteral("Hold back from"), TextStyle::body, true, false, editor);
    grid->addWidget(fromLabel, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    start_ = new DateField(boxDate(setting.start), editor);
    start_->setCalendarPopup(true);
    start_->setDisplayFormat(QString::fromStdString(kit::DateText::fieldFormat()));
    start_->setAccessibleName(QStringLiteral("Hold back from"));
    const auto& entry = models_.data.dataEntry();
    const auto range = kit::LockboxDraft::startRange(entry ? entry->firstDate : std::nullopt,
                                                     entry ? entry->lastDate : std::nullopt, sealedAs);
    if (!range.lower && !range.upper) {
        start_->setAnyDay();
    } else {
        // The range needs two ends, so a missing one becomes a day far outside the data.
        start_->setDateRange(range.lower ? boxDate(*range.lower) : QDate(100, 1, 1),
                             range.upper ? boxDate(*range.upper) : QDate(9999, 12, 31));
        // The first day is the data's; the last is the data's too, or the sealed start, which a
        // sealed lockbox can only move earlier.
        start_->setRangeReasons(range.lower ? QStringLiteral("Not in the data") : QString(),
                                sealedAs ? QStringLiteral("Only earlier while sealed")
                                : range.upper ? QStringLiteral("Not in the data") : QString());
    }
    // Set once the range is in force, so that the day read back below is one the field can really
    // show.
    start_->setDate(boxDate(setting.start));
    // A start the picker can't show (the project chose other data since, which begins later or
    // ends sooner) becomes the day it shows instead: the estimate and Seal read the day on screen.
    if (draft_ && boxDay(start_->date()) != setting.start) draft_->start = boxDay(start_->date());
    grid->addWidget(start_, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    startCaption_ = textLabel(sealedAs ? QStringLiteral("Only earlier while sealed.") : QStringLiteral("The lockbox\u2019s first day."),
                              TextStyle::subheadline, true, true, editor);
    startCaption_->setFont(Fonts::note());
    grid->addWidget(startCaption_, 0, 2, Qt::AlignVCenter);
    // A typed text that is no date stays in the field, and this says why under it; the draft keeps
    // its day, and Seal waits, until the text is a date.
    grid->addWidget(dateProblemLabel(start_, editor), 1, 1, 1, 2);

    auto* embargoLabel = textLabel(QStringLiteral("Embargo"), TextStyle::body, true, false, editor);
    grid->addWidget(embargoLabel, 2, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* controls = new QWidget(editor);
    auto* h = new QHBoxLayout(controls);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    embargo_ = new EmbargoSpin(
        [this] {
            // A status here means sealed, since no editor is built for a revealed lockbox; its
            // setting then counts towards the floor along with the measured need.
            const auto current = status();
            return kit::LockboxDraft::minimumEmbargo(need_, current ? std::optional(current->setting) : std::nullopt);
        },
        controls);
    embargo_->setRange(0, 100000);
    embargo_->setAlignment(Qt::AlignRight);
    embargo_->setFont(Fonts::figures(embargo_->font()));
    embargo_->setAccessibleName(QStringLiteral("Embargo"));
    embargo_->setFixedWidth(84);
    // Clamped as 64 bits before the cast, so a huge number can't wrap round in an int: 250000
    // shows as 100000, and a negative one as 0.
    embargo_->setValue(static_cast<int>(std::clamp<int64_t>(setting.embargoDays, 0, 100000)));
    h->addWidget(embargo_);
    h->addWidget(textLabel(QStringLiteral("trading days"), TextStyle::body, true, false, controls));
    grid->addWidget(controls, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    needLabel_ = textLabel({}, TextStyle::subheadline, true, true, editor);
    needLabel_->setObjectName(QStringLiteral("lockbox-need"));
    needLabel_->setFont(Fonts::note());
    grid->addWidget(needLabel_, 2, 2, Qt::AlignVCenter);

    // Connected after the fields have their first values, so filling them in doesn't count as an
    // edit. The handlers write to the draft and refresh, without a rebuild, so the field in use
    // stays in place.
    connect(start_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!draft_ || !date.isValid()) return;
        draft_->start = boxDay(date);
        refreshEditor();
    });
    // Whether sealing is allowed depends on the field's problem as well as its day, so a change in
    // either refreshes the buttons.
    connect(start_, &DateField::problemChanged, this, [this] { refreshEditor(); });
    connect(embargo_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!draft_) return;
        draft_->embargoDays = std::max(value, 0);
        refreshEditor();
    });
    return editor;
}

// What is held back is always shown, but the editor and both buttons need a draft. Without one the
// box ends after the texts and any refusal, and the button pointers stay null.
QWidget* LockboxSection::buildSealed(const kit::LockboxStatus& status) {
    auto* box = new QWidget(body_);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* row = boxSymbolRow(QStringLiteral("lock.fill"), Palette::accent(palette()), box);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    headline_ = textLabel(boxText(throughLine()), TextStyle::headline, false, true, box);
    headline_->setFont(Fonts::sectionTitle());
    secondary_ = textLabel(boxText(sinceLine(status)), TextStyle::body, true, true, box);
    texts->addWidget(headline_);
    texts->addWidget(secondary_);
    row->addLayout(texts, 1);
    v->addLayout(row);
    if (const auto& refused = models_.lockbox.lockboxRefused()) {
        refused_ = new Callout(kit::NoticeKind::warning, QStringLiteral("The data can\u2019t open behind this lockbox"),
                               boxText(kit::ChartModel::sentence(*refused)) +
                                   QStringLiteral(" A sealed lockbox can\u2019t hold back less, so revealing it is what "
                                                  "opens the data here."),
                               box);
        v->addWidget(refused_);
    }
    if (!draft_) return box;
    v->addWidget(buildEditor(*draft_, status.setting));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    holdBack_ = new QPushButton(Symbols::icon(QStringLiteral("lock.fill"), Palette::accent(palette())),
                                QStringLiteral("Hold Back More"), box);
    holdBack_->setDefault(true);
    connect(holdBack_, &QPushButton::clicked, this, [this] {
        if (!draft_ || (start_ && !start_->problem().isEmpty())) return;
        const auto setting = *draft_;
        // Holding back more is another seal with a new setting, made through the same call as the
        // first.
        act([this, setting] { return models_.lockbox.sealLockbox(setting); });
    });
    reveal_ = new QPushButton(Symbols::icon(QStringLiteral("lock.open.fill"), Palette::secondary(palette())),
                              QStringLiteral("Reveal\u2026"), box);
    reveal_->setToolTip(QStringLiteral("Open the lockbox for good, to test on the data it held back"));
    // Set only when built: refreshEditor leaves this button alone, so it relies on projectChanged
    // rebuilding for a run, the open data or a refusal. A refusal enables it as open data does,
    // because revealing is the way out when the data can't open.
    reveal_->setEnabled(!busy_ && !models_.jobs.activeRun() &&
                        (models_.data.openData() || models_.lockbox.lockboxRefused()));
    connect(reveal_, &QPushButton::clicked, this, [this] { askToReveal(); });
    buttons->addWidget(holdBack_);
    buttons->addWidget(reveal_);
    buttons->addStretch(1);
    v->addLayout(buttons);
    return box;
}

// No editor is built here, so the start, embargo and seal pointers stay null and refreshEditor
// passes them by, even if there is a draft.
QWidget* LockboxSection::buildRevealed(const kit::LockboxStatus& status) {
    auto* box = new QWidget(body_);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* row = boxSymbolRow(QStringLiteral("lock.open.fill"), Palette::warning(palette()), box);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    headline_ = textLabel(status.revealedAt ? QStringLiteral("Revealed ") + dayText(*status.revealedAt)
                                            : QStringLiteral("Revealed"),
                          TextStyle::headline, false, true, box);
    headline_->setFont(Fonts::sectionTitle());
    secondary_ = textLabel(QStringLiteral("The data from %1 is in every run now. Results over it are a one-time test: "
                                          "tune the strategy on them and they are in-sample too.")
                               .arg(dayText(status.setting.start)),
                           TextStyle::body, true, true, box);
    texts->addWidget(headline_);
    texts->addWidget(secondary_);
    row->addLayout(texts, 1);
    v->addLayout(row);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    test_ = new QPushButton(Symbols::icon(QStringLiteral("play.fill"), Palette::accent(palette())),
                            QStringLiteral("Test on the Lockbox"), box);
    auto* menu = new QMenu(test_);
    for (const auto& script : models_.contents.scripts()) {
        auto* item = menu->addAction(boxText(script.name()));
        // The script is captured as a copy: the loop variable refers into the project's list,
        // which can change before the menu is used.
        connect(item, &QAction::triggered, this, [this, script] { models_.lockbox.testOnLockbox(script); });
    }
    test_->setMenu(menu);
    // Needs a script, open data and no running job. Like the reveal button it is set only here,
    // and a change to any of the three rebuilds the section.
    test_->setEnabled(!models_.contents.scripts().empty() && models_.data.openData() && !models_.jobs.activeRun());
    test_->setToolTip(QStringLiteral("Run a script from %1 to the end of the data, with its saved params")
                          .arg(dayText(status.setting.start)));
    actions->addWidget(test_, 0, Qt::AlignVCenter);
    actions->addWidget(textLabel(QStringLiteral("From %1 to the end of the data, with the script\u2019s saved params "
                                                "and the project\u2019s run settings.")
                                     .arg(dayText(status.setting.start)),
                                 TextStyle::callout, true, true, box),
                       1, Qt::AlignVCenter);
    v->addLayout(actions);
    return box;
}

// Brings the labels and buttons in line with the draft and makes no widgets. It also runs after
// rebuilds that show no editor, so each pointer is tested before use.
void LockboxSection::refreshEditor() {
    if (!draft_) return;
    const auto current = status();
    const bool sealed = current && current->state == core::LockboxState::sealed;
    // Used only to colour the need line; whether a short embargo may be sealed is for canSeal to
    // say. With a least of 10, a typed 7 gets the warning ink and 10 the plain one.
    const int64_t least =
        kit::LockboxDraft::minimumEmbargo(need_, sealed ? std::optional(current->setting) : std::nullopt);
    if (needLabel_) {
        needLabel_->setText(boxText(needLine()));
        tintLabel(needLabel_, draft_->embargoDays < least ? Palette::warningInk(palette()) : Palette::secondary(palette()));
    }
    // The day on screen is what would be sealed: none while the start typed is no date.
    const bool sealable = canSeal(*draft_) && !(start_ && !start_->problem().isEmpty());
    if (seal_) {
        seal_->setEnabled(sealable);
        seal_->setToolTip(QStringLiteral("Hold back the data from %1 from every run, search and walk-forward")
                              .arg(dayText(draft_->start)));
    }
    if (estimate_) estimate_->setText(boxText(estimate(*draft_)));
    if (holdBack_ && current) {
        // Hidden while the draft equals what is sealed, as there is no change to make. Sealed with
        // an embargo of 10, the same start with 10 hides the button and with 12 shows it; whether
        // it can be clicked is decided separately.
        holdBack_->setVisible(!(draft_->start == current->setting.start &&
                                draft_->embargoDays == current->setting.embargoDays));
        holdBack_->setEnabled(sealable);
        holdBack_->setToolTip(QStringLiteral("Move the lockbox to %1 with a %2-day embargo")
                                  .arg(dayText(draft_->start))
                                  .arg(draft_->embargoDays));
    }
}

}  // namespace qm::app
