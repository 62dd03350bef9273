// A project window's study pages and navigator rows over studies the real engine made on its small
// synthetic store: a grid search of rsi2_pullback (by `qlm search`) and a walk-forward of it (by
// `qlm serve`), copied into a fresh project for each test.
#pragma push_macro("signals")
#undef signals
#include "core/messages/params/WalkForwardParams.h"
#pragma pop_macro("signals")

#include <gtest/gtest.h>
#include <QStyle>
#include <QScrollBar>
#include <QScrollArea>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>
#include <fstream>

#include "../Live/PageModels.h"
#include "app/Design/ElidedLabel.h"
#include "app/Design/FigureList.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Unavailable.h"
#include "app/Results/ResultsAreaModels.h"
#include "app/Results/LateStartCallout.h"
#include "app/Results/StudyPage.h"
#include "app/Search/BestSetting.h"
#include "app/Search/SearchRow.h"
#include "app/Search/SearchVerdictTab.h"
#include "app/Search/TrialsTab.h"
#include "app/Search/VerdictMeters.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Design/Palette.h"
#include "app/WalkForward/FoldRibbon.h"
#include "app/WalkForward/FoldStrip.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectData.h"
#include "support/DrawnText.h"
#include "app/Design/TableStyle.h"
#include "app/WalkForward/FoldsTab.h"
#include "kit/Search/WalkForwardText.h"
#include "app/WalkForward/OutOfSampleTab.h"
#include "app/Orders/OrdersTab.h"
#include "app/WalkForward/WalkForwardPage.h"
#include "app/WalkForward/WalkForwardVerdictTab.h"
#include "core/io/Files.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Design/DateText.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/RunFolderName.h"
#include "kit/Results/ResultsCache.h"
#include "kit/Run/RunPanelMemory.h"
#include "kit/Search/WalkForwardVerdict.h"
#include "support/TableLook.h"
#include "support/SampleRun.h"
#include "support/ScratchDir.h"
#include "support/ServeProcess.h"
#include "support/RestampRun.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

bool spinUntil(const std::function<bool()>& done, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 10) {
        QApplication::processEvents();
        if (done()) return true;
        QThread::msleep(10);
    }
    return done();
}

const fs::path examples = fs::path(QM_SOURCE_DIR) / "resources/examples";

class StudyPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("study-pages");
        const fs::path store = dir_->path() / "store";
        ASSERT_TRUE(test::synthSmallStore(store));
        const auto at = std::chrono::system_clock::from_time_t(1760000000);
        searchName_ = kit::runFolderName("rsi2_pullback", at, 0);
        walkName_ = kit::runFolderName("rsi2_pullback", at + std::chrono::minutes(5), 0);
        const fs::path made = dir_->path() / "made";
        ASSERT_TRUE(test::runQlm("search '" + (examples / "rsi2_pullback.qlm").string() + "' --store '" + store.string() +
                                 "' --vary entry_level=10:20:5 --vary stop_pct=6:10:2 --threads 2 --out '" +
                                 (made / searchName_).string() + "'"));
        test::ServeProcess serve;
        serve.send({{"v", 1}, {"id", "open"}, {"method", "data.open"}, {"params", {{"store", store.string()}}}});
        ASSERT_FALSE(serve.until("open", 60000).empty());
        core::WalkForwardParams wf;
        wf.search.source = core::readFile(examples / "rsi2_pullback.qlm");
        wf.search.space = {{"entry_level", {10, 20, 5}}, {"stop_pct", {6, 10, 4}}};
        wf.search.outDir = (made / walkName_).string();
        wf.search.threads = 2;
        wf.isDays = 250;
        wf.oosDays = 120;
        serve.send({{"v", 1}, {"id", "wf"}, {"method", "walkforward"}, {"params", wf.toJson()}});
        const auto lines = serve.until("wf", 300000);
        ASSERT_FALSE(lines.empty());
        ASSERT_TRUE(lines.back().contains("result")) << core::dumpCompact(lines.back());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        folder_ = dir_->path() / ("Project" + std::to_string(++count_));
        fs::create_directories(folder_ / "searches");
        kit::Project::create(folder_, kit::ProjectFile{});
        fs::copy_file(examples / "rsi2_pullback.qlm", folder_ / "rsi2_pullback.qlm");
        for (const auto& name : {searchName_, walkName_})
            fs::copy(dir_->path() / "made" / name, folder_ / "searches" / name, fs::copy_options::recursive);
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), QString::fromStdString((folder_ / "engine.log").string()));
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(folder_), kit::DataLibrary::inHome(folder_), *client_);
        model_->contents().reloadSearches();
    }
    void TearDown() override {
        model_.reset();
        client_.reset();
    }

    kit::SearchEntry entry(const std::string& name) const {
        return kit::entryForFolder<kit::SearchEntry>(folder_ / "searches" / name);
    }
    core::OpenInfo openInfo(const std::string& fingerprint) const {
        core::OpenInfo info;
        info.fingerprint = fingerprint;
        return info;
    }
    // The page on a study, once read.
    std::unique_ptr<StudyPage> shown(const std::string& name) {
        auto page = std::make_unique<StudyPage>(StudyPageModels::of(*model_));
        page->resize(1100, 800);
        page->show(entry(name));
        spinUntil([&] { return page->study() || page->failure(); });
        return page;
    }

    // A study's menu in the window, with the Trash the window's model has now.
    SearchMenuModels menuModels() const {
        return {model_->contents(), model_->selectionState(), model_->reproChecks(), model_->moveToTrash};
    }

    // The page's walk-forward once read with its out-of-sample run; null (with a failure) else.
    static WalkForwardPage* settledWalkForward(StudyPage& page) {
        WalkForwardPage* walk = page.walkForwardPage();
        if (!walk || !spinUntil([&] { return walk->settled(); })) {
            ADD_FAILURE() << "the walk-forward's page never settled";
            return nullptr;
        }
        if (!walk->run()) {
            ADD_FAILURE() << walk->failure().value_or(QString()).toStdString();
            return nullptr;
        }
        return walk;
    }

    static inline test::ScratchDir* dir_ = nullptr;
    static inline std::string searchName_, walkName_;
    static inline int count_ = 0;
    fs::path folder_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::ProjectModel> model_;
};

}  // namespace

TEST_F(StudyPages, ASearchIsReadThenShownOnItsTabWithTheBestSettingAndTheEvidence) {
    StudyPage page(StudyPageModels::of(*model_));
    page.show(entry(searchName_));
    auto* reading = page.page()->findChild<QLabel*>(QStringLiteral("reading"));
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->text(), QStringLiteral("Reading search\u2026"));
    ASSERT_TRUE(spinUntil([&] { return page.study() != nullptr; }));

    const core::SearchFolder& folder = *page.study()->search();
    auto* verdict = qobject_cast<SearchVerdictTab*>(page.searchTab());
    ASSERT_NE(verdict, nullptr);
    ASSERT_NE(verdict->bestSetting(), nullptr);
    const core::TrialRow* best = folder.best();
    ASSERT_NE(best, nullptr);
    const QString params = verdict->bestSetting()->paramLine()->text();
    for (const auto& [name, value] : best->params) {
        EXPECT_TRUE(params.contains(QString::fromStdString(name) + " " + QString::number(value))) << params.toStdString();
    }
    ASSERT_NE(verdict->evidence(), nullptr);
    EXPECT_EQ(verdict->evidence()->deflatedSharpe() != nullptr, folder.luck.deflatedSharpe.has_value());
    // Nine trials are too few for PBO: the engine's reason stands in, capitalised.
    ASSERT_FALSE(folder.luck.overfitting);
    ASSERT_NE(verdict->evidence()->overfittingMissing(), nullptr);
    EXPECT_TRUE(verdict->evidence()->overfittingMissing()->text().at(0).isUpper());
    EXPECT_EQ(verdict->evidence()->walkForwardButton(), nullptr);  // a grid search: no walk-forward offered

    // No data open: the best setting can't run; its script is there to show.
    EXPECT_FALSE(verdict->bestSetting()->runButton()->isEnabled());
    ASSERT_NE(verdict->bestSetting()->showButton(), nullptr);
    verdict->bestSetting()->showButton()->click();
    EXPECT_EQ(model_->selection(), kit::SidebarItem::script("rsi2_pullback.qlm"));

    // Switching tabs shows the same study at once, without reading it again.
    const core::StudyFolder* read = page.study();
    model_->tabs().setSearchTab(kit::ProjectTabs::SearchTab::trials);
    auto* trials = qobject_cast<TrialsTab*>(page.searchTab());
    ASSERT_NE(trials, nullptr);
    EXPECT_EQ(trials->model()->rowCount(), int(folder.trials.size()));
    EXPECT_EQ(page.study(), read);

    // Another page of the same window shows it at once from the window's store.
    StudyPage again(StudyPageModels::of(*model_));
    again.show(entry(searchName_));
    ASSERT_NE(again.study(), nullptr);
    EXPECT_NE(qobject_cast<TrialsTab*>(again.searchTab()), nullptr);
}

// On a full-HD pane the trials table reaches the pane's edge: its columns of figures keep their
// widths and the rows' shading runs on past the last of them to the edge, alternate rows apart.
TEST_F(StudyPages, TheTrialsTablesRowsReachTheEdgeOfAWidePane) {
    StudyPage page(StudyPageModels::of(*model_));
    page.show(entry(searchName_));
    ASSERT_TRUE(spinUntil([&] { return page.study() != nullptr; }));
    model_->tabs().setSearchTab(kit::ProjectTabs::SearchTab::trials);
    auto* trials = qobject_cast<TrialsTab*>(page.searchTab());
    ASSERT_NE(trials, nullptr);
    ASSERT_GE(trials->model()->rowCount(), 2);
    static_cast<QWidget*>(&page)->show();
    page.resize(1700, 900);
    QApplication::processEvents();
    QApplication::processEvents();
    QTableView* table = trials->table();
    QWidget* viewport = table->viewport();
    const QImage picture = viewport->grab().toImage();
    const int edge = picture.width() - 3;
    const QHeaderView* header = table->horizontalHeader();
    const int columnsEnd = header->sectionViewportPosition(header->logicalIndex(header->count() - 1)) +
                           header->sectionSize(header->logicalIndex(header->count() - 1));
    ASSERT_LT(columnsEnd, edge - 100) << "the columns fill the pane; nothing to measure past them";
    // Two rows beside each other, read at the pane's edge, past every column: the shading tells
    // them apart there as it does inside the columns.
    const int y0 = table->rowViewportPosition(0) + table->rowHeight(0) / 2;
    const int y1 = table->rowViewportPosition(1) + table->rowHeight(1) / 2;
    const QColor inside0 = picture.pixelColor(columnsEnd - 2, y0), inside1 = picture.pixelColor(columnsEnd - 2, y1);
    const QColor edge0 = picture.pixelColor(edge, y0), edge1 = picture.pixelColor(edge, y1);
    ASSERT_NE(inside0, inside1) << "alternate rows are shaded";
    EXPECT_EQ(edge0, inside0);
    EXPECT_EQ(edge1, inside1);
}

// The search verdict's two meters: the Deflated Sharpe's bar keeps to at most 360 points at the
// section's leading edge however wide the page, its drawn bar too, and the neighbours' panel stands
// after it, 24 points on, its bar no wider than the heatmap's 300; they stand side by side from
// the map's 380 and the panel's 240 points with 24 between, and one above the other below that,
// neither narrower.
TEST_F(StudyPages, TheSearchVerdictsMetersKeepToTheirWidths) {
    auto page = shown(searchName_);
    auto* verdict = qobject_cast<SearchVerdictTab*>(page->searchTab());
    ASSERT_NE(verdict, nullptr);
    // Nine trials: the Deflated Sharpe alone, on its bar; the neighbours tested on the grid.
    ASSERT_NE(verdict->luckBar(), nullptr);
    ASSERT_NE(verdict->neighbours(), nullptr);
    static_cast<QWidget*>(page.get())->show();
    const auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(verdict, QPoint()), w->size()); };
    auto* meters = verdict->findChild<VerdictMeters*>();
    ASSERT_NE(meters, nullptr);
    for (int width : {1400, 1900}) {
        SCOPED_TRACE(width);
        page->resize(width, 900);
        QApplication::processEvents();
        QApplication::processEvents();
        const QRect bar = rectOf(verdict->luckBar()), keep = rectOf(verdict->neighbours());
        const QRect drawn = rectOf(verdict->luckBar()->bar()), keepDrawn = rectOf(verdict->neighbours()->bar());
        const QRect section = rectOf(meters);
        EXPECT_TRUE(meters->sideBySide());
        EXPECT_GT(section.width(), 2 * 360 + 24) << "the section leaves the bar room to spread";
        EXPECT_EQ(bar.left(), section.left());
        EXPECT_EQ(bar.width(), 360);
        EXPECT_EQ(drawn.left(), bar.left());
        EXPECT_LE(drawn.width(), 360);
        EXPECT_GE(drawn.width(), 360 - 1);
        EXPECT_GE(keep.left() - bar.right(), 24);
        EXPECT_LE(keep.left() - bar.right(), 24 + 1);
        EXPECT_LE(keepDrawn.width(), 300);
        EXPECT_GE(keepDrawn.width(), 300 - 1);
    }
    for (int width : {500, 600, 700, 900}) {
        SCOPED_TRACE(width);
        page->resize(width, 900);
        QApplication::processEvents();
        QApplication::processEvents();
        const QRect bar = rectOf(verdict->luckBar()), keep = rectOf(verdict->neighbours());
        const bool side = meters->sideBySide();
        EXPECT_EQ(side, meters->width() >= 380 + 24 + 240) << meters->width() << " " << meters->sideBySideWidth();
        EXPECT_FALSE(bar.intersects(keep));
        if (side) {
            EXPECT_EQ(bar.width(), 360);
            EXPECT_GE(keep.width(), 240 - 1);
        } else {
            EXPECT_GT(keep.top(), bar.bottom());
        }
        for (auto* scroll : verdict->findChildren<QScrollArea*>()) EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    }
}

TEST_F(StudyPages, OtherDataPutsTheBannerOnTheSearchAndItsOwnDataTakesItAway) {
    auto page = shown(searchName_);
    const std::string made = page->study()->manifest().dataFingerprint;
    const auto banner = [&] { return page->page()->findChild<NoticeBar*>(QStringLiteral("dataBanner")); };
    EXPECT_EQ(banner(), nullptr);  // nothing open, nothing to compare
    model_->projectData().setOpenData(openInfo("another-fingerprint"));
    ASSERT_NE(banner(), nullptr);
    EXPECT_TRUE(banner()->messageLabel()->text().contains(QStringLiteral("Search again")));
    model_->tabs().setSearchTab(kit::ProjectTabs::SearchTab::stability);
    EXPECT_NE(banner(), nullptr);
    model_->projectData().setOpenData(openInfo(made));
    EXPECT_EQ(banner(), nullptr);
    // With its own data open, the best setting can run.
    model_->tabs().setSearchTab(kit::ProjectTabs::SearchTab::verdict);
    auto* verdict = qobject_cast<SearchVerdictTab*>(page->searchTab());
    ASSERT_NE(verdict, nullptr);
    EXPECT_TRUE(verdict->bestSetting()->runButton()->isEnabled());
}

// Data only updated since the study informs; other data warns. The same on the search page and on
// the walk-forward's verdict and folds tabs.
TEST_F(StudyPages, TheDataBannerInformsOfAnUpdateAndWarnsOfOtherData) {
    for (const std::string& name : {searchName_, walkName_}) {
        SCOPED_TRACE(name);
        auto page = shown(name);
        ASSERT_NE(page->study(), nullptr);
        const std::string made = page->study()->manifest().dataFingerprint;
        core::OpenInfo updated = openInfo("updated-fingerprint");
        updated.extends = std::vector<core::LineageEntry>{{made, core::Day{2024, 3, 28}}};
        for (const auto& [open, kind] : {std::pair{updated, kit::NoticeKind::info},
                                         std::pair{openInfo("another-fingerprint"), kit::NoticeKind::warning}}) {
            model_->projectData().setOpenData(open);
            std::vector<QWidget*> tabs;
            if (WalkForwardPage* walk = page->walkForwardPage()) {
                ASSERT_TRUE(spinUntil([&] { return walk->settled(); }));
                model_->tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::verdict);
                tabs.push_back(walk->content());
                model_->tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::folds);
                tabs.push_back(walk->content());
            } else {
                model_->tabs().setSearchTab(kit::ProjectTabs::SearchTab::stability);
                tabs.push_back(page->page());
            }
            for (QWidget* tab : tabs) {
                auto* banner = tab->findChild<NoticeBar*>(QStringLiteral("dataBanner"));
                ASSERT_NE(banner, nullptr);
                EXPECT_EQ(banner->kind(), kind) << banner->messageLabel()->text().toStdString();
                EXPECT_TRUE(banner->messageLabel()->text().contains(QStringLiteral("Search again")));
            }
        }
    }
}

TEST_F(StudyPages, AStudyThatCantBeReadSaysWhy) {
    const std::string broken = kit::runFolderName("rsi2_pullback", std::chrono::system_clock::from_time_t(1770000000), 0);
    fs::copy(folder_ / "searches" / searchName_, folder_ / "searches" / broken, fs::copy_options::recursive);
    const fs::path trials = folder_ / "searches" / broken / "trials.csv";
    std::string text = core::readFile(trials);
    text.replace(0, text.find('\n'), "trial,edited");
    std::ofstream(trials, std::ios::trunc) << text;
    test::restampStudyFolder(folder_ / "searches" / broken);

    auto page = shown(broken);
    ASSERT_TRUE(page->failure());
    auto* unavailable = qobject_cast<Unavailable*>(page->page());
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->title(), QStringLiteral("Can\u2019t Read This Search"));
    EXPECT_TRUE(unavailable->description().startsWith(QStringLiteral("trials.csv, line 1: "))) << unavailable->description().toStdString();
    EXPECT_EQ(model_->folders().studyCache().count(broken), 0u);  // a failure is not kept
}

// The walk-forward's pictures read through the accessibility tree: each fold of the strip as its
// tooltip says, at every width; the equity lines and the falls as their labels say; each fold's
// row of the fold windows with its two windows as the table writes them.
TEST_F(StudyPages, AWalkForwardsPicturesReadThroughTheAccessibilityTree) {
    auto page = shown(walkName_);
    WalkForwardPage* walk = settledWalkForward(*page);
    ASSERT_NE(walk, nullptr);
    const core::WalkForwardFolder& folder = walk->folder();
    ASSERT_GT(folder.folds.size(), 1u);
    static_cast<QWidget*>(page.get())->show();
    auto* verdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(verdict, nullptr);
    FoldStrip* strip = verdict->ribbon()->strip();
    for (int width : {1100, 520}) {
        SCOPED_TRACE(width);
        page->resize(width, 800);
        QApplication::processEvents();
        QAccessibleInterface* folds = QAccessible::queryAccessibleInterface(strip);
        ASSERT_EQ(folds->text(QAccessible::Name), QStringLiteral("Folds"));
        const auto cells = strip->cells();
        ASSERT_EQ(folds->childCount(), int(folder.folds.size()));
        for (size_t i = 0; i < cells.size(); ++i) {
            QAccessibleInterface* cell = folds->child(int(i));
            ASSERT_NE(cell, nullptr);
            const QPoint middle = cells[i].center().toPoint();
            EXPECT_EQ(cell->text(QAccessible::Name), strip->helpAt(middle)) << i;
            EXPECT_TRUE(cell->text(QAccessible::Name).startsWith(QStringLiteral("Fold ") + QString::number(i + 1) + u':'));
            EXPECT_TRUE(cell->rect().contains(strip->mapToGlobal(middle))) << i;
        }
    }
    QAccessibleInterface* lines = QAccessible::queryAccessibleInterface(verdict->ribbon()->equityLines());
    EXPECT_EQ(lines->text(QAccessible::Name), QStringLiteral("Out-of-sample equity"));
    ASSERT_FALSE(verdict->ribbon()->equityLines()->runLabel().isEmpty());
    EXPECT_TRUE(lines->text(QAccessible::Description).startsWith(verdict->ribbon()->equityLines()->runLabel()))
        << lines->text(QAccessible::Description).toStdString();
    QAccessibleInterface* falls = QAccessible::queryAccessibleInterface(verdict->ribbon()->falls());
    EXPECT_EQ(falls->text(QAccessible::Description), verdict->ribbon()->falls()->worstLabel());
    EXPECT_FALSE(falls->text(QAccessible::Description).isEmpty());

    verdict->foldsButton()->click();
    auto* tab = qobject_cast<FoldsTab*>(walk->content());
    ASSERT_NE(tab, nullptr);
    QApplication::processEvents();
    QAccessibleInterface* windows = QAccessible::queryAccessibleInterface(tab->timeline());
    ASSERT_EQ(windows->childCount(), int(folder.folds.size()));
    // A window's span as the table shows it, its line break (in a narrow table) read as a space.
    const auto spanOf = [&](int r, int c) { return tab->table()->item(r, c)->text().replace(QChar('\n'), QChar(' ')); };
    for (int r = 0; r < int(folder.folds.size()); ++r) {
        QAccessibleInterface* row = windows->child(r);
        EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Fold ") + tab->table()->item(r, 0)->text());
        EXPECT_EQ(row->text(QAccessible::Value), QStringLiteral("In sample ") + spanOf(r, 1) +
                                                      QStringLiteral(", out of sample ") + spanOf(r, 2));
        const QRectF bar = tab->timeline()->bars()[size_t(r)].second;
        EXPECT_TRUE(row->rect().contains(tab->timeline()->mapToGlobal(bar.center().toPoint()))) << r;
    }
}

// The fold strip's figures (each fold's setting on its bar, its return and its date under it) are
// drawn at least as tall as figures at the least legible size.
TEST_F(StudyPages, TheFoldStripsFiguresAreDrawnLegibly) {
    auto page = shown(walkName_);
    WalkForwardPage* walk = settledWalkForward(*page);
    ASSERT_NE(walk, nullptr);
    static_cast<QWidget*>(page.get())->show();
    page->resize(1100, 800);
    QApplication::processEvents();
    auto* verdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(verdict, nullptr);
    FoldStrip* strip = verdict->ribbon()->strip();
    const QImage image = strip->grab().toImage();
    const double least = test::leastFigureHeight() - 0.5;
    const auto cells = strip->cells();
    ASSERT_GT(cells.size(), 1u);
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect cell = cells[i].toAlignedRect().adjusted(2, 0, -2, 0);
        // The setting on the fold's bar, then the two lines under it.
        const QRect bar(cell.left(), 3, cell.width(), 16);
        EXPECT_GE(test::inkHeight(image, bar, test::groundOf(image, bar)), least);
        const QRect under(cell.left(), 24, cell.width(), image.height() - 24);
        const auto lines = test::inkBands(image, under, test::groundOf(image, under), 120);
        ASSERT_EQ(lines.size(), 2u);
        for (int height : lines) EXPECT_GE(height, least);
    }
}

TEST_F(StudyPages, AWalkForwardShowsItsVerdictFoldsAndOutOfSampleRun) {
    model_->tabs().setSearchTab(kit::ProjectTabs::SearchTab::trials);  // plays no part for a walk-forward
    auto page = shown(walkName_);
    WalkForwardPage* walk = settledWalkForward(*page);
    ASSERT_NE(walk, nullptr);
    const core::WalkForwardFolder& folder = walk->folder();

    auto* verdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ(verdict->verdictLabel()->text().toStdString(), kit::WalkForwardVerdict(folder.luck).title());
    // The run's parts came with the run: the charts and the performance sentence.
    ASSERT_NE(verdict->ribbon()->equityLines(), nullptr);
    EXPECT_TRUE(verdict->findings().performance);
    EXPECT_EQ(verdict->ribbon()->toolTip().toStdString(), *verdict->findings().performance);
    EXPECT_EQ(verdict->ribbon()->strip()->cells().size(), folder.folds.size());
    EXPECT_EQ(verdict->chanceMeter() != nullptr, folder.luck.deflatedSharpe.has_value());

    // In a page far wider than the sentences' 760 points, each still gets the lines it wraps to.
    static_cast<QWidget*>(page.get())->show();
    page->resize(1900, 800);
    QApplication::processEvents();
    for (const char* name : {"performance", "keptSentence"}) {
        auto* sentence = verdict->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(sentence, nullptr) << name;
        EXPECT_LE(sentence->width(), 760) << name;
        EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width())) << name;
    }
    // On that wide page the two meters stand side by side under the ribbon's start, 32 points
    // apart, each a meter of at most 340 points, its drawn bar too, however much wider the page.
    if (auto* chance = verdict->chanceMeter()) {
        const QRect ribbon(verdict->ribbon()->mapTo(verdict, QPoint()), verdict->ribbon()->size());
        const QRect kept(verdict->keptBars()->mapTo(verdict, QPoint()), verdict->keptBars()->size());
        const QRect meter(chance->mapTo(verdict, QPoint()), chance->size());
        const QRect drawn(chance->bar()->mapTo(verdict, QPoint()), chance->bar()->size());
        ASSERT_GT(ribbon.width(), 2 * 340 + 32) << "the page leaves the meters room to spread";
        EXPECT_EQ(kept.top(), meter.top());
        EXPECT_EQ(kept.left(), ribbon.left());
        EXPECT_EQ(kept.width(), 340);
        EXPECT_EQ(meter.width(), 340);
        EXPECT_LE(drawn.width(), 340);
        EXPECT_GE(meter.left() - kept.right(), 32);
        EXPECT_LE(meter.left() - kept.right(), 32 + 1);
    }
    // In a narrow page (the smallest window) the two meters go one above the other before either
    // would cut its name.
    for (int width : {420, 440, 460, 520, 640, 900}) {
        SCOPED_TRACE(width);
        page->resize(width, 800);
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_NE(verdict->keptBars(), nullptr);
        EXPECT_GE(verdict->keptBars()->width(), verdict->keptBars()->minimumSizeHint().width());
        if (auto* chance = verdict->chanceMeter()) {
            EXPECT_GE(chance->width(), chance->minimumSizeHint().width());
            const QRect kept(verdict->keptBars()->mapTo(verdict, QPoint()), verdict->keptBars()->size());
            const QRect meter(chance->mapTo(verdict, QPoint()), chance->size());
            EXPECT_FALSE(kept.intersects(meter));
        }
        // From the width the smallest window gives it, the page fits without scrolling sideways.
        if (width >= 440) {
            for (auto* scroll : verdict->findChildren<QScrollArea*>()) EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        }
    }
    page->resize(1100, 800);

    verdict->foldsButton()->click();
    EXPECT_EQ(model_->tabs().walkForwardTab(), kit::ProjectTabs::WalkForwardTab::folds);
    auto* folds = qobject_cast<FoldsTab*>(walk->content());
    ASSERT_NE(folds, nullptr);
    EXPECT_EQ(folds->table()->rowCount(), int(folder.folds.size()));
    EXPECT_EQ(folds->timeline()->height(), int(folder.folds.size()) * 28 + 50);
    EXPECT_EQ(folds->table()->item(0, 0)->text(), QStringLiteral("1"));

    model_->tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::verdict);
    verdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(verdict, nullptr);
    verdict->outOfSampleButton()->click();
    auto* oos = qobject_cast<OutOfSampleTab*>(walk->content());
    ASSERT_NE(oos, nullptr);
    EXPECT_EQ(oos->picker()->tab(), model_->tabs().runTab());

    // The subject's link goes to the script.
    model_->tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::verdict);
    verdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(verdict->subjectButton(), nullptr);
    EXPECT_EQ(verdict->subjectButton()->text(), QStringLiteral("Show Script"));
    verdict->subjectButton()->click();
    EXPECT_EQ(model_->selection(), kit::SidebarItem::script("rsi2_pullback.qlm"));
}

// The chart's end labels and the worst fall's label stand clear of what they label: the annual
// returns in the band above the plot, ending over their lines' ends, the worst fall under the
// falls' strip, none touching a line; a tall page gives the chart the room it has, a short one
// keeps it at its least.
TEST_F(StudyPages, TheWalkForwardChartsLabelsCoverNoLineAndTheChartTakesATallPagesRoom) {
    auto page = shown(walkName_);
    WalkForwardPage* walk = settledWalkForward(*page);
    ASSERT_NE(walk, nullptr);
    auto* verdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(verdict, nullptr);
    FoldEquityLines* lines = verdict->ribbon()->equityLines();
    FoldFalls* falls = verdict->ribbon()->falls();
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(falls, nullptr);
    static_cast<QWidget*>(page.get())->show();
    const int least = FoldEquityLines::leastPlotHeight + lines->labelBand();
    const int most = FoldEquityLines::mostPlotHeight + lines->labelBand();
    for (const QSize size : {QSize(640, 480), QSize(1100, 800), QSize(1700, 1400)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
        const QRectF plot = lines->plotArea();
        std::vector<QRectF> boxes{lines->runLabelBox()};
        ASSERT_FALSE(boxes[0].isEmpty());
        if (!lines->benchmarkLabel().isEmpty()) boxes.push_back(lines->benchmarkLabelBox());
        for (const QRectF& box : boxes) {
            EXPECT_LE(box.bottom(), plot.top());
            EXPECT_GE(box.left(), 0);
            EXPECT_LE(box.right(), lines->width() + 0.5);
            for (const QPainterPath& path : {lines->runPath(), lines->benchmarkPath()})
                for (int i = 0; i < path.elementCount(); ++i)
                    EXPECT_FALSE(box.adjusted(-2, -2, 2, 2).contains(QPointF(path.elementAt(i)))) << "a label covers a line";
        }
        if (boxes.size() == 2) EXPECT_FALSE(boxes[0].intersects(boxes[1]));
        // The run's label ends over the run's end.
        const QPainterPath run = lines->runPath();
        EXPECT_LE(std::abs(boxes[0].right() - run.currentPosition().x()), 1.0);
        const QRectF worst = falls->worstLabelBox();
        ASSERT_FALSE(worst.isEmpty());
        EXPECT_GE(worst.top(), falls->plotArea().bottom());
        EXPECT_LE(worst.bottom(), falls->height() + 0.5);
        EXPECT_GE(worst.left(), 0);
        EXPECT_LE(worst.right(), falls->width() + 0.5);
        EXPECT_GE(lines->height(), least);
        EXPECT_LE(lines->height(), most);
    }
    // The tall page: the chart has grown past its least.
    EXPECT_GT(lines->height(), least);
    page->resize(640, 480);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(lines->height(), least);
}

// Under the out-of-sample run's equity and falls stand their dates, as under a run's charts: ticks
// inside the span, in order, as wide as the charts, with only as many labels as fit side by side.
TEST_F(StudyPages, TheOutOfSampleChartsStandOverADateAxis) {
    auto page = shown(walkName_);
    WalkForwardPage* walk = settledWalkForward(*page);
    ASSERT_NE(walk, nullptr);
    auto* verdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(verdict, nullptr);
    FoldDates* dates = verdict->ribbon()->dates();
    ASSERT_NE(dates, nullptr) << "the out-of-sample charts have no dates under them";
    const auto domain = kit::FoldText::domain(walk->folder());
    ASSERT_TRUE(domain);
    ASSERT_GE(dates->ticks().size(), 2u);
    for (size_t i = 0; i < dates->ticks().size(); ++i) {
        const auto& [label, at] = dates->ticks()[i];
        EXPECT_FALSE(label.isEmpty());
        EXPECT_GE(at, double(domain->first));
        EXPECT_LE(at, double(domain->second));
        if (i) EXPECT_GT(at, dates->ticks()[i - 1].second);
    }
    static_cast<QWidget*>(page.get())->show();
    FoldEquityLines* lines = verdict->ribbon()->equityLines();
    FoldFalls* falls = verdict->ribbon()->falls();
    for (const QSize size : {QSize(640, 480), QSize(1400, 800)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(dates->mapTo(verdict, QPoint()).x(), lines->mapTo(verdict, QPoint()).x());
        EXPECT_EQ(dates->width(), lines->width());
        EXPECT_GT(dates->mapTo(verdict, QPoint()).y(), falls->mapTo(verdict, QPoint(0, falls->height() - 1)).y());
        const QStringList shown = dates->shownLabels();
        ASSERT_FALSE(shown.isEmpty());
        const QFontMetrics fm(dates->font());
        int room = 0;
        for (const QString& label : shown) room += fm.horizontalAdvance(label) + fm.horizontalAdvance(QStringLiteral("  "));
        EXPECT_LE(room, dates->width() + fm.horizontalAdvance(QStringLiteral("  "))) << shown.join(", ").toStdString();
    }
}

// The fold table keeps its columns in its pane: with room every cell and title is whole and the
// last column reaches the pane's edge; at the width a default window gives the tab, the winner gives
// way first so Return and Max DD are drawn in the pane rather than behind a sideways scroll; no
// column goes below its least width.
TEST_F(StudyPages, TheFoldTableKeepsEveryColumnInItsPane) {
    // The room the window's own style leaves about a title.
    test::InTheApplicationsStyle style;
    auto page = shown(walkName_);
    WalkForwardPage* walk = settledWalkForward(*page);
    ASSERT_NE(walk, nullptr);
    FoldsTab tab(walk->folder(), std::nullopt);
    tab.show();
    QTableWidget* t = tab.table();
    const auto* view = static_cast<const QAbstractItemView*>(t);
    const auto* header = t->horizontalHeader();
    ASSERT_EQ(t->columnCount(), 8);
    // The dates and the winner give way to widths of their own; the fold number and the figures
    // never below their titles and widest figures.
    std::vector<int> least;
    for (int col = 0; col < t->columnCount(); ++col) least.push_back(tab.leastWidth(col));
    EXPECT_EQ(least[1], 120);
    EXPECT_EQ(least[2], 120);
    EXPECT_EQ(least[3], 90);
    // What a column's widest cell or title takes.
    const auto content = [&](int col) { return std::max(view->sizeHintForColumn(col), header->sectionSizeHint(col)); };
    // The widths of the tab where its columns just fit at their content's width and at their least.
    tab.resize(1500, 700);
    QApplication::processEvents();
    const int chrome = tab.width() - t->viewport()->width();
    // Measured with every title whole, as it is at this width.
    std::vector<int> whole;
    int contentSum = 0, leastSum = 0;
    for (int col = 0; col < t->columnCount(); ++col) {
        whole.push_back(content(col));
        contentSum += std::max(whole.back(), least[col]);
        leastSum += least[col];
    }
    ASSERT_GT(contentSum - 40, leastSum + 10);
    // The room a cell of each window's column leaves beside its text, from its widest one-line span.
    const QFontMetrics cellMetrics(t->font());
    int cellRoom[3] = {0, 0, 0};
    for (int col : {1, 2}) {
        int widest = 0;
        for (int r = 0; r < t->rowCount(); ++r) widest = std::max(widest, cellMetrics.horizontalAdvance(t->item(r, col)->text()));
        cellRoom[col] = view->sizeHintForColumn(col) - widest;
    }
    struct Case {
        int width;
        bool whole;  // room for every column at its content's width
    };
    for (const Case c : {Case{1500, true}, Case{chrome + contentSum - 40, false}, Case{700, false}, Case{chrome + leastSum + 10, false}}) {
        SCOPED_TRACE(c.width);
        tab.resize(c.width, 700);
        QApplication::processEvents();
        const int last = t->columnCount() - 1;
        const int drawnEnd = header->sectionViewportPosition(last) + header->sectionSize(last);
        EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(drawnEnd, t->viewport()->width());
        // The rows run to the pane's edge; the last column, of figures, takes no more than its
        // content needs, so its figures stay beside the others.
        EXPECT_TRUE(test::rowsReachThePanesEdge(*t));
        EXPECT_LE(header->sectionSize(last), std::max(whole[size_t(last)], least[size_t(last)]));
        bool othersGave = false, anyGave = false;
        for (int col = 0; col < t->columnCount(); ++col) {
            EXPECT_GE(header->sectionSize(col), least[size_t(col)]) << "column " << col;
            // The fold number and the figures show whole, their titles too.
            if (col == 0 || col >= 4) {
                const int room = header->sectionSize(col) - 2 * app::TableStyle::cellMargin;
                for (const QString& line : t->horizontalHeaderItem(col)->text().split(QChar('\n')))
                    EXPECT_LE(QFontMetrics(header->font()).horizontalAdvance(line), room) << line.toStdString();
                for (int r = 0; r < t->rowCount(); ++r) {
                    const QVariant font = t->item(r, col)->data(Qt::FontRole);
                    const QFontMetrics m(font.isValid() ? font.value<QFont>() : t->font());
                    EXPECT_LE(m.horizontalAdvance(t->item(r, col)->text()), room) << t->item(r, col)->text().toStdString();
                }
            }
            if (c.whole) {
                EXPECT_GE(header->sectionSize(col), whole[size_t(col)]) << "column " << col << " cut with room";
            }
            if (col != last && header->sectionSize(col) < whole[size_t(col)]) {
                anyGave = true;
                // A span set on two lines gives way without being cut.
                const bool spanOnTwoLines = (col == 1 || col == 2) && t->item(0, col)->text().contains(QChar('\n'));
                othersGave = othersGave || (col != 3 && !spanOnTwoLines);
            }
        }
        if (!c.whole) {
            EXPECT_TRUE(anyGave) << "the table had room after all";
            // The winner gives way before any other column does, the spans before the figures.
            if (othersGave) {
                EXPECT_EQ(header->sectionSize(3), least[3]);
            }
            const bool spansGave = header->sectionSize(1) < whole[1] || header->sectionSize(2) < whole[2];
            const bool spansAtLeast = header->sectionSize(1) == least[1] && header->sectionSize(2) == least[2];
            for (int col = 4; col <= 6; ++col)
                if (header->sectionSize(col) < whole[size_t(col)]) {
                    EXPECT_TRUE(spansGave && spansAtLeast) << "figure column " << col << " cut while a span had room to give";
                }
        }
        // Neither day of a window is cut: a span too wide for its column goes onto two lines, the
        // first day and then the last, in a row tall enough for both, and reads as one span.
        for (int r = 0; r < t->rowCount(); ++r)
            for (int col : {1, 2}) {
                const QString text = t->item(r, col)->text();
                const QStringList lines = text.split(QChar('\n'));
                for (const QString& line : lines)
                    EXPECT_LE(cellMetrics.horizontalAdvance(line) + cellRoom[col], header->sectionSize(col))
                        << "row " << r << " column " << col << ": " << line.toStdString();
                EXPECT_GE(t->rowHeight(r), int(lines.size()) * cellMetrics.lineSpacing()) << text.toStdString();
                const auto& fold = walk->folder().folds[size_t(r)];
                const std::string span = col == 1 ? kit::FoldText::span(fold.inSampleStart, fold.inSampleEnd)
                                                  : kit::FoldText::span(fold.outOfSampleStart, fold.outOfSampleEnd);
                EXPECT_EQ(QString(text).replace(QChar('\n'), QChar(' ')).toStdString(), span);
            }
        // The winner's title is whole in a column wide enough for it, else ends in an ellipsis within
        // its column rather than being clipped; its tooltip says the whole title.
        const QTableWidgetItem* winner = t->horizontalHeaderItem(3);
        const QString shown = winner->text();
        const QStringList lines = shown.split(QChar('\n'));
        ASSERT_GE(lines.size(), 2);
        ASSERT_LE(lines.size(), 3);
        if (header->sectionSize(3) >= whole[3]) {
            EXPECT_FALSE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_EQ(lines.size(), 2) << shown.toStdString();
        }
        for (const QString& line : lines) EXPECT_LE(QFontMetrics(header->font()).horizontalAdvance(line), header->sectionSize(3));
        // The axes read whole, over a second line where one is too short for them, in a column as
        // wide as the longest axis name.
        const QString axes = winner->toolTip().mid(QStringLiteral("Winner: ").size());
        int longestName = 0;
        for (const QString& name : axes.split(QStringLiteral(", ")))
            longestName = std::max(longestName, QFontMetrics(header->font()).horizontalAdvance(name + QChar(',')));
        const int titleMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
        if (axes.count(QStringLiteral(", ")) == 1 && header->sectionSize(3) >= longestName + titleMargin) {
            EXPECT_EQ(QStringList(lines.mid(1)).join(QChar(' ')), axes) << shown.toStdString();
        }
        EXPECT_TRUE(winner->toolTip().startsWith(QStringLiteral("Winner: "))) << winner->toolTip().toStdString();
        // Its title is cut only where the columns fill the pane: room the spans gave up on two
        // lines goes back to it.
        if (shown.contains(QChar(0x2026))) {
            EXPECT_GE(test::columnsEnd(*t), t->viewport()->width() - 2) << "the winner's title cut with room beside the table";
        }
    }
}

// At the window's least size, with the navigator and the inspector shown, the fold table fits its
// pane with no sideways scroll: the windows' columns step aside (the timeline above shows them, the
// fold's tooltip says them), the fold number, the winner's values, the figures and their titles stay
// whole; given room again, the windows come back.
TEST_F(StudyPages, AtTheLeastSizeTheFoldTableFitsItsPane) {
    test::InTheApplicationsStyle style;
    auto page = shown(walkName_);
    WalkForwardPage* walk = settledWalkForward(*page);
    ASSERT_NE(walk, nullptr);
    FoldsTab tab(walk->folder(), std::nullopt);
    tab.show();
    QTableWidget* t = tab.table();
    const auto* header = t->horizontalHeader();
    // 457 leaves the table as wide as the least window's results pane leaves it beside a scroll bar.
    for (const int width : {457, 468, 1500}) {
        SCOPED_TRACE(width);
        tab.resize(width, 560);
        QApplication::processEvents();
        EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(test::columnsEnd(*t), t->viewport()->width());
        EXPECT_EQ(t->isColumnHidden(1), width < 1000);
        EXPECT_EQ(t->isColumnHidden(2), width < 1000);
        const auto cut = test::cutTexts(*t);
        if (width < 1000) {
            // Only the winner's title may end in an ellipsis; its values stay whole.
            for (const auto& text : cut) EXPECT_EQ(text.rfind("title: Winner", 0), 0u) << text;
            // At these widths its title reads whole all the same: the axes over two lines, a name
            // too long for the column broken after an underscore, each line within the column.
            const QTableWidgetItem* winner = t->horizontalHeaderItem(3);
            const QStringList lines = winner->text().split(QChar('\n'));
            ASSERT_GE(lines.size(), 2) << winner->text().toStdString();
            EXPECT_EQ(lines.front(), QStringLiteral("Winner:"));
            QString read;
            for (const QString& line : lines.mid(1)) {
                EXPECT_LE(QFontMetrics(header->font()).horizontalAdvance(line), header->sectionSize(3)) << line.toStdString();
                read += (read.isEmpty() || read.endsWith(QChar('_')) ? QString() : QStringLiteral(" ")) + line;
            }
            EXPECT_EQ(read.toStdString(), winner->toolTip().mid(QStringLiteral("Winner: ").size()).toStdString());
            EXPECT_FALSE(winner->text().contains(QChar(0x2026))) << winner->text().toStdString();
        } else {
            EXPECT_TRUE(cut.empty()) << test::joined(cut);
        }
        for (int col = 0; col < t->columnCount(); ++col)
            if (!t->isColumnHidden(col)) {
                EXPECT_GE(header->sectionSize(col), 2 * app::TableStyle::cellMargin) << col;
            }
    }
    // Each fold's tooltip says its two windows.
    const auto& fold = walk->folder().folds.front();
    const QString tip = t->item(0, 0)->toolTip();
    EXPECT_TRUE(tip.contains(QString::fromStdString(kit::FoldText::span(fold.inSampleStart, fold.inSampleEnd)))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QString::fromStdString(kit::FoldText::span(fold.outOfSampleStart, fold.outOfSampleEnd)))) << tip.toStdString();
}

// In a pane too short for the timeline and the table, the tab scrolls: the table stays below the
// timeline's years, as tall as its titles and first rows (three, or as many as it has), never laid
// over them.
TEST_F(StudyPages, AShortPaneScrollsTheFoldsTabRatherThanLayTheTableOverTheTimeline) {
    test::InTheApplicationsStyle style;
    auto page = shown(walkName_);
    WalkForwardPage* walk = settledWalkForward(*page);
    ASSERT_NE(walk, nullptr);
    FoldsTab tab(walk->folder(), std::nullopt);
    tab.show();
    QTableWidget* t = tab.table();
    ASSERT_GE(t->rowCount(), 2);
    for (const int height : {150, 900}) {
        SCOPED_TRACE(height);
        tab.resize(1000, height);
        QApplication::processEvents();
        const QRect timeline(tab.timeline()->mapTo(&tab, QPoint(0, 0)), tab.timeline()->size());
        const QRect table(t->mapTo(&tab, QPoint(0, 0)), t->size());
        EXPECT_LE(timeline.bottom(), table.top()) << "the table laid over the timeline";
        int rows = 0;
        for (int r = 0; r < std::min(t->rowCount(), 3); ++r) rows += t->rowHeight(r);
        EXPECT_GE(t->viewport()->height(), rows - 1);
        const auto* scroll = tab.findChild<QScrollArea*>(QStringLiteral("foldsScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, height < 300);
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    }
}

// A study's row gives up width as the navigator narrows: its title and caption end in an ellipsis
// inside the row, never a letter cut off at the row's edge.
TEST_F(StudyPages, ANarrowStudyRowEndsItsLinesInAnEllipsis) {
    SearchRow row(entry(walkName_), model_->folders());
    ASSERT_TRUE(spinUntil([&] { return row.study().has_value(); }));
    row.show();
    for (const int width : {400, 110}) {
        SCOPED_TRACE(width);
        row.resize(width, row.sizeHint().height());
        QApplication::processEvents();
        const auto labels = row.findChildren<ElidedLabel*>();
        ASSERT_EQ(labels.size(), 2);
        bool anyCut = false;
        for (const ElidedLabel* label : labels) {
            const QFontMetrics metrics(label->font());
            const QString shown = label->shownText();
            const bool fits = metrics.horizontalAdvance(label->text()) <= label->width();
            EXPECT_LE(label->geometry().right(), row.contentsRect().right());
            EXPECT_LE(metrics.horizontalAdvance(shown), label->width()) << shown.toStdString();
            // Drawn: the ink ends where the shown text ends, inside the label.
            const QImage picture = const_cast<ElidedLabel*>(label)->grab().toImage();
            const QRgb ground = picture.pixel(picture.width() - 1, 0);
            int inkedTo = -1;
            for (int x = 0; x < picture.width(); ++x)
                for (int y = 0; y < picture.height(); ++y)
                    if (qGray(picture.pixel(x, y)) != qGray(ground)) inkedTo = std::max(inkedTo, x);
            EXPECT_GT(inkedTo, 0);
            EXPECT_LE(inkedTo, metrics.horizontalAdvance(shown) + 1);
            if (fits) {
                EXPECT_EQ(shown, label->text());
            } else {
                anyCut = true;
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            }
        }
        EXPECT_EQ(anyCut, width < 200);
    }
    // The row still holds the whole caption; only what is drawn is cut.
    EXPECT_TRUE(row.caption().contains(QStringLiteral(" folds \u00b7 "))) << row.caption().toStdString();
}

// In the navigator a study's row is as tall as its two lines: the title and the caption stand whole,
// one above the other, and the underscore of the script's name ("rsi2_pullback") is drawn, not
// cut off with the foot of the title by the list's padding.
TEST_F(StudyPages, TheNavigatorsStudyRowsShowTheirTitlesWhole) {
    Navigator navigator(*model_);
    navigator.resize(260, 600);
    model_->tabs().showNavigator(kit::NavigatorTab::runs);
    navigator.show();
    for (const std::string& name : {searchName_, walkName_}) {
        SCOPED_TRACE(name);
        SearchRow* row = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            QTreeWidgetItem* item = navigator.row(QString::fromStdString("search:" + name));
            row = item ? qobject_cast<SearchRow*>(navigator.list()->itemWidget(item, 0)) : nullptr;
            return row && row->study();
        }));
        QApplication::processEvents();
        EXPECT_GE(row->height(), row->sizeHint().height());
        const auto labels = row->findChildren<ElidedLabel*>();
        ASSERT_EQ(labels.size(), 2);
        ElidedLabel* title = labels[0]->text() == QStringLiteral("rsi2_pullback") ? labels[0] : labels[1];
        ElidedLabel* caption = title == labels[0] ? labels[1] : labels[0];
        ASSERT_EQ(title->text(), QStringLiteral("rsi2_pullback"));
        for (const ElidedLabel* label : {title, caption}) {
            EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
            EXPECT_GE(label->geometry().top(), 0);
            EXPECT_LE(label->geometry().bottom(), row->height() - 1);
        }
        EXPECT_LT(title->geometry().bottom(), caption->geometry().top());
        // The underscore's ink: the columns between "rsi2" and "pullback" hold a pixel below the
        // letters' baseline.
        const QImage picture = row->grab(title->geometry()).toImage();
        const QFontMetrics fm(title->font());
        const int left = fm.horizontalAdvance(QStringLiteral("rsi2")) + 1, right = fm.horizontalAdvance(QStringLiteral("rsi2_")) - 1;
        const QRgb ground = picture.pixel(picture.width() - 1, 0);
        const int baseline = (picture.height() - fm.height()) / 2 + fm.ascent();
        bool underscore = false;
        for (int y = baseline; y < picture.height(); ++y)
            for (int x = left; x <= right && x < picture.width(); ++x)
                if (std::abs(qGray(picture.pixel(x, y)) - qGray(ground)) > 40) underscore = true;
        EXPECT_TRUE(underscore) << "no underscore drawn in a title " << title->height() << " px tall";
    }
}

TEST_F(StudyPages, AWalkForwardWithoutItsRunKeepsItsVerdictAndFoldsAndSaysWhyOnTheRunsTab) {
    fs::remove_all(folder_ / "searches" / walkName_ / "oos");
    fs::remove(folder_ / "rsi2_pullback.qlm");
    model_->contents().setScripts(model_->project().scripts());
    model_->projectData().setOpenData(openInfo("another-fingerprint"));
    auto page = shown(walkName_);
    WalkForwardPage* walk = page->walkForwardPage();
    ASSERT_NE(walk, nullptr);
    ASSERT_TRUE(spinUntil([&] { return walk->settled(); }));
    EXPECT_EQ(walk->run(), nullptr);

    auto* verdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ(verdict->ribbon()->equityLines(), nullptr);  // no run: the caption and the strip only
    EXPECT_FALSE(verdict->findings().performance);
    EXPECT_EQ(verdict->subjectButton(), nullptr);  // the script is gone
    EXPECT_NE(walk->content()->findChild<NoticeBar*>(QStringLiteral("dataBanner")), nullptr);

    model_->tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::folds);
    EXPECT_NE(walk->content()->findChild<NoticeBar*>(QStringLiteral("dataBanner")), nullptr);

    model_->tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::outOfSample);
    auto* unavailable = qobject_cast<Unavailable*>(walk->content());
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->title(), QStringLiteral("Can\u2019t Read the Out-of-Sample Run"));
    EXPECT_EQ(unavailable->description(), *walk->failure());
}

// The studies' section title is never cut: at a width too narrow for it, it takes a second line
// (the ink of its row spans two lines and stays inside the list); with room, it keeps to one.
TEST_F(StudyPages, TheNavigatorsStudiesTitleWrapsRatherThanBeingCut) {
    Navigator navigator(*model_);
    model_->tabs().showNavigator(kit::NavigatorTab::runs);
    navigator.show();
    QTreeWidget* list = navigator.list();
    QTreeWidgetItem* section = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == QStringLiteral("Searches and Walk-Forwards")) section = list->topLevelItem(i);
        return section != nullptr;
    }));
    const QFontMetrics fm(section->font(0));
    // The ink of the title's row: its top and bottom lines and its rightmost column.
    struct Ink {
        int top = -1, bottom = -1, right = -1;
    };
    const auto inkOf = [&](int width) {
        navigator.resize(width, 600);
        QApplication::processEvents();
        QApplication::processEvents();
        const QImage picture = list->viewport()->grab().toImage();
        const QRect row = list->visualItemRect(section);
        const QRgb ground = picture.pixel(row.left() + 1, row.center().y());
        Ink ink;
        for (int y = std::max(row.top(), 0); y <= std::min(row.bottom(), picture.height() - 1); ++y)
            for (int x = std::max(row.left(), 0); x < picture.width(); ++x)
                if (picture.pixel(x, y) != ground) {
                    if (ink.top < 0) ink.top = y;
                    ink.bottom = y;
                    ink.right = std::max(ink.right, x);
                }
        return ink;
    };

    const int narrow = fm.horizontalAdvance(section->text(0)) * 3 / 4;
    const Ink tight = inkOf(narrow);
    ASSERT_GE(tight.top, 0);
    EXPECT_GT(tight.bottom - tight.top, fm.lineSpacing()) << "the title keeps to one line at " << narrow << " px";
    EXPECT_LT(tight.right, list->viewport()->width());

    const Ink roomy = inkOf(400);
    ASSERT_GE(roomy.top, 0);
    EXPECT_LT(roomy.bottom - roomy.top, fm.lineSpacing()) << "the title takes two lines with room for one";
}

// At the project window's least size the navigator takes the width its studies need (as far as its
// usual least width), as it does for its names: each study's caption, its trials or folds and the
// day and time it was made, is drawn whole (the ink of the caption as wide as its whole text), and
// so is its subject beside its mark, each line at its font's whole height (the underscore of
// "rsi2_pullback" isn't clipped).
TEST_F(StudyPages, AtTheLeastSizeTheNavigatorDrawsEachStudysCaptionWhole) {
    Navigator navigator(*model_);
    model_->tabs().showNavigator(kit::NavigatorTab::runs);
    navigator.resize(ProjectView::navigatorLeastWidth, 600);
    navigator.show();
    std::vector<SearchRow*> rows;
    ASSERT_TRUE(spinUntil([&] {
        rows.clear();
        for (QTreeWidgetItemIterator it(navigator.list()); *it; ++it)
            if (auto* row = qobject_cast<SearchRow*>(navigator.list()->itemWidget(*it, 0)); row && row->study()) rows.push_back(row);
        return rows.size() == 2;
    }));
    QApplication::processEvents();
    // The narrowest the window's view makes the navigator, as at the window's least width: its
    // share of the window would leave it at its least width.
    navigator.resize(ProjectView::navigatorMostWidthFor(0, navigator.namesWidth()), 600);
    QApplication::processEvents();
    QApplication::processEvents();
    for (SearchRow* row : rows) {
        for (const ElidedLabel* label : row->findChildren<ElidedLabel*>()) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_EQ(label->shownText(), label->text()) << "cut at a navigator " << navigator.width() << " px wide";
            const QImage picture = const_cast<ElidedLabel*>(label)->grab().toImage();
            const QRgb ground = picture.pixel(picture.width() - 1, 0);
            int left = -1, right = -1;
            for (int x = 0; x < picture.width(); ++x)
                for (int y = 0; y < picture.height(); ++y)
                    if (qGray(picture.pixel(x, y)) != qGray(ground)) {
                        if (left < 0) left = x;
                        right = x;
                    }
            ASSERT_GE(left, 0);
            EXPECT_GE(right - left + 1, QFontMetrics(label->font()).horizontalAdvance(label->text()) - 3) << "drawn cut";
            EXPECT_LE(label->mapTo(&navigator, QPoint(label->width(), 0)).x(), navigator.width());
            // Each line has its font's whole height: nothing below the baseline is clipped.
            EXPECT_GE(label->height(), label->fontMetrics().height()) << "clipped to " << label->height() << " px high";
        }
    }
    EXPECT_TRUE(rows.front()->caption().contains(QStringLiteral(" \u00b7 "))) << rows.front()->caption().toStdString();
    // The detail keeps the rest: the navigator stays within its usual least width.
    EXPECT_LE(navigator.width(), ProjectView::navigatorNamesMostWidth);
}

TEST_F(StudyPages, TheNavigatorListsStudiesWithTheirSizeAndVerdictAndDeletesThemToTheTrash) {
    Navigator navigator(*model_);
    navigator.resize(280, 600);
    model_->tabs().showNavigator(kit::NavigatorTab::runs);
    navigator.show();
    const auto rowOf = [&](const std::string& name) -> SearchRow* {
        QTreeWidgetItem* item = navigator.row(QString::fromStdString("search:" + name));
        return item ? qobject_cast<SearchRow*>(navigator.list()->itemWidget(item, 0)) : nullptr;
    };
    ASSERT_TRUE(spinUntil([&] {
        auto *s = rowOf(searchName_), *w = rowOf(walkName_);
        return s && w && s->study() && w->study();
    }));
    const core::SearchFolder& search = *rowOf(searchName_)->study()->search();
    const core::WalkForwardFolder& walk = *rowOf(walkName_)->study()->walkForward();
    EXPECT_TRUE(rowOf(searchName_)->caption().startsWith(QString::number(search.trials.size()) + " trials \u00b7 "));
    EXPECT_TRUE(rowOf(walkName_)->caption().startsWith(QString::number(walk.folds.size()) + " folds \u00b7 "));
    EXPECT_EQ(rowOf(searchName_)->symbol(), QStringLiteral("square.grid.3x3"));
    EXPECT_EQ(rowOf(walkName_)->symbol(), QStringLiteral("calendar.day.timeline.right"));
    EXPECT_EQ(rowOf(walkName_)->markTitle().toStdString(), kit::WalkForwardVerdict(walk.luck).title());
    EXPECT_EQ(rowOf(searchName_)->toolTip(), QString::fromStdString(searchName_));

    // Checking needs the data open.
    EXPECT_FALSE(SearchMenu(entry(searchName_), menuModels()).checkAction()->isEnabled());
    model_->projectData().setOpenData(openInfo("any"));
    EXPECT_TRUE(SearchMenu(entry(searchName_), menuModels()).checkAction()->isEnabled());

    // "Open" selects the study; "Cancel" keeps it; "Move to Trash" moves it and shows the history.
    SearchMenu(entry(searchName_), menuModels()).openAction()->trigger();
    EXPECT_EQ(model_->selection(), kit::SidebarItem::search(searchName_));
    EXPECT_EQ(model_->tabs().navigator(), kit::NavigatorTab::runs);  // the list keeps the chosen row in sight
    ASSERT_TRUE(spinUntil([&] { return navigator.list()->currentItem() != nullptr; }, 5000));
    EXPECT_EQ(navigator.list()->currentItem()->data(0, Qt::UserRole + 1).toString(), QString::fromStdString("search:" + searchName_));
    std::vector<fs::path> trashed;
    const fs::path trash = dir_->path() / ("trash" + std::to_string(count_));
    fs::create_directories(trash);
    model_->moveToTrash = [&](const fs::path& item) {
        trashed.push_back(item);
        fs::rename(item, trash / item.filename());
        return trash / item.filename();
    };
    auto saved = SearchMenu::confirm();
    SearchMenu::confirm() = [](QWidget*, const kit::SearchEntry&) { return false; };
    EXPECT_FALSE(SearchMenu::deleteStudy(entry(searchName_), menuModels(), &navigator));
    EXPECT_TRUE(fs::exists(folder_ / "searches" / searchName_));
    EXPECT_EQ(model_->selection(), kit::SidebarItem::search(searchName_));

    SearchMenu::confirm() = [](QWidget*, const kit::SearchEntry&) { return true; };
    EXPECT_TRUE(SearchMenu::deleteStudy(entry(searchName_), menuModels(), &navigator));
    SearchMenu::confirm() = saved;
    EXPECT_EQ(trashed, std::vector<fs::path>{folder_ / "searches" / searchName_});
    EXPECT_FALSE(fs::exists(folder_ / "searches" / searchName_));
    EXPECT_EQ(model_->selection(), kit::SidebarItem::history());
    EXPECT_EQ(model_->searches().size(), 1u);
    ASSERT_TRUE(spinUntil([&] { return rowOf(searchName_) == nullptr; }, 5000));
    EXPECT_NE(rowOf(walkName_), nullptr);
}

namespace {

// A project that records what the best setting asks of it.
class BestSettingProject : public kit::StudyActions {
public:
    std::optional<std::string> subject = "rsi2_pullback.qlm";
    std::optional<std::string> saveFailure;
    bool running = false, dataOpen = true, showsInspector = false;
    int runs = 0, walkForwards = 0;
    std::vector<std::pair<std::string, bool>> shown;
    kit::RunPanelMemory memory;

    void useParams(const core::TrialRow&, const kit::SearchEntry&) override {
        if (saveFailure) throw std::runtime_error(*saveFailure);
    }
    void runTrial(const core::TrialRow&, const core::SearchFolder&, const kit::SearchEntry&) override { ++runs; }
    std::optional<std::string> studySubject(const core::SearchFolder&) const override { return subject; }
    kit::RunPanelMemory& runPanel() override { return memory; }
    void setShowsInspector(bool shows) override { showsInspector = shows; }
    bool hasActiveRun() const override { return running; }
    bool hasOpenData() const override { return dataOpen; }
    void showSubject(const std::string& path, bool portfolio) override { shown.emplace_back(path, portfolio); }
    void offerWalkForward(const core::SearchFolder&, const kit::SearchEntry&) override { ++walkForwards; }
};

}  // namespace

TEST_F(StudyPages, TheBestSettingRunsKeepsAndShowsItsValuesAsTheProjectAllows) {
    auto folder = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_ / "searches" / searchName_));
    const core::TrialRow& best = *folder->best();
    BestSettingProject project;
    {
        BestSetting view(folder, best, entry(searchName_), project);
        ASSERT_TRUE(view.runButton()->isEnabled());
        view.runButton()->click();
        EXPECT_EQ(project.runs, 1);
        project.running = true;  // the run goes: no second one
        view.refresh();
        EXPECT_FALSE(view.runButton()->isEnabled());

        // A failed save is told on the run panel, which is shown.
        project.saveFailure = "rsi2_pullback.qlm can\u2019t be saved.";
        view.useButton()->click();
        EXPECT_EQ(project.memory.settingsProblem(), project.saveFailure);
        EXPECT_TRUE(project.showsInspector);
        project.saveFailure.reset();
        view.useButton()->click();
        EXPECT_EQ(project.memory.settingsProblem(), std::nullopt);

        view.showButton()->click();
        EXPECT_EQ(project.shown, (std::vector<std::pair<std::string, bool>>{{"rsi2_pullback.qlm", false}}));
        EXPECT_EQ(view.goneNote(), nullptr);
    }
    // The script gone: nothing to keep the values in, nothing to show, a note instead.
    project.subject.reset();
    project.running = false;
    BestSetting gone(folder, best, entry(searchName_), project);
    EXPECT_FALSE(gone.useButton()->isEnabled());
    EXPECT_FALSE(gone.runButton()->isEnabled());
    EXPECT_EQ(gone.showButton(), nullptr);
    ASSERT_NE(gone.goneNote(), nullptr);
    EXPECT_EQ(gone.goneNote()->text(), QStringLiteral("rsi2_pullback.qlm is no longer in the project."));
}

// A search shown while its script is renamed follows the script, as its runs do: its page names
// the renamed script and its actions work on it; a walk-forward of it shows that script too. Only
// the script gone from the project leaves the search without one.
TEST_F(StudyPages, AStudyOfAScriptRenamedWhileShownActsOnTheRenamedScript) {
    kit::ResultsCache cache;
    ResultsArea area(resultsAreaModels(*model_), cache);
    area.resize(1100, 800);
    model_->setSelection(kit::SidebarItem::search(searchName_));
    StudyPage* page = area.studyPage();
    ASSERT_TRUE(spinUntil([&] { return page->study() != nullptr; }));
    const auto best = [&]() -> BestSetting* {
        auto* verdict = qobject_cast<SearchVerdictTab*>(page->searchTab());
        return verdict ? verdict->bestSetting() : nullptr;
    };
    ASSERT_NE(best(), nullptr);
    EXPECT_EQ(best()->goneNote(), nullptr);
    StudyPage walkPage(StudyPageModels::of(*model_));
    walkPage.resize(1100, 800);
    walkPage.show(*model_->folders().searchEntry(walkName_));
    ASSERT_TRUE(spinUntil([&] { return walkPage.study() != nullptr; }));

    std::optional<kit::ScriptFile> original;
    for (const auto& s : model_->scripts())
        if (s.name() == "rsi2_pullback") original = s;
    ASSERT_TRUE(original);
    const kit::ScriptFile renamed = model_->scriptActions().renameScript(*original, "rsi2_dip");
    ASSERT_EQ(renamed.relativePath, "rsi2_dip.qlm");
    QApplication::processEvents();

    ASSERT_NE(best(), nullptr);
    EXPECT_EQ(best()->goneNote(), nullptr) << best()->goneNote()->text().toStdString();
    ASSERT_NE(best()->useButton(), nullptr);
    EXPECT_TRUE(best()->useButton()->isEnabled());
    best()->useButton()->click();
    const core::TrialRow trial = *page->study()->search()->best();
    ASSERT_EQ(model_->file().scripts.count("rsi2_dip.qlm"), 1u);
    for (const auto& [name, value] : trial.params) EXPECT_EQ(model_->file().scripts.at("rsi2_dip.qlm").params.at(name), value);
    EXPECT_EQ(model_->file().scripts.count("rsi2_pullback.qlm"), 0u);
    // With the study's data open the best setting runs.
    EXPECT_FALSE(best()->runButton()->isEnabled());
    model_->projectData().setOpenData(openInfo(page->study()->search()->manifest.dataFingerprint));
    ASSERT_NE(best(), nullptr);
    EXPECT_TRUE(best()->runButton()->isEnabled());
    ASSERT_NE(best()->showButton(), nullptr);

    // The walk-forward, shown again as the window does once the studies are listed anew.
    walkPage.show(*model_->folders().searchEntry(walkName_));
    WalkForwardPage* walk = settledWalkForward(walkPage);
    ASSERT_NE(walk, nullptr);
    auto* walkVerdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
    ASSERT_NE(walkVerdict, nullptr);
    ASSERT_NE(walkVerdict->subjectButton(), nullptr);
    walkVerdict->subjectButton()->click();
    EXPECT_EQ(model_->selection(), kit::SidebarItem::script("rsi2_dip.qlm"));

    // The renamed script gone: the search says so by the name it last had, and can't act.
    model_->setSelection(kit::SidebarItem::search(searchName_));
    fs::remove(folder_ / "rsi2_dip.qlm");
    model_->contents().setScripts(model_->project().scripts());
    QApplication::processEvents();
    ASSERT_NE(best(), nullptr);
    ASSERT_NE(best()->goneNote(), nullptr);
    EXPECT_EQ(best()->goneNote()->text(), QStringLiteral("rsi2_dip.qlm is no longer in the project."));
    EXPECT_FALSE(best()->useButton()->isEnabled());
    EXPECT_FALSE(best()->runButton()->isEnabled());
    EXPECT_EQ(best()->showButton(), nullptr);
}

// A walk-forward's out-of-sample orders are proposed for export under its script's name as the
// project names it now, never under the name of the folder its joined run lies in.
TEST_F(StudyPages, AnOutOfSampleRunsOrdersAreNamedByTheWalkForwardsScript) {
    auto page = shown(walkName_);
    WalkForwardPage* walk = settledWalkForward(*page);
    ASSERT_NE(walk, nullptr);
    OrdersTab orders(test::ordersTabModels(*model_), walk->run()->url, walk->run()->currency());
    ASSERT_NE(walk->run()->url.filename().string().find("oos"), std::string::npos) << walk->run()->url;
    EXPECT_EQ(orders.script(), "rsi2_pullback");
    std::optional<kit::ScriptFile> original;
    for (const auto& s : model_->scripts())
        if (s.name() == "rsi2_pullback") original = s;
    ASSERT_TRUE(original);
    model_->scriptActions().renameScript(*original, "rsi2_dip");
    EXPECT_EQ(orders.script(), "rsi2_dip");
}

TEST_F(StudyPages, AnAdaptiveSearchWithoutPboOffersAWalkForward) {
    core::SearchFolder adaptive = core::SearchFolder::read(folder_ / "searches" / searchName_);
    adaptive.spec.generations = std::vector<core::SearchSpec::Generation>{};
    adaptive.luck.overfitting.reset();
    adaptive.luck.overfittingSkipped = "the search adapted its trials";
    BestSettingProject project;
    Evidence evidence(std::make_shared<const core::SearchFolder>(adaptive), entry(searchName_), project);
    EXPECT_EQ(evidence.overfittingMissing()->text(), QStringLiteral("The search adapted its trials."));
    ASSERT_NE(evidence.walkForwardButton(), nullptr);
    ASSERT_TRUE(evidence.walkForwardButton()->isEnabled());
    evidence.walkForwardButton()->click();
    EXPECT_EQ(project.walkForwards, 1);

    project.subject.reset();
    Evidence orphan(std::make_shared<const core::SearchFolder>(adaptive), entry(searchName_), project);
    EXPECT_FALSE(orphan.walkForwardButton()->isEnabled());
}

// A study whose data starts late: both verdict pages name the day and list the messages, and
// "Start on …" moves the project's run period there; the callout follows the project file, so a
// start changed elsewhere brings the button back.
TEST_F(StudyPages, ALateStartOnAVerdictPageMovesTheRunPeriodsStart) {
    const core::Day day{2016, 3, 7};
    const core::RunWarning late{"SYMBOL_STARTS_LATE", day, std::nullopt, "data for NEWCO begins later"};
    core::Json warnings = core::Json::array();
    warnings.push_back(late.toJson());
    for (const auto& name : {searchName_, walkName_})
        std::ofstream(folder_ / "searches" / name / "warnings.json", std::ios::trunc) << core::dumpCompact(warnings);
    const QString dayText = QString::fromStdString(kit::DateText::day(day));
    for (const auto& name : {searchName_, walkName_}) {
        SCOPED_TRACE(name);
        auto page = shown(name);
        LateStartCallout* callout = nullptr;
        if (name == searchName_) {
            auto* verdict = qobject_cast<SearchVerdictTab*>(page->searchTab());
            ASSERT_NE(verdict, nullptr);
            callout = verdict->lateStart();
        } else {
            WalkForwardPage* walk = page->walkForwardPage();
            ASSERT_NE(walk, nullptr);
            ASSERT_TRUE(spinUntil([&] { return walk->settled(); }));
            auto* verdict = qobject_cast<WalkForwardVerdictTab*>(walk->content());
            ASSERT_NE(verdict, nullptr);
            callout = verdict->lateStart();
        }
        ASSERT_NE(callout, nullptr);
        EXPECT_EQ(callout->title(), "Waits for data until " + dayText);
        QStringList texts;
        for (auto* l : callout->findChildren<QLabel*>()) texts << l->text();
        EXPECT_TRUE(texts.contains("Data for NEWCO begins later."));
        ASSERT_NE(callout->button(), nullptr);
        EXPECT_EQ(callout->button()->text(), "Start on " + dayText);
        ASSERT_TRUE(callout->button()->isEnabled());
        callout->button()->click();
        EXPECT_EQ(model_->file().run.start, day);
        EXPECT_EQ(callout->button(), nullptr);
        EXPECT_EQ(callout->settledText(), "Run Settings now start on " + dayText + ": run again to test from then.");
        core::RunSettings whole = model_->file().run;
        whole.start.reset();
        model_->params().useRunSettings(whole);
        ASSERT_NE(callout->button(), nullptr);
        EXPECT_TRUE(callout->settledText().isEmpty());
    }
}

// The walk-forward's strip of falls marks its deepest day with a dot drawn whole, even though the
// deepest day reaches the strip's foot.
TEST(FoldFallsLook, TheDeepestDaysDotIsDrawnWhole) {
    kit::EquityCurve curve;
    for (int d = 1; d <= 28; ++d) {
        const double drawdown = d <= 10 ? -0.02 * d : -0.2 + 0.01 * (d - 10);
        curve.samples.push_back(kit::EquitySample{core::Day{2024, 2, d}, 100000 * (1 + drawdown), drawdown, {}, {}});
    }
    const std::pair<int64_t, int64_t> domain{curve.samples.front().date(), curve.samples.back().date()};
    FoldFalls falls(curve, std::nullopt, domain);
    falls.resize(400, falls.height());
    const QImage picture = falls.grab().toImage();
    ASSERT_TRUE(falls.deepest());
    const auto& deepest = curve.samples[*falls.deepest()];
    const double x = double(deepest.date() - domain.first) / double(domain.second - domain.first) * falls.width();
    // The dot's own columns, left of the label that follows it, in the loss ink it is drawn in.
    const QColor ink = Palette::lossInk(falls.palette());
    int top = -1, bottom = -1;
    for (int py = 0; py < picture.height(); ++py)
        for (int px = int(x) - 1; px <= int(x) + 1; ++px) {
            const QColor c = picture.pixelColor(px, py);
            if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 60) {
                if (top < 0) top = py;
                bottom = py;
            }
        }
    ASSERT_GE(top, 0) << "no dot drawn";
    EXPECT_GE(bottom - top + 1, 4) << "the dot is cut: " << bottom - top + 1 << " rows, to row " << bottom << " of " << picture.height();
    EXPECT_LT(bottom, picture.height() - 1) << "the dot runs into the strip's foot";
}
