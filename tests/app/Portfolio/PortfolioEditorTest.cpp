// The portfolio editor as a user works it: typed weights, the stepper, the capital mode and the
// sleeves' rebalancing, moving, adding and removing strategies, and a save that fails. Every
// click is checked against the portfolio file on disk.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "app/Design/Callout.h"
#include "app/Design/DesignStyle.h"
#include "app/Design/Palette.h"
#include "app/Design/VerticalSplit.h"
#include "app/Portfolio/PortfolioEditor.h"
#include "app/Portfolio/PortfolioRunPanel.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectScriptChecks.h"
#include <QAccessible>
#include <QElapsedTimer>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <map>

#include "core/io/Files.h"
#include "support/SampleRun.h"
#include "support/ScratchDir.h"


using namespace qm;
using app::PortfolioEditor;
namespace fs = std::filesystem;

namespace {

class PortfolioEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() / "Project";
        fs::create_directories(folder_);
        for (const char* name : {"ma_trend.qlm", "momentum_rotation.qlm", "rsi2_pullback.qlm"})
            fs::copy_file(fs::path(QM_SOURCE_DIR) / "resources" / "examples" / name, folder_ / name);
        kit::Project::create(folder_, kit::ProjectFile{});
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), QString::fromStdString((dir_.path() / "engine.log").string()));
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(folder_), kit::DataLibrary::inHome(dir_.path()), *client_);
        model_->portfolioActions().newPortfolio();
        portfolio_ = model_->portfolios().front();
        editor_ = std::make_unique<PortfolioEditor>(model_->contents(), model_->portfolioActions(), model_->scriptChecks(),
                                                    model_->renames(), portfolio_);
        editor_->resize(1000, 700);
    }
    void TearDown() override {
        editor_.reset();
        model_.reset();
        client_.reset();
    }
    core::PortfolioSpec onDisk() const { return portfolio_.read(); }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // The scripts' engine checks, which the editor asks for when it is made and which rebuild its
    // rows when they come back, done before a test looks at or types into the rows.
    void awaitChecks() {
        const auto checks = model_->portfolioActions().ensureChecks(portfolio_);
        ASSERT_TRUE(QTest::qWaitFor([&] { return checks.isFinished(); }, 60000));
        settle();
    }
    // A new editor on screen in the light or dark palette, which it answers.
    QPalette showEditorIn(bool dark) {
        const QPalette palette = dark ? test::darkPalette() : QApplication::style()->standardPalette();
        QApplication::setPalette(palette);
        editor_ = std::make_unique<PortfolioEditor>(model_->contents(), model_->portfolioActions(), model_->scriptChecks(),
                                                    model_->renames(), portfolio_);
        editor_->resize(1000, 700);
        editor_->show();
        settle();
        return palette;
    }
    // The parts the portfolio's Run action reads.
    app::PortfolioActionModels actionModels() {
        return {model_->portfolioActions(), model_->contents(), model_->projectData(), model_->selectionState()};
    }
    void typeWeight(int row, const QString& text) {
        auto* field = editor_->weightField(row)->field();
        field->setText(text);
        emit field->editingFinished();
        settle();
    }

    test::ScratchDir dir_{"portfolio-editor"};
    fs::path folder_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::ProjectModel> model_;
    kit::PortfolioFile portfolio_;
    std::unique_ptr<PortfolioEditor> editor_;
};

}  // namespace

// Over the results, in the split of the least project window, the editor keeps its header and the
// Capital row with its whole mode line in view, in either mode, while the results keep their least
// height.
TEST_F(PortfolioEditorTest, OverTheResultsOfTheLeastWindowTheModeLineIsWhole) {
    auto* results = new QWidget;
    auto* editor = editor_.release();
    app::VerticalSplit split(editor, results, 340);
    split.resize(465, 453);
    split.show();
    awaitChecks();
    struct Case {
        core::PortfolioMode mode;
        int width;
    };
    for (const Case c : {Case{core::PortfolioMode::shared, 465}, Case{core::PortfolioMode::sleeves, 465},
                         Case{core::PortfolioMode::shared, 700}}) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(int(c.mode));
        editor->setMode(c.mode);
        split.resize(c.width, 453);
        for (int i = 0; i < 6; ++i) settle();
        QLabel* line = editor->modeLineLabel();
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(line->isVisible());
        const QRect shown(line->mapTo(editor, QPoint(0, 0)), line->size());
        EXPECT_TRUE(editor->rect().contains(shown)) << "the mode line at y " << shown.top() << " to " << shown.bottom()
                                                    << " in an editor " << editor->height() << " high";
        EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        EXPECT_GE(results->height(), 200);
        EXPECT_EQ(results->y(), editor->height() + 1);
    }
}

TEST_F(PortfolioEditorTest, TypedWeightsAreSavedAndWhatDoesNotReadIsRefused) {
    EXPECT_EQ(editor_->table()->rowCount(), 2);
    EXPECT_EQ(editor_->summaryLabel()->text().toStdString(), "2 strategies \u00b7 100% invested");
    EXPECT_EQ(editor_->totalLabel()->text(), "100% in all");
    EXPECT_TRUE(editor_->callouts().empty());

    typeWeight(0, "40");
    EXPECT_EQ(onDisk().strategies[0].weight, 400'000);
    EXPECT_EQ(editor_->totalLabel()->text(), "10% left in cash");
    EXPECT_EQ(editor_->weightField(0)->field()->text(), "40");

    for (const char* refused : {"lots", "1e20", "1e400"}) {
        typeWeight(0, refused);
        EXPECT_EQ(onDisk().strategies[0].weight, 400'000) << refused;
        EXPECT_EQ(editor_->weightField(0)->field()->text(), "40") << refused;
    }
    typeWeight(1, "-5");
    EXPECT_EQ(onDisk().strategies[1].weight, 0);

    // Over 100 %: the total warns and a readiness callout appears.
    typeWeight(1, "70");
    editor_->weightField(1)->upButton()->click();
    settle();
    EXPECT_EQ(onDisk().strategies[1].weight, 750'000);
    EXPECT_EQ(editor_->totalLabel()->text(), "115% in all");
    ASSERT_FALSE(editor_->callouts().empty());
    EXPECT_EQ(static_cast<app::Callout*>(editor_->callouts()[0])->severity(), app::Callout::Severity::warning);
    // The run panel's note is the first readiness sentence.
    EXPECT_EQ(app::PortfolioRunPanel::note(actionModels(), portfolio_),
              model_->portfolioActions().problems(portfolio_).front());
}

TEST_F(PortfolioEditorTest, EachRowsControlsAreInTheAccessibilityTreeNamedByTheirStrategy) {
    ASSERT_EQ(editor_->table()->rowCount(), 2);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(editor_->table());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Strategies"));
    // Every control under the table, depth first, as a screen reader walks it.
    std::map<QString, QAccessibleInterface*> named;
    QStringList order;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* at) {
        for (int i = 0; at && i < at->childCount(); ++i) {
            QAccessibleInterface* c = at->child(i);
            if (!c) continue;
            EXPECT_EQ(at->indexOfChild(c), i);
            // A combo box reads its current choice as its name on this desktop; its own name is
            // the widget's.
            const QString name = c->role() == QAccessible::ComboBox && c->object()
                                     ? static_cast<QWidget*>(c->object())->accessibleName()
                                     : c->text(QAccessible::Name);
            if (name.contains(QStringLiteral("strategy"))) {
                named[name] = c;
                order << name;
            }
            walk(c);
        }
    };
    walk(table);
    const QStringList row = {QStringLiteral("Script"), QStringLiteral("Weight"), QStringLiteral("Less weight"),
                             QStringLiteral("More weight"), QStringLiteral("Remove")};
    QStringList expected;
    for (const char* n : {"1", "2"})
        for (const QString& control : row) expected << control + QStringLiteral(", strategy ") + n;
    QStringList found = order;
    found.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("Edit params")); });
    ASSERT_EQ(found, expected);
    EXPECT_EQ(named[QStringLiteral("Script, strategy 1")]->role(), QAccessible::ComboBox);
    EXPECT_EQ(named[QStringLiteral("Weight, strategy 2")]->role(), QAccessible::EditableText);

    // The controls act through the tree: a step up of the second weight, then the first removed.
    const int64_t before = onDisk().strategies[1].weight;
    QAccessibleInterface* more = named[QStringLiteral("More weight, strategy 2")];
    ASSERT_TRUE(more && more->actionInterface());
    // A press through the tree clicks the button a moment later, as its click is shown.
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    more->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return onDisk().strategies[1].weight == before + 50'000; })) << onDisk().strategies[1].weight;
    QAccessibleInterface* remove = QAccessible::queryAccessibleInterface(editor_->table());
    QAccessibleInterface* first = nullptr;
    std::function<void(QAccessibleInterface*)> seek = [&](QAccessibleInterface* at) {
        for (int i = 0; at && !first && i < at->childCount(); ++i) {
            QAccessibleInterface* c = at->child(i);
            if (c && c->text(QAccessible::Name) == QStringLiteral("Remove, strategy 1")) first = c;
            else seek(c);
        }
    };
    seek(remove);
    ASSERT_TRUE(first && first->actionInterface());
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return onDisk().strategies.size() == 1; }));
}

TEST_F(PortfolioEditorTest, FixedSleevesShowTheRebalanceSectionAndSharedCashDropsIt) {
    EXPECT_TRUE(editor_->orderNote());
    EXPECT_FALSE(editor_->rebalanceSection());
    editor_->modeButton(core::PortfolioMode::sleeves)->click();
    settle();
    EXPECT_EQ(onDisk().mode, core::PortfolioMode::sleeves);
    EXPECT_FALSE(editor_->orderNote());
    auto* section = editor_->rebalanceSection();
    ASSERT_TRUE(section);
    EXPECT_FALSE(section->bandField());
    EXPECT_NE(editor_->modeLineLabel()->text().indexOf("stays idle"), -1);

    emit section->picker()->activated(2);  // Monthly
    settle();
    ASSERT_TRUE(onDisk().rebalance);
    EXPECT_EQ(*onDisk().rebalance, (core::PortfolioRebalance{core::RebalancePeriod::month(), 0, false}));
    section = editor_->rebalanceSection();
    ASSERT_TRUE(section->bandField());
    EXPECT_NE(section->explanation()->text().indexOf("nothing is sold"), -1);
    section->bandField()->setText("5");
    emit section->bandField()->editingFinished();
    settle();
    EXPECT_EQ(onDisk().rebalance->band, 50'000);
    editor_->rebalanceSection()->sellToggle()->click();
    settle();
    EXPECT_TRUE(onDisk().rebalance->sell);
    EXPECT_NE(editor_->rebalanceSection()->explanation()->text().indexOf("sells part of each"), -1);
    emit editor_->rebalanceSection()->picker()->activated(4);  // Every N Days
    settle();
    EXPECT_EQ(onDisk().rebalance->every, core::RebalancePeriod::days(21));
    ASSERT_TRUE(editor_->rebalanceSection()->daysField());
    editor_->rebalanceSection()->daysField()->setText("-3");
    emit editor_->rebalanceSection()->daysField()->editingFinished();
    settle();
    EXPECT_EQ(onDisk().rebalance->every, core::RebalancePeriod::days(1));
    EXPECT_EQ(onDisk().rebalance->band, 50'000);

    editor_->modeButton(core::PortfolioMode::shared)->click();
    settle();
    EXPECT_EQ(onDisk().mode, core::PortfolioMode::shared);
    EXPECT_FALSE(onDisk().rebalance);
    EXPECT_FALSE(editor_->rebalanceSection());
}

TEST_F(PortfolioEditorTest, StrategiesAreAddedMovedAndRemoved) {
    const auto before = onDisk();
    // The add menu offers every strategy script; a new one takes 10 % when nothing is left.
    auto actions = editor_->addButton()->menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    actions[1]->trigger();  // momentum_rotation
    settle();
    auto spec = onDisk();
    ASSERT_EQ(spec.strategies.size(), 3u);
    EXPECT_EQ(spec.strategies[2].script, "momentum_rotation.qlm");
    EXPECT_EQ(spec.strategies[2].weight, 100'000);
    EXPECT_EQ(editor_->table()->rowCount(), 3);

    // One row: Move Up is off for the first, Move Down swaps it with the second.
    EXPECT_FALSE(editor_->menuFor({0, 1}));
    auto menu = editor_->menuFor({0});
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    menu->actions()[1]->trigger();
    settle();
    spec = onDisk();
    EXPECT_EQ(spec.strategies[0].script, before.strategies[1].script);
    EXPECT_EQ(spec.strategies[1].script, before.strategies[0].script);
    EXPECT_EQ(editor_->table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(editor_->table()->selectionModel()->selectedRows()[0].row(), 1);

    // A script picked for a row replaces its script and drops its overrides.
    editor_->change([](core::PortfolioSpec& s) { s.strategies[0].params["fast"] = 12; });
    settle();
    auto* picker = editor_->scriptPicker(0);
    const int rsi = picker->findText("rsi2_pullback");
    ASSERT_GE(rsi, 0);
    emit picker->activated(rsi);
    settle();
    EXPECT_EQ(onDisk().strategies[0].script, "rsi2_pullback.qlm");
    EXPECT_TRUE(onDisk().strategies[0].params.empty());

    menu = editor_->menuFor({2});
    menu->actions().back()->trigger();  // Remove
    settle();
    EXPECT_EQ(onDisk().strategies.size(), 2u);
    EXPECT_EQ(editor_->table()->rowCount(), 2);
}

// A scan script among the strategies (as a new portfolio takes the first two scripts whatever
// their kind) is named in its row's picker, though the picker offers strategies only, and the
// portfolio says why it can't run; picking a strategy there replaces it.
TEST_F(PortfolioEditorTest, AScanAmongTheStrategiesIsNamedInItsPicker) {
    fs::copy_file(fs::path(QM_SOURCE_DIR) / "resources" / "examples" / "scans" / "oversold_above_trend.qlm",
                  folder_ / "oversold_above_trend.qlm");
    model_->refresh().refresh({kit::ProjectArea::files}, {});
    editor_->change([](core::PortfolioSpec& s) { s.strategies[1].script = "oversold_above_trend.qlm"; });
    settle();
    awaitChecks();
    auto* picker = editor_->scriptPicker(1);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText().toStdString(), "oversold_above_trend (scan)");
    EXPECT_EQ(picker->currentData().toString().toStdString(), "oversold_above_trend.qlm");
    QStringList offered;
    for (int i = 0; i < picker->count(); ++i) offered << picker->itemText(i);
    EXPECT_EQ(offered.join(", ").toStdString(), "oversold_above_trend (scan), ma_trend, momentum_rotation, rsi2_pullback");
    QStringList told;
    for (auto* c : editor_->callouts())
        for (auto* label : c->findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->pixmap().isNull()) told << label->text();
    EXPECT_EQ(told.join(" / ").toStdString(), "oversold_above_trend is a scan: a portfolio runs only strategies.");

    emit picker->activated(offered.indexOf("rsi2_pullback"));
    settle();
    EXPECT_EQ(onDisk().strategies[1].script, "rsi2_pullback.qlm");
}

TEST_F(PortfolioEditorTest, AFailedSaveShowsItsErrorAndKeepsTheStoredValues) {
    // A folder in the file's place: the atomic replace fails, whoever runs the test.
    const auto saved = onDisk();
    fs::remove(portfolio_.url);
    fs::create_directories(portfolio_.url / "in the way");
    editor_->modeButton(core::PortfolioMode::sleeves)->click();
    settle();
    fs::remove_all(portfolio_.url);
    portfolio_.write(saved);
    EXPECT_EQ(onDisk().mode, core::PortfolioMode::shared);
    ASSERT_TRUE(editor_->failure());
    EXPECT_TRUE(editor_->modeButton(core::PortfolioMode::shared)->isChecked());
    ASSERT_EQ(editor_->callouts().size(), 1u);
    EXPECT_EQ(static_cast<app::Callout*>(editor_->callouts()[0])->severity(), app::Callout::Severity::error);
    // The next save that works clears it.
    typeWeight(0, "45");
    EXPECT_FALSE(editor_->failure());
    EXPECT_TRUE(editor_->callouts().empty());
}

TEST_F(PortfolioEditorTest, AnUnreadableFileShowsThePlaceholder) {
    core::writeFileAtomically(portfolio_.url, "{ broken");
    model_->contents().reloadPortfolios();
    settle();
    ASSERT_TRUE(editor_->placeholderTitle());
    EXPECT_EQ(editor_->placeholderTitle()->text().toStdString(), "Can\u2019t Read This Portfolio");
    EXPECT_FALSE(editor_->table());
    EXPECT_NE(app::PortfolioRunPanel::note(actionModels(), portfolio_).find("can\u2019t be read"), std::string::npos);
}

// A file that couldn't be read when the editor showed, mended on disk: its strategies' scripts
// are checked once the form is back, so their rows and its readiness sentences know them.
TEST_F(PortfolioEditorTest, AFileMendedOnDiskHasItsScriptsChecked) {
    const core::PortfolioSpec good = onDisk();
    ASSERT_FALSE(good.strategies.empty());
    core::writeFileAtomically(portfolio_.url, "{ broken");
    model_->contents().reloadPortfolios();
    editor_->show();
    settle();
    ASSERT_TRUE(editor_->placeholderTitle());
    core::writeFileAtomically(portfolio_.url, good.encoded());
    model_->contents().reloadPortfolios();
    settle();
    ASSERT_TRUE(editor_->table());
    const auto legs = model_->portfolioActions().legs(portfolio_, good);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(legs.begin(), legs.end(),
                           [&](const auto& leg) { return leg.script && model_->scriptChecks().checks().count(leg.script->relativePath); });
    }, 30000)) << "the strategies' scripts were never checked";
}

// The same in the portfolio's run panel, which shows its readiness beside the editor.
TEST_F(PortfolioEditorTest, AFileMendedOnDiskHasItsScriptsCheckedForTheRunPanel) {
    const core::PortfolioSpec good = onDisk();
    core::writeFileAtomically(portfolio_.url, "{ broken");
    model_->contents().reloadPortfolios();
    kit::ProjectModel& m = *model_;
    app::PortfolioRunPanel panel(app::PortfolioRunModels{m.contents(), m.portfolioActions(), m.studies(), m.params(),
                                                         m.projectData(), m.selectionState(), m.scriptChecks(), m.jobs(),
                                                         m.unsaved(), m.runPanel(), m.engine(), m.home},
                                 portfolio_);
    panel.resize(360, 900);
    panel.show();
    settle();
    core::writeFileAtomically(portfolio_.url, good.encoded());
    model_->contents().reloadPortfolios();
    settle();
    const auto legs = model_->portfolioActions().legs(portfolio_, good);
    ASSERT_FALSE(legs.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(legs.begin(), legs.end(),
                           [&](const auto& leg) { return leg.script && model_->scriptChecks().checks().count(leg.script->relativePath); });
    }, 30000)) << "the strategies' scripts were never checked";
}

TEST_F(PortfolioEditorTest, TheScriptPickerSitsInTheMiddleOfItsRowAsTheWeightFieldDoes) {
    editor_->show();
    settle();
    QTableWidget* table = editor_->table();
    ASSERT_GE(table->rowCount(), 1);
    const QImage picture = table->viewport()->grab().toImage();
    // The drawn top and bottom of what stands in a cell: the first and last rows of the cell's
    // middle strip whose pixels differ from the row's own colour (read in the number's cell).
    const auto drawnSpan = [&](int row, int column) {
        const QRect cell = table->visualRect(table->model()->index(row, column));
        const int x = cell.left() + cell.width() / 2;
        const QRect number = table->visualRect(table->model()->index(row, 0));
        const QRgb ground = picture.pixel(number.left() + 1, number.top() + 1);
        int top = -1, bottom = -1;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) + std::abs(qBlue(p) - qBlue(ground)) > 24) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
        return std::make_tuple(cell, top, bottom);
    };
    for (int row = 0; row < table->rowCount(); ++row) {
        const auto [cell, top, bottom] = drawnSpan(row, 1);
        ASSERT_GE(top, 0) << "row " << row << ": no picker drawn";
        // Room above and below the picker, the same within a pixel or two.
        EXPECT_GE(top - cell.top(), 3) << "row " << row;
        EXPECT_GE(cell.bottom() - bottom, 3) << "row " << row;
        EXPECT_LE(std::abs((top - cell.top()) - (cell.bottom() - bottom)), 2) << "row " << row;
        // As tall as the picker asks to be, not the row's height.
        EXPECT_LE(bottom - top + 1, editor_->scriptPicker(row)->sizeHint().height() + 2) << "row " << row;
    }
}

// The editor's page is the text background, light and dark, as a document is, and each weight
// field's edge stands out from the row it sits in.
TEST_F(PortfolioEditorTest, ThePageIsTheTextBackgroundAndTheWeightFieldsKeepTheirOutline) {
    awaitChecks();
    const QPalette saved = QApplication::palette();
    QApplication::setStyle(new app::DesignStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = showEditorIn(dark);
        ASSERT_NE(editor_->table(), nullptr);
        ASSERT_GE(editor_->table()->rowCount(), 1);
        const QImage picture = editor_->grab().toImage();
        const QColor base = palette.color(QPalette::Base);
        auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 6;
        };
        // The page's left margin, top to bottom.
        int onBase = 0, all = 0;
        for (int y = 8; y < picture.height() - 8; ++y, ++all)
            if (near(picture.pixelColor(8, y), base)) ++onBase;
        EXPECT_GE(onBase * 10, all * 9) << onBase << " of " << all << " pixels of the page's margin are the text background";
        // A weight field's top edge against the cell ground just left of it.
        QLineEdit* field = editor_->weightField(0)->field();
        const QRect box(field->mapTo(editor_.get(), QPoint(0, 0)), field->size());
        const QColor ground = picture.pixelColor(box.left() - 3, box.center().y());
        int edge = 0;
        for (int x = box.left() + 4; x < box.right() - 4; ++x)
            edge = std::max(edge, std::abs(picture.pixelColor(x, box.top()).lightness() - ground.lightness()));
        EXPECT_GE(edge, 40) << "the weight field's outline";
    }
    editor_.reset();
    QApplication::setPalette(saved);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// On the page in the text background's colour, the summary, the total, the mode line and the
// funding-order note draw in the secondary ink, light and dark, and the title in the primary: the
// strongest ink of each, measured on the drawn page, against the page's ground.
TEST_F(PortfolioEditorTest, TheSecondaryTextsDrawInTheSecondaryInkOnThePage) {
    awaitChecks();
    const QPalette saved = QApplication::palette();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = showEditorIn(dark);
        const QImage picture = editor_->grab().toImage();
        const int ground = palette.color(QPalette::Base).lightness();
        // How far the strongest ink of a label stands from the ground, 0 to 255.
        auto strongest = [&](QWidget* w) {
            const QRect box(w->mapTo(editor_.get(), QPoint(0, 0)), w->size());
            int most = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    most = std::max(most, std::abs(picture.pixelColor(x, y).lightness() - ground));
            return most;
        };
        const int primary = std::abs(palette.color(QPalette::Text).lightness() - ground);
        QLabel* title = nullptr;
        for (auto* l : editor_->findChildren<QLabel*>())
            if (l->text() == QString::fromStdString(portfolio_.name())) title = l;
        ASSERT_NE(title, nullptr);
        EXPECT_GE(strongest(title), primary - 30);
        ASSERT_NE(editor_->orderNote(), nullptr);
        for (QLabel* l : {editor_->summaryLabel(), editor_->totalLabel(), editor_->modeLineLabel(), editor_->orderNote()}) {
            ASSERT_NE(l, nullptr);
            SCOPED_TRACE(l->text().toStdString());
            const int ink = strongest(l);
            EXPECT_GE(ink, primary * 35 / 100);
            EXPECT_LE(ink, primary * 70 / 100);
        }
    }
    editor_.reset();
    QApplication::setPalette(saved);
}

// A weight typed with the keys and left with Tab is saved, as Return saves it: Tab takes the focus
// out of the field rather than moving the table's current cell under it.
TEST_F(PortfolioEditorTest, TabLeavesATypedWeightAndSavesIt) {
    awaitChecks();
    editor_->show();
    editor_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor_.get()));
    for (const auto& [row, typed, stored] : {std::tuple{0, "60", 600'000}, std::tuple{1, "25", 250'000}}) {
        SCOPED_TRACE(row);
        QLineEdit* field = editor_->weightField(row)->field();
        field->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Tab);
        settle();
        EXPECT_EQ(onDisk().strategies[size_t(row)].weight, stored);
        EXPECT_EQ(editor_->weightField(row)->field()->text(), QString::fromLatin1(typed));
    }
    EXPECT_EQ(editor_->totalLabel()->text(), "15% left in cash");
}

// A selected row's texts read on the selection's colour, light and dark: its parameter summary,
// its "Edit…" and its percent sign are drawn in the selection's ink, not sunk into the highlight.
TEST_F(PortfolioEditorTest, ASelectedRowsTextsStandOutFromTheSelection) {
    // The scripts' checks give the rows their parameters and "Edit…".
    awaitChecks();
    const QPalette saved = QApplication::palette();
    QApplication::setStyle(new app::DesignStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = showEditorIn(dark);
        QTableWidget* table = editor_->table();
        ASSERT_GE(table->rowCount(), 2);
        table->selectRow(0);
        settle();
        const QImage picture = editor_->grab().toImage();
        const QColor highlight = picture.pixelColor(table->viewport()->mapTo(editor_.get(),
                                                     table->visualRect(table->model()->index(0, 0)).topLeft() + QPoint(2, 2)));
        const QColor ink = palette.color(QPalette::HighlightedText);
        // The drawn text of a widget in the row: its pixels furthest from the highlight. The text
        // stands out by at least as much as the selection's ink does, less anti-aliasing.
        const auto furthest = [&](QWidget* w) {
            const QRect box(w->mapTo(editor_.get(), QPoint(0, 0)), w->size());
            int most = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    most = std::max(most, std::abs(picture.pixelColor(x, y).lightness() - highlight.lightness()));
            return most;
        };
        const int wanted = std::abs(ink.lightness() - highlight.lightness()) * 2 / 3;
        ASSERT_GE(wanted, 60);
        auto* params = qobject_cast<app::ParamsCell*>(table->cellWidget(0, 3));
        ASSERT_NE(params, nullptr);
        ASSERT_NE(params->editButton(), nullptr);
        EXPECT_GE(furthest(params->editButton()), wanted) << "Edit\u2026";
        EXPECT_GE(furthest(params->summary()), wanted) << "the parameter summary";
        EXPECT_GE(furthest(editor_->weightField(0)->percentSign()), wanted) << "the percent sign";
        // A row no longer selected takes its own colours back: the link's accent, the summary's grey.
        table->selectRow(1);
        settle();
        EXPECT_EQ(params->editButton()->palette().color(QPalette::ButtonText), app::Palette::accent(table->palette()));
        EXPECT_EQ(params->summary()->palette().color(QPalette::WindowText), app::Palette::secondary(table->palette()));
    }
    editor_.reset();
    QApplication::setPalette(saved);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// A parameter typed in the popover and left with Tab is saved, and the popover opens again where it
// stood, hanging from its row's "Edit…", with the focus in the next field, so typing goes on.
TEST_F(PortfolioEditorTest, AParameterTypedInThePopoverKeepsThePopoverUnderItsButtonAndTheFocusMoving) {
    awaitChecks();
    editor_->show();
    editor_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor_.get()));
    settle();
    app::ParamsCell* cell = editor_->paramsCell(0);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->editButton(), nullptr);
    cell->openPopover(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->popoverOpen(); }, 5000));
    const auto fields = cell->popover()->findChildren<QLineEdit*>();
    ASSERT_GE(fields.size(), 2);
    const QString name = fields[0]->accessibleName();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields[0]->hasFocus(); }, 5000));
    fields[0]->selectAll();
    QTest::keyClicks(fields[0], "25");
    QTest::keyClick(fields[0], Qt::Key_Tab);
    // The rows are built again from the saved file; the popover of the new row opens.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* now = editor_->paramsCell(0);
        return now && now != cell && now->popoverOpen();
    }, 5000));
    settle();
    EXPECT_EQ(onDisk().strategies[0].params.at(name.toStdString()), 25.0);
    cell = editor_->paramsCell(0);
    const QRect pop = cell->popover()->frameGeometry();
    QToolButton* edit = cell->editButton();
    const QPoint under = edit->mapToGlobal(QPoint(edit->width(), edit->height()));
    EXPECT_LE(std::abs(pop.top() - under.y()), 2) << pop.top() << " against " << under.y();
    EXPECT_LE(std::abs(pop.right() + 1 - under.x()), 2) << pop.right() << " against " << under.x();
    EXPECT_EQ(cell->focusedField(), 1);
    EXPECT_EQ(cell->popover()->findChildren<QLineEdit*>()[0]->text(), "25");

    // The next field, typed and left with Return: saved, the popover again under "Edit…", the
    // focus still in that field.
    QLineEdit* second = cell->popover()->findChildren<QLineEdit*>()[1];
    const QString secondName = second->accessibleName();
    const double was = onDisk().strategies[0].params.count(secondName.toStdString())
                           ? onDisk().strategies[0].params.at(secondName.toStdString()) : 0.0;
    second->selectAll();
    QTest::keyClicks(second, "150");
    QTest::keyClick(second, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* now = editor_->paramsCell(0);
        return now && now != cell && now->popoverOpen();
    }, 5000));
    settle();
    EXPECT_NE(onDisk().strategies[0].params.at(secondName.toStdString()), was);
    cell = editor_->paramsCell(0);
    const QRect again = cell->popover()->frameGeometry();
    const QPoint below = cell->editButton()->mapToGlobal(QPoint(cell->editButton()->width(), cell->editButton()->height()));
    EXPECT_LE(std::abs(again.top() - below.y()), 2) << again.top() << " against " << below.y();
    EXPECT_LE(std::abs(again.right() + 1 - below.x()), 2) << again.right() << " against " << below.x();
    EXPECT_EQ(cell->focusedField(), 1);
}

// Each save builds the form again: the keyboard focus stays on the control that had it, and the
// form stays scrolled where it was, so a person working with the keys goes on where they were.
TEST_F(PortfolioEditorTest, ASaveKeepsTheFocusedControlAndTheScrolledPlace) {
    awaitChecks();
    editor_->resize(1000, 260);
    editor_->show();
    editor_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor_.get()));
    settle();
    // The weight typed and left with Tab: the focus is on the next control, its steps' "less".
    QLineEdit* field = editor_->weightField(0)->field();
    field->setFocus(Qt::TabFocusReason);
    settle();
    field->selectAll();
    QTest::keyClicks(field, "45");
    QTest::keyClick(field, Qt::Key_Tab);
    settle();
    ASSERT_EQ(onDisk().strategies[0].weight, 450'000);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, editor_->weightField(0)->downButton()) << focus->accessibleName().toStdString();
    // Typed on from there, Tab by Tab, to the second strategy's weight.
    QLineEdit* next = editor_->weightField(1)->field();
    for (int i = 0; i < 20 && QApplication::focusWidget() != next; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
    }
    ASSERT_EQ(QApplication::focusWidget(), next);

    // Scrolled to the foot of the form, a save that leaves the form as tall (no readiness callout
    // comes or goes) leaves it there.
    const auto scrollArea = [&] {
        for (auto* s : editor_->findChildren<QScrollArea*>())
            if (s->isVisible()) return s;
        return static_cast<QScrollArea*>(nullptr);
    };
    QScrollArea* scroll = scrollArea();
    ASSERT_NE(scroll, nullptr);
    const int foot = scroll->verticalScrollBar()->maximum();
    ASSERT_GT(foot, 20) << "the form fits: nothing to scroll";
    scroll->verticalScrollBar()->setValue(foot);
    typeWeight(1, "35");
    ASSERT_EQ(onDisk().strategies[1].weight, 350'000);
    scroll = scrollArea();
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(std::abs(scroll->verticalScrollBar()->value() - foot), 2)
        << scroll->verticalScrollBar()->value() << " of " << scroll->verticalScrollBar()->maximum();
}

// A weight half typed when another control saves: the form built again takes it as leaving the
// field would (saved), and the field keeps the focus, so the keys go on there.
TEST_F(PortfolioEditorTest, AWeightBeingTypedWhenAnotherControlSavesIsSavedAndKeepsTheFocus) {
    awaitChecks();
    editor_->show();
    editor_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor_.get()));
    QLineEdit* field = editor_->weightField(0)->field();
    field->setFocus(Qt::TabFocusReason);
    settle();
    field->selectAll();
    QTest::keyClicks(field, "45");
    // The other strategy's weight saved meanwhile (as its stepper would be clicked).
    editor_->weightField(1)->upButton()->click();
    settle();
    EXPECT_EQ(onDisk().strategies[1].weight, 550'000);
    EXPECT_EQ(onDisk().strategies[0].weight, 450'000);
    field = editor_->weightField(0)->field();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), "45");
    // Typing goes on in it.
    field->selectAll();
    QTest::keyClicks(field, "35");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(onDisk().strategies[0].weight, 350'000);
}
