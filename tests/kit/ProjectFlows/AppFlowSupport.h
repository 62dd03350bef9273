#pragma once
// Project models on the real engine opened under an application model, as project windows open
// them: each through the link the application sees it by.
#include <QSettings>
#include <memory>
#include <vector>

#include "ProjectFlowsSupport.h"
#include "kit/App/AppModel.h"
#include "kit/App/ProjectLink.h"

namespace qm::kit::testing {

class AppFlowTest : public ProjectFlowTest {
protected:
    void SetUp() override {
        ProjectFlowTest::SetUp();
        settings = std::make_unique<QSettings>(QString::fromStdString((home() / "app-flow.ini").string()),
                                               QSettings::IniFormat);
        settings->clear();
        app = std::make_unique<AppModel>(
            AppModel::Options{{{"QUILLMAR_HOME", home().string()}}, QString(QM_QLM_PATH), std::nullopt}, *settings);
    }
    void TearDown() override {
        for (auto& link : links) app->didClose(link.get());
        links.clear();
        ProjectFlowTest::TearDown();
        app.reset();
    }
    // The model as the application sees it once its window has opened.
    ProjectLink& opened(ProjectModel& m) {
        links.push_back(std::make_unique<ProjectLink>(m));
        app->didOpen(links.back().get());
        return *links.back();
    }

    std::unique_ptr<QSettings> settings;
    std::unique_ptr<AppModel> app;
    std::vector<std::unique_ptr<ProjectLink>> links;
};

}  // namespace qm::kit::testing
