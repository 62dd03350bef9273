// A portfolio as a new user makes and runs it in a project window on the sample project, with the
// real engine: New Portfolio from the navigator, a strategy added, weights typed, a parameter set in
// its popover, fixed sleeves with a monthly rebalance, weights over 100 % stopping Run, Ctrl+R
// running it as one job onto its Summary with the announcement, its folder, tries and recipe; then
// Rename… keeping its tries, Duplicate, and Move to Trash… taken back with Undo.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>

#include "app/Design/Callout.h"
#include "app/Portfolio/PortfolioEditor.h"
#include "app/Portfolio/PortfolioMenu.h"
#include "app/Portfolio/PortfolioRunPanel.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Run/RunRecipePanel.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Shell/ShellFixture.h"
#include "core/io/Files.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

class PortfolioWindowFlow : public test::TrashingShellTest {
protected:
    ProjectWindow* sampleWindow() {
        const fs::path folder = home() / "Projects" / "Sample";
        auto made = app->model().createSampleProject(folder);
        EXPECT_TRUE(test::spinUntil([&] { return made.isFinished(); }, 300000));
        if (made.resultCount() == 0) return nullptr;
        ProjectWindow* w = app->showProject(made.result());
        if (!w) return nullptr;
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->resize(1400, 900);
        w->show();
        EXPECT_TRUE(
            test::spinUntil([w] { return w->session()->model()->projectData().openData().has_value(); }, 120000));
        return w;
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    static PortfolioEditor* editorOf(ProjectWindow* w) {
        PortfolioEditor* editor = nullptr;
        test::spinUntil([&] {
            editor = qobject_cast<PortfolioEditor*>(w->view()->pane()->source());
            return editor && editor->table();
        }, 30000);
        return editor;
    }
    static void typeWeight(PortfolioEditor* editor, int row, const QString& text) {
        auto* field = editor->weightField(row)->field();
        field->setText(text);
        emit field->editingFinished();
        settle();
    }
    template <class T>
    static T* shownIn(QWidget* window, const char* name) {
        T* found = nullptr;
        test::spinUntil([&] {
            for (auto* t : window->findChildren<T*>(QString::fromLatin1(name)))
                if (t->isVisible()) found = t;
            return found != nullptr;
        }, 5000);
        return found;
    }
    static QPushButton* button(QWidget* in, const QString& text) {
        for (auto* b : in->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
};

TEST_F(PortfolioWindowFlow, MadeWeighedRunRenamedDuplicatedAndTrashedThroughTheWindow) {
    ProjectWindow* w = sampleWindow();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = *w->session()->model();
    const fs::path folder = m.folder();
    ASSERT_GE(m.scripts().size(), 3u);

    // New Portfolio: "untitled.qlmp" with the first two scripts at 50 % each, shown in the editor.
    MenuBar* menus = MenuBar::of(*w);
    menus->refresh();
    // The navigator's New Portfolio item.
    PortfolioMenu::newPortfolio(m.portfolioActions(), w);
    ASSERT_TRUE(fs::exists(folder / "untitled.qlmp"));
    EXPECT_EQ(m.selection(), kit::SidebarItem::portfolio("untitled.qlmp"));
    PortfolioEditor* editor = editorOf(w);
    ASSERT_NE(editor, nullptr);
    const kit::PortfolioFile made = editor->portfolio();
    core::PortfolioSpec spec = made.read();
    ASSERT_EQ(spec.strategies.size(), 2u);
    EXPECT_EQ(spec.strategies[0].script, m.scripts()[0].relativePath);
    EXPECT_EQ(spec.strategies[1].script, m.scripts()[1].relativePath);
    EXPECT_EQ(spec.strategies[0].weight, 500'000);
    EXPECT_EQ(spec.strategies[1].weight, 500'000);
    EXPECT_EQ(editor->table()->rowCount(), 2);

    // Add momentum_rotation from the add menu unless it is already one of the two.
    int momentum = -1;
    for (size_t i = 0; i < spec.strategies.size(); ++i)
        if (spec.strategies[i].script == "momentum_rotation.qlm") momentum = int(i);
    QAction* add = nullptr;
    for (QAction* a : editor->addButton()->menu()->actions())
        if (a->text() == (momentum < 0 ? "momentum_rotation" : "rsi2_pullback")) add = a;
    ASSERT_NE(add, nullptr);
    add->trigger();
    settle();
    editor = editorOf(w);
    spec = made.read();
    ASSERT_EQ(spec.strategies.size(), 3u);
    if (momentum < 0) {
        EXPECT_EQ(spec.strategies[2].script, "momentum_rotation.qlm");
        momentum = 2;
    }
    EXPECT_EQ(editor->table()->rowCount(), 3);

    // 40/30/30, typed.
    typeWeight(editor, 0, "40");
    typeWeight(editorOf(w), 1, "30");
    typeWeight(editorOf(w), 2, "30");
    editor = editorOf(w);
    spec = made.read();
    EXPECT_EQ(spec.strategies[0].weight, 400'000);
    EXPECT_EQ(spec.strategies[1].weight, 300'000);
    EXPECT_EQ(spec.strategies[2].weight, 300'000);

    // A parameter changed in its popover (momentum_rotation declares none; the first strategy
    // that declares one), once the scripts are checked.
    int withParams = -1;
    ASSERT_TRUE(test::spinUntil([&] {
        auto* e = editorOf(w);
        for (int r = 0; e && r < 3 && withParams < 0; ++r)
            if (e->paramsCell(r) && e->paramsCell(r)->editButton()) withParams = r;
        return withParams >= 0;
    }, 60000)) << "a strategy's params show once its script is checked";
    editor = editorOf(w);
    // The popover opens from Edit…; a step of its stepper saves the value and the popover stays
    // open over the rebuilt row, showing the stored value.
    auto shownPopover = [&]() -> QFrame* {
        for (auto* f : editorOf(w)->findChildren<QFrame*>())
            if (f->windowType() == Qt::Popup && f->isVisible()) return f;
        return nullptr;
    };
    editor->paramsCell(withParams)->editButton()->click();
    QPointer<QFrame> popover = shownPopover();
    ASSERT_NE(popover, nullptr) << "Edit\u2026 opened no popover";
    auto fields = popover->findChildren<QLineEdit*>();
    ASSERT_FALSE(fields.empty());
    const std::string param = fields.front()->accessibleName().toStdString();
    const QString before = fields.front()->text();
    QToolButton* more = nullptr;
    for (auto* b : popover->findChildren<QToolButton*>())
        if (!more && b->toolTip() == "One step more") more = b;
    ASSERT_NE(more, nullptr);
    more->click();
    settle();
    QPointer<QFrame> again = shownPopover();
    ASSERT_NE(again, nullptr) << "the popover closed after one step";
    ASSERT_FALSE(again->findChildren<QLineEdit*>().empty());
    const QString after = again->findChildren<QLineEdit*>().front()->text();
    again->close();
    settle();
    EXPECT_NE(after, before);
    spec = made.read();
    ASSERT_EQ(spec.strategies[withParams].params.count(param), 1u) << "the popover writes the strategy's own " << param;

    // Fixed sleeves: the rebalance section, Monthly with a 5 % band and selling off.
    editor = editorOf(w);
    editor->modeButton(core::PortfolioMode::sleeves)->click();
    settle();
    editor = editorOf(w);
    ASSERT_NE(editor->rebalanceSection(), nullptr);
    emit editor->rebalanceSection()->picker()->activated(2);  // Monthly
    settle();
    editor = editorOf(w);
    ASSERT_NE(editor->rebalanceSection()->bandField(), nullptr);
    editor->rebalanceSection()->bandField()->setText("5");
    emit editor->rebalanceSection()->bandField()->editingFinished();
    settle();
    spec = made.read();
    EXPECT_EQ(spec.mode, core::PortfolioMode::sleeves);
    ASSERT_TRUE(spec.rebalance);
    EXPECT_EQ(*spec.rebalance, (core::PortfolioRebalance{core::RebalancePeriod::month(), 50'000, false}));
    editor = editorOf(w);
    EXPECT_EQ(editor->rebalanceSection()->picker()->currentText(), "Monthly");
    EXPECT_NE(editor->rebalanceSection()->explanation()->text().indexOf("nothing is sold"), -1)
        << editor->rebalanceSection()->explanation()->text().toStdString();

    // Over 100 %: the readiness callout, and Run is off in the run panel and the menu.
    auto* panel = w->findChild<PortfolioRunPanel*>();
    ASSERT_TRUE(test::spinUntil([&] {
        panel = w->findChild<PortfolioRunPanel*>();
        return panel && panel->runButton() && panel->runButton()->isEnabled();
    }, 120000)) << "a ready portfolio can run";
    EXPECT_EQ(panel->noteLabel()->text(), QString::fromUtf8("3 strategies together\u00a0\u00b7 Ctrl+R"));
    typeWeight(editorOf(w), 0, "60");
    editor = editorOf(w);
    ASSERT_FALSE(editor->callouts().empty());
    bool over = false;
    for (auto* c : editor->callouts())
        for (auto* l : c->findChildren<QLabel*>()) over |= l->text().contains("100");
    EXPECT_TRUE(over);
    panel = w->findChild<PortfolioRunPanel*>();
    panel->redraw();
    EXPECT_FALSE(panel->runButton()->isEnabled());
    EXPECT_FALSE(m.canRunSelection());
    typeWeight(editorOf(w), 0, "40");
    EXPECT_TRUE(editorOf(w)->callouts().empty());

    // Ctrl+R: one job, then the run on its Summary, announced, in a folder marked as a portfolio's,
    // counted in the tries log, its recipe naming the sleeves.
    std::vector<std::string> said;
    auto previous = m.jobs().announcement;
    m.jobs().announcement = [&](const std::string& s) {
        said.push_back(s);
        if (previous) previous(s);
    };
    QAction* run = menus->action(kit::Command::run);
    ASSERT_EQ(run->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    // What the Run command calls.
    ASSERT_TRUE(m.canRunSelection());
    m.runSelection();
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(m.jobs().activeRun()->portfolio, made);
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    // The portfolio's newest run shows once its folder is listed; the model has taken the run's
    // result (and announced it) once the run itself is the selection.
    ASSERT_TRUE(test::spinUntil(
        [&] { return m.selection() && m.selection()->kind == kit::SidebarItem::Case::run && m.selectedRun().has_value(); },
        30000));
    EXPECT_EQ(m.tabs().runTab(), kit::RunTab::overview);
    const fs::path runFolder = m.selectedRun()->url;
    EXPECT_TRUE(fs::exists(runFolder / "portfolio.json"));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("untitled finished. CAGR ")) << said[0];
    EXPECT_TRUE(said[0].ends_with("%.")) << said[0];
    ASSERT_TRUE(test::spinUntil([&] { return w->view()->pane()->results()->pane()->summary() != nullptr; }, 60000));
    ASSERT_TRUE(test::spinUntil([&] { return m.file().triesHead.has_value(); }, 60000));
    EXPECT_NE(core::readFile(folder / "tries.jsonl").find("untitled.qlmp"), std::string::npos);
    ASSERT_TRUE(test::spinUntil([&] {
        panel = w->findChild<PortfolioRunPanel*>();
        return panel && panel->noteLabel() &&
               panel->noteLabel()->text() == QString::fromUtf8("3 strategies together again\u00a0\u00b7 Ctrl+R");
    }, 10000)) << "the note says a run of it shows";
    m.tabs().setInspectorTab(kit::InspectorTab::info);
    RunRecipePanel* recipe = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        recipe = w->findChild<RunRecipePanel*>();
        return recipe && !recipe->sections().empty();
    }, 30000));
    EXPECT_EQ(recipe->sections().front().title, "Strategies \u00b7 fixed sleeves");
    // A portfolio run's header: no script to put anything back into.
    EXPECT_EQ(recipe->summaryLabel()->text(), "The strategies, weights and params untitled ran with.");
    EXPECT_EQ(recipe->summaryIcon()->property("systemImage").toString(), "square.stack.3d.up");
    EXPECT_TRUE(recipe->useButton()->isHidden());
    m.tabs().setInspectorTab(kit::InspectorTab::settings);

    // Rename… through its prompt: the file and its tries move to the new name.
    m.setSelection(kit::SidebarItem::portfolio("untitled.qlmp"));
    PortfolioMenu::rename(made, m.portfolioActions(), w);
    auto* prompt = shownIn<QDialog>(w, "renameScriptPrompt");
    ASSERT_NE(prompt, nullptr);
    prompt->findChild<QLineEdit*>()->setText("Growth");
    button(prompt, "Rename")->click();
    settle();
    ASSERT_TRUE(fs::exists(folder / "Growth.qlmp"));
    EXPECT_FALSE(fs::exists(folder / "untitled.qlmp"));
    EXPECT_EQ(m.selection(), kit::SidebarItem::portfolio("Growth.qlmp"));
    ASSERT_TRUE(test::spinUntil(
        [&] { return core::readFile(folder / "tries.jsonl").find("Growth.qlmp") != std::string::npos; }, 60000))
        << "the rename keeps the portfolio's tries";

    // Duplicate: the copy is selected.
    kit::PortfolioFile growth;
    for (const auto& p : m.portfolios())
        if (p.relativePath == "Growth.qlmp") growth = p;
    ASSERT_EQ(growth.relativePath, "Growth.qlmp");
    PortfolioMenu::duplicate(growth, m.portfolioActions(), w);
    settle();
    EXPECT_TRUE(fs::exists(folder / "Growth copy.qlmp"));
    EXPECT_EQ(m.selection(), kit::SidebarItem::portfolio("Growth copy.qlmp"));

    // Move to Trash…, asked first; Undo from the Edit menu puts it back.
    m.setSelection(kit::SidebarItem::portfolio("Growth.qlmp"));
    PortfolioMenu::trash(growth, m.portfolioActions(), w, m.moveToTrash);
    auto* ask = shownIn<QMessageBox>(w, "trashScriptPrompt");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->informativeText(), "Its scripts and runs are kept.");
    button(ask, "Move to Trash")->click();
    settle();
    EXPECT_FALSE(fs::exists(folder / "Growth.qlmp"));
    EXPECT_TRUE(fs::exists(trashFiles() / "Growth.qlmp"));
    EXPECT_TRUE(fs::exists(runFolder)) << "the runs made from it stay";
    ASSERT_TRUE(m.undo().undoNotice());
    EXPECT_EQ(m.undo().undoNotice()->message, "Moved Growth to the Trash.");
    // Undo, as the Edit menu's Undo does it: the window's undo stack.
    ASSERT_NE(w->undoStack(), nullptr);
    ASSERT_TRUE(w->undoStack()->canUndo());
    EXPECT_EQ(w->undoStack()->undoText(), "Move to Trash");
    w->undoStack()->undo();
    settle();
    EXPECT_TRUE(fs::exists(folder / "Growth.qlmp"));
    EXPECT_EQ(m.selection(), kit::SidebarItem::portfolio("Growth.qlmp"));
    EXPECT_FALSE(m.tries().retiring.count("Growth.qlmp"));
}

}  // namespace

namespace {

// A strategy script of a portfolio renamed, then moved to the Trash and put back with Undo, while
// the portfolio's last run shows and then its editor: the portfolio follows the new name, names the
// script it lacks while it is in the Trash, and runs again once it is back.
TEST_F(PortfolioWindowFlow, AStrategyScriptRenamedTrashedAndPutBackKeepsThePortfolioRunnable) {
    ProjectWindow* w = sampleWindow();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = *w->session()->model();
    const fs::path folder = m.folder();
    PortfolioMenu::newPortfolio(m.portfolioActions(), w);
    PortfolioEditor* editor = editorOf(w);
    ASSERT_NE(editor, nullptr);
    const kit::PortfolioFile made = editor->portfolio();
    const std::string first = made.read().strategies.at(0).script;
    kit::ScriptFile script;
    for (const auto& s : m.scripts())
        if (s.relativePath == first) script = s;
    ASSERT_EQ(script.relativePath, first);

    // The first row's script as its picker shows it.
    auto firstPicked = [&]() -> QString {
        auto* e = qobject_cast<PortfolioEditor*>(w->view()->pane()->source());
        return e && e->scriptPicker(0) ? e->scriptPicker(0)->currentText() : QStringLiteral("(no editor)");
    };
    auto readyToRun = [&] {
        auto* panel = w->findChild<PortfolioRunPanel*>();
        return panel && panel->runButton() && panel->runButton()->isEnabled() && m.canRunSelection();
    };
    auto runOnce = [&]() -> fs::path {
        m.runSelection();
        EXPECT_TRUE(m.jobs().activeRun());
        EXPECT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
        if (m.jobs().runFailure()) ADD_FAILURE() << m.jobs().runFailure()->what();
        EXPECT_TRUE(test::spinUntil(
            [&] { return m.selection() && m.selection()->kind == kit::SidebarItem::Case::run && m.selectedRun(); },
            30000));
        return m.selectedRun() ? m.selectedRun()->url : fs::path();
    };
    ASSERT_TRUE(test::spinUntil(readyToRun, 120000)) << "a new portfolio of two sample scripts can run";
    const fs::path firstRun = runOnce();
    ASSERT_FALSE(firstRun.empty());
    ASSERT_TRUE(test::spinUntil([&] { return w->view()->pane()->results()->pane()->summary() != nullptr; }, 60000));

    // Renamed while the run's results show: the portfolio runs it under its new name, and the run
    // keeps showing.
    const kit::ScriptFile renamed = m.scriptActions().renameScript(script, "dip_buyer");
    settle();
    EXPECT_EQ(renamed.relativePath, "dip_buyer.qlm");
    EXPECT_EQ(made.read().strategies.at(0).script, "dip_buyer.qlm");
    EXPECT_TRUE(fs::exists(firstRun / "portfolio.json"));
    EXPECT_NE(w->view()->pane()->results()->pane()->summary(), nullptr) << "the run's results stay shown";

    // The editor picks it by its new name.
    m.setSelection(kit::SidebarItem::portfolio(made.relativePath));
    editor = editorOf(w);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return firstPicked() == "dip_buyer"; }, 10000)) << firstPicked().toStdString();

    // In the Trash: the portfolio still names it, the editor says it is missing, and it can't run.
    kit::ScriptFile current;
    for (const auto& s : m.scripts())
        if (s.relativePath == "dip_buyer.qlm") current = s;
    ASSERT_EQ(current.relativePath, "dip_buyer.qlm");
    m.scriptActions().trashScript(current);
    settle();
    EXPECT_FALSE(fs::exists(folder / "dip_buyer.qlm"));
    EXPECT_EQ(made.read().strategies.at(0).script, "dip_buyer.qlm") << "the portfolio keeps its strategy";
    ASSERT_TRUE(test::spinUntil([&] { return firstPicked() == "dip_buyer.qlm (missing)"; }, 10000))
        << firstPicked().toStdString();
    bool named = false;
    for (const auto& problem : m.portfolioActions().problems(made))
        named |= problem.find("dip_buyer") != std::string::npos;
    EXPECT_TRUE(named) << "the portfolio's problem names the script it lacks";
    ASSERT_TRUE(test::spinUntil([&] { return !readyToRun(); }, 10000)) << "a portfolio without its script can't run";

    // Put back with Undo: the editor shows it again, its params come back, and a new run works.
    ASSERT_NE(w->undoStack(), nullptr);
    ASSERT_TRUE(w->undoStack()->canUndo());
    w->undoStack()->undo();
    settle();
    ASSERT_TRUE(fs::exists(folder / "dip_buyer.qlm"));
    // Undo selects what it put back; the portfolio is picked again.
    EXPECT_EQ(m.selection(), kit::SidebarItem::script("dip_buyer.qlm"));
    m.setSelection(kit::SidebarItem::portfolio(made.relativePath));
    ASSERT_TRUE(test::spinUntil([&] { return firstPicked() == "dip_buyer"; }, 10000)) << firstPicked().toStdString();
    ASSERT_TRUE(test::spinUntil(readyToRun, 120000)) << "the portfolio runs again once its script is back";
    const fs::path secondRun = runOnce();
    ASSERT_FALSE(secondRun.empty());
    EXPECT_NE(secondRun, firstRun);
    EXPECT_TRUE(fs::exists(firstRun / "portfolio.json")) << "the first run is kept";
    EXPECT_NE(core::readFile(secondRun / "portfolio.json").find("dip_buyer"), std::string::npos);
}

}  // namespace
