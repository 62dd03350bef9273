/*
 * Holds the state the whole application shares: one engine client used by the data library and
 * help models, the list of recent projects, the projects now open, and requests waiting for a
 * project to open. Windows report through noteOpened, didOpen and didClose, and the open list then
 * decides who hears of new data and whether an evening or show request can be served. Folders are
 * matched by projectKey, so lookups don't hang on how a path is spelled. Slow work such as
 * starting the engine, building the sample or searching logs comes back through a future watcher,
 * which updates the model before it finishes the caller's future.
 */
#include "kit/App/AppModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QPromise>
#include <QStringList>
#include <QTimeZone>
#include <QtConcurrent>
#include <algorithm>
#include <set>
#include <system_error>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "kit/App/ProjectKey.h"
#include "kit/Model/DroppedData.h"
#include "kit/Model/JobFolderOwner.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/NewProjectSetup.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/RunDefaults.h"
#include "kit/Model/SampleProject.h"
#include "kit/Support/ReproJob.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace {

// A project that can't be loaded and one that names no data both give nullopt, so recording a
// recent project can't fail on this account.
std::optional<std::string> projectDataName(const std::filesystem::path& folder) {
    try {
        return Project::load(folder).file.data;
    } catch (...) {
        return std::nullopt;
    }
}

QString pathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A path with a trailing slash has an empty filename, so "/work/Trend/" is first cut to
// "/work/Trend" and then gives "Trend".
std::string lastComponent(const std::filesystem::path& path) {
    auto p = path;
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

}  // namespace

// home_ is worked out from environment_, and library_ from home_. Members are initialised in the
// order the class declares them, so that declaration order has to be kept.
AppModel::AppModel(Options options, QSettings& settings, QObject* parent)
    : QObject(parent),
      environment_(std::move(options.environment)),
      settings_(settings),
      firstSession_(std::make_unique<FirstSessionModel>(settings)),
      home_(core::homeFolderOrRoot(environment_)),
      library_(DataLibrary::inHome(home_)),
      helper_(options.helper.value_or(helperPath())),
      examples_(options.examples.value_or(examplesFolder())) {
    // Data entries left unfinished by a process that ended mid-import go, as unfinished runs do.
    JobFolderOwner::sweep(library_.folder, "library.json");
    // So do the output folders of reproduce checks that a process left when it ended mid-check.
    reproSweep();
    // The engine client comes first because both models below are constructed with a reference to
    // it.
    engine_ = std::make_unique<EngineClient>(helper_, pathText(home_ / "Logs" / "engine-app.log"));
    dataLibraryModel_ = std::make_unique<DataLibraryModel>(library_, *engine_, home_ / "Logs" / "engine-app.log");
    dataLibraryModel_->setNorgateScript(examples_.parent_path() / "norgate_export.py");
    dataLibraryModel_->onChanged = [this](const std::string& entry) { dataCommitted(entry, nullptr); };
    // Every open project names its runs' data by the library's entries: each hears when they change.
    connect(dataLibraryModel_.get(), &DataLibraryModel::entriesChanged, this, [this] {
        // The loop walks a copy, so a didOpen or didClose that happens during one of the calls
        // can't invalidate its iterators.
        const std::vector<OpenProject*> open = openProjects_;
        for (auto* project : open) project->dataLibraryChanged();
    });
    helpModel_ = std::make_unique<HelpModel>(*engine_, examples_);
    // An engine that kept stopping is launched again only by checkEngine(): until then every
    // window that shows the application engine's state says so, with the reason.
    connect(engine_.get(), &EngineClient::availabilityChanged, this, [this] {
        // The sentence shown is built from the last crash, so without one the status stays as it
        // was.
        if (engine_->isUnavailable() && engine_->lastCrash())
            setEngineStatus(EngineStatus::failed(QString::fromStdString(EngineError::unavailable(*engine_->lastCrash()).what())));
    });
    recents_ = loadRecents();
    checkForCrash();
}

AppModel::~AppModel() = default;

QString AppModel::helperPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qlm"));
}

// Looks beside the installed program first and falls back to the build's own folder when that was
// compiled in. Without the fallback the installed path is returned even if it doesn't exist;
// createSampleProject tests for the folder and reports it missing.
std::filesystem::path AppModel::examplesFolder() {
    std::filesystem::path installed =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" / "quillmar" / "examples";
    std::error_code ec;
    if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
#ifdef QM_BUILD_EXAMPLES_DIR
    return QM_BUILD_EXAMPLES_DIR;
#else
    return installed.lexically_normal();
#endif
}

// ---- Engine ----

void AppModel::setEngineStatus(EngineStatus status) {
    // An equal status emits nothing, so listeners hear only real changes.
    if (status == engineStatus_) return;
    engineStatus_ = std::move(status);
    emit engineStatusChanged();
}

// The returned future says only that the check is over. It carries no error even when the start
// fails: the outcome is in the engine status, which is set before the promise finishes, so whoever
// waits on the future reads the new status.
QFuture<void> AppModel::checkEngine() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* watcher = new QFutureWatcher<core::Hello>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise] {
        watcher->deleteLater();
        try {
            // result() rethrows what the start threw, which is how a failed start reaches the
            // handlers below.
            setEngineStatus(EngineStatus::ready(watcher->future().result()));
        } catch (const std::exception& e) {
            setEngineStatus(EngineStatus::failed(QString::fromStdString(e.what())));
        } catch (...) {
            setEngineStatus(EngineStatus::failed(QStringLiteral("The engine could not be started.")));
        }
        promise->finish();
    });
    // The watcher gets its future only after the slot is connected; the other way round, a start
    // that finishes at once could be missed.
    watcher->setFuture(engine_->start());
    return promise->future();
}

// The digits come from the whole path, so "/a/Trend" and "/b/Trend" share a readable name but not
// a log. The path is hashed as written, so another spelling of the same folder gives another log.
std::filesystem::path AppModel::engineLog(const std::filesystem::path& folder) const {
    std::string path = folder.string();
    std::string digits = core::sha256Hex(path).substr(0, 8);
    return home_ / "Logs" / ("engine-" + lastComponent(folder) + "-" + digits + ".log");
}

std::unique_ptr<EngineClient> AppModel::makeEngine(const std::filesystem::path& folder) const {
    return std::make_unique<EngineClient>(helper_, pathText(engineLog(folder)));
}

// ---- Recents and open windows ----

std::filesystem::path AppModel::projectFolder(const std::filesystem::path& chosen) {
    std::filesystem::path folder = chosen;
    // The project file itself may be chosen as well; it stands for the folder that holds it.
    if (folder.filename() == ProjectFile::fileName) folder = folder.parent_path();
    // Called only for its exception: a folder that doesn't load as a project is refused here, and
    // take() turns the error into its answer.
    Project::load(folder);
    return folder.lexically_normal();
}

// An unreadable list counts as empty, and an entry whose project no longer loads is left out. The
// file isn't touched here, but the next saveRecents writes the shortened list over it.
std::vector<RecentProject> AppModel::loadRecents() const {
    std::string bytes;
    try {
        bytes = RegularFile::read(home_ / RecentProject::fileName);
    } catch (...) {
        return {};
    }
    std::vector<RecentProject> kept;
    for (auto& recent : RecentProject::decode(bytes)) {
        try {
            // The data name is read afresh from the project, since it may have changed after the
            // entry was stored.
            recent.dataName = Project::load(recent.url).file.data;
        } catch (...) {
            continue;
        }
        kept.push_back(std::move(recent));
    }
    return kept;
}

void AppModel::rememberOpenAtQuit(const std::vector<std::filesystem::path>& folders) {
    QStringList list;
    std::set<std::string> seen;
    for (const auto& folder : folders)
        if (seen.insert(projectKey(folder)).second) list << QString::fromStdString(folder.string());
    settings_.setValue(openAtQuitKey, list);
    // Written out at once, because the process may end before the settings would be saved by
    // themselves.
    settings_.sync();
}

std::vector<std::filesystem::path> AppModel::openAtQuit() const {
    std::vector<std::filesystem::path> out;
    for (const QString& text : settings_.value(openAtQuitKey).toStringList()) {
        const std::filesystem::path folder = text.toStdString();
        try {
            (void)Project::load(folder);
        } catch (...) {
            continue;  // moved, deleted or no longer a project: not reopened
        }
        out.push_back(folder);
    }
    return out;
}

void AppModel::refreshRecents() {
    auto loaded = loadRecents();
    if (loaded == recents_) return;
    recents_ = std::move(loaded);
    emit recentsChanged();
}

// A failed write is swallowed: the list in memory stays right for this session, and opening a
// project doesn't fail because of it. The error code from making the folder needs no look, as the
// write then fails too.
void AppModel::saveRecents() const {
    std::error_code ec;
    std::filesystem::create_directories(home_, ec);
    try {
        core::writeFileAtomically(home_ / RecentProject::fileName, RecentProject::encode(recents_));
    } catch (...) {
    }
}

void AppModel::noteOpened(const std::filesystem::path& folder) {
    const std::string key = projectKey(folder);
    // Removing the old entry by key moves a reopened project to the front instead of listing it
    // twice, even if its path is spelled differently now.
    std::erase_if(recents_, [&](const RecentProject& r) { return projectKey(r.url) == key; });
    RecentProject recent;
    recent.url = folder;
    recent.opened = Clock::now();
    recent.dataName = projectDataName(folder);
    recents_.insert(recents_.begin(), std::move(recent));
    // The newest entry is at the front, so cutting the tail drops the ones opened longest ago.
    if (recents_.size() > RecentProject::maxCount) recents_.resize(RecentProject::maxCount);
    saveRecents();
    emit recentsChanged();
}

// Matches the whole record, not just the folder, so a copy whose data name or opening time has
// since changed removes nothing and emits nothing.
void AppModel::forget(const RecentProject& recent) {
    auto before = recents_.size();
    std::erase(recents_, recent);
    saveRecents();
    if (recents_.size() != before) emit recentsChanged();
}

void AppModel::clearRecents() {
    bool changed = !recents_.empty();
    recents_.clear();
    saveRecents();
    if (changed) emit recentsChanged();
}

// Gives null when no open project has this folder; callers have to test for it.
OpenProject* AppModel::openProject(const std::filesystem::path& folder) const {
    const std::string key = projectKey(folder);
    for (auto* project : openProjects_)
        if (projectKey(project->folder()) == key) return project;
    return nullptr;
}

void AppModel::didOpen(OpenProject* project) {
    // The pointer is kept as it is and used by every later lookup, so didClose has to be called
    // before the project is destroyed.
    openProjects_.push_back(project);
    emit openProjectsChanged();
}

void AppModel::didClose(OpenProject* project) {
    std::erase(openProjects_, project);
    emit openProjectsChanged();
}

// ---- New, sample and dropped projects ----

std::string AppModel::dataChoiceTitle(const DataEntry& entry) {
    // An entry without both dates shows its bare name. Data from 2003 to 2023 reads "Name
    // (2003–2023)", and data within 2023 alone reads "Name (2023)".
    if (!entry.firstDate || !entry.lastDate) return entry.name;
    int first = entry.firstDate->year;
    int last = entry.lastDate->year;
    if (first == last) return entry.name + " (" + std::to_string(first) + ")";
    return entry.name + " (" + std::to_string(first) + "\u2013" + std::to_string(last) + ")";
}

std::optional<std::string> AppModel::proposedData(const std::optional<std::string>& data) const {
    // A name already chosen wins without being looked up in the library; only a missing one is
    // replaced by the preferred entry.
    if (data) return data;
    if (auto preferred = NewProjectSetup::preferredData(library_.entries())) return preferred->name;
    return std::nullopt;
}

std::filesystem::path AppModel::newProject(const std::filesystem::path& folder,
                                           const std::optional<std::string>& dataName) {
    // The entry serves only to fit the run settings to the data. The project file gets the name as
    // given, whatever the lookup finds.
    std::optional<DataEntry> chosen;
    if (dataName) chosen = library_.entry(*dataName);
    ProjectFile file;
    file.data = dataName;
    file.run = NewProjectSetup::runSettings(RunDefaults::read(home_), chosen);
    return Project::create(folder, file).folder;
}

void AppModel::setCreatingSample(bool creating) {
    if (creating == creatingSample_) return;
    creatingSample_ = creating;
    emit creatingSampleChanged();
}

std::optional<std::filesystem::path> AppModel::sampleFolderWithoutAsking() const {
    // A folder is proposed only when the environment overrides the home folder; otherwise nullopt
    // tells the caller that the place still has to be asked for.
    if (!core::homeFolderOverridden(environment_)) return std::nullopt;
    return SampleProject::availableFolder(home_ / "Projects", "Sample");
}

// Each handled failure arrives through the returned future, whether it comes before the work
// starts, while starting it or during it. The creating flag is cleared before the promise
// finishes, so a waiter never sees it still set.
QFuture<std::filesystem::path> AppModel::createSampleProject(const std::filesystem::path& folder) {
    auto promise = std::make_shared<QPromise<std::filesystem::path>>();
    promise->start();
    std::error_code ec;
    if (!std::filesystem::is_directory(examples_, ec)) {
        promise->setException(std::make_exception_ptr(ProjectError("The example scripts are missing from the app.")));
        promise->finish();
        return promise->future();
    }
    setCreatingSample(true);
    auto* watcher = new QFutureWatcher<Project>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise] {
        watcher->deleteLater();
        try {
            promise->addResult(watcher->future().result().folder);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        setCreatingSample(false);
        promise->finish();
    });
    try {
        watcher->setFuture(SampleProject::create(folder, examples_, library_, *engine_));
    } catch (...) {
        // If create() throws, the watcher has no future and its slot never runs, so the same
        // clean-up is done here.
        watcher->deleteLater();
        setCreatingSample(false);
        promise->setException(std::current_exception());
        promise->finish();
    }
    return promise->future();
}

// Returns the sentence to show when something is refused, or nullopt when everything was taken.
// Loose data files go first, together, as one import; projects and folders follow in the order
// given. Two CSV files and a project folder thus make one import and one opened project. The first
// refusal ends the work, and what was taken before it stays taken.
std::optional<std::string> AppModel::take(const std::vector<std::filesystem::path>& items, WindowOpener& opener) {
    std::vector<std::filesystem::path> loose;
    for (const auto& item : items)
        if (DroppedFolderKind::isDataFile(item)) loose.push_back(item);
    if (!loose.empty()) {
        // While the library imports, converts or updates, nothing is copied for it.
        if (auto refusal = dataLibraryModel_->refusal(LooseFiles::name(loose))) return refusal;
        if (auto refusal = LooseFiles::refusal(loose)) return refusal;
        std::filesystem::path staged;
        try {
            staged = LooseFiles::stage(loose, home_);
        } catch (const std::exception& e) {
            return std::string("The files couldn\u2019t be copied for importing: ") + e.what();
        }
        if (auto refusal = opener.importIntoLibrary(staged)) return refusal;
    }
    for (const auto& item : items) {
        // These files went in with the staged import above.
        if (DroppedFolderKind::isDataFile(item)) continue;
        auto kind = DroppedFolderKind::of(item);
        if (!kind) {
            return "\u201c" + lastComponent(item) +
                   "\u201d isn\u2019t a Quillmar project, and holds no market data Quillmar reads. "
                   "Drop a project folder, or CSV or text files of prices, or a folder of them.";
        }
        if (*kind == DroppedFolder::project) {
            std::filesystem::path folder;
            try {
                folder = projectFolder(item);
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
            noteOpened(folder);
            opener.openProject(folder);
        } else if (auto refusal = opener.importIntoLibrary(item)) {
            return refusal;
        }
    }
    return std::nullopt;
}

// ---- Requests ----

void AppModel::requestEvening(const std::filesystem::path& folder, bool applicationActive) {
    // Whether to quit afterwards is settled now, because opening the project will itself fill
    // openProjects_. It is true only if nothing was open and the application wasn't active. A
    // second request for the same folder replaces the first.
    eveningRequests_[projectKey(folder)] = openProjects_.empty() && !applicationActive;
}

// Taking a request removes it, so it is served at most once; nullopt means none was waiting, which
// differs from a stored false.
std::optional<bool> AppModel::takeEveningRequest(const std::filesystem::path& folder) {
    auto found = eveningRequests_.find(projectKey(folder));
    if (found == eveningRequests_.end()) return std::nullopt;
    bool quitting = found->second;
    eveningRequests_.erase(found);
    return quitting;
}

void AppModel::serveEveningRequest(const std::filesystem::path& folder) {
    auto* project = openProject(folder);
    // The request is left waiting until the project is open and started, so this has to be called
    // again once it is.
    if (!project || !project->hasStarted()) return;
    auto quitting = takeEveningRequest(folder);
    if (!quitting) return;
    // The run starts from the event loop, after the caller has returned. The project is looked up
    // again by then, since it may have closed in between; in that case the request is dropped.
    QMetaObject::invokeMethod(this, [this, folder, quitting = *quitting] {
        if (auto* p = openProject(folder)) p->runScheduledEvening(quitting);
    }, Qt::QueuedConnection);
}

void AppModel::requestShow(const FinishedJob& job, const std::filesystem::path& folder) {
    auto* project = openProject(folder);
    if (project && project->hasStarted()) {
        // A started project answers at once, and a job it can't show is dropped, not kept for
        // later.
        if (project->canShowFinished(job)) project->select(ShowSelection::of(job));
        return;
    }
    // Kept until takeShowRequest collects it; a later job for the same folder takes its place.
    showRequests_[projectKey(folder)] = job;
}

std::optional<FinishedJob> AppModel::takeShowRequest(const std::filesystem::path& folder) {
    auto found = showRequests_.find(projectKey(folder));
    if (found == showRequests_.end()) return std::nullopt;
    FinishedJob job = found->second;
    showRequests_.erase(found);
    return job;
}

void AppModel::dataCommitted(const std::string& entry, const OpenProject* from) {
    // Projects are gathered before any is called, so a call that changes openProjects_ can't
    // disturb the search. `from` is passed over; the library's own commits pass null, so then no
    // project is.
    std::vector<OpenProject*> affected;
    for (auto* project : openProjects_)
        if (project != from && project->dataName() == std::optional<std::string>(entry)) affected.push_back(project);
    for (auto* project : affected) project->openProjectData();
}

// ---- Crash offer ----

QFuture<void> AppModel::checkForCrash() {
    QVariant stored = settings_.value(CrashOffer::seenKey);
    // A missing or unreadable value leaves `seen` invalid, which is treated below as a first
    // start.
    QDateTime seen = stored.typeId() == QMetaType::QString
                         ? QDateTime::fromString(stored.toString(), Qt::ISODateWithMs)
                         : QDateTime();
    // Each check takes a new number; its answer counts only if the number is still the latest when
    // the search ends.
    const uint64_t check = ++crashChecks_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    crashCheck_ = done->future();
    auto offer = [this](std::optional<CrashReport> offered) {
        if (offered != crash_) {
            crash_ = std::move(offered);
            emit crashChanged();
        }
    };
    if (!seen.isValid()) {
        // On a first start the mark is set to now, so logs from before it aren't searched and
        // nothing is offered.
        settings_.setValue(CrashOffer::seenKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        offer(std::nullopt);
        done->finish();
        return crashCheck_;
    }
    // Every log written since the last offer is searched whole: off the GUI thread, so a window
    // never waits for it at start.
    const auto since = Clock::time_point(std::chrono::milliseconds(seen.toMSecsSinceEpoch()));
    auto* watcher = new QFutureWatcher<std::optional<CrashReport>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, check, done, offer] {
        watcher->deleteLater();
        // A look started before the last one, or before the user dealt with an offer, is out of date.
        if (check == crashChecks_ && watcher->future().resultCount() > 0) offer(watcher->future().result());
        // Finished even when the answer was out of date or the search threw, so nobody waits for
        // ever.
        done->finish();
    });
    // The folder and time are copied into the task, so the worker thread never touches the model.
    watcher->setFuture(QtConcurrent::run([logs = home_ / "Logs", since] { return CrashOffer::latest(logs, since); }));
    return crashCheck_;
}

void AppModel::dismissCrash() {
    if (crash_) {
        // Makes a search still under way out of date, so it can't bring back the offer just
        // dismissed.
        ++crashChecks_;
        // The cast drops the part below a millisecond: a log stamped 1000.6 ms gives 1000, and the
        // mark stored is 1001, which lies above it.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(crash_->date.time_since_epoch()).count();
        // Crashes up to the newest file's time, to the millisecond above it, have been offered.
        settings_.setValue(CrashOffer::seenKey,
                           QDateTime::fromMSecsSinceEpoch(ms + 1, Qt::UTC).toString(Qt::ISODateWithMs));
        crash_.reset();
        emit crashChanged();
    }
}

}  // namespace qm::kit
