/*
 * Reads a run's folder on a worker thread and shows it as one tab at a time, or as a notice while
 * it is read or can't be. show takes the run from the cache or goes through read; once entry_ is
 * set, loadSideRequests asks the engine about the run and fetches the run it is compared with.
 * Later answers go straight into the Summary through summary_, or lead to present, which makes the
 * tab again when shownKey changes. The callbacks use folder_ and entry_ as they stand on arrival,
 * so changing the folder resets or restarts the requests of the run before.
 */
#include "app/Results/ResultsPane.h"
#include "app/Results/ResultSection.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Results/AssumptionsTab.h"
#include "app/Results/ReturnsTab.h"
#include "app/Results/TimelineTab.h"
#include "app/Results/ViewPlace.h"
#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Results/ReturnsInputs.h"

namespace qm::app {

namespace {

}  // namespace

ResultsPane::ResultsPane(ResultsSource source, QWidget* parent)
    : QWidget(parent),
      source_(std::move(source)),
      load_(this),
      breakdown_(this),
      compared_(this),
      funnel_(this),
      doubtful_(this) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Holds one page at a time: present takes the old content out before it adds the new. Until
    // the first show the stack is empty and content_ is null.
    stack_ = new QStackedLayout;
    v->addLayout(stack_);
}

// Shows a run on a tab. A folder whose read failed has no entry and isn't loading, so showing it
// again falls through to a fresh read. The comparison isn't reset here, because loadComparison
// decides whether the one already read still fits.
void ResultsPane::show(const std::filesystem::path& folder, RunTab tab) {
    tab_ = tab;
    if (folder == folder_ && (entry_ || load_.state() == decltype(load_)::State::loading)) {
        // The same run, but what it is compared with may have gone or been numbered again (a run
        // moved to the trash): the comparison follows the runs listed now.
        if (entry_) {
            loadComparison();
            refreshTries();
        }
        present();
        return;
    }
    folder_ = folder;
    failure_.reset();
    reloadProblem_.reset();
    breakdown_.reset();
    triesAsked_.reset();
    funnel_.reset();
    doubtful_.reset();
    doubtfulData_.reset();
    breakdownShared_.reset();
    if (source_.cache)
        if (auto hit = source_.cache->find(folder)) {
            // A read of the run shown before may still be going. Its callback would put that run
            // into entry_ and store it in the cache under folder_, which now names another run.
            load_.reset();
            entry_ = hit;
            loadSideRequests();
            present();
            return;
        }
    read(false);
}

// Forgets the cached entry first, so a later show can't bring back what was read before the
// change. With a run on screen, it stays there during the read.
void ResultsPane::reload() {
    if (folder_.empty()) return;
    if (source_.cache) source_.cache->forget(folder_);
    read(entry_ != nullptr);
}

void ResultsPane::read(bool keepShown) {
    // The old run stays on screen until the new one is read.
    auto folder = folder_;
    // Counted before the read starts and passed to store with the entry, so a change made on disk
    // during the read isn't taken for one the entry already contains.
    const uint64_t readAt = source_.cache ? source_.cache->changes(folder) : 0;
    // The lambda captures a copy of the path and not the pane, so the worker thread touches no
    // member. The analysis is built from the folder before the folder is moved into the entry.
    auto future = QtConcurrent::run([folder] {
        auto read = kit::readRunFolder(folder);
        auto analysis = kit::RunAnalysis(read);
        return std::shared_ptr<const kit::ResultsCache::Entry>(
            std::make_shared<kit::ResultsCache::Entry>(kit::ResultsCache::Entry{std::move(read), std::move(analysis)}));
    });
    // With the entry gone, present shows the "Reading run…" page; when the entry is kept, it isn't
    // called until the read ends.
    if (!keepShown) entry_.reset();
    if (!entry_) present();
    load_.start(future, [this, keepShown, readAt] {
        if (load_.value()) {
            entry_ = *load_.value();
            reloadProblem_.reset();
            if (source_.cache) source_.cache->store(folder_, entry_, readAt);
            // Comes before present, so that a comparison found in the cache is already there when
            // the tab is made and the tab needn't be made twice.
            loadSideRequests();
        } else {
            QString message = QString::fromStdString(load_.error().value_or("The run folder can\u2019t be read."));
            if (keepShown && entry_) {
                // A check wrote into the folder and it can't be read now: the run read before stays.
                reloadProblem_ = message;
            } else {
                entry_.reset();
                failure_ = message;
            }
        }
        present();
    });
}

void ResultsPane::setTab(RunTab tab) {
    if (tab == tab_) return;
    tab_ = tab;
    present();
}

// Does nothing while a run is still being read, since the end of that read loads the comparison
// itself.
void ResultsPane::refreshComparison() {
    if (!entry_) return;
    loadComparison();
    present();
}

void ResultsPane::refreshDataNames() {
    if (entry_ && (tab_ == RunTab::overview || tab_ == RunTab::assumptions)) present();
}

void ResultsPane::loadComparison() {
    std::optional<std::pair<std::filesystem::path, QString>> c;
    if (source_.compared) c = source_.compared(folder_);
    if (!c) {
        compared_.reset();
        comparedShared_.reset();
        comparedFolder_.clear();
        comparedTitle_.clear();
        return;
    }
    // Set before the early return below, because the title can change while the folder stays the
    // same. The title is part of shownKey, so the next present still picks it up.
    comparedTitle_ = c->second;
    // Another run compared with the same one keeps the comparison read (or being read) before.
    if (c->first == comparedFolder_ && (comparedShared_ || compared_.state() == decltype(compared_)::State::loading))
        return;
    comparedFolder_ = c->first;
    compared_.reset();
    comparedShared_.reset();
    // A run the window has read already comes from its cache.
    if (source_.cache)
        if (auto hit = source_.cache->find(c->first)) {
            // Points at the folder inside the cached entry but shares ownership of the whole
            // entry, so the compared run stays alive even if the cache lets go of it.
            comparedShared_ = std::shared_ptr<const core::RunFolder>(hit, &hit->folder);
            return;
        }
    compared_.start(kit::loadRunFolder(c->first), [this] {
        if (compared_.value()) comparedShared_ = std::make_shared<const core::RunFolder>(*compared_.value());
        present();
    });
}

// Starts what the tabs need beyond the run folder itself. It needs entry_ set, as the funnel and
// the doubtful trades depend on whether the run has trades. Without an engine just the comparison
// is loaded.
void ResultsPane::loadSideRequests() {
    if (source_.engine) {
        std::optional<core::TriesRef> tries;
        if (source_.tries) tries = source_.tries(folder_);
        askBreakdown(std::move(tries));
        loadFunnel();
        loadDoubtful();
    }
    loadComparison();
}

void ResultsPane::askBreakdown(std::optional<core::TriesRef> tries) {
    // Remembered so that refreshTries can tell whether the tries have changed since the engine was
    // last asked.
    triesAsked_ = tries;
    breakdown_.start(source_.engine->analyze(QString::fromStdString(folder_.string()), std::move(tries)), [this] {
        if (!breakdown_.value()) return;
        // A copy held apart from the request, so it stays usable while breakdown_ is asked again.
        // Its new address also changes shownKey on the Returns and Robustness tabs, which is what
        // makes present build them anew.
        breakdownShared_ = std::make_shared<const core::RunBreakdown>(*breakdown_.value());
        if (summary_) summary_->setBreakdown(breakdown_.value());
        else if (tab_ == RunTab::returns || tab_ == RunTab::robustness) present();
    });
}

void ResultsPane::refreshTries() {
    if (!entry_ || !source_.engine || !source_.tries) return;
    auto now = source_.tries(folder_);
    // Two empty values count as equal too, so a run without tries isn't analyzed again each time
    // it is shown.
    if (now == triesAsked_) return;
    askBreakdown(std::move(now));
}

// Why a run made no trades: the engine's funnel headline, asked with the open data. A run folder
// with neither its script nor a portfolio has nothing the engine could replay.
void ResultsPane::loadFunnel() {
    funnel_.reset();
    funnelData_.reset();
    // Asked just for a run without trades; loadDoubtful takes the opposite case, so at most one of
    // the two questions goes to the engine for a run.
    if (!source_.engine || !entry_ || !entry_->folder.trades.empty()) return;
    if (!entry_->folder.script && !entry_->folder.portfolio) return;
    if (source_.openData) {
        auto open = source_.openData();
        // The engine replays the run on the open data: with none open (the project's entry gone
        // from the library) there is nothing to ask, and the question waits until data opens.
        if (!open) {
            if (summary_) summary_->setNoTradesHeadline(std::nullopt, false);
            return;
        }
        funnelData_ = open->fingerprint;
    }
    funnel_.start(source_.engine->choicesFunnel(QString::fromStdString(folder_.string())), [this] {
        if (summary_) summary_->setNoTradesHeadline(noTradesReason(), false);
    });
    // The second argument is true while the engine's answer is awaited; the callback above sets it
    // back to false along with the reason.
    if (summary_) summary_->setNoTradesHeadline(std::nullopt, true);
}

// Asks again when the open data differs from the data last asked with. For a run without trades,
// funnelData_ is empty while no data is open; opening data with fingerprint "a" differs from that
// and asks, and a second call with "a" still open does nothing.
void ResultsPane::refreshFunnel() {
    if (!entry_) return;
    std::optional<std::string> data;
    if (source_.openData)
        if (auto open = source_.openData()) data = open->fingerprint;
    if (!entry_->folder.trades.empty()) {
        // Closing the data counts as a difference as well: loadDoubtful then clears the Summary's
        // doubtful trades and returns without asking.
        if (data != doubtfulData_) loadDoubtful();
        return;
    }
    if (data != funnelData_) loadFunnel();
}

// The trades on days the open data doubts: the engine's breakdown asked with the open data's store,
// of which only the doubtful trades are kept. Keyed by the run and the open data's fingerprint.
void ResultsPane::loadDoubtful() {
    doubtful_.reset();
    doubtfulData_.reset();
    // Cleared before asking, so trades doubted by the data open before don't stand in the Summary
    // while the new answer is on its way, or when there is nothing to ask.
    if (summary_) summary_->setDoubtful(std::nullopt);
    if (!source_.engine || !entry_ || entry_->folder.trades.empty() || !source_.openData) return;
    auto open = source_.openData();
    if (!open) return;
    doubtfulData_ = open->fingerprint;
    doubtful_.start(source_.engine->analyze(QString::fromStdString(folder_.string()), std::nullopt, open->store), [this] {
        if (summary_) summary_->setDoubtful(doubtful());
    });
}

std::optional<core::RunBreakdown::Doubtful> ResultsPane::doubtful() const {
    if (!doubtful_.value()) return std::nullopt;
    return doubtful_.value()->doubtful;
}

// Gives the engine's headline if there is one, then its error, then a fixed sentence for a failure
// without a message. Empty means the question is still open or wasn't asked.
std::optional<QString> ResultsPane::noTradesReason() const {
    if (funnel_.value()) return QString::fromStdString(kit::Format::groupedCounts(funnel_.value()->headline));
    if (funnel_.error()) return QString::fromStdString(*funnel_.error());
    // Cancelled without a word (the engine stopped or restarted): the question isn't left hanging.
    if (funnel_.state() == decltype(funnel_)::State::failed)
        return QStringLiteral("The engine stopped before it could say why.");
    return std::nullopt;
}

// The pointer leads to the folder inside the entry and shares ownership of the entry. A tab
// holding it keeps a valid run after the pane has moved on to another one. analysisShared works
// the same way.
std::shared_ptr<const core::RunFolder> ResultsPane::runShared() const {
    return entry_ ? std::shared_ptr<const core::RunFolder>(entry_, &entry_->folder) : nullptr;
}

std::shared_ptr<const kit::RunAnalysis> ResultsPane::analysisShared() const {
    return entry_ ? std::shared_ptr<const kit::RunAnalysis>(entry_, &entry_->analysis) : nullptr;
}

// Makes the widget for tab_ from what has been read so far. It uses entry_ without a check, so it
// may be called only once a run is read, as present does. Parts not yet there, such as the
// comparison or the breakdown, are left empty.
QWidget* ResultsPane::makeTab() {
    std::optional<core::OpenInfo> open;
    if (source_.openData) open = source_.openData();
    auto mismatch = open ? kit::DataMismatch::of(entry_->folder.manifest, open) : std::nullopt;
    if (mismatch) {
        mismatch->subject = source_.resultWord;
        mismatch->again = source_.againWords;
    }
    switch (tab_) {
        case RunTab::overview: {
            std::optional<SummaryComparison> cmp;
            if (comparedShared_)
                cmp = SummaryComparison{*comparedShared_, kit::EquityCurve(comparedShared_->daily, nullptr),
                                        comparedTitle_};
            // A copy, so the answers about this run are filled in for this Summary without staying
            // behind in source_ for the next run.
            SummaryHost host = source_.summary;
            host.noTradesHeadline = noTradesReason();
            host.findingWhy = findingWhy();
            host.doubtful = doubtful();
            // While the breakdown is asked again (the script's tries changed), the one before stands.
            std::optional<core::RunBreakdown> breakdown = breakdown_.value();
            if (!breakdown && breakdownShared_) breakdown = *breakdownShared_;
            summary_ = new SummaryTab(entry_->folder, entry_->analysis, std::move(breakdown), mismatch, cmp, host);
            return summary_;
        }
        case RunTab::timeline: {
            auto* t = new TimelineTab;
            kit::TimelineInputs in = source_.timeline ? source_.timeline(folder_, runShared(), analysisShared())
                                                      : spans_.inputs(folder_, runShared(), analysisShared());
            if (comparedShared_)
                in.compared = kit::TimelineComparison{comparedFolder_.filename().string(), comparedTitle_.toStdString(),
                                                      kit::EquityCurve(comparedShared_->daily, nullptr)};
            // Without a callback to ask, the comparison counts as shown on the tabs; the Returns
            // tab below has the same default.
            in.comparesOnTabs = source_.comparesOnTabs ? source_.comparesOnTabs() : true;
            if (source_.setComparesOnTabs) in.setComparesOnTabs = source_.setComparesOnTabs;
            if (source_.comparesOnTabs) in.readComparesOnTabs = source_.comparesOnTabs;
            t->setInputs(std::move(in));
            return t;
        }
        case RunTab::returns: {
            auto* t = new ReturnsTab;
            kit::ReturnsInputs in;
            in.run = runShared();
            in.analysis = analysisShared();
            in.breakdown = breakdownShared_;
            in.comparedRun = comparedShared_;
            in.comparedFolder = comparedFolder_.filename().string();
            in.comparedTitle = comparedTitle_.toStdString();
            in.comparesOnTabs = source_.comparesOnTabs ? source_.comparesOnTabs : std::function<bool()>([] { return true; });
            in.setComparesOnTabs = source_.setComparesOnTabs;
            in.inspectOnTimeline = source_.inspectOnTimeline;
            // The lambda holds the run and its analysis by shared pointer, so the references
            // passed to show stay valid for as long as the tab keeps the callback, even if the
            // pane drops the entry meanwhile.
            if (source_.showOnTimeline && in.run && in.analysis)
                in.showOnTimeline = [show = source_.showOnTimeline, run = in.run,
                                     analysis = in.analysis](const core::RunBreakdown::Fall& fall) {
                    show(fall, *run, *analysis);
                };
            in.split = source_.split;
            in.mismatch = mismatch;
            t->setInputs(std::move(in));
            return t;
        }
        case RunTab::trades: {
            // Gaps are filled in a copy, because the analyze function made below is bound to this
            // run's folder. Kept in source_, it would count as already set for the next run and
            // analyze the wrong folder.
            TradesPane::Project project = source_.trades;
            if (!project.openData) project.openData = source_.openData;
            if (source_.engine) {
                if (!project.bars.bars) project.bars = kit::TradesModel::engineBars(*source_.engine);
                if (!project.analyze) project.analyze = kit::TradesModel::engineAnalyze(*source_.engine, folder_.string());
            }
            return new TradesPane(runShared(), project);
        }
        case RunTab::assumptions: {
            auto* t = new AssumptionsTab;
            AssumptionsInputs in;
            in.folder = folder_;
            in.run = runShared();
            in.analysis = analysisShared();
            in.mismatch = mismatch;
            if (open) in.openFingerprint = open->fingerprint;
            in.showInFiles = source_.showInFiles;
            in.lateStart = {source_.summary.settingsStart, source_.summary.startOn, source_.summary.projectFile};
            in.library = source_.summary.library;
            t->setInputs(std::move(in));
            return t;
        }
        case RunTab::robustness: {
            auto* t = new RobustnessTab;
            RobustnessInputs in;
            in.run = runShared();
            in.breakdown = breakdownShared_;
            in.mismatch = mismatch;
            // Called after the run, breakdown and mismatch are set, so the callback can read them
            // and add to the inputs before they reach the tab.
            if (source_.robustness) source_.robustness(in);
            t->setInputs(std::move(in));
            return t;
        }
        case RunTab::chart:
        case RunTab::orders:
            // A missing slot and a slot that returns null both end at the notice below, so the
            // pane still gets a widget to show.
            if (source_.tabSlot)
                if (QWidget* w = source_.tabSlot(tab_, folder_)) return w;
            return centredNotice(QString::fromUtf8(kit::RunTabInfo::title(tab_)), QStringLiteral("This tab isn\u2019t available in this version."));
    }
    return nullptr;
}

// Describes what the content is made from, so that present can skip work when nothing has changed.
// Something a tab reads when it is made, and can't take in place later, has to be part of the key,
// or the tab stays out of date. The parts are joined by a null character so they can't run
// together: "ab", "c" and "a", "bc" give different keys.
QString ResultsPane::shownKey() const {
    QStringList key{QString::number(int(tab_)), QString::fromStdString(folder_.string())};
    if (failure_) return (key << QStringLiteral("failed") << *failure_).join(QChar(0));
    if (!entry_) return (key << QStringLiteral("reading")).join(QChar(0));
    const auto address = [](const void* p) { return QString::number(quintptr(p), 16); };
    // The address stands for the run's contents. A reload builds its new entry while the old one
    // is still held, so the two addresses differ and the tab is made again.
    key << address(entry_.get()) << reloadProblem_.value_or(QString());
    // What it is compared with, and whether that is read yet.
    key << QString::fromStdString(comparedFolder_.string()) << comparedTitle_ << address(comparedShared_.get());
    // The open data's bearing on the run: its banner, and the fingerprint the Assumptions and the
    // Trades ask with.
    std::optional<core::OpenInfo> open;
    if (source_.openData) open = source_.openData();
    if (auto mismatch = kit::DataMismatch::of(entry_->folder.manifest, open))
        key << QString::fromStdString(mismatch->message(source_.resultWord, source_.againWords)) << QString::number(mismatch->isUpdate());
    // Added for these two tabs alone, so opening other data doesn't remake the rest unless the
    // banner or the owner's shownState changes.
    if (open && (tab_ == RunTab::assumptions || tab_ == RunTab::trades)) key << QString::fromStdString(open->fingerprint);
    // The tabs that read the breakdown are made when it arrives; the Summary takes it in place.
    if (tab_ == RunTab::returns || tab_ == RunTab::robustness) key << address(breakdownShared_.get());
    if (source_.shownState) key << source_.shownState(entry_->folder, tab_);
    return key.join(QChar(0));
}

// Puts the widget for the present state on screen, or keeps the one there if its key still
// matches. This makes it cheap to call after a change that may not matter to the shown tab.
void ResultsPane::present() {
    const QString key = shownKey();
    if (content_ && key == presentedKey_) return;
    // The same run on the same tab, made again: the reader's place goes over to the new one.
    std::optional<ViewPlace> place;
    if (content_ && tabWidget_ && entry_ && !failure_ && presentedFolder_ == folder_ && presentedTab_ == tab_)
        place = ViewPlace::of(content_);
    // Overwritten only now, because the check above compares the folder and tab of the old content
    // with the new ones.
    presentedKey_ = key;
    presentedFolder_ = folder_;
    presentedTab_ = tab_;
    QWidget* next = nullptr;
    // The old Summary is about to be deleted, and answers from the engine write through this
    // pointer whenever it is set. makeTab sets it again just for the Summary tab.
    summary_ = nullptr;
    tabWidget_ = nullptr;
    if (failure_) {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(centredNotice(QStringLiteral("Can\u2019t Read This Run"), *failure_, QStringLiteral("exclamationmark.triangle")));
        next = w;
    } else if (!entry_) {
        next = centredBusy(QStringLiteral("Reading run\u2026"));
    } else {
        tabWidget_ = makeTab();
        if (reloadProblem_) {
            auto* w = new QWidget;
            auto* v = new QVBoxLayout(w);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(0);
            auto* bar = new NoticeBar(kit::NoticeKind::warning,
                                      QStringLiteral("This run changed and can\u2019t be read again: ") + *reloadProblem_);
            bar->setObjectName(QStringLiteral("reloadProblem"));
            v->addWidget(bar);
            v->addWidget(tabWidget_, 1);
            next = w;
        } else {
            next = tabWidget_;
        }
    }
    if (content_) {
        stack_->removeWidget(content_);
        // Deletion waits for the event loop, since a control inside the old content may be what
        // led here and its handler must be able to finish. Taking a widget out of the layout
        // doesn't delete it.
        content_->deleteLater();
    }
    content_ = next;
    stack_->addWidget(content_);
    stack_->setCurrentWidget(content_);
    // Done once the new content is in the stack and current, as the place belongs to the widgets
    // inside it. The signal after it isn't sent when the key was unchanged.
    if (place) place->restore(content_);
    emit shown();
}

}  // namespace qm::app
