#pragma once
// A test with an empty project in a scratch folder, its own engine and the window's model of it;
// the engine is shut down before the model goes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>

#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectModel.h"
#include "support/ScratchDir.h"

namespace qm::test {

class EmptyProjectTest : public ::testing::Test {
protected:
    explicit EmptyProjectTest(const std::string& tag) : dir_(tag) {}

    void SetUp() override {
        folder_ = dir_.path() / "Project";
        std::filesystem::create_directories(folder_);
        kit::Project::create(folder_, kit::ProjectFile{});
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), QString::fromStdString((dir_.path() / "engine.log").string()));
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(folder_), kit::DataLibrary::inHome(dir_.path()), *client_);
    }
    void TearDown() override {
        auto down = client_->shutdown();
        while (!down.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        model_.reset();
        client_.reset();
    }

    ScratchDir dir_;
    std::filesystem::path folder_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::ProjectModel> model_;
};

}  // namespace qm::test
