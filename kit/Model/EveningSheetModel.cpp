/*
 * Holds the sheet's edits in memory and puts them on disk only through store. Each routine edit
 * copies routine_, changes the copy and hands it to setRoutine, which emits changed with the
 * member's name only when something differs. The schedule switch and time live beside the routine
 * until store merges the time in, writes the file and then sets the units. runNow takes the same
 * path, starts the run and brings its outcome back through setResult.
 */
#include "kit/Model/EveningSheetModel.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <algorithm>

#include "core/io/Files.h"
#include "kit/Model/ProjectEvening.h"

namespace qm::kit {

namespace fs = std::filesystem;

EveningSheetModel::EveningSheetModel(EveningRoutine routine, std::optional<EveningResult> result,
                                     std::vector<LiveAccountEntry> accounts, std::vector<std::string> scans,
                                     EveningAgent agent, fs::path agentFolder, QObject* parent)
    : QObject(parent), routine_(std::move(routine)), result_(std::move(result)), accounts_(std::move(accounts)),
      scans_(std::move(scans)), agent_(std::move(agent)), agentFolder_(std::move(agentFolder)) {
    // A script the routine names but the project's list lacks still gets a row, so it can be
    // switched off. Searching the growing list keeps a script named twice from getting two rows.
    for (const auto& scan : routine_.scans)
        if (std::find(scans_.begin(), scans_.end(), scan.script) == scans_.end()) scans_.push_back(scan.script);
    // The installed units decide the switch, not the routine's time: a routine with a time but no
    // units opens switched off, and the next Save drops that time.
    scheduleOn_ = agent_.isInstalled(agentFolder_);
    // A time outside 00:00 to 23:59, such as 24:00 or 17:60, is passed over and time_ stays at
    // 17:30.
    if (routine_.time && routine_.time->hour >= 0 && routine_.time->hour < 24 && routine_.time->minute >= 0 &&
        routine_.time->minute < 60)
        time_ = *routine_.time;
}

// The member is set before the signal goes out, so a slot that reads routine() gets the new value.
void EveningSheetModel::setRoutine(EveningRoutine routine) {
    if (routine == routine_) return;
    routine_ = std::move(routine);
    emit changed(QStringLiteral("routine"));
}

void EveningSheetModel::setResult(std::optional<EveningResult> result) {
    if (result == result_) return;
    result_ = std::move(result);
    emit changed(QStringLiteral("result"));
}

void EveningSheetModel::setProblem(std::optional<std::string> problem) {
    if (problem == problem_) return;
    problem_ = std::move(problem);
    emit changed(QStringLiteral("problem"));
}

// Flips the switch in memory only; the units follow in store.
void EveningSheetModel::setScheduleOn(bool on) {
    if (on == scheduleOn_) return;
    scheduleOn_ = on;
    emit changed(QStringLiteral("scheduleOn"));
}

// Takes the time as given, without the constructor's range check, so callers pass hours 0 to 23
// and minutes 0 to 59.
void EveningSheetModel::setTime(EveningRoutine::TimeOfDay time) {
    if (time == time_) return;
    time_ = time;
    emit changed(QStringLiteral("time"));
}

void EveningSheetModel::setNotifications(std::optional<Permission> permission) {
    if (permission == notifications_) return;
    notifications_ = permission;
    emit changed(QStringLiteral("notifications"));
}

// Hands out a copy; changing it leaves the routine alone, which is what update is for.
std::optional<EveningRoutine::Account> EveningSheetModel::line(const LiveAccountEntry& account) const {
    for (const auto& a : routine_.accounts)
        if (a.account == account.id()) return a;
    return std::nullopt;
}

// Switching on an account that is already in resets its folder and pattern to the defaults and
// moves it to the end.
void EveningSheetModel::setIncluded(bool on, const LiveAccountEntry& account) {
    EveningRoutine r = routine_;
    std::erase_if(r.accounts, [&](const EveningRoutine::Account& a) { return a.account == account.id(); });
    if (on) r.accounts.push_back({account.id(), defaultAccountFolder, defaultPattern});
    setRoutine(std::move(r));
}

bool EveningSheetModel::isScanned(const std::string& script) const {
    return std::any_of(routine_.scans.begin(), routine_.scans.end(),
                       [&](const EveningRoutine::Scan& s) { return s.script == script; });
}

// Order follows the clicks: with scans a, b, switching a on again gives b, a.
void EveningSheetModel::setScanned(bool on, const std::string& script) {
    EveningRoutine r = routine_;
    std::erase_if(r.scans, [&](const EveningRoutine::Scan& s) { return s.script == script; });
    if (on) r.scans.push_back({script});
    setRoutine(std::move(r));
}

// The reference given to `change` points into a local copy and is valid only during the call. If
// `change` throws, routine_ is untouched.
void EveningSheetModel::update(const LiveAccountEntry& account,
                               const std::function<void(EveningRoutine::Account&)>& change) {
    EveningRoutine r = routine_;
    for (auto& a : r.accounts)
        if (a.account == account.id()) {
            change(a);
            setRoutine(std::move(r));
            return;
        }
}

void EveningSheetModel::setDataSource(std::optional<std::string> folder) {
    EveningRoutine r = routine_;
    r.dataSource = std::move(folder);
    setRoutine(std::move(r));
}

// The optional bool carries three states: unset is asLastUpdate, true is newestDays, false is
// wholeExport. setFiles is the exact inverse, so keep the two in step.
EveningSheetModel::Files EveningSheetModel::files() const {
    if (!routine_.partial) return Files::asLastUpdate;
    return *routine_.partial ? Files::newestDays : Files::wholeExport;
}

void EveningSheetModel::setFiles(Files files) {
    EveningRoutine r = routine_;
    switch (files) {
        case Files::asLastUpdate: r.partial.reset(); break;
        case Files::newestDays: r.partial = true; break;
        case Files::wholeExport: r.partial = false; break;
    }
    setRoutine(std::move(r));
}

// Switching on again replaces a chosen folder and template with the defaults.
void EveningSheetModel::setOrdersOn(bool on) {
    EveningRoutine r = routine_;
    if (on)
        r.orders = EveningRoutine::Orders{defaultOrdersFolder, "default"};
    else
        r.orders.reset();
    setRoutine(std::move(r));
}

// With orders off there is nothing to hold the folder, and the guard keeps the empty optional from
// being dereferenced.
void EveningSheetModel::setOrdersFolder(const std::string& folder) {
    if (!routine_.orders) return;
    EveningRoutine r = routine_;
    r.orders->folder = folder;
    setRoutine(std::move(r));
}

bool EveningSheetModel::writesBasket() const { return routine_.orders && routine_.orders->templateName == "ibkr-basket"; }

// Passing false overwrites a template file's path with "default", although writesBasket already
// answers false for such a path.
void EveningSheetModel::setWritesBasket(bool basket) {
    if (!routine_.orders) return;
    EveningRoutine r = routine_;
    r.orders->templateName = basket ? "ibkr-basket" : "default";
    setRoutine(std::move(r));
}

// Unlike the time, the days stay in the routine while the schedule is off.
void EveningSheetModel::setDays(EveningRoutine::Days days) {
    EveningRoutine r = routine_;
    r.days = days;
    setRoutine(std::move(r));
}

// Touches no file; the flag only tells the next store to set the damaged one aside.
void EveningSheetModel::startOverDamaged(const std::string& sentence) {
    damaged_ = true;
    setProblem(sentence + " It is kept as it is; Save sets it aside as \u201c" + EveningRoutine::damagedName +
               "\u201d and writes this routine.");
}

// False also covers the case where the routine was written but the schedule failed.
bool EveningSheetModel::save(const fs::path& project, const EveningAgent::Systemctl& systemctl) {
    return store(project, systemctl) == Saved::all;
}

EveningSheetModel::Saved EveningSheetModel::store(const fs::path& project, const EveningAgent::Systemctl& systemctl) {
    setProblem(std::nullopt);
    EveningRoutine r = routine_;
    // Switching off drops the time from the routine, while time_ keeps it for switching on again.
    r.time = scheduleOn_ ? std::optional<EveningRoutine::TimeOfDay>(time_) : std::nullopt;
    setRoutine(r);
    auto sentence = [](const std::exception& e) {
        if (auto* fsError = dynamic_cast<const fs::filesystem_error*>(&e)) return core::fileSystemSentence(*fsError);
        return std::string(e.what());
    };
    try {
        // The damaged file is the user's until they save over it: then it goes aside, not away.
        if (damaged_ && EveningRoutine::unreadable(project)) EveningRoutine::setAsideDamaged(project);
        // Reached only once the move has succeeded or wasn't needed; if the move throws, the flag
        // stays set and the next Save tries again.
        damaged_ = false;
        r.write(project);
    } catch (const std::exception& e) {
        setProblem(sentence(e));
        return Saved::nothing;
    }
    // A separate try, because the routine is already on disk here and the caller must be told so.
    try {
        if (scheduleOn_)
            agent_.install(time_, r.days, agentFolder_, systemctl);
        else
            agent_.remove(agentFolder_, systemctl);
    } catch (const std::exception& e) {
        setProblem(sentence(e));
        return Saved::routine;
    }
    return Saved::all;
}

QFuture<void> EveningSheetModel::runNow(ProjectEvening& project, const EveningAgent::Systemctl& systemctl) {
    const Saved saved = store(project.folder(), systemctl);
    if (saved == Saved::nothing) return finishedVoidFuture();
    // The schedule couldn't be set, but the routine is written: the run asked for now goes ahead.
    if (saved == Saved::routine && problem_) setProblem(*problem_ + " The routine runs now all the same.");
    // Shared so the promise outlives this call. If the model is destroyed first, the callback goes
    // with it and the dropped promise ends the future as cancelled.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    QPointer<EveningSheetModel> self(this);
    auto* watcher = new QFutureWatcher<std::optional<EveningResult>>(this);
    QPointer<ProjectEvening> shownBy(&project);
    connect(watcher, &QFutureWatcherBase::finished, this, [self, shownBy, watcher, done] {
        auto f = watcher->future();
        // A cancelled run may hold no result, and a run may answer with an empty one; both leave
        // the shown result in place.
        if (self && f.resultCount() > 0 && f.result()) {
            EveningResult result = *f.result();
            // A stop that arrives in the open sheet is read there: the next opening of the project
            // doesn't put it in front of the person again. One that arrives after the sheet closed
            // stays unseen and is shown then.
            if (result.stoppedAt() && shownBy && shownBy->eveningSheet().get() == self.data()) {
                result.seen = true;
                try {
                    result.write(shownBy->folder());
                } catch (const std::exception&) {
                    // Unwritten, the same result shows once more at the next opening.
                }
            }
            self->setResult(std::move(result));
        }
        watcher->deleteLater();
        // Finished after setResult, so whoever waits on the future finds the new result in the
        // model.
        done->finish();
    });
    // Set after connecting, so that a run which has already finished is still reported.
    watcher->setFuture(project.runEvening(routine_));
    return answer;
}

// With home "/home/u", "~/a/../Data" becomes "/home/u/Data" and shows as "~/Data". The slash in
// the prefix test keeps "/home/u2/x" from being shortened.
std::string EveningSheetModel::shownPath(const std::string& stored) {
    const std::string path = EveningRoutine::expandTilde(stored).lexically_normal().string();
    std::string home = QDir::homePath().toStdString();
    // A home of "/" becomes empty here, and the path is then shown in full.
    if (!home.empty() && home.back() == '/') home.pop_back();
    if (home.empty()) return path;
    if (path == home) return "~";
    if (path.rfind(home + "/", 0) == 0) return "~" + path.substr(home.size());
    return path;
}

}  // namespace qm::kit
