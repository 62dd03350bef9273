/*
 * Makes one data entry per suite and a fresh project per test. Suite setup creates the entry
 * through a short-lived engine client and leaves it in statics; SetUp then writes a new project
 * folder that names it. A test calls started() to get a client and model over that folder, and
 * TearDown shuts them down.
 */
#pragma once
// A project window's model over the engine's small synthetic data, made once for the suite in a
// home of its own, with the rsi2_pullback example as the project's script and its own `qlm serve`.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <functional>
#include <memory>

#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "support/ScratchDir.h"

namespace qm::test {

inline bool spinFor(const std::function<bool()>& done, int ms = 120000) {
    for (int waited = 0; waited < ms; waited += 5) {
        QApplication::processEvents();
        if (done()) return true;
        QThread::msleep(5);
    }
    return done();
}

class DataPageFixture : public ::testing::Test {
protected:
    static inline ScratchDir* home = nullptr;
    static inline std::optional<kit::DataEntry> entry;
    static inline int projects = 0;

    static void SetUpTestSuite() {
        home = new ScratchDir("data-page");
        qputenv("QUILLMAR_HOME", QByteArray::fromStdString(home->path().string()));
        kit::EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((home->path() / "make.log").string()));
        auto made = kit::DataLibrary::inHome(home->path()).createSynthetic("Small", core::SynthPreset::small, client);
        spinFor([&] { return made.isFinished(); });
        // Without a result the entry stays empty and SetUp fails each test, rather than result()
        // being called on a future that has none.
        if (made.resultCount() > 0) entry = made.result();
        spinFor([f = client.shutdown()] { return f.isFinished(); }, 10000);
    }
    static void TearDownTestSuite() {
        delete home;
        home = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(entry) << "the engine made no data";
        // Set again for each test because the environment is process-wide and another fixture may
        // have changed it.
        qputenv("QUILLMAR_HOME", QByteArray::fromStdString(home->path().string()));
        // Folders are numbered 1, 2, 3 across the suite, so the script copy never meets an
        // existing file.
        folder_ = home->path() / "Projects" / std::to_string(++projects);
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(std::filesystem::path(QM_SOURCE_DIR) / "resources" / "examples" / "rsi2_pullback.qlm",
                                   folder_ / "rsi2_pullback.qlm");
        kit::ProjectFile file;
        file.data = entry->name;
        kit::Project::create(folder_, file);
    }
    void TearDown() override {
        // The model is absent when a test never called started().
        if (model_) spinFor([f = model_->shutdown()] { return f.isFinished(); }, 30000);
        model_.reset();
        client_.reset();
    }

    // The model with its own engine, started: its data opened unless told it won't open.
    kit::ProjectModel& started(bool opens = true) {
        client_ = std::make_unique<kit::EngineClient>(
            QString(QM_QLM_PATH), QString::fromStdString((folder_ / "engine.log").string()));
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(folder_), kit::DataLibrary::inHome(home->path()),
                                                     *client_);
        EXPECT_TRUE(spinFor([f = model_->start()] { return f.isFinished(); }));
        if (opens) { EXPECT_TRUE(spinFor([this] { return model_->projectData().openData().has_value(); })); }
        return *model_;
    }

    std::filesystem::path folder_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::ProjectModel> model_;
};

}  // namespace qm::test
