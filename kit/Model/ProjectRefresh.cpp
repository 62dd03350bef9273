// The window's lists and state kept in step with the project folder on disk.
#include "kit/Model/ProjectRefresh.h"

#include <algorithm>

#include "core/io/Sha256.h"
#include "kit/History/RunDeletion.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/RegularFile.h"
#include "kit/Model/ScriptEditorLink.h"
#include "kit/Model/UnsavedEdits.h"

namespace qm::kit {

namespace {

template <class Entry>
std::vector<std::string> folderNamesOf(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.id());
    return out;
}

// Where a gone item went: the one item that came (a rename), else the next one kept.
std::optional<std::string> successorOf(const std::string& gone, const std::vector<std::string>& before,
                                       const std::vector<std::string>& now) {
    // With before a, b, c and now a, b2, c, only b2 is new, so a gone b leads to b2.
    std::vector<std::string> added;
    for (const auto& n : now)
        if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back(n);
    if (added.size() == 1) return added.front();
    // With no new name, or several, there is no rename to follow. All the missing names are handed
    // over, not just `gone`, so that the choice doesn't fall on another item that went in the same
    // batch.
    std::set<std::string> missing;
    for (const auto& b : before)
        if (std::find(now.begin(), now.end(), b) == now.end()) missing.insert(b);
    return RunDeletion::selection(missing, gone, before);
}

}  // namespace

// Copying `reads` copies its references, not the lists behind them, so the project's lists must
// outlive this object. The refresh counts on a list set through `asks` showing in `reads_` at
// once.
ProjectRefresh::ProjectRefresh(std::filesystem::path folder, UnsavedEdits& unsaved, const Reads& reads, Asks asks)
    : folder_(std::move(folder)), unsaved_(unsaved), reads_(reads), asks_(std::move(asks)) {}

// `root` must come without a trailing slash: filesChanged adds one, and "/p/" would make the
// prefix "/p//", which ordinary paths under the root don't match.
void ProjectRefresh::startWatching(std::string root) {
    watchRoot_ = std::move(root);
    watching_ = true;
}

// Only the list the selection is in is taken: a refresh that cannot remove the selected item
// copies nothing.
ProjectRefresh::Listed ProjectRefresh::listed() const {
    Listed l;
    if (!reads_.selection) return l;
    switch (reads_.selection->kind) {
        case SidebarItem::Case::script:
            for (const auto& s : reads_.scripts) l.scripts.push_back(s.relativePath);
            break;
        case SidebarItem::Case::portfolio:
            for (const auto& p : reads_.portfolios) l.portfolios.push_back(p.relativePath);
            break;
        case SidebarItem::Case::run: l.runs = folderNamesOf(reads_.runs); break;
        case SidebarItem::Case::search: l.searches = folderNamesOf(reads_.searches); break;
        case SidebarItem::Case::live:
            for (const auto& a : asks_.liveAccounts()) l.live.push_back(a.id());
            break;
        default: break;
    }
    return l;
}

void ProjectRefresh::filesChanged(const std::vector<std::string>& paths) {
    if (!watching_) return;
    std::vector<std::string> cleaned;
    std::set<std::string> files;
    const std::string prefix = watchRoot_ + "/";
    // Under the root "/a/proj", "/a/proj/lib/" is trimmed and noted as "lib". The slash in the
    // prefix keeps "/a/proj2/x" from counting as a file of "/a/proj". Paths outside the root, and
    // the root itself, add no file but still go into the sorting by area.
    for (std::string p : paths) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (p.compare(0, prefix.size(), prefix) == 0) files.insert(p.substr(prefix.size()));
        cleaned.push_back(std::move(p));
    }
    refresh(Project::areas(cleaned, watchRoot_), files);
}

void ProjectRefresh::refresh(const std::set<ProjectArea>& areas, const std::set<std::string>& files) {
    // The names must be taken before any list is replaced: `reads_` shows the current lists, so
    // afterwards the old order around a gone item would be lost.
    const Listed before = listed();
    const Project p = asks_.project();
    if (areas.count(ProjectArea::runs)) {
        // The same runs, with something changed inside a folder: the views that hold what they
        // read from the folders look at them again.
        if (auto fresh = p.runs(reads_.runs); !sameListing(fresh, reads_.runs)) asks_.reloadRuns(std::move(fresh));
        else asks_.runFilesChanged();
    }
    if (areas.count(ProjectArea::searches)) {
        if (auto fresh = p.searches(reads_.searches); !sameListing(fresh, reads_.searches))
            asks_.reloadSearches(std::move(fresh));
    }
    if (areas.count(ProjectArea::live)) {
        auto fresh = p.liveAccounts();
        // This comes before the new accounts are set, because it compares them with the ones still
        // held. Afterwards none would seem to have gone or come.
        routineFollowsAccount(fresh);
        asks_.setLiveAccounts(std::move(fresh));
    }
    if (areas.count(ProjectArea::files)) {
        auto fresh = p.scripts();
        if (fresh != reads_.scripts) {
            // This and scriptMovedOnDisk compare `fresh` with the scripts still held, so both must
            // run before setScripts.
            carryEditsAcrossRename(fresh);
            // The pair holds copies of the two scripts, so it stays valid once `fresh` is moved
            // from below.
            const auto moved = scriptMovedOnDisk(fresh);
            // A move that can't be recorded isn't followed: the scripts are still listed anew, but
            // the renamed one counts as one script gone and another come.
            const bool followed = moved && asks_.recordScriptMoved(moved->first, moved->second);
            asks_.setScripts(std::move(fresh));
            asks_.retireTakenPaths();
            if (followed) asks_.showRenamedScript(moved->first, moved->second);
        }
        // The digests are brought up to date only after the search for a moved script, which needs
        // the digest of the script that went. This pass drops whatever is no longer listed.
        noteScriptTexts(files);
        auto portfolios = p.portfolios();
        if (portfolios != reads_.portfolios) {
            asks_.reloadPortfolios();
        } else {
            for (const auto& pf : portfolios) {
                // The same files may hold other contents, so each is read and compared with the
                // spec held. One that can't be read counts as having no spec: it causes a reload
                // if a spec was held, and none if it was unreadable before too.
                std::optional<core::PortfolioSpec> now;
                try {
                    now = pf.read();
                } catch (...) {
                }
                auto held = reads_.portfolioSpecs.find(pf.relativePath);
                const bool had = held != reads_.portfolioSpecs.end();
                if (now.has_value() != had || (now && !(*now == held->second))) {
                    asks_.reloadPortfolios();
                    // One reload takes in all the portfolios, so the first difference is enough.
                    break;
                }
            }
        }
        std::vector<ScriptFile> changed;
        for (const auto& s : reads_.scripts)
            if (files.count(s.relativePath)) changed.push_back(s);
        asks_.recheck(changed);
    }
    // This comes last, when the lists are settled and a followed rename has had its chance to move
    // the selection to the new path.
    moveSelectionOffGone(before);
}

void ProjectRefresh::carryEditsAcrossRename(const std::vector<ScriptFile>& fresh) {
    // The editor's two callbacks may be unset, so they are tested before they are called.
    if (!reads_.editor || !reads_.editor->script || !reads_.editor->savedText) return;
    const std::string shown = reads_.editor->script();
    const auto pending = unsaved_.unsavedText().find(shown);
    if (pending == unsaved_.unsavedText().end()) return;
    const auto lists = [](const std::vector<ScriptFile>& list, const std::string& path) {
        return std::any_of(list.begin(), list.end(), [&](const ScriptFile& s) { return s.relativePath == path; });
    };
    if (lists(fresh, shown)) return;
    const ScriptFile* came = nullptr;
    for (const auto& s : fresh) {
        if (lists(reads_.scripts, s.relativePath)) continue;
        if (came) return;  // more than one came: which is the renamed one can't be told
        came = &s;
    }
    // Unsaved text already held under the new path is not overwritten; the edits then stay under
    // the old one.
    if (!came || unsaved_.unsavedText().count(came->relativePath)) return;
    std::string disk;
    try {
        disk = RegularFile::read(came->url);
    } catch (const std::exception&) {
        return;
    }
    if (disk != reads_.editor->savedText()) return;  // another script, not the one renamed
    unsaved_.moveUnsavedText(shown, came->relativePath);
    asks_.moveCheck(shown, came->relativePath);
}

void ProjectRefresh::routineFollowsAccount(const std::vector<LiveAccountEntry>& fresh) {
    const auto lists = [](const std::vector<LiveAccountEntry>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(), [&](const LiveAccountEntry& a) { return a.id() == id; });
    };
    // The pointers in `gone` lead into the list that liveAccounts() returns by reference, so that
    // list must not be replaced before this method ends.
    std::vector<const LiveAccountEntry*> gone, came;
    for (const auto& a : asks_.liveAccounts())
        if (!lists(fresh, a.id())) gone.push_back(&a);
    for (const auto& a : fresh)
        if (!lists(asks_.liveAccounts(), a.id())) came.push_back(&a);
    // More than one went or came, or another name came: which folder is whose can't be told.
    if (gone.size() != 1 || came.size() != 1 || gone.front()->name != came.front()->name) return;
    // A routine that can't be read is left as it is, for the sheet to say why.
    std::optional<EveningRoutine> routine = EveningRoutine::read(folder_);
    if (!routine) return;
    bool named = false;
    // The loop goes on after a match, as more than one step may name the same account.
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

std::optional<std::pair<ScriptFile, ScriptFile>> ProjectRefresh::scriptMovedOnDisk(const std::vector<ScriptFile>& fresh) const {
    const auto lists = [](const std::vector<ScriptFile>& list, const std::string& path) {
        return std::any_of(list.begin(), list.end(), [&](const ScriptFile& s) { return s.relativePath == path; });
    };
    std::vector<const ScriptFile*> gone, came;
    for (const auto& s : reads_.scripts)
        if (!lists(fresh, s.relativePath)) gone.push_back(&s);
    for (const auto& s : fresh)
        if (!lists(reads_.scripts, s.relativePath)) came.push_back(&s);
    // Two scripts gone and two come would leave the pairing open, so nothing is followed. A script
    // only added or only deleted ends here as well.
    if (gone.size() != 1 || came.size() != 1) return std::nullopt;
    const ScriptFile &from = *gone.front(), &to = *came.front();
    const auto& active = reads_.activeRun;
    if (active && active->script && active->script->relativePath == from.relativePath) return std::nullopt;
    std::string text;
    try {
        text = RegularFile::read(to.url);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The text last read from the file, or the one the editor showing the script last wrote.
    const auto known = scriptDigests_.find(from.relativePath);
    // Either proof is enough. If the digest was noted for text A, then the editor saved B and the
    // file was renamed in the same batch, the digest no longer matches but the editor's saved text
    // does. A file both renamed and changed by another program matches neither and is taken as a
    // new script.
    const bool same = (known != scriptDigests_.end() && known->second == core::sha256Hex(text)) ||
                      (reads_.editor && reads_.editor->script && reads_.editor->savedText &&
                       reads_.editor->script() == from.relativePath && reads_.editor->savedText() == text);
    if (!same) return std::nullopt;
    return std::pair{from, to};
}

void ProjectRefresh::noteScriptTexts(const std::set<std::string>& changed) {
    // The map is built anew from the listed scripts, which is how those no longer listed are
    // forgotten.
    std::map<std::string, std::string> known;
    for (const auto& s : reads_.scripts) {
        // A digest already held for a file not in `changed` is reused, so a refresh reads only new
        // and changed scripts.
        if (auto held = scriptDigests_.find(s.relativePath); held != scriptDigests_.end() && !changed.count(s.relativePath)) {
            known.insert(*held);
            continue;
        }
        // A script that can't be read gets no digest, not even its earlier one, so the next call
        // tries to read it again.
        try {
            known[s.relativePath] = core::sha256Hex(RegularFile::read(s.url));
        } catch (const std::exception&) {
        }
    }
    scriptDigests_ = std::move(known);
}

void ProjectRefresh::moveSelectionOffGone(const Listed& before) {
    if (!reads_.selection) return;
    // A copy is taken because `reads_.selection` refers to the live selection, which setSelection
    // is there to change.
    const SidebarItem item = *reads_.selection;
    // The held lists are searched in place first, so a selection that is still there returns
    // without the names being copied.
    auto stillListed = [&](const auto& list, auto key) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return key(e) == item.payload; });
    };
    switch (item.kind) {
        case SidebarItem::Case::script:
            if (stillListed(reads_.scripts, [](const ScriptFile& s) { return s.relativePath; })) return;
            break;
        case SidebarItem::Case::portfolio:
            if (stillListed(reads_.portfolios, [](const PortfolioFile& p) { return p.relativePath; })) return;
            break;
        case SidebarItem::Case::run:
            if (stillListed(reads_.runs, [](const RunEntry& r) { return r.url.filename().native(); })) return;
            break;
        case SidebarItem::Case::search:
            if (stillListed(reads_.searches, [](const SearchEntry& r) { return r.url.filename().native(); })) return;
            break;
        case SidebarItem::Case::live:
            if (stillListed(asks_.liveAccounts(), [](const LiveAccountEntry& a) { return a.id(); })) return;
            break;
        default: return;
    }
    // listed() fills only the list of the selected kind. `before` and `now` can thus be compared
    // only while the selection is of the kind it had when the refresh began.
    const Listed now = listed();
    auto has = [](const std::vector<std::string>& list, const std::string& v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    switch (item.kind) {
        case SidebarItem::Case::script: {
            if (has(now.scripts, item.payload)) return;
            auto n = successorOf(item.payload, before.scripts, now.scripts);
            asks_.setSelection(n ? std::optional(SidebarItem::script(*n)) : std::nullopt);
            return;
        }
        case SidebarItem::Case::portfolio: {
            if (has(now.portfolios, item.payload)) return;
            auto n = successorOf(item.payload, before.portfolios, now.portfolios);
            if (n)
                asks_.setSelection(SidebarItem::portfolio(*n));
            else if (!reads_.scripts.empty())
                asks_.setSelection(SidebarItem::script(reads_.scripts.front().relativePath));
            else
                asks_.setSelection(std::nullopt);
            return;
        }
        case SidebarItem::Case::live: {
            // An account's folder renamed in a file manager is the one account that came; one
            // gone from the disk leaves its page as one moved to the Trash here does.
            if (has(now.live, item.payload)) return;
            std::vector<std::string> came;
            for (const auto& n : now.live)
                if (!has(before.live, n)) came.push_back(n);
            // When no account came, or several did, the new folder can't be told, and the
            // selection goes back to a script.
            asks_.setSelection(came.size() == 1 ? std::optional(SidebarItem::live(came.front())) : asks_.lastScriptSelection());
            return;
        }
        case SidebarItem::Case::run:
        case SidebarItem::Case::search: {
            const bool isRun = item.kind == SidebarItem::Case::run;
            const auto& old = isRun ? before.runs : before.searches;
            const auto& present = isRun ? now.runs : now.searches;
            if (has(present, item.payload)) return;
            // Unlike a script, a run or search that came is not taken as a rename. With old r1,
            // r2, r3 and present r1, r4, the removed are r2 and r3, and only the old names are
            // offered as the next selection, so r4 isn't chosen in place of r2.
            std::set<std::string> removed;
            for (const auto& o : old)
                if (!has(present, o)) removed.insert(o);
            auto s = RunDeletion::selection(removed, item.payload, old);
            // No neighbour was left to select, so the history page is shown.
            if (!s)
                asks_.setSelection(SidebarItem::history());
            else
                asks_.setSelection(isRun ? SidebarItem::run(*s) : SidebarItem::search(*s));
            return;
        }
        default: return;
    }
}

void ProjectRefresh::moveKnownText(const std::string& from, const std::string& to) {
    if (auto known = scriptDigests_.find(from); known != scriptDigests_.end()) {
        // The digest is moved out before the erase, which destroys the entry holding it. Any
        // digest under `to` is replaced, and with none known under `from` nothing changes. Once it
        // is under the new path, noteScriptTexts can keep it without reading the file, unless that
        // file changed.
        std::string digest = std::move(known->second);
        scriptDigests_.erase(known);
        scriptDigests_[to] = std::move(digest);
    }
}

}  // namespace qm::kit
