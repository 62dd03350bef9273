// The wrong-result report against the real engine: what the bundle holds with and without the
// trade list, Save… writing the zip over an older file, Email… handing it to mail or showing it
// in Files, and the names it proposes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/Design/Palette.h"
#include "app/Support/WrongResultModel.h"
#include "app/Support/WrongResultSheet.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/RunEntry.h"
#include "support/SampleRun.h"
#include "support/ScratchDir.h"
#include "support/ZipNames.h"

using namespace qm;
using qm::app::WrongResultModel;
using qm::app::WrongResultSheet;
namespace fs = std::filesystem;

namespace {

// Runs the event loop until the condition holds or the time is up, since the engine's answers
// arrive through events. The condition is asked once more at the end, so a change made by the last
// pass still counts.
bool settle(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The store and the sample run are made once and shared by the whole suite, so a test must not
// alter them. The engine client, the run entry and the list of shown paths are new for each test.
class WrongResult : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("wrong-result");
        ASSERT_TRUE(test::synthSmallStore(*dir_ / "store"));
        ASSERT_TRUE(test::runRsi2Pullback(*dir_ / "store", *dir_ / "runs" / "20250303-090500-rsi2_pullback-0001"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        // Set before the client is made, so that a process it starts inherits the scratch home.
        qputenv("QUILLMAR_HOME", QByteArray::fromStdString(dir_->path().string()));
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH),
                                                      QString::fromStdString((dir_->path() / "engine.log").string()));
        run_ = kit::entryForFolder<kit::RunEntry>(dir_->path() / "runs" / "20250303-090500-rsi2_pullback-0001");
    }
    // The client needs events to finish shutting down, hence the polling. The condition calls
    // shutdown() on every pass, so it has to bear repeated calls. The outcome is ignored: an
    // engine slower than five seconds doesn't fail the test.
    void TearDown() override { settle([&] { return client_->shutdown().isFinished(); }, 5000); }

    // Gives a model whose outside effects stay in the test: working files go under the scratch
    // folder, and paths to be shown in Files are only recorded in shown_. The hook captures the
    // fixture, so the model must not be used after the test ends.
    std::shared_ptr<WrongResultModel> model() {
        auto m = std::make_shared<WrongResultModel>(run_, *client_, false);
        m->workRoot = dir_->path() / "work";
        m->showInFiles = [this](const fs::path& p) { shown_.push_back(p); };
        return m;
    }

    static test::ScratchDir* dir_;
    std::unique_ptr<kit::EngineClient> client_;
    kit::RunEntry run_;
    std::vector<fs::path> shown_;
};
test::ScratchDir* WrongResult::dir_ = nullptr;

}  // namespace

TEST_F(WrongResult, NamesItsZipAfterTheRunOrTheAccount) {
    // The time comes from the folder's name: 20250303-090500 becomes 2025-03-03 09.05, with the
    // seconds dropped.
    EXPECT_EQ(model()->zipName(), "Quillmar report rsi2_pullback 2025-03-03 09.05.zip");
    // An account's name may hold characters that don't belong in a file name, so the slash and the
    // colon of "IB/main:1" each become a hyphen.
    WrongResultModel live(kit::RunEntry{dir_->path() / "acct" / "replay", std::nullopt, "IB/main:1"}, *client_, true);
    EXPECT_EQ(live.zipName(), "Quillmar report IB-main-1.zip");
    auto m = model();
    EXPECT_EQ(m->mailBody(), QStringLiteral("The report is attached."));
    // Only a missing note is replaced by the standard sentence; one made of spaces is passed on
    // untrimmed.
    m->setNote("  ");
    EXPECT_EQ(m->mailBody(), QStringLiteral("  "));
    EXPECT_EQ(m->mailSubject(), QStringLiteral("Quillmar: a wrong result in rsi2_pullback"));
}

TEST_F(WrongResult, TheToggleListsTheBundleAgainAndSaveWritesTheZipOverAnOlderFile) {
    auto m = model();
    WrongResultSheet sheet(m);
    ASSERT_TRUE(settle([&] { return !m->files().empty(); }));
    const auto without = m->files();
    EXPECT_EQ(sheet.filesLabel()->text().toStdString().find(without.front()), 0u);
    sheet.tradesToggle()->click();
    EXPECT_TRUE(m->includesTrades());
    // Waits for the list to differ, not merely to be filled, as it already holds the first
    // listing. This relies on the old list staying in place until the new one arrives.
    ASSERT_TRUE(settle([&] { return m->files() != without; }));
    EXPECT_GT(m->files().size(), without.size());
    EXPECT_TRUE(m->saveMessage().contains(QStringLiteral("trade list")));

    QTest::keyClicks(sheet.noteEditor(), "The stop should have fired on the 5th.");
    EXPECT_EQ(m->note(), "The stop should have fired on the 5th.");
    const fs::path target = dir_->path() / "saved" / "report.zip";
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "older";
    QString proposed;
    // Stands in for the file dialog and answers at once with the older file's path, keeping the
    // proposed name for the check below.
    m->chooseSave = [&](const QString&, const QString&, const QString& name) -> std::optional<fs::path> {
        proposed = name;
        return target;
    };
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    // Nothing is awaited after the click: the zip, the closed sheet and the call to show the file
    // must all be done by the time the click returns.
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(proposed.toStdString(), m->zipName());
    const auto names = test::zipNames(target);
    ASSERT_FALSE(names.empty()) << "not a zip";
    // Inside the zip, everything sits in one folder named like the zip without its extension.
    const std::string top = "Quillmar report rsi2_pullback 2025-03-03 09.05/";
    for (const auto& f : m->files())
        EXPECT_NE(std::find(names.begin(), names.end(), top + f), names.end()) << f;
    EXPECT_EQ(shown_, std::vector<fs::path>{target});
    EXPECT_FALSE(m->working());
    // The working folder went with the save.
    EXPECT_TRUE(fs::is_empty(dir_->path() / "work"));
}

TEST_F(WrongResult, EmailHandsTheZipToMailOrShowsItInFiles) {
    auto m = model();
    QString subject, body;
    fs::path attached;
    m->mail = [&](const QString&, const QString& s, const QString& b, const fs::path& a) {
        subject = s;
        body = b;
        attached = a;
        return true;
    };
    EXPECT_TRUE(m->email());
    EXPECT_EQ(body, QStringLiteral("The report is attached."));
    EXPECT_EQ(attached.filename().string(), m->zipName());
    EXPECT_TRUE(fs::exists(attached));  // it stays for the mail program

    // A mail hook that returns false means no program took the message, and the model then falls
    // back to showing the zip in Files.
    m->mail = [](const QString&, const QString&, const QString&, const fs::path&) { return false; };
    EXPECT_FALSE(m->email());
    // Exactly one path also proves that the earlier, successful email showed nothing.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(fs::exists(shown_.front()));
    ASSERT_TRUE(m->problem());
    EXPECT_NE(m->problem()->find("attach"), std::string::npos);
}

TEST_F(WrongResult, AFolderThatIsNoRunFailsAndTheSheetStaysOpen) {
    auto m = std::make_shared<WrongResultModel>(kit::RunEntry{dir_->path() / "nothing here", std::nullopt, "x"}, *client_, false);
    m->workRoot = dir_->path() / "work-failed";
    m->showInFiles = [](const fs::path&) {};
    WrongResultSheet sheet(m);
    // The problem comes from the listing alone, before Save is pressed.
    ASSERT_TRUE(settle([&] { return m->problem().has_value(); }));
    m->chooseSave = [&](const QString&, const QString&, const QString&) -> std::optional<fs::path> {
        return dir_->path() / "never.zip";
    };
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(fs::exists(dir_->path() / "never.zip"));
    EXPECT_TRUE(m->problem().has_value());
    // Save stays available after a failure, so the user can try again from the same sheet.
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
}

// A run whose folder goes while its sheet is open: Save and the listing say which run has gone, by
// the name the windows give it, never by its folder's path.
TEST_F(WrongResult, ARunWhoseFolderWentIsNamedNotItsFolder) {
    const fs::path folder = dir_->path() / "runs-gone" / "20250303-090500-rsi2_pullback-0002";
    fs::create_directories(folder.parent_path());
    // The test deletes this folder later, so it works on a copy and leaves the shared run whole
    // for the other tests.
    fs::copy(run_.url, folder, fs::copy_options::recursive);
    auto m = std::make_shared<WrongResultModel>(kit::entryForFolder<kit::RunEntry>(folder), *client_, false);
    m->name = "Run 2 of rsi2_pullback";
    m->workRoot = dir_->path() / "work-gone";
    m->showInFiles = [](const fs::path&) {};
    WrongResultSheet sheet(m);
    // The first listing must finish while the folder is still there; removing it earlier would
    // make the listing fail and spoil the check that there is no problem yet.
    ASSERT_TRUE(settle([&] { return !m->files().empty(); }));
    EXPECT_FALSE(m->problem());

    fs::remove_all(folder);
    m->chooseSave = [&](const QString&, const QString&, const QString&) -> std::optional<fs::path> {
        return dir_->path() / "gone.zip";
    };
    const std::string said = "Run 2 of rsi2_pullback is no longer in the project: its folder was moved or deleted.";
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(fs::exists(dir_->path() / "gone.zip"));
    ASSERT_TRUE(m->problem());
    EXPECT_EQ(*m->problem(), said);

    // The listing again, with the trade list: the same words.
    m->setNote("x");
    sheet.tradesToggle()->click();
    ASSERT_TRUE(settle([&] { return m->includesTrades() && m->problem() && *m->problem() == said; }, 10000))
        << m->problem().value_or("");
    // The sheet is never put on screen here, so isVisible() would be false for every label;
    // isVisibleTo() asks whether the label would show if the sheet did.
    bool shown = false;
    for (auto* label : sheet.findChildren<QLabel*>())
        if (label->isVisibleTo(&sheet) && label->text().contains(QStringLiteral("Run 2 of rsi2_pullback is no longer"))) shown = true;
    EXPECT_TRUE(shown) << "the sheet shows the sentence";
    // Hidden labels are searched as well, so the folder's name may not linger in any of them.
    for (auto* label : sheet.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("20250303-090500"))) << label->text().toStdString();
}

// The note is written on a ground of its own: the quaternary fill at half opacity over the sheet,
// not a white box; the editor draws no ground of its own over it.
TEST_F(WrongResult, TheNoteIsWrittenOnTheSheetsQuietGround) {
    auto m = model();
    WrongResultSheet sheet(m);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QPlainTextEdit* editor = sheet.noteEditor();
    const QImage drawn = sheet.grab().toImage();
    const QPoint middle = editor->mapTo(&sheet, editor->rect().center());
    // The grab is in device pixels while the mapped point is in logical ones. At a ratio of 2, the
    // point (100, 80) is read at (200, 160).
    const QColor shown = drawn.pixelColor(middle * drawn.devicePixelRatio());
    const QPalette p = sheet.palette();
    // The expected colour is worked out from the sheet's own palette, so the check holds under a
    // light or a dark theme.
    const QColor ground = app::Palette::over(app::Palette::withAlpha(app::Palette::quaternary(p), 0.5), p.color(QPalette::Window));
    // Blending rounds each channel, so a difference of up to 3 in red, green or blue still counts
    // as the same colour.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    };
    EXPECT_TRUE(near(shown, ground)) << "the note's middle is " << shown.name().toStdString() << ", not its ground "
                                     << ground.name().toStdString();
    EXPECT_GE(editor->parentWidget()->height(), 110);
}
