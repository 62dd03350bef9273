// The project model keeps its lists in step with the project folder on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "kit/History/RunDeletion.h"
#include "kit/History/RunLibrary.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ScriptEditorLink.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

template <class Entry>
std::vector<std::string> folderNamesOf(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.id());
    return out;
}

// Listings compare by folder text, time and name: cheaper than comparing paths part by part, and
// a project holds thousands of runs.
template <class Entry>
bool sameListing(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].url.native() != b[i].url.native() || a[i].created != b[i].created || a[i].script != b[i].script)
            return false;
    return true;
}

// Where a gone item went: the one item that came (a rename), else the next one kept.
std::optional<std::string> successorOf(const std::string& gone, const std::vector<std::string>& before,
                                       const std::vector<std::string>& now) {
    std::vector<std::string> added;
    for (const auto& n : now)
        if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back(n);
    if (added.size() == 1) return added.front();
    std::set<std::string> missing;
    for (const auto& b : before)
        if (std::find(now.begin(), now.end(), b) == now.end()) missing.insert(b);
    return RunDeletion::selection(missing, gone, before);
}

}  // namespace

// Only the list the selection is in is taken: a refresh that cannot remove the selected item
// copies nothing.
ProjectModel::Listed ProjectModel::listed() const {
    Listed l;
    if (!selection_) return l;
    switch (selection_->kind) {
        case SidebarItem::Case::script:
            for (const auto& s : scripts_) l.scripts.push_back(s.relativePath);
            break;
        case SidebarItem::Case::portfolio:
            for (const auto& p : portfolios_) l.portfolios.push_back(p.relativePath);
            break;
        case SidebarItem::Case::run: l.runs = folderNamesOf(runs_); break;
        case SidebarItem::Case::search: l.searches = folderNamesOf(searches_); break;
        case SidebarItem::Case::live:
            for (const auto& a : live_->liveAccounts()) l.live.push_back(a.id());
            break;
        default: break;
    }
    return l;
}

void ProjectModel::filesChanged(const std::vector<std::string>& paths) {
    if (!watching_) return;
    std::vector<std::string> cleaned;
    std::set<std::string> files;
    const std::string prefix = watchRoot_ + "/";
    for (std::string p : paths) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (p.compare(0, prefix.size(), prefix) == 0) files.insert(p.substr(prefix.size()));
        cleaned.push_back(std::move(p));
    }
    refresh(Project::areas(cleaned, watchRoot_), files);
}

void ProjectModel::refresh(const std::set<ProjectArea>& areas, const std::set<std::string>& files) {
    const Listed before = listed();
    const Project p = project();
    if (areas.count(ProjectArea::runs)) {
        // The same runs, with something changed inside a folder: the views that hold what they
        // read from the folders look at them again.
        if (auto fresh = p.runs(runs_); !sameListing(fresh, runs_)) reloadRuns(std::move(fresh));
        else notify("runFiles");
    }
    if (areas.count(ProjectArea::searches)) {
        if (auto fresh = p.searches(searches_); !sameListing(fresh, searches_)) reloadSearches(std::move(fresh));
    }
    if (areas.count(ProjectArea::live)) {
        auto fresh = p.liveAccounts();
        routineFollowsAccount(fresh);
        live_->setLiveAccounts(std::move(fresh));
    }
    if (areas.count(ProjectArea::files)) {
        auto fresh = p.scripts();
        if (fresh != scripts_) {
            carryEditsAcrossRename(fresh);
            const auto moved = scriptMovedOnDisk(fresh);
            const bool followed = moved && recordScriptMovedOnDisk(moved->first, moved->second);
            setScripts(std::move(fresh));
            tries_.retireTakenPaths();
            if (followed) showRenamedScript(moved->first, moved->second);
        }
        noteScriptTexts(files);
        auto portfolios = p.portfolios();
        if (portfolios != portfolios_) {
            reloadPortfolios();
        } else {
            for (const auto& pf : portfolios) {
                std::optional<core::PortfolioSpec> now;
                try {
                    now = pf.read();
                } catch (...) {
                }
                auto held = portfolioSpecs_.find(pf.relativePath);
                const bool had = held != portfolioSpecs_.end();
                if (now.has_value() != had || (now && !(*now == held->second))) {
                    reloadPortfolios();
                    break;
                }
            }
        }
        std::vector<ScriptFile> changed;
        for (const auto& s : scripts_)
            if (files.count(s.relativePath)) changed.push_back(s);
        recheck(changed);
    }
    moveSelectionOffGone(before);
}

void ProjectModel::carryEditsAcrossRename(const std::vector<ScriptFile>& fresh) {
    if (!editorLink || !editorLink->script || !editorLink->savedText) return;
    const std::string shown = editorLink->script();
    const auto pending = unsaved_.unsavedText().find(shown);
    if (pending == unsaved_.unsavedText().end()) return;
    const auto lists = [](const std::vector<ScriptFile>& list, const std::string& path) {
        return std::any_of(list.begin(), list.end(), [&](const ScriptFile& s) { return s.relativePath == path; });
    };
    if (lists(fresh, shown)) return;
    const ScriptFile* came = nullptr;
    for (const auto& s : fresh) {
        if (lists(scripts_, s.relativePath)) continue;
        if (came) return;  // more than one came: which is the renamed one can't be told
        came = &s;
    }
    if (!came || unsaved_.unsavedText().count(came->relativePath)) return;
    std::string disk;
    try {
        disk = RegularFile::read(came->url);
    } catch (const std::exception&) {
        return;
    }
    if (disk != editorLink->savedText()) return;  // another script, not the one renamed
    unsaved_.moveUnsavedText(shown, came->relativePath);
    if (auto check = checks_.find(shown); check != checks_.end()) {
        checks_[came->relativePath] = std::move(check->second);
        checks_.erase(check);
        notify("checks");
    }
}

void ProjectModel::routineFollowsAccount(const std::vector<LiveAccountEntry>& fresh) {
    const auto lists = [](const std::vector<LiveAccountEntry>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(), [&](const LiveAccountEntry& a) { return a.id() == id; });
    };
    std::vector<const LiveAccountEntry*> gone, came;
    for (const auto& a : live_->liveAccounts())
        if (!lists(fresh, a.id())) gone.push_back(&a);
    for (const auto& a : fresh)
        if (!lists(live_->liveAccounts(), a.id())) came.push_back(&a);
    // More than one went or came, or another name came: which folder is whose can't be told.
    if (gone.size() != 1 || came.size() != 1 || gone.front()->name != came.front()->name) return;
    // A routine that can't be read is left as it is, for the sheet to say why.
    std::optional<EveningRoutine> routine = EveningRoutine::read(folder_);
    if (!routine) return;
    bool named = false;
    for (auto& step : routine->accounts)
        if (step.account == gone.front()->id()) {
            step.account = came.front()->id();
            named = true;
        }
    if (!named) return;
    try {
        routine->write(folder_);
    } catch (const std::exception&) {
        // Unwritten, the step still finds the account by its name when the routine runs.
    }
}

std::optional<std::pair<ScriptFile, ScriptFile>> ProjectModel::scriptMovedOnDisk(const std::vector<ScriptFile>& fresh) const {
    const auto lists = [](const std::vector<ScriptFile>& list, const std::string& path) {
        return std::any_of(list.begin(), list.end(), [&](const ScriptFile& s) { return s.relativePath == path; });
    };
    std::vector<const ScriptFile*> gone, came;
    for (const auto& s : scripts_)
        if (!lists(fresh, s.relativePath)) gone.push_back(&s);
    for (const auto& s : fresh)
        if (!lists(scripts_, s.relativePath)) came.push_back(&s);
    if (gone.size() != 1 || came.size() != 1) return std::nullopt;
    const ScriptFile &from = *gone.front(), &to = *came.front();
    if (activeRun_ && activeRun_->script && activeRun_->script->relativePath == from.relativePath) return std::nullopt;
    std::string text;
    try {
        text = RegularFile::read(to.url);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The text last read from the file, or the one the editor showing the script last wrote.
    const auto known = scriptDigests_.find(from.relativePath);
    const bool same = (known != scriptDigests_.end() && known->second == core::sha256Hex(text)) ||
                      (editorLink && editorLink->script && editorLink->savedText &&
                       editorLink->script() == from.relativePath && editorLink->savedText() == text);
    if (!same) return std::nullopt;
    return std::pair{from, to};
}

bool ProjectModel::recordScriptMovedOnDisk(const ScriptFile& from, const ScriptFile& to) {
    ProjectFile copy = file_;
    if (auto it = copy.scripts.find(from.relativePath); it != copy.scripts.end()) {
        auto settings = std::move(it->second);
        copy.scripts.erase(it);
        copy.scripts[to.relativePath] = std::move(settings);
    }
    if (from.name() != to.name()) ownRunsAs(copy, from.name(), to.name(), false);
    try {
        saveIfChanged(copy);
    } catch (const std::exception&) {
        return false;  // its runs stay under the old name, as another window on the project reads them
    }
    // Its edits not yet written are the editor's to carry, which checks them against its own text.
    moveScriptMemory(from.relativePath, to.relativePath, false);
    handOverScript(from, to);
    return true;
}

void ProjectModel::noteScriptTexts(const std::set<std::string>& changed) {
    std::map<std::string, std::string> known;
    for (const auto& s : scripts_) {
        if (auto held = scriptDigests_.find(s.relativePath); held != scriptDigests_.end() && !changed.count(s.relativePath)) {
            known.insert(*held);
            continue;
        }
        try {
            known[s.relativePath] = core::sha256Hex(RegularFile::read(s.url));
        } catch (const std::exception&) {
        }
    }
    scriptDigests_ = std::move(known);
}

void ProjectModel::recheck(const std::vector<ScriptFile>& scripts) {
    if (scripts.empty()) return;
    std::optional<std::string> editorScript;
    if (editorLink && editorLink->script) editorScript = editorLink->script();
    auto queue = std::make_shared<std::vector<ScriptFile>>();
    for (const auto& s : scripts) {
        if (editorScript && s.relativePath == *editorScript) {
            if (editorLink->checkDisk) editorLink->checkDisk();
            continue;
        }
        if (checks_.count(s.relativePath)) queue->push_back(s);
    }
    if (queue->empty()) return;
    std::reverse(queue->begin(), queue->end());  // taken from the back, in the given order
    recheckNext(queue);
}

// One script at a time; a reply is stored only when no check of that script was sent or stored
// after its request.
void ProjectModel::recheckNext(std::shared_ptr<std::vector<ScriptFile>> queue) {
    while (!queue->empty()) {
        ScriptFile script = queue->back();
        queue->pop_back();
        std::string text;
        try {
            text = source(script);
        } catch (...) {
            continue;
        }
        const uint64_t serial = noteCheckSent(script.relativePath);
        whenDone(engine_.checkScript(text), [this, queue, script, serial](QFuture<core::ScriptCheck> reply) {
            try {
                reply.waitForFinished();
                if (reply.resultCount() > 0 && checkStillCurrent(script.relativePath, serial))
                    storeCheck(script.relativePath, reply.result());
            } catch (...) {
            }
            recheckNext(queue);
        });
        return;
    }
}

uint64_t ProjectModel::noteCheckSent(const std::string& relativePath) { return ++checkSerial_[relativePath]; }

bool ProjectModel::checkStillCurrent(const std::string& relativePath, uint64_t serial) const {
    auto it = checkSerial_.find(relativePath);
    return it != checkSerial_.end() && it->second == serial;
}

void ProjectModel::storeCheck(const std::string& relativePath, core::ScriptCheck check) {
    runPanel_.storeLastGood(relativePath, check);
    checks_[relativePath] = std::move(check);
    notify("checks");
}

void ProjectModel::setCheck(const std::string& relativePath, core::ScriptCheck check) {
    noteCheckSent(relativePath);
    storeCheck(relativePath, std::move(check));
}

void ProjectModel::moveSelectionOffGone(const Listed& before) {
    if (!selection_) return;
    const SidebarItem item = *selection_;
    auto stillListed = [&](const auto& list, auto key) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return key(e) == item.payload; });
    };
    switch (item.kind) {
        case SidebarItem::Case::script:
            if (stillListed(scripts_, [](const ScriptFile& s) { return s.relativePath; })) return;
            break;
        case SidebarItem::Case::portfolio:
            if (stillListed(portfolios_, [](const PortfolioFile& p) { return p.relativePath; })) return;
            break;
        case SidebarItem::Case::run:
            if (stillListed(runs_, [](const RunEntry& r) { return r.url.filename().native(); })) return;
            break;
        case SidebarItem::Case::search:
            if (stillListed(searches_, [](const SearchEntry& r) { return r.url.filename().native(); })) return;
            break;
        case SidebarItem::Case::live:
            if (stillListed(live_->liveAccounts(), [](const LiveAccountEntry& a) { return a.id(); })) return;
            break;
        default: return;
    }
    const Listed now = listed();
    auto has = [](const std::vector<std::string>& list, const std::string& v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    switch (item.kind) {
        case SidebarItem::Case::script: {
            if (has(now.scripts, item.payload)) return;
            auto n = successorOf(item.payload, before.scripts, now.scripts);
            setSelection(n ? std::optional(SidebarItem::script(*n)) : std::nullopt);
            return;
        }
        case SidebarItem::Case::portfolio: {
            if (has(now.portfolios, item.payload)) return;
            auto n = successorOf(item.payload, before.portfolios, now.portfolios);
            if (n)
                setSelection(SidebarItem::portfolio(*n));
            else if (!scripts_.empty())
                setSelection(SidebarItem::script(scripts_.front().relativePath));
            else
                setSelection(std::nullopt);
            return;
        }
        case SidebarItem::Case::live: {
            // An account's folder renamed in a file manager is the one account that came; one
            // gone from the disk leaves its page as one moved to the Trash here does.
            if (has(now.live, item.payload)) return;
            std::vector<std::string> came;
            for (const auto& n : now.live)
                if (!has(before.live, n)) came.push_back(n);
            setSelection(came.size() == 1 ? std::optional(SidebarItem::live(came.front())) : lastScriptSelection());
            return;
        }
        case SidebarItem::Case::run:
        case SidebarItem::Case::search: {
            const bool isRun = item.kind == SidebarItem::Case::run;
            const auto& old = isRun ? before.runs : before.searches;
            const auto& present = isRun ? now.runs : now.searches;
            if (has(present, item.payload)) return;
            std::set<std::string> removed;
            for (const auto& o : old)
                if (!has(present, o)) removed.insert(o);
            auto s = RunDeletion::selection(removed, item.payload, old);
            if (!s)
                setSelection(SidebarItem::history());
            else
                setSelection(isRun ? SidebarItem::run(*s) : SidebarItem::search(*s));
            return;
        }
        default: return;
    }
}

void ProjectModel::reloadPortfolios() {
    auto list = project().portfolios();
    SpecMap specs;
    for (const auto& p : list) {
        try {
            specs.emplace(p.relativePath, p.read());
        } catch (...) {
        }
    }
    // Renamed by another program: one portfolio went and one came holding its very spec. An edit
    // of the one that went is then saved in the one that came.
    const auto lists = [](const std::vector<PortfolioFile>& in, const std::string& path) {
        return std::any_of(in.begin(), in.end(), [&](const PortfolioFile& p) { return p.relativePath == path; });
    };
    std::vector<std::string> gone, came;
    for (const auto& p : portfolios_)
        if (!lists(list, p.relativePath)) gone.push_back(p.relativePath);
    for (const auto& p : list)
        if (!lists(portfolios_, p.relativePath)) came.push_back(p.relativePath);
    if (gone.size() == 1 && came.size() == 1) {
        const auto held = portfolioSpecs_.find(gone.front());
        const auto now = specs.find(came.front());
        if (held != portfolioSpecs_.end() && now != specs.end() && held->second == now->second)
            portfolioMoves_[gone.front()] = came.front();
    }
    // Both lists change before either is told: a view that saves an edit as the list changes
    // finds the portfolio and its spec in step.
    const bool listChanged = list != portfolios_, specsChanged = specs != portfolioSpecs_;
    portfolios_ = std::move(list);
    portfolioSpecs_ = std::move(specs);
    if (listChanged) notify("portfolios");
    if (specsChanged) notify("portfolioSpecs");
    tries_.retireTakenPaths();
}

std::optional<PortfolioFile> ProjectModel::listedPortfolio(const PortfolioFile& portfolio) const {
    std::string path = portfolio.relativePath;
    for (size_t hops = 0; hops <= portfolioMoves_.size(); ++hops) {
        for (const auto& p : portfolios_)
            if (p.relativePath == path) return p;
        const auto moved = portfolioMoves_.find(path);
        if (moved == portfolioMoves_.end()) break;
        path = moved->second;
    }
    return std::nullopt;
}

void ProjectModel::reloadRuns() { reloadRuns(project().runs(runs_)); }

void ProjectModel::reloadRuns(std::vector<RunEntry> listed) {
    if (!sameListing(listed, runs_)) {
        runs_ = std::move(listed);
        notify("runs");
    }
    try {
        runsView_.setLibrary(RunLibrary::load(folder_));
        runsView_.setProblem(std::nullopt);
    } catch (const std::exception& e) {
        runsView_.setProblem(std::string(e.what()));
    }
    std::set<std::string> portfolioRuns, names;
    const int dir = ::open(project().runsFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto& r : runs_) {
        std::string name = r.id();
        struct stat st;
        if (dir >= 0 && ::fstatat(dir, (name + "/portfolio.json").c_str(), &st, 0) == 0) portfolioRuns.insert(name);
        names.insert(std::move(name));
    }
    if (dir >= 0) ::close(dir);
    setPortfolioRunIDs(std::move(portfolioRuns));
    for (auto it = runFolderCache_.begin(); it != runFolderCache_.end();)
        it = names.count(it->first) ? std::next(it) : runFolderCache_.erase(it);
    std::set<std::string> picked;
    for (const auto& id : selectedRunIDs_)
        if (names.count(id)) picked.insert(id);
    selectedRunIDs_ = std::move(picked);
    notify("selectedRunIDs");
    reportFirstSession();
}

void ProjectModel::reloadSearches() { reloadSearches(project().searches(searches_)); }

void ProjectModel::reloadSearches(std::vector<SearchEntry> listed) {
    if (!sameListing(listed, searches_)) {
        searches_ = std::move(listed);
        notify("searches");
    }
    std::set<std::string> names;
    for (const auto& s : searches_) names.insert(s.id());
    bool dropped = false;
    for (auto it = studyCache_.begin(); it != studyCache_.end();) {
        if (names.count(it->first)) {
            ++it;
        } else {
            it = studyCache_.erase(it);
            dropped = true;
        }
    }
    if (dropped) notify("studyCache");
    reportFirstSession();
}

}  // namespace qm::kit
