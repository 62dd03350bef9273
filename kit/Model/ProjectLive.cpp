// Live accounts of a project window: why a run can't trade live or an account can't be replayed,
// making an account from a run, importing broker files, replays as engine jobs (also of accounts
// made on other data), removing and restoring fills, and deleting an account.
#include "kit/Model/ProjectLive.h"

#include <QPointer>
#include <QPromise>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/run/RunFolder.h"
#include "core/run/RunManifest.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/FolderMark.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

QString liveQPath(const fs::path& p) { return QString::fromStdString(p.string()); }

QFuture<void> liveDone() { return finishedVoidFuture(); }

}  // namespace

ProjectLive::ProjectLive(fs::path folder, EngineClient& engine, const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent),
      folder_(std::move(folder)),
      engine_(engine),
      file_(reads.file),
      selection_(reads.selection),
      openData_(reads.openData),
      portfolioRunIDs_(reads.portfolioRunIDs),
      asks_(std::move(asks)) {
    // Assigned directly, not through setLiveAccounts: the first listing announces no change. It
    // needs folder_ and file_, which the initializers have set by now.
    liveAccounts_ = listAccounts();
}

std::vector<LiveAccountEntry> ProjectLive::listAccounts() const { return Project{folder_, file_}.liveAccounts(); }

// The selection holds an account's id, not the account, so it is looked up in the current listing.
// A selection whose account is no longer listed answers none.
std::optional<LiveAccountEntry> ProjectLive::selectedLive() const {
    if (!selection_ || selection_->kind != SidebarItem::Case::live) return std::nullopt;
    for (const auto& a : liveAccounts_)
        if (a.id() == selection_->payload) return a;
    return std::nullopt;
}

// Answers the first reason that applies, or none when the run may be traded. The order matters:
// the first check rules out a missing run, so the later ones can dereference it. startTradeLive
// asks this again before it opens anything.
std::optional<std::string> ProjectLive::tradeLiveBlocker(const std::optional<RunEntry>& run) const {
    if (!run || asks_.isPreview(*run)) return "Select a saved run of a script to trade it live.";
    if (portfolioRunIDs_.count(run->id()))
        return "A live account trades one script for now: a broker fill doesn\u2019t say which strategy of a "
               "portfolio it belongs to.";
    if (holds(run->url, FolderMark::walkForward))
        return "A walk-forward\u2019s joined run changes its settings from window to window. Trade the script with "
               "the settings you chose.";
    if (!holds(run->url, FolderMark::script))
        return "This run was made from a signals folder. A live account trades a script.";
    // Looks only at a folder that has already been read and starts no reading, so the answer for
    // the same run can change once its folder is loaded.
    if (auto folder = asks_.loadedRunFolder(run->id())) {
        if (folder->manifest.barMinutes)
            return "An intraday run can\u2019t trade live: Quillmar makes no orders bar by bar.";
        if (folder->config.flatAtClose())
            return "A strategy that\u2019s flat at close can\u2019t trade live: it exits at each session\u2019s "
                   "close, which next-session orders can\u2019t do.";
        const core::Markets markets = folder->config.markets();
        if (markets.holdsFutures())
            return "Futures can\u2019t trade live yet: a broker reports each contract and each roll as trades of "
                   "its own, which a live account doesn\u2019t read.";
        if (markets.holdsForex()) return "Forex pairs can\u2019t trade live: Quillmar reads no broker\u2019s forex fills.";
        const core::Currency currency = folder->currency();
        for (const auto& s : folder->symbols) {
            // Indexes, forex symbols and the run's benchmark are left out of the currency check.
            // With an account in USD, a benchmark priced in EUR passes, while any other security
            // priced in EUR refuses the run.
            if (s.kind == core::SecurityKind::index || s.kind == core::SecurityKind::forex) continue;
            if (folder->config.run.benchmark == s.id) continue;
            if (s.priceCurrency() != currency)
                return s.name + " is priced in " + s.priceCurrency().rawValue() + " and the account is in " +
                       currency.rawValue() + ". A live account trades only securities in its own currency.";
        }
        if (folder->assumptions.fill == core::FillTiming::sameCloseApprox)
            return "This script fills at the signal day\u2019s own close, which leaves no orders to place. Change "
                   "`fill` to next_open or next_close to trade it.";
    }
    // These last two depend on the project and not on the run, so they apply whether or not the
    // folder is loaded.
    if (asks_.lockboxSealed())
        return "The project\u2019s lockbox is sealed. A live account needs your newest data: reveal it first.";
    if (!openData_) return "Open the project\u2019s data first.";
    return std::nullopt;
}

// updateLive uses this as its gate. The check of the updating set is what keeps two replays of one
// account from overlapping.
std::optional<std::string> ProjectLive::liveUpdateBlocker(const LiveAccountEntry& account) const {
    if (asks_.lockboxSealed())
        return "The project\u2019s lockbox is sealed: a live account needs your newest data.";
    if (!openData_) return "Open the project\u2019s data first.";
    if (liveState_->updating().count(account.id())) return "Updating\u2026";
    return std::nullopt;
}

void ProjectLive::startTradeLive() {
    auto run = asks_.selectedRun();
    if (!run || tradeLiveBlocker(run)) return;
    // The default cash stands unless the run's folder is loaded and its settings name an amount.
    core::Money cash = core::RunSettings::defaultInitialCash;
    if (auto folder = asks_.loadedRunFolder(run->id()); folder && folder->config.run.initialCash)
        cash = *folder->config.run.initialCash;
    std::optional<core::Day> last;
    if (openData_) last = openData_->lastDate;
    liveState_->setTradeLive(new TradeLiveModel(*run, run->script, std::nullopt, cash, last));
}

QFuture<void> ProjectLive::createLiveAccount(TradeLiveModel* model) {
    if (!model) return liveDone();
    // The model can be deleted while the engine works, so the callback holds it weakly and tests
    // it before writing a problem to it.
    QPointer<TradeLiveModel> held(model);
    model->setProblem(std::nullopt);
    fs::path folder;
    try {
        folder = Project{folder_, file_}.newLiveAccountFolder(model->name());
        // Makes the folder that holds the accounts, while the account's own path goes to the
        // engine. An exception from either call becomes the model's problem, and the caller gets a
        // finished future.
        fs::create_directories(Project{folder_, file_}.liveFolder());
    } catch (const std::exception& e) {
        model->setProblem(std::string(e.what()));
        return liveDone();
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    auto reply = engine_.liveNew(liveQPath(folder), liveQPath(model->run.url), model->firstSessionText(), model->cash(),
                                 model->name());
    whenDone(reply, [this, held, folder, done](QFuture<core::LiveShow> f) {
        // A future can end with neither an error nor a result, so the result count is tested as
        // well; that case gets the general sentence.
        if (auto failure = futureFailure(f); failure || f.resultCount() == 0) {
            if (held) held->setProblem(failure.value_or("The engine made no account."));
            done->finish();
            return;
        }
        // Closes the model only if it is still the one shown: another one opened while the engine
        // worked stays open.
        if (liveState_->tradeLive() == held.data()) liveState_->setTradeLive(nullptr);
        // The listing is renewed before the selection moves, so that selectedLive can find the new
        // account by its folder name.
        setLiveAccounts(listAccounts());
        const std::string name = folder.filename().string();
        asks_.setSelection(SidebarItem::live(name));
        liveState_->setTab(LiveTab::tracking);
        for (const auto& a : liveAccounts_)
            if (a.id() == name) {
                // The caller's future ends after the account's first replay, not when the account
                // is made. A replay that fails still ends it, with its error kept in liveState_.
                whenDone(updateLive(a), [done](QFuture<bool>) { done->finish(); });
                return;
            }
        done->finish();
    });
    return answer;
}

QFuture<void> ProjectLive::importBrokerFiles(const std::vector<fs::path>& files, const LiveAccountEntry& account) {
    std::vector<QString> paths;
    for (const auto& f : files) paths.push_back(liveQPath(f));
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    // The account is captured by value, since the caller's reference may be gone when the engine
    // answers.
    whenDone(engine_.liveImport(liveQPath(account.url), paths), [this, account, done](QFuture<core::LiveImportReport> f) {
        LiveImportOutcome outcome;
        outcome.account = account.name;
        if (auto failure = futureFailure(f); failure || f.resultCount() == 0) {
            outcome.failure = failure.value_or("The engine read no file.");
            liveState_->setImportOutcome(outcome);
            done->finish();
            return;
        }
        outcome.report = f.result();
        // Published before the replay starts, so what the import read is shown even when the
        // replay is blocked or fails.
        liveState_->setImportOutcome(outcome);
        liveState_->reload();
        whenDone(updateLive(account), [done](QFuture<bool>) { done->finish(); });
    });
    return answer;
}

// Answers false when the update was blocked and never began, and true once a replay has ended,
// even with an error: the error is found in the problems of liveState_.
QFuture<bool> ProjectLive::updateLive(const LiveAccountEntry& account) {
    auto done = std::make_shared<QPromise<bool>>();
    done->start();
    QFuture<bool> answer = done->future();
    if (liveUpdateBlocker(account)) {
        done->addResult(false);
        done->finish();
        return answer;
    }
    const std::string name = account.id();
    // The set is copied, changed and handed back through its setter, as are the problems below.
    auto updating = liveState_->updating();
    updating.insert(name);
    liveState_->setUpdating(updating);
    auto problems = liveState_->problems();
    problems.erase(name);
    liveState_->setProblems(problems);
    refusedReplays_.erase(name);

    // Published under the account's name so that changeLiveFills can wait for this replay before
    // it starts its own.
    auto replayDone = std::make_shared<QPromise<void>>();
    replayDone->start();
    liveState_->replays[name] = replayDone->future();
    auto handle = engine_.liveUpdate(liveQPath(account.url));
    whenDone(handle.task, [this, name, done, replayDone](QFuture<core::JSONValue> f) {
        // A failed job's future is cancelled too, holding the engine's error; a job that was only
        // cancelled holds none and ends quietly.
        if (auto failure = futureFailure(f)) {
            auto problems = liveState_->problems();
            problems[name] = *failure;
            liveState_->setProblems(problems);
            // Notes which data the replay failed on, so dropRefusalsOnOtherData can tell when the
            // error no longer applies.
            refusedReplays_[name] = openData_ ? openData_->fingerprint : std::string();
        }
        // The name must leave the updating set before replayDone finishes. changeLiveFills waits
        // on that future and then calls updateLive, which would be refused as still updating if
        // the name were there.
        auto updating = liveState_->updating();
        updating.erase(name);
        liveState_->setUpdating(updating);
        liveState_->reload();
        liveState_->replays.erase(name);
        replayDone->finish();
        done->addResult(true);
        done->finish();
    });
    return answer;
}

std::vector<LiveAccountEntry> ProjectLive::staleLiveAccounts(const std::vector<LiveAccountEntry>& accounts,
                                                              const std::string& fingerprint,
                                                              const std::set<std::string>& except) {
    std::vector<LiveAccountEntry> out;
    for (const auto& a : accounts) {
        if (except.count(a.id())) continue;
        // Stale until shown otherwise: an account whose replay manifest is missing or can't be
        // read counts as stale. With data "b2" open, a manifest holding "a1" is stale too, and one
        // holding "b2" is not.
        bool stale = true;
        try {
            const auto manifest = core::readJson<core::RunManifest>(RegularFile::read(a.replay() / "manifest.json"));
            stale = manifest.dataFingerprint != fingerprint;
        } catch (...) {
        }
        if (stale) out.push_back(a);
    }
    return out;
}

// Clears the errors of replays that failed on data other than what is open now. One noted on "a1"
// goes when "b2" is open and stays while "a1" is. With no data open, nothing is dropped.
void ProjectLive::dropRefusalsOnOtherData() {
    if (!openData_ || refusedReplays_.empty()) return;
    auto problems = liveState_->problems();
    for (auto it = refusedReplays_.begin(); it != refusedReplays_.end();) {
        if (it->second != openData_->fingerprint) {
            problems.erase(it->first);
            // erase() answers the next entry, so the iterator advances by hand only when the entry
            // is kept.
            it = refusedReplays_.erase(it);
        } else {
            ++it;
        }
    }
    liveState_->setProblems(problems);
}

void ProjectLive::updateStaleLiveAccounts(const std::set<std::string>& except) {
    if (asks_.eveningRunning() || !openData_ || asks_.lockboxSealed()) return;
    // A list of its own, shared with the callbacks: they run after this method returns, and
    // liveAccounts_ may be replaced between two replays.
    auto stale = std::make_shared<std::vector<LiveAccountEntry>>(
        staleLiveAccounts(liveAccounts_, openData_->fingerprint, except));
    if (stale->empty()) return;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    liveState_->staleReplay = done->future();
    // One replay after the other.
    oneAfterAnother(
        this, stale->size(), [this, stale](size_t i) { return updateLive((*stale)[i]); }, [done] { done->finish(); });
}

// Runs the change at once, then replays the account so its figures follow the new fills. A failed
// change leaves its error among the problems and starts no replay.
QFuture<void> ProjectLive::changeLiveFills(const LiveAccountEntry& account, std::function<QFuture<void>()> change) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    whenDone(change(), [this, account, done](QFuture<void> f) {
        if (auto failure = futureFailure(f)) {
            auto problems = liveState_->problems();
            problems[account.id()] = *failure;
            liveState_->setProblems(problems);
            // This error is about the fills, not the data. Without a refusal entry,
            // dropRefusalsOnOtherData leaves it in place when other data is opened.
            refusedReplays_.erase(account.id());
            done->finish();
            return;
        }
        liveState_->reload();
        auto replay = [this, account, done] {
            whenDone(updateLive(account), [done](QFuture<bool>) { done->finish(); });
        };
        // A replay under way may have read the fills before the change, so another must follow it.
        // It has to wait, because updateLive refuses an account that is still updating.
        auto running = liveState_->replays.find(account.id());
        if (running != liveState_->replays.end())
            whenDone(running->second, [replay](QFuture<void>) { replay(); });
        else
            replay();
    });
    return answer;
}

QFuture<void> ProjectLive::removeLiveFills(std::vector<int64_t> fills, const LiveAccountEntry& account) {
    return changeLiveFills(account, [this, fills, account] {
        // The engine's answer is discarded to give the plain future changeLiveFills expects; an
        // error still passes through it.
        return engine_.liveRemove(liveQPath(account.url), fills).then([](core::LiveRemoved) {});
    });
}

QFuture<void> ProjectLive::restoreLiveFills(std::vector<int64_t> fills, const LiveAccountEntry& account) {
    return changeLiveFills(account, [this, fills, account] {
        return engine_.liveRestore(liveQPath(account.url), fills).then([](core::LiveRestored) {});
    });
}

void ProjectLive::deleteLiveAccount(const LiveAccountEntry& given, const std::function<void(const fs::path&)>& remover) {
    // Copied because the reference may point into a list that is replaced while the account is
    // being removed.
    const LiveAccountEntry account = given;
    // A replay under way (or waiting behind another job) writes its backtest and replay into the
    // account's folder: moved meanwhile, the folder would be made again, holding them.
    if (liveState_->updating().count(account.id()))
        throw ProjectError("\u201c" + account.name + "\u201d can\u2019t be moved to the Trash while it updates. Move it to "
                           "the Trash once the update has finished.");
    // If the remover throws, the exception reaches the caller with the selection and the listing
    // unchanged.
    remover(account.url);
    // The selection moves away first, so it doesn't name an account that the new listing lacks.
    if (selection_ == SidebarItem::live(account.id())) asks_.setSelection(asks_.lastScriptSelection());
    setLiveAccounts(listAccounts());
}

QFuture<core::NextOrders> ProjectLive::writeOrders(const fs::path& run, const core::OrderTemplate& orderTemplate,
                                                   const fs::path& out) {
    // The engine's future goes straight back: an error reaches the caller there and isn't added to
    // the problems of liveState_.
    return engine_.orders(liveQPath(run), orderTemplate, liveQPath(out));
}

}  // namespace qm::kit
