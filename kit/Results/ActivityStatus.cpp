/*
 * Turns the live state of a project window into the short texts of its activity strip and toolbar.
 * The main path tests conditions from most to least urgent and returns at the first that holds, so
 * the order of those tests is the precedence the user sees. The subject and data texts look at the
 * running job before the selection or the project file, so they keep describing the job while it
 * runs. Nothing is stored between calls: each text is worked out afresh from the models passed in.
 */
#include "kit/Results/ActivityStatus.h"

#include <QLocale>
#include <cmath>

#include "kit/Design/DateText.h"
#include "kit/Design/TextMarks.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectPortfolios.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectStartup.h"
#include "kit/Run/PanelNotes.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

namespace {

QString activityText(const std::string& s) { return QString::fromStdString(s); }

// A name the user gave, fenced off from the words around it.
QString activityName(const std::string& s) { return TextMarks::isolated(QString::fromStdString(s)); }

// Digits are grouped as the default locale does, so 1234567 reads "1,234,567" in US English.
QString groupedCount(int64_t n) { return QLocale().toString(static_cast<qlonglong>(n)); }

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a job kind is added. A value outside the enum gives an empty text.
QString finishedVerb(JobKind kind) {
    switch (kind) {
        case JobKind::run: return QStringLiteral("Finished");
        case JobKind::search: return QStringLiteral("Searched");
        case JobKind::walkForward: return QStringLiteral("Walked forward");
        case JobKind::random: return QStringLiteral("Compared");
        case JobKind::stress: return QStringLiteral("Stress-tested");
        case JobKind::capacity: return QStringLiteral("Capacity-tested");
    }
    return {};
}

// The comparison, stress and capacity kinds share one noun, as their results are shown as
// robustness checks. A new job kind would fall into that group too unless it gets its own case.
QString finishedWord(JobKind kind) {
    switch (kind) {
        case JobKind::run: return QStringLiteral("run");
        case JobKind::search: return QStringLiteral("search");
        case JobKind::walkForward: return QStringLiteral("walk-forward");
        default: return QStringLiteral("robustness checks");
    }
}

QString cancelTitle(JobKind kind) {
    switch (kind) {
        case JobKind::run: return QStringLiteral("Cancel Run");
        case JobKind::search: return QStringLiteral("Cancel Search");
        case JobKind::walkForward: return QStringLiteral("Cancel Walk Forward");
        case JobKind::random: return QStringLiteral("Cancel Comparison");
        case JobKind::stress: return QStringLiteral("Cancel Stress Tests");
        case JobKind::capacity: return QStringLiteral("Cancel Capacity Test");
    }
    return QStringLiteral("Cancel Run");
}

bool previewRunning(const ActivityModels& model) {
    // There may be no latest preview at all, so that is tested before its running flag is read.
    const auto& latest = model.previews.latest();
    return latest && latest->running;
}

}  // namespace

// The number is rounded below 120 seconds and cut down to whole seconds from there: 9.5 gives
// "9.50 s", 12.3 gives "12 s" and 125.9 gives "2 min 5 s". A zero remainder is left out, so 120
// gives "2 min".
QString ActivityStatus::duration(double seconds) {
    if (seconds < 10) return QString::asprintf("%.2f s", seconds);
    if (seconds < 120) return QString::asprintf("%.0f s", seconds);
    const auto whole = static_cast<int64_t>(std::floor(seconds));
    const int64_t minutes = whole / 60, rest = whole % 60;
    QString text;
    if (minutes > 0) text = QStringLiteral("%1 min").arg(minutes);
    if (rest > 0) text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("%1 s").arg(rest);
    return text;
}

QString ActivityStatus::finished(const FinishedJob& job) {
    return finishedVerb(job.kind) + QStringLiteral(" in ") + duration(job.seconds);
}

QString ActivityStatus::finishedHelp(const FinishedJob& job, bool canShow) {
    if (!canShow) return {};
    return QStringLiteral("Show ") + activityName(job.name) + QStringLiteral("\u2019s ") + finishedWord(job.kind);
}

// The job is matched by the last part of its folder path. Searches and walk-forwards are looked up
// among the listed searches by id; the other kinds are looked up among the runs.
bool ActivityStatus::canShowFinished(const ActivityModels& model, const FinishedJob& job) {
    const std::string name = job.folder.filename().string();
    if (job.kind == JobKind::search || job.kind == JobKind::walkForward) {
        for (const auto& s : model.contents.searches())
            if (s.id() == name) return true;
        return false;
    }
    return model.folders.runEntry(name).has_value();
}

// The running job's name comes before the selection's, so choosing another item in the sidebar
// doesn't rename the subject of a job under way.
std::optional<QString> ActivityStatus::ownerName(const ActivityModels& model) {
    if (const auto& run = model.jobs.activeRun()) return activityName(run->name());
    if (auto name = model.selection.ownerName()) return activityName(*name);
    return std::nullopt;
}

// This must follow the same precedence as the owner's name; otherwise the strip could show a
// script's name with a portfolio's kind.
bool ActivityStatus::ownerIsPortfolio(const ActivityModels& model) {
    if (const auto& run = model.jobs.activeRun()) return run->portfolio.has_value();
    return model.selection.selectedPortfolio().has_value();
}

namespace {

// The data a running job started on, when the project has turned to other data since: the job
// keeps to its own data until it ends.
std::optional<std::string> jobOnOtherData(const ActivityModels& model) {
    const auto& run = model.jobs.activeRun();
    // There is nothing to report without a job, for a job that names no data, or when both names
    // agree. Callers may therefore take a value to mean that the two differ.
    if (!run || !run->data || run->data == model.contents.file().data) return std::nullopt;
    return run->data;
}

}  // namespace

QString ActivityStatus::dataName(const ActivityModels& model) {
    // The fallbacks run from the job's own data to the data entry, then to the bare name in the
    // project file, which still names the data when it has no entry.
    if (auto job = jobOnOtherData(model)) return activityName(*job);
    if (const auto& entry = model.data.dataEntry()) return activityName(entry->name);
    if (const auto& name = model.contents.file().data) return activityName(*name);
    return QStringLiteral("No data");
}

QString ActivityStatus::dataHelp(const ActivityModels& model) {
    if (auto job = jobOnOtherData(model)) {
        const auto& chosen = model.contents.file().data;
        // The project may have no data chosen now, in which case the second half of the sentence
        // is dropped.
        return QStringLiteral("The running job uses ") + activityName(*job) + QStringLiteral(" until it ends") +
               (chosen ? QStringLiteral("; the project now runs on ") + activityName(*chosen) : QString());
    }
    const auto& open = model.data.openData();
    const auto& entry = model.data.dataEntry();
    // Both are needed: the entry supplies the name, the open data the size and fingerprint. With
    // either one missing, the problem text is tried instead, and the help is empty when there is
    // none.
    if (open && entry) {
        QStringList lines;
        lines << activityName(entry->name) + QStringLiteral(": ") + groupedCount(open->securities) +
                     QStringLiteral(" securities");
        lines << QStringLiteral("Fingerprint ") + activityText(open->fingerprint);
        if (open->lockbox) {
            // The day the data runs through is told only while the lockbox is sealed. In other
            // states the line says just that it has been used.
            if (open->lockbox->state == core::LockboxState::sealed)
                lines << QStringLiteral("Behind the lockbox: data through ") +
                             activityText(DateText::day(open->lockbox->dataThrough));
            else
                lines << QStringLiteral("The lockbox has been used");
        }
        return lines.join(QLatin1Char('\n'));
    }
    if (const auto& problem = model.data.dataProblem()) return activityText(*problem);
    return {};
}

ActivityStatus ActivityStatus::of(const ActivityModels& model) {
    ActivityStatus s;
    // Only the state is set here; text, help and action stay empty. Being first, a running job
    // also hides an earlier failure.
    if (model.jobs.activeRun()) {
        s.state = State::running;
        return s;
    }
    const auto& engine = model.startup.engineStatus();
    const auto& failure = model.jobs.runFailure();
    // A stopped engine comes before a job that failed because of it: the strip offers the restart.
    const bool engineFailed = engine.state == EngineStatus::State::failed;
    // A failure is passed over only when the engine is down and that failure came from its ending;
    // the engine branch below then reports it. Once the engine is no longer in its failed state,
    // the same failure is shown here as a failed job.
    if (failure && !(engineFailed && failure->engineEnded())) {
        s.state = State::failed;
        // The failure's own message goes to the help tag in both cases, so the reason can still be
        // read when the script is no longer remembered and no action is offered.
        s.help = activityText(failure->what());
        // The failed script is offered only while the run panel remembers it.
        if (const auto& script = model.runPanel.failedScript()) {
            s.text = activityText(
                PanelNotes::failedSubject(TextMarks::isolated(script->name()), model.runPanel.failedKind()));
            s.action = QStringLiteral("Show");
        } else {
            s.text = QStringLiteral("The run failed");
        }
        return s;
    }
    if (engineFailed) {
        s.state = State::engineStopped;
        s.text = QStringLiteral("The engine stopped");
        s.help = engine.message;
        s.action = QStringLiteral("Restart");
        return s;
    }
    if (engine.state == EngineStatus::State::starting) {
        s.state = State::startingEngine;
        s.text = QStringLiteral("Starting the engine\u2026");
        return s;
    }
    // A data problem is tested before the absence of open data. Otherwise data that failed to open
    // would read as still opening.
    if (const auto& problem = model.data.dataProblem()) {
        s.state = State::noData;
        s.text = QStringLiteral("No data open");
        s.help = activityText(*problem);
        return s;
    }
    const auto& open = model.data.openData();
    if (!open) {
        s.state = State::openingData;
        s.text = QStringLiteral("Opening data\u2026");
        return s;
    }
    // From here on the data is known to be open, which the last branch relies on when it reads the
    // number of securities.
    if (previewRunning(model)) {
        s.state = State::updatingPreview;
        s.text = QStringLiteral("Updating the preview\u2026");
        return s;
    }
    if (const auto& job = model.jobs.lastFinished()) {
        s.state = State::finished;
        // The line stays visible when its folder is no longer listed, but is disabled and gets an
        // empty help tag, as both follow from this flag.
        s.enabled = canShowFinished(model, *job);
        s.text = finished(*job);
        s.help = finishedHelp(*job, s.enabled);
        return s;
    }
    s.state = State::ready;
    s.text = groupedCount(open->securities) + QStringLiteral(" securities");
    return s;
}

namespace {

// Why Run waits: the reason the data isn't open (an engine that can't start, say) when there is one.
QString dataWait(const ActivityModels& model) {
    // Callers come here only after finding no open data, so the fallback wording means that it is
    // still on its way.
    if (model.data.dataProblem()) return QString::fromStdString(*model.data.dataProblem());
    return QStringLiteral("Waiting for the project\u2019s data");
}

}  // namespace

QString ActivityStatus::runHelp(const ActivityModels& model) {
    // The reasons are tested in order: a running job, then faults in what is selected, then
    // missing data. A user thus learns of a faulty portfolio or script without waiting for the
    // data to open.
    if (model.jobs.activeRun()) return QStringLiteral("A run is going");
    if (auto portfolio = model.selection.selectedPortfolio()) {
        const auto problems = model.portfolios.problems(*portfolio);
        // Only the first problem is shown; the next appears once that one is solved.
        if (!problems.empty()) return activityText(problems.front());
        if (!model.data.openData()) return dataWait(model);
        return QStringLiteral("Run ") + activityName(portfolio->name()) +
               QStringLiteral("\u2019s strategies together (Ctrl+R)");
    }
    auto target = model.running.runTarget();
    if (!target) return QStringLiteral("Choose a script to run");
    // A script not checked yet isn't held back, and neither is one whose diagnostics are all short
    // of errors. Only a check that lists errors replaces the offer to run.
    auto check = model.scriptChecks.checks().find(target->relativePath);
    if (check != model.scriptChecks.checks().end() && !check->second.errors().empty())
        return QStringLiteral("Fix ") + activityName(target->name()) + QStringLiteral(" to run it");
    if (!model.data.openData()) return dataWait(model);
    return QStringLiteral("Run ") + activityName(target->name()) + QStringLiteral(" with its current setup (Ctrl+R)");
}

QString ActivityStatus::stopHelp(std::optional<JobKind> kind) {
    return (kind ? cancelTitle(*kind) : QStringLiteral("Cancel Run")) + QStringLiteral(" (Ctrl+.)");
}

QString ActivityStatus::runAutomaticallyHelp(bool on) {
    return on ? QStringLiteral("Run Automatically is on: each edit previews the script")
              : QStringLiteral("Run Automatically is off: run with Ctrl+R");
}

QString ActivityStatus::phaseText(const std::optional<core::RunProgress>& progress, JobKind kind, bool upTo) {
    if (!progress) return QStringLiteral("Starting\u2026");
    // Both numbers are grouped for the locale up front, though phases such as simulating don't use
    // them. The job kind matters only in the runs phase, and the "up to" flag only in the trials
    // phase.
    const QString done = groupedCount(progress->done), total = groupedCount(progress->total);
    switch (progress->phase) {
        case core::RunPhase::evaluate: return QStringLiteral("Evaluating");
        case core::RunPhase::simulate: return QStringLiteral("Simulating");
        case core::RunPhase::write: return QStringLiteral("Writing");
        case core::RunPhase::trials:
            // All three values go into one arg call, which fills the places in a single pass.
            // Without the flag the second is empty: "Trial 12 of 200".
            return QStringLiteral("Trial %1 of %2%3").arg(done, upTo ? QStringLiteral("up to ") : QString(), total);
        case core::RunPhase::statistics: return QStringLiteral("Weighing the odds");
        case core::RunPhase::runs: {
            // Kinds other than stress and capacity read as "Random" here, so a new kind that
            // reports this phase needs its own word.
            const QString word = kind == JobKind::stress     ? QStringLiteral("Stress")
                                 : kind == JobKind::capacity ? QStringLiteral("Capacity")
                                                             : QStringLiteral("Random");
            return QStringLiteral("%1 run %2 of %3").arg(word, done, total);
        }
        case core::RunPhase::folders: return QStringLiteral("Folder %1 of %2").arg(done, total);
    }
    return {};
}

std::optional<double> ActivityStatus::progressValue(const std::optional<core::RunProgress>& progress) {
    // The fraction is read only in a measured phase. No progress yet and an unmeasured phase give
    // the same empty answer.
    if (!progress || !progress->isMeasured()) return std::nullopt;
    return progress->fraction();
}

QString ActivityStatus::elapsed(double seconds) {
    // Negative times are held at zero, so a clock set back can't show a minus sign. For 3725
    // seconds the hours are 1, the minutes 62 % 60 = 2 and the seconds 5, giving "1:02:05"; the
    // minutes are padded only when hours are shown.
    const auto whole = static_cast<int64_t>(std::max(0.0, std::floor(seconds)));
    const int64_t h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    if (h > 0) return QString::asprintf("%lld:%02lld:%02lld", (long long)h, (long long)m, (long long)s);
    return QString::asprintf("%lld:%02lld", (long long)m, (long long)s);
}

std::pair<int, int> ActivityStatus::issueCounts(const ActivityModels& model) {
    auto script = model.selection.selectedScript();
    // No script selected and a script without a check both give zeros, so callers can't tell these
    // from a check that found nothing.
    if (!script) return {0, 0};
    auto check = model.scriptChecks.checks().find(script->relativePath);
    if (check == model.scriptChecks.checks().end()) return {0, 0};
    const int all = static_cast<int>(check->second.diagnostics.size());
    const int errors = static_cast<int>(check->second.errors().size());
    // The second count is a remainder: 5 diagnostics with 2 errors give {2, 3}, whatever the
    // severity of the other three.
    return {errors, all - errors};
}

}  // namespace qm::kit
