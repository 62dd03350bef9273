// The project model's construction, its lifecycle and the making of the part that opens its data.
#include "kit/Model/ProjectModel.h"

#include <QTimer>
#include <cstdlib>

#include "kit/Model/JobFolderOwner.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/LockboxStatus.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectStartup.h"
#include "kit/Model/RememberedShown.h"
#include "core/io/HomeFolder.h"
#include "kit/Model/SampleProject.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

// The folder's path with links resolved; the plain path when that fails.
std::string resolvedRoot(const fs::path& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return folder.string();
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

ProjectModel::ProjectModel(Project project, DataLibrary library, EngineClient& engine, QObject* parent)
    : ObservedModel(parent),
      folder_(project.folder),
      library_(std::move(library)),
      engine_(engine),
      runsView_(project.folder),
      contents_(project.folder, runsView_),
      previews_(project.folder, contents_.file(), home, [this](const ProjectFile& copy) { contents_.writeProjectFile(copy); }),
      editorLink(editor_.activeEditor()),
      selected_(ProjectSelection::Reads{contents_.scripts(), contents_.portfolios(), contents_.runs(), contents_.searches(), contents_.portfolioRunIDs(), previews_},
                ProjectSelection::Asks{[this](const ScriptFile& script) { return scriptChecks_->kind(script); },
                                       [this](const std::optional<SidebarItem>& item) { afterSelection(item); }}),
      selection_(selected_.selection()),
      folders_(ProjectFolders::Reads{contents_.runs(), contents_.searches(), previews_}),
      jobs_(makeJobs()),
      activeRun_(jobs_->activeRun()),
      data_(makeData()),
      openData_(data_->openData()),
      tries_(project.folder, engine, ProjectTries::Reads{contents_.file(), contents_.scripts(), contents_.portfolios(), contents_.runs(), contents_.searches(), contents_.portfolioRunIDs()},
             ProjectTries::Asks{[this](const ProjectFile& copy) { contents_.writeProjectFile(copy); },
                                [this](const std::string& folderName) { return runEntry(folderName); },
                                [this](const std::string& relativePath) { renames_->forgetWhatPathShowed(relativePath); },
                                [this](const std::string& sentence) {
                                    if (showAlert) showAlert(sentence);
                                }}),
      unsaved_(project.folder, home, editorLink, contents_.scripts(),
               [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); }),
      navigation_(ProjectNavigation::Reads{contents_.scripts(), contents_.portfolios(), contents_.runs(), contents_.searches()},
                  ProjectNavigation::Asks{[this] { return currentPlace(); },
                                          [this](const std::string& folderName) { return runEntry(folderName); },
                                          [this](const Place& place) { go(place); },
                                          [this]() -> const std::vector<LiveAccountEntry>& { return live_->liveAccounts(); }}) {
    previews_.keepAsks = {[this](const std::string& relativePath) {
                              return std::any_of(contents_.scripts().begin(), contents_.scripts().end(),
                                                 [&](const ScriptFile& s) { return s.relativePath == relativePath; });
                          },
                          [this](const std::string& folderName) { forgetRunFolder(folderName); }, [this] { contents_.reloadRuns(); },
                          [this](const std::string& script, const std::string& folderName) {
                              selected_.choose(script, ResultsItem::run(folderName));
                          }};
    connect(&selected_, &ProjectSelection::changed, this, &ProjectModel::changed);
    connect(&folders_, &ProjectFolders::changed, this, &ProjectModel::changed);
    connect(data_.get(), &ProjectData::changed, this, &ProjectModel::changed);
    home = core::homeFolderOrRoot();
    contents_.setFile(std::move(project.file));
    // Run and study folders left unfinished by a process that ended mid-job go.
    JobFolderOwner::sweep(this->project().runsFolder());
    JobFolderOwner::sweep(this->project().searchesFolder());
    makeStart();
    makeScriptChecks();
    makeTabs();
    makeLockbox();
    makeScans();
    makeRunning();
    makeLive();
    makeEvening();
    makeRepro();
    makeScriptActions();
    runLibrary_ = makeRunLibrary();
    makeRunChecks();
    makeStudies();
    makePortfolioActions();
    runCommand_ = std::make_unique<RunCommand>(contents_, selected_, *scriptChecks_, *portfolioActions_, *scans_, *running_);
    makeParams();
    makeRefresh();
    makeRenames();
    makeComparisons();
    makeFigureLinks();
    contents_.reloadScripts();
    makeContentsAsks();
    refresh_->noteScriptTexts({});
    tries_.retireTakenPaths();
    contents_.reloadPortfolios();
    contents_.reloadRuns();
    contents_.reloadSearches();

    std::optional<ScriptFile> sampleFirst;
    if (contents_.file().data && *contents_.file().data == SampleProject::dataName) {
        for (const auto& s : contents_.scripts())
            if (s.name() == SampleProject::firstScript) {
                sampleFirst = s;
                break;
            }
    }
    std::optional<SidebarItem> first = RememberedShown::read(folder_, contents_.scripts(), contents_.portfolios());
    if (!first && sampleFirst) first = SidebarItem::script(sampleFirst->relativePath);
    if (!first && !contents_.scripts().empty()) first = SidebarItem::script(contents_.scripts().front().relativePath);
    setSelection(first);
    navigation_.notePlace();
    // A benchmark chosen by another ticker (in the form, or in the file changed on disk) is looked
    // up in the open data.
    connect(this, &ProjectModel::changed, this, [this](const QString& member) {
        if (member == QLatin1String("file")) data_->lookUpBenchmarkInData();
    });

    // The folder watch is the application's; until it hands batches to filesChanged(), the lists
    // change only through the model's own actions.
    refresh_->startWatching(resolvedRoot(folder_));

    connect(&previews_, &PreviewState::changed, this, [this] { notify("previews"); });
    connect(&unsaved_, &UnsavedEdits::changed, this, &ProjectModel::changed);
    connect(&navigation_, &ProjectNavigation::changed, this, &ProjectModel::changed);
    connect(&undo_, &ProjectUndo::changed, this, &ProjectModel::changed);
    connect(&editor_, &ActiveEditor::changed, this, &ProjectModel::changed);
}

ProjectModel::~ProjectModel() = default;

// ---- Lifecycle ----

QFuture<void> ProjectModel::start() { return start_->start(); }

void ProjectModel::makeStart() {
    ProjectStartup::Asks asks;
    // Previews left by the project's last window (closed mid-job, or the process ended) can't be
    // shown or kept by this one.
    asks.sweep = [this] { previews_.sweepPreviews(); };
    // No data opens without an engine: whatever waits for the data says why.
    asks.engineFailed = [this](const std::string& reason) {
        if (!openData_) data_->setDataProblem(reason);
    };
    // A job that failed because the engine ended belongs to the engine just replaced.
    asks.engineReplaced = [this] {
        if (jobs_->runFailure() && jobs_->runFailure()->engineEnded()) {
            jobs_->setRunFailure(std::nullopt);
            runPanel_.setFailedScript(std::nullopt);
        }
    };
    asks.openData = [this] { return data_->openProjectData(); };
    asks.seedTries = [this] { return tries_.seedTriesIfNeeded(); };
    start_ = new ProjectStartup(engine_, std::move(asks), this);
    connect(start_, &ProjectStartup::changed, this, &ProjectModel::changed);
}

std::unique_ptr<ProjectData> ProjectModel::makeData() {
    ProjectData::Asks asks;
    asks.lockboxLog = [this]() -> const LockboxLog& { return lockbox_->lockboxLog(); };
    asks.setLockboxRefused = [this](std::optional<std::string> refusal) {
        lockbox_->setLockboxRefused(std::move(refusal));
    };
    asks.dataOpened = [this] {
        live_->dropRefusalsOnOtherData();
        live_->updateStaleLiveAccounts({});
    };
    asks.writeProjectFile = [this](const ProjectFile& copy) { contents_.writeProjectFile(copy); };
    return std::make_unique<ProjectData>(engine_, ProjectData::Reads{contents_.file(), library_}, std::move(asks));
}

QFuture<void> ProjectModel::shutdown() {
    refresh_->stopWatching();
    // The window's preview ends with it: nothing can show or keep it afterwards. A job's folder
    // still being written goes when its job ends, or when the project next opens.
    previews_.cancelPreview();
    previews_.sweepPreviews(false);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    auto over = std::make_shared<bool>(false);
    auto stopEngine = [this, done, over] {
        if (*over) return;
        *over = true;
        // Paths not retired by now are dropped, as after an engine error.
        tries_.stopRetiring();
        whenDone(engine_.shutdown(), [done](QFuture<void>) { done->finish(); });
    };
    whenDone(tries_.retirePendingTries(), [stopEngine](QFuture<void>) { stopEngine(); });
    QTimer::singleShot(tries_.retireTimeout, this, stopEngine);
    return answer;
}

}  // namespace qm::kit
