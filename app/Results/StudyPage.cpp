/*
 * Loads a study in the background and shows one page for whatever state that leaves: reading,
 * failed, walk-forward or search. show stores the entry and starts the read, the result lands in
 * study_ or failure_, and present builds the page from those fields. Later changes in the
 * project's models come back to present, which keeps the current page unless its index changed or
 * a rebuild is asked for. A generation counter ties each read to the request that started it.
 */
#include "app/Results/StudyPage.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Unavailable.h"
#include "app/Search/SearchVerdictTab.h"
#include "app/Search/TrialsTab.h"
#include "app/Search/VerdictPieces.h"
#include "app/WalkForward/WalkForwardPage.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Search/StudyActions.h"

namespace qm::app {

namespace {

QWidget* studyReading() { return busyView(QStringLiteral("Reading search\u2026"), nullptr, QStringLiteral("reading")); }

QWidget* studyScrolling(QWidget* content, const QString& name) {
    auto* scroll = new QScrollArea;
    scroll->setAccessibleName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the content and deletes it along with itself.
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

StudyPage::StudyPage(StudyPageModels models, QWidget* parent) : QWidget(parent), models_(std::move(models)) {
    stack_ = new QStackedLayout(this);
    // One handler listens to four models and tells them apart by the member's name. Without a
    // search it does nothing, so a walk-forward, a failure or a read under way is left alone.
    const auto changed = [this](const QString& member) {
        if (!search_) return;
        if (member == QStringLiteral("searchTab")) present();
        // The banner follows the open data at once; the best setting follows the project's subjects and job.
        else if (member == QStringLiteral("openData"))
            present(mismatch() != shownBanner_ || models_.tabs.searchTab() == kit::ProjectTabs::SearchTab::verdict);
        else if (member == QStringLiteral("scripts") || member == QStringLiteral("portfolios") ||
                 member == QStringLiteral("activeRun"))
            if (models_.tabs.searchTab() == kit::ProjectTabs::SearchTab::verdict) present(true);
    };
    connect(&models_.tabs, &kit::ProjectTabs::changed, this, changed);
    connect(&models_.data, &kit::ProjectData::changed, this, changed);
    connect(&models_.contents, &kit::ProjectContents::changed, this, changed);
    connect(&models_.jobs, &kit::ProjectJobs::changed, this, changed);
}

StudyPage::~StudyPage() = default;

// An entry with the id already held isn't read again, even after a failure.
void StudyPage::show(const kit::SearchEntry& entry) {
    if (entry_ && entry_->id() == entry.id()) {
        // The same study under another owner (its script renamed): its pages name and act on that one.
        const bool owner = entry_->script != entry.script;
        entry_ = entry;
        // While the read is still going nothing is rebuilt here: its end calls present, which uses
        // the entry just stored.
        if (study_ || failure_) present(owner);
        return;  // shown, or still loading
    }
    entry_ = entry;
    study_.reset();
    search_.reset();
    failure_.reset();
    shownPage_ = -1;
    // Numbers this request. If A is asked for as 1 and B as 2, A's late result finds 2 here and is
    // dropped.
    const uint64_t generation = ++generation_;
    const auto take = [this](QFuture<core::StudyFolder> done) {
        try {
            // result() throws again what the read threw, and the text of that becomes the failure
            // shown.
            study_ = done.result();
            // A shared copy, so the pages given it don't depend on study_, which is cleared when
            // another study is asked for.
            if (study_->search()) search_ = std::make_shared<const core::SearchFolder>(*study_->search());
        } catch (const std::exception& e) {
            failure_ = QString::fromStdString(e.what());
        }
        present(true);
    };
    QFuture<core::StudyFolder> future = models_.folders.study(entry);
    if (future.isFinished()) {  // read before in this window: shown at once
        take(future);
        return;
    }
    present(true);
    auto* watcher = new QFutureWatcher<core::StudyFolder>(this);
    // Connected before setFuture, so that a read ending in between can't be missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, take] {
        watcher->deleteLater();
        if (generation == generation_) take(watcher->future());
    });
    watcher->setFuture(future);
}

std::optional<kit::DataMismatch> StudyPage::mismatch() const {
    if (!search_) return std::nullopt;
    return kit::DataMismatch::of(search_->manifest.dataFingerprint, search_->manifest.lockbox,
                                 models_.data.openData());
}

// A failure is checked first, then a missing study, and these two are always drawn anew. The other
// pages return early when the same index is already shown and no rebuild is asked for.
void StudyPage::present(bool rebuild) {
    QWidget* next = nullptr;
    // Kept for the reading and failure pages; it differs from a walk-forward's 100, so that page
    // is built once the study arrives.
    int pageIndex = -2;
    WalkForwardPage* walkForward = nullptr;
    if (failure_) {
        next = new Unavailable(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can\u2019t Read This Search"), *failure_);
    } else if (!study_) {
        next = studyReading();
    } else if (const auto* walk = study_->walkForward()) {
        pageIndex = 100;
        if (!rebuild && pageIndex == shownPage_ && page_) return;
        next = walkForward = new WalkForwardPage(*walk, *entry_, models_.walkForward);
    } else {
        pageIndex = int(models_.tabs.searchTab());
        if (!rebuild && pageIndex == shownPage_ && page_) return;
        next = searchPage();  // sets the tab
    }
    shownPage_ = pageIndex;
    walkForward_ = walkForward;
    // searchPage has just set the tab for a search; on the other pages the old pointer would
    // outlive its widget.
    if (!search_ || !study_) tab_ = nullptr;
    if (page_) {
        // removeWidget neither hides nor deletes the page. Deleting it later keeps it alive until
        // control is back in the event loop, in case a signal from inside it led here.
        stack_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    page_ = next;
    stack_->addWidget(page_);
    stack_->setCurrentWidget(page_);
    // Sent for the reading and failure pages too, but not when an early return kept the page.
    emit shown();
}

QWidget* StudyPage::searchPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const auto found = mismatch();
    // Remembered so that a change of the open data can be compared with what the banner says.
    shownBanner_ = found;
    if (found) v->addWidget(searchDataBanner(*found));
    // tab_ points at the tab itself, not at the scroll area around it. The trials tab goes into
    // the layout without one.
    switch (models_.tabs.searchTab()) {
    case kit::ProjectTabs::SearchTab::verdict:
        tab_ = new SearchVerdictTab(search_, *entry_, *models_.actions);
        v->addWidget(studyScrolling(tab_, QStringLiteral("Verdict")), 1);
        break;
    case kit::ProjectTabs::SearchTab::stability:
        tab_ = new StabilityTab(search_);
        v->addWidget(studyScrolling(tab_, QStringLiteral("Stability")), 1);
        break;
    case kit::ProjectTabs::SearchTab::trials:
        tab_ = new TrialsTab(search_, *entry_, *models_.actions);
        v->addWidget(tab_, 1);
        break;
    }
    return page;
}

}  // namespace qm::app
