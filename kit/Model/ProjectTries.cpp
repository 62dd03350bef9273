// The tries log kept in step with the project's scripts and portfolios.
#include "kit/Model/ProjectTries.h"

#include <QTimer>
#include <algorithm>

#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"

namespace qm::kit {

namespace fs = std::filesystem;

// The project's file and lists are kept as references, so the objects behind `reads`, like the
// engine, must outlive this one. `asks` is taken by value, and its callbacks are moved into const
// members that can't be replaced later.
ProjectTries::ProjectTries(fs::path folder, EngineClient& engine, const Reads& reads, Asks asks, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      engine_(engine),
      file_(reads.file),
      scripts_(reads.scripts),
      portfolios_(reads.portfolios),
      runs_(reads.runs),
      searches_(reads.searches),
      portfolioRunIDs_(reads.portfolioRunIDs),
      writeProjectFile(std::move(asks.writeProjectFile)),
      runEntry(std::move(asks.runEntry)),
      forgetWhatPathShowed(std::move(asks.forgetWhatPathShowed)),
      showAlert(std::move(asks.showAlert)) {}

std::optional<core::TriesRef> ProjectTries::triesRef(const std::string& relativePath) const {
    // A try is recorded against a data set, so a project file that names none gives no reference.
    // The head may still be unset here; it is passed on as it is.
    if (!file_.data) return std::nullopt;
    return core::TriesRef{triesLog().string(), relativePath, *file_.data, file_.triesHead};
}

// A script and a portfolio may share a name, so the flag picks the list to search. The first match
// wins, and nullopt means that nothing of that name is in the project now.
std::optional<std::string> ProjectTries::triesPath(const std::string& name, bool portfolio) const {
    if (portfolio) {
        for (const auto& p : portfolios_)
            if (p.name() == name) return p.relativePath;
    } else {
        for (const auto& s : scripts_)
            if (s.name() == name) return s.relativePath;
    }
    return std::nullopt;
}

std::optional<core::TriesRef> ProjectTries::triesRefForRun(const std::string& folderName) const {
    auto run = runEntry(folderName);
    if (!run) return std::nullopt;
    const bool portfolio = portfolioRunIDs_.count(run->id()) > 0;
    auto path = triesPath(run->script, portfolio);
    // The script or portfolio of an old run may be gone from the lists, so its path is rebuilt
    // from the name the run kept: a script run of "Trend" asks for "Trend.qlm".
    if (!path) path = run->script + "." + (portfolio ? core::PortfolioSpec::fileExtension : "qlm");
    return triesRef(*path);
}

void ProjectTries::keepTriesHead(const std::string& head) {
    // The head is set on a copy because `writeProjectFile` both saves and assigns the file. If
    // saving throws, `file_` still holds the head that is on disk.
    ProjectFile copy = file_;
    copy.triesHead = head;
    // An unchanged head costs no write of the project file.
    if (copy == file_) return;
    try {
        writeProjectFile(copy);
    } catch (...) {
        // The next request carries the older head.
    }
}

void ProjectTries::addTriesAfterJob(const std::string& relativePath, const std::string& data,
                                    const std::vector<fs::path>& folders, bool preview) {
    // The engine call takes QString paths, so the folders are converted here; the list may hold
    // several folders for one job.
    std::vector<QString> paths;
    for (const auto& f : folders) paths.push_back(qpathOf(f));
    whenDone(engine_.addTries(qpathOf(triesLog()), relativePath, data, paths, preview, file_.triesHead),
             [this, relativePath](QFuture<core::TriesAdded> reply) {
                 try {
                     reply.waitForFinished();
                     // `waitForFinished` rethrows a failure stored in the future, and a cancelled
                     // future can end without a result, so the count is checked before `result()`
                     // is read.
                     if (reply.resultCount() > 0) keepTriesHead(reply.result().head);
                     triesProblem.reset();
                 } catch (const EngineError& e) {
                     // A request that ended because the engine was stopped says nothing about the
                     // log, so it raises no problem and no alert.
                     if (e.kind() != EngineError::Kind::stopped) noteUncountedTry(relativePath, e.what());
                 } catch (const std::exception& e) {
                     noteUncountedTry(relativePath, e.what());
                 }
             });
}

void ProjectTries::noteUncountedTry(const std::string& relativePath, const std::string& reason) {
    // Said once while the log stays unwritable, not after every run; the log itself is left as it
    // is for the user to mend.
    const bool first = !triesProblem;
    // The reason is closed with a full stop only when it lacks one: "disk full" becomes "disk
    // full.", while "Disk full." and an empty reason stay as they are.
    triesProblem = "A try of \u201c" + relativePath + "\u201d couldn\u2019t be recorded in tries.jsonl: " + reason +
                   (reason.empty() || reason.back() == '.' ? "" : ".") + " Luck figures count fewer tries than were made until the file can be written again.";
    if (first && showAlert) showAlert(*triesProblem);
}

// The returned future ends whether the retirement worked or failed, and carries no error. Callers
// that chain on it, such as `moveTries` and `retirePendingTries`, therefore go on in both cases.
// The new head is kept before the future ends, so the next request in a chain already carries it.
QFuture<void> ProjectTries::retireTriesNow(const std::string& relativePath) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    whenDone(engine_.retireTries(qpathOf(triesLog()), relativePath, file_.triesHead),
             [this, done](QFuture<core::TriesHead> reply) {
                 try {
                     reply.waitForFinished();
                     if (reply.resultCount() > 0) keepTriesHead(reply.result().head);
                 } catch (...) {
                 }
                 done->finish();
             });
    return answer;
}

void ProjectTries::retireTries(const std::string& relativePath) { retireTriesNow(relativePath); }

void ProjectTries::moveTries(const std::string& from, const std::string& to, bool copy) {
    // A path still in `retiring` holds the tries of something removed earlier. Taking it out of
    // the set here keeps a later pass from retiring the tries that are about to be moved there.
    const bool waited = retiring.erase(to) > 0;
    if (waited) forgetWhatPathShowed(to);
    // The head is read when `send` runs, not when it is made, so a move that waits for a
    // retirement carries the head which that retirement returned.
    auto send = [this, from, to, copy] {
        whenDone(engine_.moveTries(qpathOf(triesLog()), from, to, copy, file_.triesHead),
                 [this](QFuture<core::TriesHead> reply) {
                     try {
                         reply.waitForFinished();
                         if (reply.resultCount() > 0) keepTriesHead(reply.result().head);
                     } catch (...) {
                     }
                 });
    };
    // With "b.qlm" awaiting retirement, renaming "a.qlm" to "b.qlm" first retires the old tries of
    // "b.qlm" and then moves those of "a.qlm". In the other order the retirement would meet the
    // moved tries under the same path.
    if (waited)
        whenDone(retireTriesNow(to), [send](QFuture<void>) { send(); });
    else
        send();
}

QFuture<void> ProjectTries::seedTriesIfNeeded() {
    // Seeding is for a project that has runs or searches but no head yet. Once a head is kept,
    // later calls return a finished future at once.
    if (!file_.data || file_.triesHead || (runs_.empty() && searches_.empty())) return finishedVoidFuture();
    struct Seed {
        fs::path folder;
        std::optional<TimePoint> created;
        std::string name;
        bool portfolio;
    };
    auto items = std::make_shared<std::vector<Seed>>();
    for (const auto& r : runs_) items->push_back({r.url, r.created, r.script, portfolioRunIDs_.count(r.id()) > 0});
    for (const auto& s : searches_) {
        // With the error code overload a folder that can't be read doesn't throw; the search then
        // counts as one of a script.
        std::error_code ec;
        items->push_back({s.url, s.created, s.script, fs::exists(s.url / "portfolio.json", ec)});
    }
    // Tries are added oldest first. Items without a date count as the earliest, and the stable
    // sort keeps runs ahead of searches where dates are equal.
    std::stable_sort(items->begin(), items->end(), [](const Seed& a, const Seed& b) {
        const TimePoint ta = a.created.value_or(TimePoint::min()), tb = b.created.value_or(TimePoint::min());
        return ta < tb;
    });
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    auto index = std::make_shared<size_t>(0);
    // The step is shared because each reply calls it again after this method has returned. It also
    // holds itself, which keeps it alive between replies.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, items, index, step, done] {
        // Each pass sends at most one request and returns; the reply starts the next pass.
        // Requests thus go out one by one, each with the head kept from the one before. Items
        // whose script or portfolio is gone are skipped without a request.
        while (*index < items->size()) {
            const Seed item = (*items)[(*index)++];
            auto path = triesPath(item.name, item.portfolio);
            if (!path || !file_.data) continue;
            whenDone(engine_.addTries(qpathOf(triesLog()), *path, *file_.data, {qpathOf(item.folder)}, false,
                                      file_.triesHead),
                     [this, step](QFuture<core::TriesAdded> reply) {
                         try {
                             reply.waitForFinished();
                             if (reply.resultCount() > 0) keepTriesHead(reply.result().head);
                         } catch (...) {
                         }
                         (*step)();
                     });
            return;
        }
        // The promise is finished before the step is cleared, because clearing destroys this
        // lambda and the captures it would need.
        done->finish();
        *step = nullptr;  // breaks the cycle of the step holding itself
    };
    (*step)();
    return answer;
}

void ProjectTries::retireTakenPaths() {
    // Taken paths are gathered first, since erasing from `retiring` inside the loop over it would
    // invalidate the iterator in use.
    std::vector<std::string> taken;
    for (const auto& path : retiring) {
        bool isTaken = std::any_of(scripts_.begin(), scripts_.end(), [&](const auto& s) { return s.relativePath == path; }) ||
                       std::any_of(portfolios_.begin(), portfolios_.end(),
                                   [&](const auto& p) { return p.relativePath == path; });
        if (isTaken) taken.push_back(path);
    }
    for (const auto& path : taken) {
        retiring.erase(path);
        // The retirement waits for the next turn of the event loop, while the window forgets the
        // path at once. With `this` as context, the timer does nothing if the object is gone by
        // then.
        QTimer::singleShot(0, this, [this, path] { retireTries(path); });
        forgetWhatPathShowed(path);
    }
}

QFuture<void> ProjectTries::retirePendingTries() {
    auto paths = std::make_shared<std::vector<std::string>>(retiring.begin(), retiring.end());  // ascending
    // The set is emptied once its paths are copied, so a second call doesn't retire them again.
    retiring.clear();
    if (paths->empty()) return finishedVoidFuture();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    auto index = std::make_shared<size_t>(0);
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, paths, index, step, done] {
        // The stop flag is looked at between paths. If it is set while the first of three is being
        // retired, that request still runs to its end, the other two are not sent, and the future
        // finishes.
        if (*index >= paths->size() || retireStopped_) {
            done->finish();
            *step = nullptr;
            return;
        }
        const std::string path = (*paths)[(*index)++];
        // The next path waits for this one's reply, so its request carries the newest head.
        whenDone(retireTriesNow(path), [step](QFuture<void>) {
            if (*step) (*step)();
        });
    };
    (*step)();
    return answer;
}

}  // namespace qm::kit
