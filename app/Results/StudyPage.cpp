#include "app/Results/StudyPage.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/Chart/ChartTab.h"
#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Unavailable.h"
#include "app/Orders/OrdersTab.h"
#include "app/Search/SearchVerdictTab.h"
#include "app/Search/TrialsTab.h"
#include "app/Search/VerdictPieces.h"
#include "app/WalkForward/WalkForwardPage.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Search/StudyActions.h"

namespace qm::app {

namespace {

// The search pages' actions, answered by the window's project model.
class ModelStudyActions : public kit::StudyActions {
public:
    explicit ModelStudyActions(kit::ProjectModel& model) : model_(model) {}
    void useParams(const core::TrialRow& trial, const kit::SearchEntry& entry) override {
        model_.studies().useParams(trial, entry);
    }
    void runTrial(const core::TrialRow& trial, const core::SearchFolder& folder, const kit::SearchEntry& entry) override {
        model_.studies().runTrial(trial, folder, entry);
    }
    std::optional<std::string> studySubject(const core::SearchFolder& folder) const override {
        // The project's own entry names the study's owner now; the folder's name, the script it ran as.
        auto entry = model_.folders().searchEntry(folder.url.filename().string())
                         .value_or(kit::entryForFolder<kit::SearchEntry>(folder.url));
        if (auto s = model_.studies().script(entry)) return s->relativePath;
        if (auto p = model_.studies().portfolio(entry)) return p->relativePath;
        return std::nullopt;
    }
    kit::RunPanelMemory& runPanel() override { return model_.runPanel(); }
    void setShowsInspector(bool shows) override { model_.tabs().setShowsInspector(shows); }
    bool hasActiveRun() const override { return model_.jobs().activeRun().has_value(); }
    bool hasOpenData() const override { return model_.projectData().openData().has_value(); }
    void showSubject(const std::string& path, bool portfolio) override {
        model_.setSelection(portfolio ? kit::SidebarItem::portfolio(path) : kit::SidebarItem::script(path));
    }
    void offerWalkForward(const core::SearchFolder& folder, const kit::SearchEntry& entry) override {
        model_.studies().offerWalkForward(folder, entry);
    }
    kit::ProjectModel* projectModel() override { return &model_; }

private:
    kit::ProjectModel& model_;
};

// A walk-forward's page reads the window's parts; its joined run's Chart and Orders tabs are the
// window's own.
WalkForwardModels walkForwardModels(kit::ProjectModel& model) {
    kit::ProjectModel* m = &model;
    return {model.tabs(),
            model.studies(),
            model.selectionState(),
            model.projectData(),
            model.engine(),
            model.library(),
            model.contents(),
            LateStartCallout::Settings::of(model),
            [m](kit::RunTab tab, std::shared_ptr<const core::RunFolder> run) -> QWidget* {
                if (tab == kit::RunTab::chart) return new ChartTab(*run, *m);
                if (tab == kit::RunTab::orders) {
                    auto* orders = new OrdersTab(*m, run->url, run->currency());
                    orders->load();
                    return orders;
                }
                return nullptr;
            }};
}

QWidget* studyReading() { return busyView(QStringLiteral("Reading search\u2026"), nullptr, QStringLiteral("reading")); }

QWidget* studyScrolling(QWidget* content, const QString& name) {
    auto* scroll = new QScrollArea;
    scroll->setAccessibleName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

StudyPage::StudyPage(kit::ProjectModel& model, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::make_unique<ModelStudyActions>(model)) {
    stack_ = new QStackedLayout(this);
    connect(&model_, &kit::ProjectModel::changed, this, [this](const QString& member) {
        if (!search_) return;
        if (member == QStringLiteral("searchTab")) present();
        // The banner follows the open data at once; the best setting follows the project's subjects and job.
        else if (member == QStringLiteral("openData"))
            present(mismatch() != shownBanner_ || model_.tabs().searchTab() == kit::ProjectTabs::SearchTab::verdict);
        else if (member == QStringLiteral("scripts") || member == QStringLiteral("portfolios") ||
                 member == QStringLiteral("activeRun"))
            if (model_.tabs().searchTab() == kit::ProjectTabs::SearchTab::verdict) present(true);
    });
}

StudyPage::~StudyPage() = default;

void StudyPage::show(const kit::SearchEntry& entry) {
    if (entry_ && entry_->id() == entry.id()) {
        // The same study under another owner (its script renamed): its pages name and act on that one.
        const bool owner = entry_->script != entry.script;
        entry_ = entry;
        if (study_ || failure_) present(owner);
        return;  // shown, or still loading
    }
    entry_ = entry;
    study_.reset();
    search_.reset();
    failure_.reset();
    shownPage_ = -1;
    const uint64_t generation = ++generation_;
    const auto take = [this](QFuture<core::StudyFolder> done) {
        try {
            study_ = done.result();
            if (study_->search()) search_ = std::make_shared<const core::SearchFolder>(*study_->search());
        } catch (const std::exception& e) {
            failure_ = QString::fromStdString(e.what());
        }
        present(true);
    };
    QFuture<core::StudyFolder> future = model_.study(entry);
    if (future.isFinished()) {  // read before in this window: shown at once
        take(future);
        return;
    }
    present(true);
    auto* watcher = new QFutureWatcher<core::StudyFolder>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, take] {
        watcher->deleteLater();
        if (generation == generation_) take(watcher->future());
    });
    watcher->setFuture(future);
}

std::optional<kit::DataMismatch> StudyPage::mismatch() const {
    if (!search_) return std::nullopt;
    return kit::DataMismatch::of(search_->manifest.dataFingerprint, search_->manifest.lockbox,
                                 model_.projectData().openData());
}

void StudyPage::present(bool rebuild) {
    QWidget* next = nullptr;
    int pageIndex = -2;
    WalkForwardPage* walkForward = nullptr;
    if (failure_) {
        next = new Unavailable(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can\u2019t Read This Search"), *failure_);
    } else if (!study_) {
        next = studyReading();
    } else if (const auto* walk = study_->walkForward()) {
        pageIndex = 100;
        if (!rebuild && pageIndex == shownPage_ && page_) return;
        next = walkForward = new WalkForwardPage(*walk, *entry_, walkForwardModels(model_));
    } else {
        pageIndex = int(model_.tabs().searchTab());
        if (!rebuild && pageIndex == shownPage_ && page_) return;
        next = searchPage();  // sets the tab
    }
    shownPage_ = pageIndex;
    walkForward_ = walkForward;
    if (!search_ || !study_) tab_ = nullptr;
    if (page_) {
        stack_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    page_ = next;
    stack_->addWidget(page_);
    stack_->setCurrentWidget(page_);
    emit shown();
}

QWidget* StudyPage::searchPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const auto found = mismatch();
    shownBanner_ = found;
    if (found) v->addWidget(searchDataBanner(*found));
    switch (model_.tabs().searchTab()) {
    case kit::ProjectTabs::SearchTab::verdict:
        tab_ = new SearchVerdictTab(search_, *entry_, *actions_);
        v->addWidget(studyScrolling(tab_, QStringLiteral("Verdict")), 1);
        break;
    case kit::ProjectTabs::SearchTab::stability:
        tab_ = new StabilityTab(search_);
        v->addWidget(studyScrolling(tab_, QStringLiteral("Stability")), 1);
        break;
    case kit::ProjectTabs::SearchTab::trials:
        tab_ = new TrialsTab(search_, *entry_, *actions_);
        v->addWidget(tab_, 1);
        break;
    }
    return page;
}

}  // namespace qm::app
