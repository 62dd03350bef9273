// The run recipe panel over a run the engine made, in a project holding its script: the header's
// sentence and the "Use This Run’s" menu follow the project, using the run's params puts them back,
// the reproduce button asks the project, and a folder that can't be read says why.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QToolButton>
#include <fstream>
#include <memory>

#include "app/Design/Inspector.h"
#include "app/Design/Tag.h"
#include "app/Run/RunRecipePanel.h"
#include "core/json/Json.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/RunFolderName.h"
#include "support/SampleRun.h"
#include "support/SidewaysFit.h"
#include "support/ScratchDir.h"

using namespace qm;
using app::RunRecipePanel;
namespace fs = std::filesystem;

namespace {

bool pollUntil(const std::function<bool()>& done, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 10) {
        QApplication::processEvents();
        if (done()) return true;
        QThread::msleep(10);
    }
    return done();
}

class RecipePanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        store_ = new test::ScratchDir("recipe-panel-store");
        ASSERT_TRUE(test::synthSmallStore(store_->path() / "store"));
    }
    static void TearDownTestSuite() { delete store_; }

    void SetUp() override {
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm", dir_.path() / "rsi2_pullback.qlm");
        kit::Project::create(dir_.path(), kit::ProjectFile{});
        runDir_ = dir_.path() / "runs" / "20260301-101500-rsi2_pullback-00a1";
        fs::create_directories(runDir_.parent_path());
        ASSERT_TRUE(test::runRsi2Pullback(store_->path() / "store", runDir_, "--param entry_level=15"));
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH),
                                                      QString::fromStdString((dir_.path() / "engine.log").string()));
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(dir_.path()),
                                                     kit::DataLibrary::inHome(dir_.path()), *client_);
    }
    void TearDown() override {
        panel_.reset();
        model_.reset();
        client_.reset();
    }
    RunRecipePanel& open(const fs::path& run) {
        kit::ProjectModel& m = *model_;
        panel_ = std::make_unique<RunRecipePanel>(
            app::RunRecipeModels{m.contents(), m.folders(), m.previews(), m.params(), m.scriptChecks(), m.unsaved(),
                                 m.projectData(), m.jobs(), m.reproChecks(), m.runPanel(), m.runsView(), m.library()},
            kit::entryForFolder<kit::RunEntry>(run));
        panel_->resize(360, 900);
        panel_->show();
        EXPECT_TRUE(pollUntil([&] { return !panel_->isLoading(); }));
        return *panel_;
    }
    QStringList useItems() const {
        QStringList out;
        for (QAction* a : panel_->useButton()->menu()->actions()) out << (a->isSeparator() ? "-" : a->text());
        return out;
    }

    static inline test::ScratchDir* store_ = nullptr;
    test::ScratchDir dir_{"recipe-panel"};
    fs::path runDir_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::ProjectModel> model_;
    std::unique_ptr<RunRecipePanel> panel_;
};

TEST_F(RecipePanel, ChangedParamIsMarkedAndUsingItPutsItBack) {
    auto& panel = open(runDir_);
    ASSERT_TRUE(panel.folder());
    ASSERT_TRUE(panel.script().has_value());
    // The folder is read before the script's check is back: the sentence waits for it.
    EXPECT_EQ(panel.summaryLabel()->text(), QString::fromUtf8("Checking rsi2_pullback…"));
    EXPECT_EQ(panel.summaryIcon()->property("systemImage").toString(), "equal.circle");
    // Once the script's check arrives the sentence says the project would run differently.
    ASSERT_TRUE(pollUntil([&] { return panel.summaryLabel()->text().startsWith("Marked values are what"); }))
        << panel.summaryLabel()->text().toStdString();
    EXPECT_EQ(panel.summaryIcon()->property("systemImage").toString(), "arrow.triangle.branch");
    ASSERT_FALSE(panel.sections().empty());
    const auto& params = panel.sections().front();
    EXPECT_EQ(params.title, "Parameters");
    bool marked = false;
    for (const auto& r : params.rows)
        if (r.title == "entry_level") marked = r.note == kit::RecipeRow::Note{kit::RecipeRow::Note::Kind::now, "10"};
    EXPECT_TRUE(marked);
    EXPECT_FALSE(panel.useButton()->isHidden());
    EXPECT_EQ(useItems(), QStringList{"Params"});

    panel.useButton()->menu()->actions().front()->trigger();
    const auto script = *panel.script();
    EXPECT_EQ(model_->params().savedParams(script).at("entry_level"), 15);
    EXPECT_EQ(kit::Project::load(dir_.path()).file.scripts.at(script.relativePath).params.at("entry_level"), 15);
    ASSERT_TRUE(pollUntil([&] { return panel.summaryLabel()->text() == "rsi2_pullback would run with these values now."; }))
        << panel.summaryLabel()->text().toStdString();
    EXPECT_TRUE(panel.useButton()->isHidden());
    EXPECT_EQ(panel.summaryIcon()->property("systemImage").toString(), "equal.circle");
    EXPECT_FALSE(model_->runPanel().settingsProblem().has_value());
}

TEST_F(RecipePanel, ChangedSettingsAddRunSettingsAndEverything) {
    auto& panel = open(runDir_);
    ASSERT_TRUE(pollUntil([&] { return panel.useButton()->menu()->actions().size() == 1; }));
    model_->params().setRunSetting(kit::RunSettingsField::slippage, core::Decimal::parse("12"));
    ASSERT_TRUE(pollUntil([&] { return useItems().size() == 4; })) << useItems().join(",").toStdString();
    EXPECT_EQ(useItems(), (QStringList{"Params", "Run Settings", "-", "Everything"}));
    panel.useButton()->menu()->actions().back()->trigger();
    ASSERT_TRUE(pollUntil([&] { return panel.useButton()->isHidden(); }));
    EXPECT_EQ(model_->file().run, panel.folder()->config.run);
}

TEST_F(RecipePanel, ReproduceFollowsTheProjectAndWrongResultGoesToTheCallback) {
    auto& panel = open(runDir_);
    // No data is open in this project's engine: a check can't run.
    EXPECT_FALSE(model_->reproChecks().canCheckReproduces());
    EXPECT_FALSE(panel.reproduceButton()->isEnabled());
    std::optional<kit::RunEntry> reported;
    panel.setOnReportWrongResult([&](const kit::RunEntry& r) { reported = r; });
    panel.wrongResultButton()->click();
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->url, runDir_);
}

TEST_F(RecipePanel, RunWhoseScriptIsGoneSaysSoWithoutTheMenu) {
    fs::remove(dir_.path() / "rsi2_pullback.qlm");
    model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(dir_.path()),
                                                 kit::DataLibrary::inHome(dir_.path()), *client_);
    auto& panel = open(runDir_);
    EXPECT_EQ(panel.summaryLabel()->text(), "rsi2_pullback.qlm is no longer in the project.");
    EXPECT_EQ(panel.summaryIcon()->property("systemImage").toString(), "questionmark.folder");
    EXPECT_TRUE(panel.useButton()->isHidden());
}

// The panel lives as long as its run shows: a rename of the run's script while it shows is told
// at once, by the new name, and the panel still finds the script.
TEST_F(RecipePanel, ARenamedScriptIsNamedAnewAndStillFound) {
    auto& panel = open(runDir_);
    ASSERT_TRUE(pollUntil([&] { return !panel.summaryLabel()->text().startsWith("Checking"); }));
    model_->scriptActions().renameScript(model_->scripts().front(), "dip");
    ASSERT_TRUE(pollUntil([&] { return panel.summaryLabel()->text().contains("dip"); }));
    EXPECT_FALSE(panel.summaryLabel()->text().contains("no longer")) << panel.summaryLabel()->text().toStdString();
    auto* owner = panel.findChild<QLabel*>("recipeOwner");
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->text(), "dip");
    ASSERT_TRUE(panel.script());
    EXPECT_EQ(panel.script()->relativePath, "dip.qlm");
}

TEST_F(RecipePanel, UnreadableFolderSaysWhy) {
    const fs::path broken = dir_.path() / "runs" / "20260302-101500-rsi2_pullback-00b2";
    fs::create_directories(broken);
    auto& panel = open(broken);
    ASSERT_TRUE(panel.failure().has_value());
    EXPECT_FALSE(panel.failure()->empty());
    EXPECT_FALSE(panel.folder());
    bool shown = false;
    for (auto* l : panel.findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8("Can’t Read This Run")) shown = l->isVisibleTo(&panel);
    EXPECT_TRUE(shown);
}

}  // namespace

namespace {

TEST_F(RecipePanel, AChangedScriptOffersItsTextBackAndExportReachesTheWindow) {
    // The project's script has been edited since the run.
    const fs::path scriptFile = dir_.path() / "rsi2_pullback.qlm";
    { std::ofstream(scriptFile, std::ios::app) << "\n// tried a wider stop\n"; }
    auto& panel = open(runDir_);
    ASSERT_TRUE(panel.folder() && panel.folder()->script);
    ASSERT_TRUE(panel.runScript().has_value());
    ASSERT_TRUE(pollUntil([&] { return useItems().size() == 4; })) << useItems().join(",").toStdString();
    EXPECT_EQ(useItems(), (QStringList{"Params", "Script", "-", "Everything"}));
    QAction* scriptItem = panel.useButton()->menu()->actions()[1];
    EXPECT_EQ(scriptItem->toolTip(), QString::fromUtf8("Its text in place of rsi2_pullback’s; Edit ▸ Undo takes it back"));

    scriptItem->trigger();
    std::ifstream in(scriptFile, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, *panel.folder()->script);
    // The run's text is the script's again: the menu no longer offers it.
    ASSERT_TRUE(pollUntil([&] { return !panel.runScript() && !useItems().contains("Script"); }))
        << useItems().join(",").toStdString();
    EXPECT_FALSE(model_->runPanel().settingsProblem().has_value());
    // The script's declared params stay known: the sentence doesn't fall back to waiting.
    pollUntil([] { return false; }, 300);
    EXPECT_FALSE(panel.summaryLabel()->text().startsWith("Checking")) << panel.summaryLabel()->text().toStdString();
    EXPECT_EQ(useItems(), QStringList{"Params"});

    // The Export menu's three items hand the run and the kind to the window.
    QToolButton* exportButton = nullptr;
    for (auto* b : panel.findChildren<QToolButton*>())
        if (b->text() == "Export") exportButton = b;
    ASSERT_NE(exportButton, nullptr);
    EXPECT_EQ(exportButton->toolTip(),
              "Save this run as a report to read or print, or as tables for a spreadsheet or Python");
    std::vector<std::pair<std::string, std::string>> asked;
    panel.setOnExport([&](const kit::RunEntry& r, const std::string& kind) { asked.emplace_back(r.id(), kind); });
    QStringList titles;
    for (QAction* a : exportButton->menu()->actions()) {
        titles << a->text();
        a->trigger();
    }
    EXPECT_EQ(titles, (QStringList{QString::fromUtf8("Report (HTML)…"), QString::fromUtf8("Trades and Equity (CSV)…"),
                                   QString::fromUtf8("For Python…")}));
    const std::string id = runDir_.filename().string();
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{id, "report"}, {id, "tables"}, {id, "python"}}));
}

TEST_F(RecipePanel, AFailedSaveLandsInTheSettingsProblemAndChangesNothing) {
    auto& panel = open(runDir_);
    ASSERT_TRUE(pollUntil([&] { return useItems() == QStringList{"Params"}; })) << useItems().join(",").toStdString();
    const auto script = *panel.script();
    // A folder standing where the project file goes: the file can't be replaced.
    const fs::path file = model_->project().fileURL();
    const fs::path aside = file.string() + ".aside";
    fs::rename(file, aside);
    fs::create_directories(file / "keep");
    panel.useButton()->menu()->actions().front()->trigger();
    fs::remove_all(file);
    fs::rename(aside, file);
    ASSERT_TRUE(model_->runPanel().settingsProblem().has_value());
    EXPECT_FALSE(model_->runPanel().settingsProblem()->empty());
    EXPECT_EQ(model_->params().savedParams(script).count("entry_level"), 0u);
    // The menu still offers to put the params back.
    pollUntil([] { return false; }, 50);
    EXPECT_EQ(useItems(), QStringList{"Params"});
    EXPECT_TRUE(panel.summaryLabel()->text().startsWith("Marked values are what"));
}

}  // namespace

namespace {

// The style of the header's data tag: the tag whose tip holds the fingerprint's start. It names the
// data in words; the fingerprint is no text of it.
std::optional<app::Tag::Style> dataTagStyle(RunRecipePanel& panel) {
    const QString print = QString::fromStdString(panel.folder()->manifest.dataFingerprint).left(8);
    for (auto* tag : panel.findChildren<app::Tag*>())
        if (tag->toolTip().contains("Data fingerprint: " + print)) {
            EXPECT_FALSE(tag->text().contains(print)) << tag->text().toStdString();
            EXPECT_FALSE(tag->text().isEmpty());
            return tag->style();
        }
    return std::nullopt;
}

TEST_F(RecipePanel, TheDataTagWarnsOnlyWhenTheRunUsedOtherData) {
    const std::string made = core::RunFolder::read(runDir_).manifest.dataFingerprint;
    core::OpenInfo other;
    other.fingerprint = "another-store";
    other.lastDate = core::Day{2030, 1, 2};
    model_->projectData().setOpenData(other);
    EXPECT_EQ(dataTagStyle(open(runDir_)), app::Tag::Style::warning);

    // The open data is the run's data extended by an update: not marked.
    core::OpenInfo updated = other;
    updated.extends = std::vector<core::LineageEntry>{{made, core::Day{2024, 12, 31}}};
    model_->projectData().setOpenData(updated);
    EXPECT_EQ(dataTagStyle(open(runDir_)), app::Tag::Style::neutral);

    core::OpenInfo same = other;
    same.fingerprint = made;
    model_->projectData().setOpenData(same);
    EXPECT_EQ(dataTagStyle(open(runDir_)), app::Tag::Style::neutral);
}

}  // namespace

namespace {

// The tag's text in the header's Data row.
QString dataTagText(RunRecipePanel& panel) {
    const QString print = QString::fromStdString(panel.folder()->manifest.dataFingerprint).left(8);
    for (auto* tag : panel.findChildren<app::Tag*>())
        if (tag->toolTip().contains("Data fingerprint: " + print)) return tag->text();
    return {};
}

QString headerTitle(RunRecipePanel& panel) {
    for (auto* label : panel.findChildren<QLabel*>())
        if (label->text().startsWith("Run ")) return label->text();
    return {};
}

// The panel stays open while the project changes under it: an earlier run of its script goes, the
// data it ran on is named by the library, then the project opens other data. Its header follows
// each change without the panel being made again.
TEST_F(RecipePanel, TheHeaderFollowsTheRunsNumberAndItsDataWhileShown) {
    const fs::path earlier = runDir_.parent_path() / "20260301-091500-rsi2_pullback-0099";
    fs::copy(runDir_, earlier, fs::copy_options::recursive);
    model_->contents().reloadRuns();
    auto& panel = open(runDir_);
    EXPECT_EQ(headerTitle(panel), "Run 2");
    EXPECT_EQ(dataTagText(panel), "Not in the library");
    EXPECT_EQ(dataTagStyle(panel), app::Tag::Style::neutral);

    fs::remove_all(earlier);
    model_->contents().reloadRuns();
    EXPECT_TRUE(pollUntil([&] { return headerTitle(panel) == "Run 1"; }, 5000)) << headerTitle(panel).toStdString();

    // The run's data comes into the library under a name of its own.
    kit::DataEntry entry;
    entry.name = "Bought Data";
    entry.created = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    entry.source = kit::DataSource::synthetic(core::SynthPreset::sample);
    entry.fingerprint = panel.folder()->manifest.dataFingerprint;
    const kit::DataLibrary library = kit::DataLibrary::inHome(dir_.path());
    fs::create_directories(library.entryFolder(entry.name));
    library.write(entry);
    model_->projectData().dataLibraryChanged();
    EXPECT_TRUE(pollUntil([&] { return dataTagText(panel) == "Bought Data"; }, 5000)) << dataTagText(panel).toStdString();

    // The project opens other data: the tag warns that the run used data the project has not open.
    core::OpenInfo other;
    other.fingerprint = "another-store";
    other.lastDate = core::Day{2030, 1, 2};
    model_->projectData().setOpenData(other);
    EXPECT_TRUE(pollUntil([&] { return dataTagStyle(panel) == app::Tag::Style::warning; }, 5000));
    EXPECT_EQ(dataTagText(panel), "Bought Data");
}

}  // namespace

namespace {

// The panel is one column that scrolls only up and down: at every inspector width from the least
// up, no sideways scroll bar shows and everything it shows lies inside the scroll view's width,
// with the note written and the run made on data the lockbox held back.
TEST_F(RecipePanel, TheRecipeFitsItsColumnAtEveryWidth) {
    const fs::path manifest = runDir_ / "manifest.json";
    std::string text;
    {
        std::ifstream in(manifest, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    core::Json j = core::parseJson(text);
    j["lockbox"] = core::parseJson(
        R"({"state":"revealed","start":"2023-01-03","embargo_days":10,"data_through":"2022-12-16","revealed_at":"2024-02-05"})");
    { std::ofstream(manifest, std::ios::binary | std::ios::trunc) << core::dumpSortedPretty(j); }
    model_->runsView().mark([&](kit::RunLibrary& l) {
        l.setNote("Entry level 15 trades twice as often but gives back most of the gain in the 2022 drawdown.",
                  runDir_.filename().string());
    });

    auto& panel = open(runDir_);
    ASSERT_TRUE(panel.folder() && panel.folder()->manifest.lockbox);
    auto* form = panel.findChild<app::InspectorForm*>();
    ASSERT_NE(form, nullptr);
    bool lockboxShown = false;
    for (auto* tag : panel.findChildren<app::Tag*>()) lockboxShown = lockboxShown || tag->text() == "Lockbox used";
    ASSERT_TRUE(lockboxShown);

    for (const int width : {240, 260, 290, 340, 420, 640}) {
        panel.resize(width, 700);
        for (int pass = 0; pass < 6; ++pass) pollUntil([] { return false; }, 20);
        QWidget* viewport = form->viewport();
        EXPECT_FALSE(form->horizontalScrollBar()->isVisible()) << "a sideways scroll bar at " << width;
        EXPECT_LE(form->widget()->width(), viewport->width()) << "the recipe is wider than its view at " << width;
        EXPECT_EQ(qmtest::sidewaysOverflow(form), "") << "at " << width;
    }
}

}  // namespace
