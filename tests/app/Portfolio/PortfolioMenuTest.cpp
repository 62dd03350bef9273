// A portfolio's menu as a user works it: the items, Rename… through its prompt (a taken name
// refused), Duplicate selecting the copy, and Move to Trash… asking first and taking only the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "app/Portfolio/PortfolioMenu.h"
#include "core/io/Files.h"
#include "kit/Model/ProjectModel.h"
#include "support/ScratchDir.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// Gives each test a scratch project on disk with two example scripts and one new portfolio, then
// calls the menu's functions on a real model and checks the files, the selection and the undo
// state they leave. A prompt doesn't block the call that opens it, so a test calls the function,
// polls for the dialog under the window, clicks one of its buttons and lets queued events run
// before it checks anything. The window is shown first, as a dialog counts as found only once it
// is visible.
class PortfolioMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() / "Project";
        fs::create_directories(folder_);
        for (const char* name : {"ma_trend.qlm", "momentum_rotation.qlm"})
            fs::copy_file(fs::path(QM_SOURCE_DIR) / "resources" / "examples" / name, folder_ / name);
        kit::Project::create(folder_, kit::ProjectFile{});
        // The client comes first because the model is built from it.
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), QString::fromStdString((dir_.path() / "engine.log").string()));
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(folder_), kit::DataLibrary::inHome(dir_.path()), *client_);
        // This makes the portfolio named "untitled" that the tests look up by name.
        model_->portfolioActions().newPortfolio();
        window_.resize(600, 400);
        window_.show();
    }
    void TearDown() override {
        // Taken down in the reverse of the SetUp order. Left to the destructor, window_ would go
        // before both, as it is declared last.
        model_.reset();
        client_.reset();
    }
    kit::PortfolioFile portfolio(const std::string& name) const {
        for (const auto& p : model_->portfolios())
            if (p.name() == name) return p;
        // ADD_FAILURE marks the test failed without stopping it, so the caller goes on with an
        // empty file.
        ADD_FAILURE() << "no portfolio " << name;
        return {};
    }
    template <class T>
    T* shown(const char* name) {
        // Waits at least 5 seconds (500 passes of 10 ms) before giving up with null. The
        // visibility check passes over a hidden dialog of the same name, which matters where a
        // test opens the same prompt twice.
        for (int i = 0; i < 500; ++i) {
            QApplication::processEvents();
            for (auto* w : window_.findChildren<T*>(QString::fromLatin1(name)))
                if (w->isVisible()) return w;
            QThread::msleep(10);
        }
        return nullptr;
    }
    static QPushButton* button(QWidget* in, const QString& text) {
        for (auto* b : in->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    static void settle() {
        // Several passes, because handling one event can post another.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    // Declared first so that it is destroyed last, after the client whose log path lies inside it.
    test::ScratchDir dir_{"portfolio-menu"};
    fs::path folder_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::ProjectModel> model_;
    QWidget window_;
};

}  // namespace

TEST_F(PortfolioMenuTest, ItemsInOrder) {
    QMenu menu;
    app::PortfolioMenu::fill(menu, portfolio("untitled"), model_->portfolioActions(), &window_);
    QStringList items;
    // Separators become "-", so the comparison covers the grouping as well as the order.
    for (QAction* a : menu.actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Rename\u2026", "Duplicate", "-", "Show in Files", "-", "Move to Trash\u2026"}));
}

TEST_F(PortfolioMenuTest, RenameMovesTheFileAndTheSelectionAndRefusesATakenName) {
    model_->portfolioActions().newPortfolio();  // "untitled 2", selected
    const auto first = portfolio("untitled");
    // Read before the rename, since the old path is gone afterwards.
    const std::string bytes = core::readFile(first.url);
    // Back to the first portfolio, so the last check can see the selection follow the file to its
    // new name.
    model_->setSelection(kit::SidebarItem::portfolio(first.relativePath));

    app::PortfolioMenu::rename(first, model_->portfolioActions(), &window_);
    auto* prompt = shown<QDialog>("renameScriptPrompt");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), QString("Rename \u201cuntitled\u201d"));
    prompt->findChild<QLineEdit*>()->setText("untitled 2");
    button(prompt, "Rename")->click();
    auto* alert = shown<QMessageBox>("scriptErrorAlert");
    ASSERT_NE(alert, nullptr);
    alert->accept();
    settle();
    EXPECT_TRUE(fs::exists(first.url));
    // Still two: the refused name neither replaced the other portfolio nor dropped this one.
    EXPECT_EQ(model_->portfolios().size(), 2u);

    app::PortfolioMenu::rename(first, model_->portfolioActions(), &window_);
    prompt = shown<QDialog>("renameScriptPrompt");
    ASSERT_NE(prompt, nullptr);
    prompt->findChild<QLineEdit*>()->setText("Core");
    button(prompt, "Rename")->click();
    settle();
    EXPECT_FALSE(fs::exists(first.url));
    ASSERT_TRUE(fs::exists(folder_ / "Core.qlmp"));
    EXPECT_EQ(core::readFile(folder_ / "Core.qlmp"), bytes);
    EXPECT_EQ(model_->selection(), kit::SidebarItem::portfolio("Core.qlmp"));
}

TEST_F(PortfolioMenuTest, DuplicateSelectsTheCopy) {
    const auto source = portfolio("untitled");
    app::PortfolioMenu::duplicate(source, model_->portfolioActions(), &window_);
    ASSERT_TRUE(fs::exists(folder_ / "untitled copy.qlmp"));
    EXPECT_EQ(core::readFile(folder_ / "untitled copy.qlmp"), core::readFile(source.url));
    EXPECT_EQ(model_->selection(), kit::SidebarItem::portfolio("untitled copy.qlmp"));
}

TEST_F(PortfolioMenuTest, TrashAsksAndTakesOnlyThePortfolioFile) {
    const auto p = portfolio("untitled");
    const fs::path trash = dir_.path() / "trash";
    fs::create_directories(trash);
    // Takes the place of the system trash and returns where the file landed. Both folders lie
    // under the scratch directory, so a plain rename is enough.
    auto toTrash = [trash](const fs::path& file) {
        const fs::path to = trash / file.filename();
        fs::rename(file, to);
        return to;
    };
    std::vector<std::pair<std::string, std::function<void()>>> undos;
    // Collects each undo step instead of handing it to an undo stack, so the test can run it by
    // hand below.
    model_->undo().registrar = [&](const std::string& name, std::function<void()> undo) { undos.emplace_back(name, std::move(undo)); };
    // Cancelled: nothing moves.
    app::PortfolioMenu::trash(p, model_->portfolioActions(), &window_, toTrash);
    auto* ask = shown<QMessageBox>("trashScriptPrompt");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->informativeText(), "Its scripts and runs are kept.");
    button(ask, "Cancel")->click();
    settle();
    EXPECT_TRUE(fs::exists(p.url));

    app::PortfolioMenu::trash(p, model_->portfolioActions(), &window_, toTrash);
    ask = shown<QMessageBox>("trashScriptPrompt");
    ASSERT_NE(ask, nullptr);
    button(ask, "Move to Trash")->click();
    settle();
    EXPECT_FALSE(fs::exists(p.url));
    EXPECT_TRUE(fs::exists(trash / "untitled.qlmp"));
    EXPECT_TRUE(model_->portfolios().empty());
    EXPECT_TRUE(fs::exists(folder_ / "ma_trend.qlm"));
    EXPECT_TRUE(fs::exists(folder_ / "momentum_rotation.qlm"));
    ASSERT_TRUE(model_->undo().undoNotice());
    EXPECT_EQ(model_->undo().undoNotice()->message, "Moved untitled to the Trash.");
    // The path is in retiring while the file is in the Trash, and the last check sees it gone
    // again after the undo.
    EXPECT_TRUE(model_->tries().retiring.count(p.relativePath));

    // Undo puts the same file back, selected, and keeps its tries.
    ASSERT_EQ(undos.size(), 1u);
    EXPECT_EQ(undos[0].first, "Move to Trash");
    undos[0].second();
    EXPECT_TRUE(fs::exists(p.url));
    EXPECT_FALSE(fs::exists(trash / "untitled.qlmp"));
    EXPECT_EQ(model_->selection(), kit::SidebarItem::portfolio(p.relativePath));
    EXPECT_FALSE(model_->tries().retiring.count(p.relativePath));
}
