#pragma once
// A fixture for views over a run the real engine made: the run is made once per suite on a small
// synthetic store, and each test gets a fresh project folder with its own engine and project model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectModel.h"
#include "support/SampleRun.h"
#include "support/ScratchDir.h"

namespace qm::test {

// Runs the event loop until the condition holds or the time is up.
inline bool spinFor(const std::function<bool()>& done, int ms = 120000) {
    for (int waited = 0; waited < ms; waited += 10) {
        QApplication::processEvents();
        if (done()) return true;
        QThread::msleep(10);
    }
    return done();
}

class RunProjectTest : public ::testing::Test {
protected:
    // Call from the suite's SetUpTestSuite with a name of its own.
    static void makeRun(const std::string& name) {
        dir_ = new ScratchDir(name);
        ASSERT_TRUE(synthSmallStore(dir_->path() / "store"));
        ASSERT_TRUE(runRsi2Pullback(dir_->path() / "store", dir_->path() / "run"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        folder_ = dir_->path() / ("Project" + std::to_string(++count_));
        std::filesystem::create_directories(folder_);
        kit::Project::create(folder_, kit::ProjectFile{});
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH),
                                                      QString::fromStdString((folder_ / "engine.log").string()));
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(folder_), kit::DataLibrary::inHome(folder_), *client_);
    }
    void TearDown() override {
        model_.reset();
        client_.reset();
    }
    static inline ScratchDir* dir_ = nullptr;
    static inline int count_ = 0;
    std::filesystem::path folder_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::ProjectModel> model_;
};

}  // namespace qm::test
