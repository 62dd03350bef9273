// The data-behind warning over a library entry imported by the real engine and opened in a
// project's engine: when it shows, what it says, what its button does and when it is disabled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QThread>
#include <fstream>

#include "../Live/PageModels.h"
#include "app/Data/DataBehindBar.h"
#include "app/Design/NoticeBar.h"
#include "app/Orders/OrdersTab.h"
#include "app/Scan/ScanControls.h"
#include "app/Scan/ScanPane.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataBehind.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"
#include "support/ScratchDir.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// Each round delivers this thread's queued events, tests the condition and then sleeps 10 ms, so
// the default limit is 12,000 rounds. The limit counts only the sleeps; time spent in event
// handlers comes on top. The last check after the loop lets a condition that came true during the
// final sleep still count.
bool spinUntil(const std::function<bool()>& done, int ms = 120000) {
    for (int waited = 0; waited < ms; waited += 10) {
        QApplication::processEvents();
        if (done()) return true;
        QThread::msleep(10);
    }
    return done();
}

// Each test gets its own home, imported entry, project and engine. The project model is never
// started here: tests hand it the open data and the entry themselves, so they decide which half
// the bar sees first.
class DataBehindBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("QUILLMAR_HOME", QByteArray::fromStdString(dir_.path().string()));
        source_ = dir_.path() / "Prices";
        // The import reads a copy in the scratch directory, so nothing done to the source folder
        // reaches the shared fixture.
        fs::copy(fs::path(QM_FIXTURES_DIR) / "data" / "import-good", source_, fs::copy_options::recursive);
        project_ = dir_.path() / "Project";
        fs::create_directories(project_);
        kit::Project::create(project_, kit::ProjectFile{});
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH),
                                                      QString::fromStdString((dir_.path() / "engine.log").string()));
        library_ = std::make_unique<kit::DataLibraryModel>(kit::DataLibrary::inHome(dir_.path()), *client_, std::nullopt);
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(project_), kit::DataLibrary::inHome(dir_.path()),
                                                     *client_);
        // The entry, imported by the engine; then its store opened as the project window does.
        auto imported = library_->importFolder(source_);
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs,
        // which is why it tests client_ before using it.
        ASSERT_TRUE(spinUntil([&] { return imported.isFinished(); }));
        ASSERT_EQ(library_->entries().size(), 1u);
        entry_ = library_->entries().front();
        auto opened = client_->open(QString::fromStdString(library_->library().store(entry_).string()));
        ASSERT_TRUE(spinUntil([&] { return opened.isFinished(); }));
        info_ = opened.result();
        // The bar's tests depend on this match: the warning shows only while the entry and the
        // open data carry the same fingerprint.
        ASSERT_EQ(info_.fingerprint, entry_.fingerprint);
    }
    // Users go before what they were built on: the bar refers to the model and the library, and
    // both of those were given the client.
    void TearDown() override {
        bar_.reset();
        model_.reset();
        library_.reset();
        // The capture is evaluated once, when the lambda is made, so shutdown is requested a
        // single time and its future polled for up to 10 s. The outcome is not checked, and
        // teardown goes on either way.
        if (client_) spinUntil([f = client_->shutdown()] { return f.isFinished(); }, 10000);
        client_.reset();
    }
    app::DataBehindBar& bar() {
        // Built on first use, so a test can create the bar before any data is open or after
        // openEntry(), and later calls return the same one.
        if (!bar_)
            bar_ = std::make_unique<app::DataBehindBar>(model_->projectData(), model_->lockbox(), model_->contents(),
                                                        *library_, [this](const QString& id) { opened_.push_back(id); });
        return *bar_;
    }
    // Gives the project both halves the warning needs, the open data and the entry it came from.
    void openEntry() {
        model_->projectData().setOpenData(info_);
        model_->projectData().setDataEntry(entry_);
    }

    test::ScratchDir dir_{"data-behind-bar"};
    fs::path source_, project_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::DataLibraryModel> library_;
    std::unique_ptr<kit::ProjectModel> model_;
    std::unique_ptr<app::DataBehindBar> bar_;
    kit::DataEntry entry_;
    core::OpenInfo info_;
    // The ids the bar passed to its open callback, in order.
    std::vector<QString> opened_;
};

TEST_F(DataBehindBarTest, ShowsNothingUntilTheEntryIsOpen) {
    bar().resize(700, 60);
    bar().show();
    EXPECT_EQ(bar().notice(), nullptr);
    // With nothing to say the bar asks for no height, so it leaves no gap in a layout.
    EXPECT_EQ(bar().sizeHint().height(), 0);
    model_->projectData().setOpenData(info_);
    EXPECT_EQ(bar().notice(), nullptr) << "no entry named";
    model_->projectData().setDataEntry(entry_);
    ASSERT_NE(bar().notice(), nullptr);
    EXPECT_GT(bar().sizeHint().height(), 0);
}

TEST_F(DataBehindBarTest, WarnsWithTheSentenceAndFollowsTheProject) {
    openEntry();
    bar().resize(700, 60);
    bar().show();
    ASSERT_NE(bar().notice(), nullptr);
    // The fixture's data ends in January 2024, long before any day this runs.
    const auto sentence = model_->projectData().dataBehind();
    ASSERT_TRUE(sentence);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test: 0
    // on a match, npos otherwise.
    EXPECT_EQ(sentence->rfind("The data ends ", 0), 0u);
    EXPECT_EQ(bar().notice()->kind(), kit::NoticeKind::warning);
    EXPECT_EQ(bar().notice()->messageLabel()->text().toStdString(),
              *sentence + " Update it before trading on what this shows.");
    ASSERT_NE(bar().updateButton(), nullptr);
    EXPECT_EQ(bar().updateButton()->text(), "Update from Source");
    EXPECT_TRUE(bar().updateButton()->isEnabled());

    // Another entry than the open data: gone; the same again: back.
    auto other = entry_;
    // Only the fingerprint differs from the open data, so the mismatch alone must hide the notice.
    other.fingerprint = "reopening";
    model_->projectData().setDataEntry(other);
    EXPECT_EQ(bar().notice(), nullptr);
    model_->projectData().setDataEntry(entry_);
    ASSERT_NE(bar().notice(), nullptr);

    // Sealing the lockbox hides it.
    const core::LockboxSetting setting{core::Day{2024, 1, 2}, 5};
    // The log is written first because append returns the head that the project file has to carry
    // beside the same setting. Both models are then given their half before the bar is checked.
    const auto head = kit::LockboxLog::append(kit::LockboxLog::Entry::Event::seal, setting, info_.fingerprint,
                                              project_, std::chrono::system_clock::now());
    model_->lockbox().setLockboxLog(kit::LockboxLog::read(project_));
    kit::ProjectFile file = model_->file();
    file.lockbox = core::ProjectLockbox{setting, head};
    model_->contents().setFile(file);
    EXPECT_EQ(bar().notice(), nullptr);

    // Generated data is never behind.
    file.lockbox.reset();
    model_->contents().setFile(file);
    fs::remove(kit::LockboxLog::url(project_));
    model_->lockbox().setLockboxLog(kit::LockboxLog::read(project_));
    // The notice has to be back before the next step, or finding none there would prove nothing.
    ASSERT_NE(bar().notice(), nullptr);
    auto generated = entry_;
    // The fingerprint still matches the open data, so the notice can go only because of the
    // source.
    generated.source = kit::DataSource::synthetic(core::SynthPreset::sample);
    model_->projectData().setDataEntry(generated);
    EXPECT_EQ(bar().notice(), nullptr);
}

TEST_F(DataBehindBarTest, UpdateFromSourceOpensTheLibraryOnTheEntryAndStagesTheUpdate) {
    openEntry();
    // With the selection cleared, the entry found selected below can only have come from the
    // click.
    library_->setSelection(std::nullopt);
    bar().show();
    ASSERT_NE(bar().updateButton(), nullptr);
    bar().updateButton()->click();
    // The callback and the selection are checked without spinning the event loop, so both must
    // happen during the click; only the update itself is waited for.
    EXPECT_EQ(opened_, std::vector<QString>{"data-library"});
    EXPECT_EQ(library_->selection(), std::optional<std::string>(entry_.name));
    ASSERT_TRUE(spinUntil([&] { return bar().lastUpdate().isFinished(); }));
    // A finished future does not mean success, so the failure and the staged update are checked
    // separately.
    EXPECT_EQ(library_->failure(), std::nullopt);
    ASSERT_TRUE(library_->pendingUpdate()) << "the staged update waits in the data library window";

    // While the library has an update under way the button is disabled and does nothing.
    ASSERT_NE(bar().updateButton(), nullptr);
    // A staged update that nobody has accepted still counts as under way. Cancelling it enables
    // the button again at once, with no events processed between.
    EXPECT_FALSE(bar().updateButton()->isEnabled());
    library_->cancelUpdate();
    EXPECT_TRUE(bar().updateButton()->isEnabled());
}

TEST_F(DataBehindBarTest, TheOrdersTabAndTheScanPaneWarnAboveTheirContent) {
    openEntry();
    // The bar is made without a parent; the tab or pane it is set on puts it in its layout and so
    // becomes its parent.
    auto makeBar = [this] {
        return new app::DataBehindBar(model_->projectData(), model_->lockbox(), model_->contents(), *library_,
                                      [](const QString&) {});
    };

    // The tab and the pane are locals, so they and their bars are destroyed before TearDown resets
    // the models they refer to.
    app::OrdersTab orders(test::ordersTabModels(*model_), dir_.path() / "no run", core::Currency::usd());
    auto* ordersBar = makeBar();
    orders.setDataBehindBar(ordersBar);
    orders.resize(800, 500);
    orders.show();
    ASSERT_NE(orders.layout()->itemAt(0), nullptr);
    EXPECT_EQ(orders.layout()->itemAt(0)->widget(), ordersBar) << "first, above the orders";
    ASSERT_NE(ordersBar->notice(), nullptr);
    EXPECT_TRUE(ordersBar->isVisible());

    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the pane is built.
    std::ofstream(project_ / "scan.qlm") << "scan\n";
    kit::ScriptFile script{"scan.qlm", project_ / "scan.qlm"};
    app::ScanPane scan(script, {model_->scans(), model_->selectionState(), model_->scriptChecks(), model_->unsaved(),
                                model_->projectData(), model_->lockbox(), model_->contents()});
    auto* scanBar = makeBar();
    scan.setDataBehindBar(scanBar);
    scan.resize(800, 500);
    scan.show();
    EXPECT_EQ(scan.layout()->itemAt(0)->widget(), scan.controls());
    EXPECT_EQ(scan.layout()->itemAt(1)->widget(), scanBar) << "under the controls, above the rows";
    ASSERT_NE(scanBar->notice(), nullptr);
    EXPECT_TRUE(scanBar->isVisible());

    // Replacing the bar drops the old one.
    QPointer<app::DataBehindBar> old(scanBar);
    scan.setDataBehindBar(makeBar());
    // The pointer clears itself when its widget is destroyed. No events run in between, so the old
    // bar must be gone by the time the setter returns.
    EXPECT_TRUE(old.isNull());
}

}  // namespace
