// The study page's parts as a project window's model holds them, the search pages' actions
// answered by that model, and the joined out-of-sample run's Chart and Orders tabs made on it.
#include "app/Results/StudyPageModels.h"

#include "app/Chart/ChartTab.h"
#include "app/Orders/OrdersTab.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectJobs.h"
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
    std::optional<kit::StudyRunSettings> runSettings() override {
        return kit::StudyRunSettings{model_.contents(), model_.params()};
    }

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
            LateStartCallout::Settings::of(model.contents(), model.params(), model.runPanel()),
            [m](kit::RunTab tab, std::shared_ptr<const core::RunFolder> run) -> QWidget* {
                if (tab == kit::RunTab::chart) return new ChartTab(*run, ChartTab::Models{m->projectData(), m->navigation(), m->engine()});
                if (tab == kit::RunTab::orders) {
                    auto* orders = new OrdersTab({m->projectData(), m->contents(), m->folders(), m->library(), m->engine(), m->live(),
                                                  [m] { return m->canRunSelection(); }, [m] { m->runSelection(); }},
                                                 run->url, run->currency());
                    orders->load();
                    return orders;
                }
                return nullptr;
            }};
}

}  // namespace

StudyPageModels StudyPageModels::of(kit::ProjectModel& model) {
    return {model.folders(),           model.tabs(), model.projectData(), model.contents(), model.jobs(),
            std::make_shared<ModelStudyActions>(model), walkForwardModels(model)};
}

}  // namespace qm::app
