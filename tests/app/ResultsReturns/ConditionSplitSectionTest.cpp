// The Returns tab's condition split on an rsi2_pullback run made by the real engine, split by the
// real `qlm serve` with the sample store open: asking, typing and submitting a condition, the
// table and note, the engine's refusal as a sentence, no data open, narrow widths, and the
// condition kept by the window for every run's tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/Results/ConditionSplitSection.h"
#include "app/Results/ReturnsTab.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectTabs.h"
#include "support/SampleRun.h"
#include "support/ScratchDir.h"
#include "support/TableLook.h"

using namespace qm;

namespace {

constexpr const char* splitAbove = "close(\"SYNSPY\") > sma(close(\"SYNSPY\"), 200)";

bool splitSpin(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class SplitRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("split");
        store_ = dir_->path() / "store";
        runPath_ = dir_->path() / "runs" / "rsi2-run";
        ok_ = test::synthSmallStore(store_) &&
              test::runRsi2Pullback(store_, runPath_, test::writeMarketBenchmark(store_, dir_->path() / "settings.json"));
        if (!ok_) return;
        client_ = new kit::EngineClient(QString::fromUtf8(QM_QLM_PATH),
                                        QString::fromStdString((dir_->path() / "engine.log").string()));
        auto opened = client_->open(QString::fromStdString(store_.string()));
        ok_ = splitSpin([&] { return opened.isFinished(); });
        if (ok_) fingerprint_ = opened.result().fingerprint;
    }
    static void TearDownTestSuite() {
        delete client_;
        client_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    // The window's side: its condition and the open data, here plain values.
    kit::ConditionSplitHost host() {
        kit::ConditionSplitHost h;
        h.engine = client_;
        h.dataFingerprint = [this] { return data_; };
        h.condition = [this] { return condition_; };
        h.setCondition = [this](std::string c) { condition_ = std::move(c); };
        return h;
    }
    std::unique_ptr<app::ConditionSplitSection> section() {
        auto s = std::make_unique<app::ConditionSplitSection>(host(), runPath_.string(), std::string("SYNSPY"),
                                                              core::Currency::usd());
        s->resize(1100, 400);
        s->show();
        return s;
    }
    static bool settled(const app::ConditionSplitSection& s) {
        return splitSpin([&] { return !s.load().loading(); });
    }
    static QStringList rowLabels(const app::ConditionSplitGrid& g) {
        QStringList out;
        for (const auto& r : g.rowCells()) out << QString::fromStdString(r.front().text);
        return out;
    }

    std::string condition_;
    std::optional<std::string> data_ = fingerprint_;
    static test::ScratchDir* dir_;
    static std::filesystem::path store_, runPath_;
    static kit::EngineClient* client_;
    static std::string fingerprint_;
    static bool ok_;
};

test::ScratchDir* SplitRun::dir_ = nullptr;
std::filesystem::path SplitRun::store_, SplitRun::runPath_;
kit::EngineClient* SplitRun::client_ = nullptr;
std::string SplitRun::fingerprint_;
bool SplitRun::ok_ = false;

}  // namespace

TEST_F(SplitRun, AskTypeAndSubmitShowsTheSplit) {
    ASSERT_TRUE(ok_);
    auto s = section();
    ASSERT_TRUE(s->showsIntroduction());
    EXPECT_FALSE(s->field()->isVisible());
    s->askButton()->click();
    EXPECT_FALSE(s->showsIntroduction());
    ASSERT_TRUE(s->field()->isVisible());
    EXPECT_EQ(s->focusWidget(), s->field());
    EXPECT_FALSE(s->splitButton()->isEnabled());
    EXPECT_FALSE(s->spinning());

    QTest::keyClicks(s->field(), "  \t ");
    EXPECT_FALSE(s->splitButton()->isEnabled());
    s->field()->setText(QString("  ") + splitAbove + "\t");
    EXPECT_TRUE(s->splitButton()->isEnabled());
    QTest::keyClick(s->field(), Qt::Key_Return);
    EXPECT_EQ(condition_, splitAbove);
    EXPECT_TRUE(s->spinning());
    ASSERT_TRUE(settled(*s));
    ASSERT_TRUE(s->failureText().isEmpty()) << s->failureText().toStdString();
    ASSERT_TRUE(s->showsTable());
    EXPECT_FALSE(s->spinning());
    const auto* grid = s->wideGrid();
    EXPECT_TRUE(s->showsOneGrid());
    EXPECT_EQ(rowLabels(*grid).size(), 3);
    EXPECT_TRUE(rowLabels(*grid).contains("Held"));
    EXPECT_TRUE(rowLabels(*grid).contains("Didn\u2019t hold"));
    EXPECT_TRUE(rowLabels(*grid).contains("Unknown"));
    EXPECT_EQ(grid->headerCells()[3].text, "SYNSPY");
    EXPECT_TRUE(s->noteText().endsWith("P&L counts open trades at their last mark."));
    EXPECT_GT(s->noteText().size(), 100);

    // The same condition again asks nothing.
    const int asked = s->load().requests();
    s->splitButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(s->load().requests(), asked);
    EXPECT_TRUE(s->showsTable());

    // Narrow, the table stands as days over trades.
    s->resize(420, 600);
    QApplication::processEvents();
    EXPECT_FALSE(s->showsOneGrid());

    test::inLightAndDark([&](bool dark) {
        s->resize(1100, 260);
        QApplication::processEvents();
        EXPECT_TRUE(test::saveShot(*s, test::shotsFolder("shots-returns") /
                                           (dark ? "condition-split-dark.png" : "condition-split-light.png")));
    });
}

// On a page as narrow as the least window's Returns tab, and narrower, the split never cuts a
// figure or a title: each grid sets its columns in blocks one under another, each block as wide as
// its columns' texts whole and no wider than the grid, the condition's column leading each, and
// every other column in exactly one block; the section grows to hold them.
TEST_F(SplitRun, ANarrowPageSetsTheSplitInBlocksWhole) {
    ASSERT_TRUE(ok_);
    condition_ = splitAbove;
    auto s = section();
    ASSERT_TRUE(settled(*s));
    ASSERT_TRUE(s->showsTable());
    // The window's condition, too long for a narrow field, shows from its start.
    s->resize(420, 900);
    QApplication::processEvents();
    EXPECT_LT(s->field()->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 12);
    for (const int width : {1100, 700, 470, 420}) {
        SCOPED_TRACE(width);
        s->resize(width, 900);
        QApplication::processEvents();
        const auto grids = s->findChildren<app::ConditionSplitGrid*>();
        int shown = 0;
        for (const app::ConditionSplitGrid* grid : grids) {
            if (grid->isHidden()) continue;
            ++shown;
            const auto blocks = grid->blocks(grid->width());
            ASSERT_FALSE(blocks.empty());
            std::vector<int> seen(grid->headerCells().size(), 0);
            for (const auto& block : blocks) {
                EXPECT_EQ(block.front(), 0u);
                for (size_t i = 1; i < block.size(); ++i) ++seen[block[i]];
                EXPECT_LE(grid->blockWidth(block), grid->width());
            }
            for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << i;
            // Every block's rows are drawn: the grid is as tall as its blocks, inside the section.
            const int rows = int(grid->rowCells().size());
            EXPECT_GE(grid->height(), int(blocks.size()) * (rows + 1) * grid->fontMetrics().height());
            EXPECT_LE(grid->mapTo(s.get(), QPoint(grid->width(), 0)).x(), width);
        }
        EXPECT_GE(shown, 1);
        if (width >= 1100) EXPECT_TRUE(s->showsOneGrid());
    }
}

// Every block of the split is a table like every other (rows of the style's height, regular titles,
// alternate shades, no grid), with every title and figure whole, reaching across the section to
// its right edge, in light and dark, wide and narrow.
TEST_F(SplitRun, EveryBlockIsAStyledTableAcrossTheSection) {
    ASSERT_TRUE(ok_);
    const test::InTheApplicationsStyle style;
    condition_ = splitAbove;
    test::inLightAndDark([&](bool dark) {
        auto s = section();
        ASSERT_TRUE(settled(*s));
        ASSERT_TRUE(s->showsTable());
        for (const int width : {1100, 700, 470}) {
            SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
            s->resize(width, 900);
            QApplication::processEvents();
            int tables = 0;
            for (const app::ConditionSplitGrid* grid : s->findChildren<app::ConditionSplitGrid*>()) {
                if (grid->isHidden()) continue;
                EXPECT_EQ(grid->tables().size(), grid->blocks(grid->width()).size());
                for (const QTableView* table : grid->tables()) {
                    ++tables;
                    ASSERT_EQ(table->model()->rowCount(), int(grid->rowCells().size()));
                    EXPECT_TRUE(test::hasTheTableLook(*table));
                    const auto cut = test::cutTexts(*table);
                    EXPECT_TRUE(cut.empty()) << "cut: " << test::joined(cut);
                    EXPECT_TRUE(test::rowsReachThePanesEdge(*table));
                    EXPECT_NEAR(table->mapTo(s.get(), QPoint(table->width(), 0)).x(), s->width(), 2);
                    // Its rows all drawn inside the grid, the next block below them.
                    EXPECT_LE(table->mapTo(grid, QPoint(0, table->height())).y(), grid->height());
                    EXPECT_GE(table->viewport()->height(),
                              table->rowViewportPosition(table->model()->rowCount() - 1) + table->rowHeight(0));
                }
            }
            EXPECT_GE(tables, width <= 470 ? 2 : 1);
        }
    });
}

TEST_F(SplitRun, RefusedConditionKeepsItsSentence) {
    ASSERT_TRUE(ok_);
    condition_ = "close(\"SYNSPY\") >> 3";
    auto s = section();
    EXPECT_FALSE(s->showsIntroduction());
    EXPECT_EQ(s->field()->text().toStdString(), condition_);
    ASSERT_TRUE(settled(*s));
    const QString f = s->failureText();
    ASSERT_FALSE(f.isEmpty());
    EXPECT_TRUE(f.front().isUpper()) << f.toStdString();
    EXPECT_TRUE(f.endsWith('.')) << f.toStdString();
    EXPECT_FALSE(s->showsTable());
    const int asked = s->load().requests();
    s->submit();
    QApplication::processEvents();
    EXPECT_EQ(s->load().requests(), asked);
    EXPECT_EQ(s->failureText(), f);
}

TEST_F(SplitRun, WithoutDataAsksNothingUntilDataOpens) {
    ASSERT_TRUE(ok_);
    data_.reset();
    auto s = section();
    s->askButton()->click();
    s->field()->setText(splitAbove);
    s->submit();
    EXPECT_EQ(s->failureText(), "Open this run\u2019s data to split it by a condition.");
    EXPECT_EQ(s->load().requests(), 0);
    data_ = fingerprint_;
    s->refresh();
    ASSERT_TRUE(settled(*s));
    EXPECT_TRUE(s->failureText().isEmpty());
    EXPECT_TRUE(s->showsTable());
    EXPECT_EQ(s->load().requests(), 1);
}

// Bound to a window's tabs and open data, every section follows the window's condition and data:
// a condition submitted in one is taken by the others, the data opening splits what waited for it,
// and each change asks the engine once per section.
TEST_F(SplitRun, BoundToAWindowEverySectionFollowsItsConditionAndData) {
    ASSERT_TRUE(ok_);
    const std::optional<kit::SidebarItem> none;
    const std::vector<kit::ScriptFile> scripts;
    kit::ProjectTabs tabs({none, none, scripts}, {});
    const kit::ProjectFile file;
    const kit::DataLibrary library = kit::DataLibrary::inHome(dir_->path());
    kit::ProjectData data(*client_, {file, library}, {});
    const auto bound = [&] {
        auto s = std::make_unique<app::ConditionSplitSection>(kit::ConditionSplitHost::of(*client_, data, tabs),
                                                              runPath_.string(), std::string("SYNSPY"), core::Currency::usd());
        s->resize(1100, 400);
        s->show();
        return s;
    };
    auto first = bound(), second = bound();
    const QString noData = QString::fromUtf8(kit::ConditionSplitLoad::noData);

    first->askButton()->click();
    first->field()->setText(QString(" ") + splitAbove);
    first->submit();
    EXPECT_EQ(tabs.splitCondition(), splitAbove);
    EXPECT_EQ(second->field()->text().toStdString(), splitAbove);
    EXPECT_EQ(first->failureText(), noData);
    EXPECT_EQ(second->failureText(), noData);
    EXPECT_EQ(first->load().requests() + second->load().requests(), 0);

    core::OpenInfo open;
    open.fingerprint = fingerprint_;
    data.setOpenData(open);
    ASSERT_TRUE(settled(*first));
    ASSERT_TRUE(settled(*second));
    EXPECT_TRUE(first->showsTable()) << first->failureText().toStdString();
    EXPECT_TRUE(second->showsTable()) << second->failureText().toStdString();
    EXPECT_EQ(first->load().requests(), 1);
    EXPECT_EQ(second->load().requests(), 1);

    // Another condition set by the window: both split by it, each asking once.
    const std::string below = "close(\"SYNSPY\") < sma(close(\"SYNSPY\"), 200)";
    tabs.setSplitCondition(below);
    EXPECT_EQ(first->field()->text().toStdString(), below);
    ASSERT_TRUE(settled(*first));
    ASSERT_TRUE(settled(*second));
    EXPECT_EQ(first->load().requests(), 2);
    EXPECT_EQ(second->load().requests(), 2);
    EXPECT_TRUE(second->showsTable()) << second->failureText().toStdString();

    // The data closing leaves both waiting for data again without asking.
    data.setOpenData(std::nullopt);
    EXPECT_EQ(first->failureText(), noData);
    EXPECT_EQ(second->failureText(), noData);
    EXPECT_EQ(first->load().requests(), 2);
}

TEST_F(SplitRun, ReturnsTabSplitsEveryRunByTheWindowsCondition) {
    ASSERT_TRUE(ok_);
    condition_ = splitAbove;
    auto run = std::make_shared<core::RunFolder>(core::RunFolder::read(runPath_));
    auto analysis = std::make_shared<kit::RunAnalysis>(*run);
    kit::ReturnsInputs in;
    in.run = run;
    in.analysis = analysis;
    in.split = host();
    app::ReturnsTab tab;
    tab.setInputs(in);
    tab.resize(1280, 800);
    tab.show();
    auto* s = tab.conditionSplit();
    ASSERT_TRUE(s);
    ASSERT_TRUE(settled(*s));
    EXPECT_TRUE(s->showsTable()) << s->failureText().toStdString();
    EXPECT_EQ(s->field()->text().toStdString(), condition_);

    // Shown anew, the tab asks again.
    const int asked = s->load().requests();
    tab.hide();
    tab.show();
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(s->load().requests(), asked + 1);
    EXPECT_TRUE(s->showsTable());
}

namespace {
std::vector<std::string>* splitWarnings = nullptr;
// Qt's warnings, but for the offscreen platform's own note that it keeps no window hints.
void recordSplitWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (!splitWarnings || type == QtDebugMsg || type == QtInfoMsg) return;
    if (message.contains(QStringLiteral("propagateSizeHints"))) return;
    splitWarnings->push_back(message.toStdString());
}
}  // namespace

// Its texts held at their height for the width, at any width and before any text is given, with
// no warning from Qt (a label that was never given a text has no height for a width).
TEST_F(SplitRun, LaidOutAtAnyWidthWithoutAWarning) {
    ASSERT_TRUE(ok_);
    std::vector<std::string> warnings;
    splitWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(recordSplitWarning);
    {
        auto s = section();
        for (int width : {1100, 300, 90, 720}) {
            s->resize(width, 400);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(s->showsIntroduction());
    }
    qInstallMessageHandler(previous);
    splitWarnings = nullptr;
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}
