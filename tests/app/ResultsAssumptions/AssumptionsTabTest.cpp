// The Assumptions tab on an rsi2_pullback run made by the real engine: its rules, warnings,
// provenance with hashes to copy, the script behind its fold, and pictures of it, light and dark,
// under build/shots-assumptions/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextLayout>
#include <QClipboard>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <map>

#include "app/Design/ElidedLabel.h"
#include "app/Editor/EditorStyle.h"
#include "app/Design/Palette.h"
#include "app/Results/AssumptionsTab.h"
#include "app/Results/LateStartCallout.h"
#include "kit/Model/Observed.h"
#include <QLabel>
#include <QPushButton>
#include "support/ScratchDir.h"
#include "support/SampleRun.h"

using namespace qm;

namespace {

class AssumptionsRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("assumptions");
        const auto store = dir_->path() / "store";
        runPath_ = dir_->path() / "runs" / "rsi2-run";
        ok_ = test::synthSmallStore(store) && test::runRsi2Pullback(store, runPath_);
        if (!ok_) return;
        run_ = std::make_shared<core::RunFolder>(core::RunFolder::read(runPath_));
        analysis_ = std::make_shared<kit::RunAnalysis>(*run_);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        run_.reset();
        analysis_.reset();
    }
    app::AssumptionsInputs inputs() {
        app::AssumptionsInputs in;
        in.folder = runPath_;
        in.run = run_;
        in.analysis = analysis_;
        in.openFingerprint = run_->manifest.dataFingerprint;
        in.showInFiles = [this](const std::filesystem::path& p) { shown_ = p; };
        return in;
    }
    // The inputs of a copy of the run that the engine warned about with `warnings`.
    app::AssumptionsInputs warnedInputs(std::vector<core::RunWarning> warnings) {
        auto run = std::make_shared<core::RunFolder>(*run_);
        run->warnings = std::move(warnings);
        app::AssumptionsInputs in = inputs();
        in.run = run;
        in.analysis = std::make_shared<kit::RunAnalysis>(*run);
        return in;
    }
    std::optional<std::filesystem::path> shown_;
    static test::ScratchDir* dir_;
    static std::filesystem::path runPath_;
    static std::shared_ptr<core::RunFolder> run_;
    static std::shared_ptr<kit::RunAnalysis> analysis_;
    static bool ok_;
};

test::ScratchDir* AssumptionsRun::dir_ = nullptr;
std::filesystem::path AssumptionsRun::runPath_;
std::shared_ptr<core::RunFolder> AssumptionsRun::run_;
std::shared_ptr<kit::RunAnalysis> AssumptionsRun::analysis_;
bool AssumptionsRun::ok_ = false;

}  // namespace

TEST_F(AssumptionsRun, RulesWarningsProvenanceAndScript) {
    ASSERT_TRUE(ok_);
    app::AssumptionsTab::showsScript() = false;
    app::AssumptionsTab tab;
    tab.resize(1280, 800);
    tab.setInputs(inputs());
    const QStringList rules = tab.ruleTitles();
    EXPECT_TRUE(rules.contains("Fills"));
    EXPECT_TRUE(rules.contains("Stop and target on one day"));
    EXPECT_TRUE(rules.contains("Delistings"));
    EXPECT_TRUE(rules.contains("Volume"));
    EXPECT_FALSE(tab.warningsSubtitle().isEmpty());
    EXPECT_TRUE(tab.provenanceTexts().contains("The same data the project uses now"));

    // A copied hash pastes whole.
    QToolButton* copy = tab.copyButton("config hash");
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), run_->manifest.configHash);

    tab.showInFilesButton()->click();
    EXPECT_EQ(shown_, runPath_);

    // The script opens behind its fold, with line numbers, and stays open on another run's tab.
    ASSERT_NE(tab.scriptButton(), nullptr);
    EXPECT_EQ(tab.scriptView(), nullptr);
    tab.scriptButton()->click();
    ASSERT_NE(tab.scriptView(), nullptr);
    const QString text = tab.scriptView()->toPlainText();
    EXPECT_TRUE(text.startsWith(" 1   ") || text.startsWith("1   "));
    EXPECT_TRUE(text.contains(QString::fromStdString(run_->script->substr(0, 10))));
    // Coloured as in the editor: a comment line in the comment colour, "strategy" as a keyword, the
    // numbers in the secondary colour.
    auto colourAt = [&](const QString& word) -> QColor {
        for (QTextBlock b = tab.scriptView()->document()->begin(); b.isValid(); b = b.next()) {
            const int at = int(b.text().indexOf(word));
            if (at < 0) continue;
            for (const auto& r : b.layout()->formats())
                if (at >= r.start && at < r.start + r.length) return r.format.foreground().color();
            return {};
        }
        return {};
    };
    const QPalette pal = tab.palette();
    ASSERT_TRUE(run_->script->find("//") != std::string::npos);
    EXPECT_EQ(colourAt("//"), app::EditorStyle::color(kit::SyntaxKind::comment, pal));
    EXPECT_EQ(colourAt("strategy "), app::EditorStyle::color(kit::SyntaxKind::keyword, pal));
    EXPECT_EQ(colourAt("1   "), app::Palette::secondary(pal));
    app::AssumptionsTab other;
    other.setInputs(inputs());
    EXPECT_NE(other.scriptView(), nullptr);
    app::AssumptionsTab::showsScript() = false;
}

TEST_F(AssumptionsRun, OtherDataAndNoScript) {
    ASSERT_TRUE(ok_);
    auto signalsRun = std::make_shared<core::RunFolder>(*run_);
    signalsRun->script.reset();
    signalsRun->manifest.scriptHash.reset();
    signalsRun->params.reset();
    app::AssumptionsInputs in = inputs();
    in.run = signalsRun;
    in.openFingerprint = "another";
    in.mismatch = kit::DataMismatch::of(signalsRun->manifest.dataFingerprint, std::optional<std::string>("another"));
    app::AssumptionsTab tab;
    tab.setInputs(in);
    EXPECT_EQ(tab.scriptButton(), nullptr);
    const QStringList prov = tab.provenanceTexts();
    EXPECT_TRUE(prov.contains("Not the project\u2019s data now")) << prov.join(" | ").toStdString();
    // Neither fingerprint is shown; the run's data is named "Not in the library", and each line's
    // tooltip holds its fingerprint.
    const std::string print = signalsRun->manifest.dataFingerprint;
    for (const QString& t : prov) {
        EXPECT_FALSE(t.contains(QString::fromStdString(print.substr(0, 8)))) << t.toStdString();
        EXPECT_FALSE(t.contains("another")) << t.toStdString();
    }
    std::map<QString, QString> tips;
    for (auto* l : tab.findChildren<QLabel*>("provenance-value")) tips[l->text()] = l->toolTip();
    EXPECT_EQ(tips["Not in the library"].toStdString(),
              "No entry of the data library holds this data now.\nData fingerprint: " + print);
    EXPECT_TRUE(tips["Not the project\u2019s data now"].endsWith("Its data fingerprint: another"));
    auto* banner = tab.findChild<QWidget*>("dataChanged");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->toolTip().toStdString(),
              "This run\u2019s data: " + signalsRun->manifest.dataFingerprint + "\nThe project\u2019s data now: another");
    EXPECT_EQ(prov.count("None: a run from a signals directory"), 2);
}

// Each provenance name reads on the line of its value, also in the rows whose copy button makes them
// taller than a line of text.
TEST_F(AssumptionsRun, ProvenanceNamesSitOnTheLineOfTheirValues) {
    ASSERT_TRUE(ok_);
    app::AssumptionsTab tab;
    tab.setAttribute(Qt::WA_DontShowOnScreen);
    tab.resize(1280, 800);
    tab.setInputs(inputs());
    tab.show();
    QApplication::processEvents();
    auto* prov = tab.findChild<QWidget*>("provenance");
    ASSERT_NE(prov, nullptr);
    auto* grid = qobject_cast<QGridLayout*>(prov->layout());
    ASSERT_NE(grid, nullptr);
    int compared = 0, withCopy = 0;
    for (int r = 0; r < grid->rowCount(); ++r) {
        auto* nameItem = grid->itemAtPosition(r, 0);
        auto* valueItem = grid->itemAtPosition(r, 1);
        if (!nameItem || !valueItem || !valueItem->widget() || nameItem == valueItem) continue;
        auto* name = qobject_cast<QLabel*>(nameItem->widget());
        auto* value = valueItem->widget()->findChild<QLabel*>("provenance-value");
        if (!name || !value) continue;
        // Both in one font: the same middle means the same line.
        const double nameMiddle = name->mapTo(prov, QPointF(0, name->height() / 2.0)).y();
        const double valueMiddle = value->mapTo(prov, QPointF(0, value->height() / 2.0)).y();
        EXPECT_NEAR(nameMiddle, valueMiddle, 1.0) << name->text().toStdString() << " beside " << value->text().toStdString();
        ++compared;
        if (valueItem->widget()->findChild<QToolButton*>()) ++withCopy;
    }
    EXPECT_GE(compared, 6);
    EXPECT_GE(withCopy, 2) << "the rows with a copy button are among those measured";
}

// The script's box is as tall as its lines as drawn: every line shows without scrolling and no more
// than a line's room is left blank under the last one.
TEST_F(AssumptionsRun, TheScriptsBoxFitsItsDrawnLines) {
    ASSERT_TRUE(ok_);
    app::AssumptionsTab::showsScript() = true;
    app::AssumptionsTab tab;
    tab.setAttribute(Qt::WA_DontShowOnScreen);
    tab.resize(1920, 1080);
    tab.setInputs(inputs());
    tab.show();
    QApplication::processEvents();
    QPlainTextEdit* view = tab.scriptView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "the script scrolls inside its box";
    const QImage image = view->viewport()->grab().toImage();
    const QColor ground = image.pixelColor(image.width() - 2, image.height() - 2);
    int lastInk = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 40) {
                lastInk = y;
                break;
            }
    ASSERT_GT(lastInk, 0);
    const int line = view->fontMetrics().lineSpacing();
    EXPECT_LE(image.height() - 1 - lastInk, line + 12)
        << "blank under the last line: " << image.height() - 1 - lastInk << " of a " << image.height() << " high box";
    app::AssumptionsTab::showsScript() = false;
}

TEST_F(AssumptionsRun, RendersLightAndDark) {
    ASSERT_TRUE(ok_);
    const auto out = test::shotsFolder("shots-assumptions");
    test::inLightAndDark([&](bool dark) {
        app::AssumptionsTab::showsScript() = true;
        app::AssumptionsTab tab;
        tab.resize(1280, 800);
        tab.setInputs(inputs());
        tab.show();
        QApplication::processEvents();
        const std::string mode = dark ? "dark" : "light";
        EXPECT_TRUE(test::saveShot(tab, out / ("assumptions-top-" + mode + ".png")));
        QWidget* body = tab.findChild<QScrollArea*>()->widget();
        EXPECT_TRUE(test::saveShot(*body, out / ("assumptions-all-" + mode + ".png")));
        app::AssumptionsTab::showsScript() = false;
    });
}

// A run whose data starts late: the warnings open with the late-start callout, which points to the
// grouped list below instead of repeating its messages, and whose button moves the period's start.
TEST_F(AssumptionsRun, LateStartHeadsTheWarnings) {
    ASSERT_TRUE(ok_);
    auto late = std::make_shared<core::RunFolder>(*run_);
    late->warnings.push_back({"SYMBOL_STARTS_LATE", core::Day{2016, 3, 7}, std::nullopt, "data for NEWCO begins later"});
    late->warnings.push_back({"SYMBOL_STARTS_LATE", std::nullopt, std::nullopt, "undated: not a start day"});
    app::AssumptionsInputs in = inputs();
    in.run = late;
    in.analysis = std::make_shared<kit::RunAnalysis>(*late);
    std::optional<core::Day> start;
    in.lateStart.start = [&] { return start; };
    in.lateStart.startOn = [&](core::Day d) { start = d; };
    app::AssumptionsTab tab;
    tab.resize(1280, 800);
    tab.setInputs(in);
    auto* callout = tab.findChild<app::LateStartCallout*>();
    ASSERT_NE(callout, nullptr);
    QStringList texts;
    for (auto* l : callout->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("What starts later is in the warnings below."));
    EXPECT_FALSE(texts.contains("Data for NEWCO begins later."));
    ASSERT_NE(callout->button(), nullptr);
    callout->button()->click();
    EXPECT_EQ(start, (core::Day{2016, 3, 7}));
    EXPECT_EQ(callout->button(), nullptr);
    EXPECT_TRUE(callout->settledText().startsWith("Run Settings now start on "));

    // Without a dated late start there is no callout.
    app::AssumptionsTab plain;
    plain.setInputs(inputs());
    EXPECT_EQ(plain.findChild<app::LateStartCallout*>(), nullptr);
}

// The callout follows the model that announces the project's file: a start changed elsewhere brings
// its button back when the file is announced, and an announcement of anything else leaves it settled.
TEST_F(AssumptionsRun, LateStartFollowsTheAnnouncedProjectFile) {
    ASSERT_TRUE(ok_);
    auto late = std::make_shared<core::RunFolder>(*run_);
    late->warnings.push_back({"SYMBOL_STARTS_LATE", core::Day{2016, 3, 7}, std::nullopt, "data for NEWCO begins later"});
    app::AssumptionsInputs in = inputs();
    in.run = late;
    in.analysis = std::make_shared<kit::RunAnalysis>(*late);
    std::optional<core::Day> start = core::Day{2016, 3, 7};
    kit::ObservedModel file;
    in.lateStart = {[&] { return start; }, [&](core::Day d) { start = d; }, &file};
    app::AssumptionsTab tab;
    tab.resize(1280, 800);
    tab.setInputs(in);
    auto* callout = tab.findChild<app::LateStartCallout*>();
    ASSERT_NE(callout, nullptr);
    EXPECT_EQ(callout->button(), nullptr);
    EXPECT_TRUE(callout->settledText().startsWith("Run Settings now start on "));
    start.reset();
    emit file.changed(QStringLiteral("selection"));
    EXPECT_EQ(callout->button(), nullptr);
    emit file.changed(QStringLiteral("file"));
    ASSERT_NE(callout->button(), nullptr);
    EXPECT_TRUE(callout->settledText().isEmpty());
    callout->button()->click();
    EXPECT_EQ(start, (core::Day{2016, 3, 7}));
    EXPECT_EQ(callout->button(), nullptr);
}

TEST_F(AssumptionsRun, AWarningAloneIsOpenAndAGroupOpensOnItsChevron) {
    ASSERT_TRUE(ok_);
    const app::AssumptionsInputs in =
        warnedInputs({{"BENCHMARK_UNAVAILABLE", std::nullopt, std::nullopt, "No benchmark data."},
                      {"SYMBOL_STARTS_LATE", core::Day{2016, 3, 2}, std::nullopt, "Late one."},
                      {"SYMBOL_STARTS_LATE", core::Day{2015, 1, 5}, std::nullopt, "Late two."}});
    app::AssumptionsTab::openGroups().clear();
    app::AssumptionsTab tab;
    tab.setInputs(in);
    auto texts = [&] {
        QStringList out;
        for (auto* l : tab.findChildren<QLabel*>()) out << l->text();
        return out;
    };
    EXPECT_EQ(tab.warningsSubtitle(), "3 warnings of 2 kinds");
    // The single warning shows at once, without a chevron; the group of two is closed, its count tagged.
    EXPECT_TRUE(texts().contains("No benchmark data."));
    EXPECT_FALSE(texts().contains("Late one."));
    const auto chevrons = tab.findChildren<QToolButton*>("disclosure");
    ASSERT_EQ(chevrons.size(), 1);
    EXPECT_EQ(chevrons[0]->accessibleDescription(), "Shows the warnings");
    EXPECT_TRUE(texts().contains("2"));
    chevrons[0]->click();
    QApplication::processEvents();
    EXPECT_TRUE(texts().contains("Late one."));
    EXPECT_TRUE(texts().contains("Jan 5, 2015"));  // the context line above its message, earliest first
    EXPECT_TRUE(app::AssumptionsTab::openGroups().contains("SYMBOL_STARTS_LATE"));
    const auto open = tab.findChildren<QToolButton*>("disclosure");
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0]->accessibleDescription(), "Hides the warnings");
    app::AssumptionsTab::openGroups().clear();

    // Each rule's full sentence is its help.
    auto* fills = tab.findChild<QWidget*>("Fills");
    ASSERT_NE(fills, nullptr);
    EXPECT_TRUE(fills->toolTip().startsWith("Orders fill at the next day\u2019s open"));
}

// A group's header is pressed as a whole: a click on its title opens the group as its chevron
// does, and a second click closes it again.
TEST_F(AssumptionsRun, AGroupsTitleOpensAndClosesItLikeItsChevron) {
    ASSERT_TRUE(ok_);
    const app::AssumptionsInputs in = warnedInputs({{"SYMBOL_STARTS_LATE", core::Day{2016, 3, 2}, std::nullopt, "Late one."},
                                                    {"SYMBOL_STARTS_LATE", core::Day{2015, 1, 5}, std::nullopt, "Late two."}});
    app::AssumptionsTab::openGroups().clear();
    app::AssumptionsTab tab;
    tab.resize(1280, 800);
    tab.setInputs(in);
    tab.show();
    QApplication::processEvents();
    // The press and the page it rebuilds each wait for the event loop.
    auto settle = [] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };
    auto shows = [&](const QString& text) {
        for (auto* l : tab.findChildren<QLabel*>())
            if (l->text() == text) return true;
        return false;
    };
    auto title = [&]() -> QLabel* {
        auto* header = tab.findChild<QWidget*>("warning-group");
        if (!header) return nullptr;
        for (auto* l : header->findChildren<QLabel*>())
            if (!l->text().isEmpty() && l->objectName() != "count" && l->text() != "SYMBOL_STARTS_LATE") return l;
        return nullptr;
    };
    ASSERT_NE(title(), nullptr);
    EXPECT_FALSE(shows("Late one."));
    QTest::mouseClick(title(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shows("Late one."));
    EXPECT_TRUE(app::AssumptionsTab::openGroups().contains("SYMBOL_STARTS_LATE"));
    ASSERT_NE(title(), nullptr);
    QTest::mouseClick(title(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shows("Late one."));
    EXPECT_FALSE(app::AssumptionsTab::openGroups().contains("SYMBOL_STARTS_LATE"));
}

// The script's fold reads "Script" and, in the secondary colour, its count of lines; a click on
// its title opens it, and the whole script is laid out in the page: however long, the box never
// scrolls up and down inside itself.
TEST_F(AssumptionsRun, TheScriptsFoldOpensOnItsTitleAndShowsEveryLine) {
    ASSERT_TRUE(ok_);
    auto run = std::make_shared<core::RunFolder>(*run_);
    std::string script = *run_->script;
    if (!script.empty() && script.back() != '\n') script += '\n';
    for (int i = 0; i < 80; ++i) script += "// line " + std::to_string(i) + "\n";
    run->script = script;
    app::AssumptionsInputs in = inputs();
    in.run = run;
    app::AssumptionsTab::showsScript() = false;
    app::AssumptionsTab tab;
    tab.resize(1280, 800);
    tab.setInputs(in);
    tab.show();
    QApplication::processEvents();
    auto* header = tab.findChild<QWidget*>("script-header");
    ASSERT_NE(header, nullptr);
    auto* count = header->findChild<QLabel*>("script-lines");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->text().endsWith(" lines, exactly as run")) << count->text().toStdString();
    EXPECT_EQ(count->palette().color(QPalette::WindowText), app::Palette::secondary(tab.palette()));
    QLabel* title = nullptr;
    for (auto* l : header->findChildren<QLabel*>())
        if (l->text() == "Script") title = l;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(tab.scriptView(), nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_NE(tab.scriptView(), nullptr);
    EXPECT_EQ(tab.scriptView()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(tab.scriptView()->document()->blockCount(), int(std::count(script.begin(), script.end(), '\n')));
    app::AssumptionsTab::showsScript() = false;
}

// The engine quotes code in its warnings between backticks: the row shows the sentence with the
// code in the code face, no backtick in sight, and reads it without them.
TEST_F(AssumptionsRun, AWarningsQuotedCodeIsDrawnAsCode) {
    ASSERT_TRUE(ok_);
    auto run = std::make_shared<core::RunFolder>(*run_);
    const std::string sentence = "on some days more securities signal than there are free slots, and the script has no "
                                 "`rank by`: they are taken in security id order";
    run->warnings = {{"NO_RANK", std::nullopt, std::nullopt, sentence}};
    app::AssumptionsInputs in = inputs();
    in.run = run;
    in.analysis = std::make_shared<kit::RunAnalysis>(*run);
    app::AssumptionsTab tab;
    tab.setInputs(in);
    QLabel* message = nullptr;
    for (auto* l : tab.findChildren<QLabel*>())
        if (l->text().contains("rank by")) message = l;
    ASSERT_NE(message, nullptr) << "the warning's sentence isn't shown";
    EXPECT_FALSE(message->text().contains('`')) << message->text().toStdString();
    EXPECT_EQ(message->textFormat(), Qt::RichText);
    EXPECT_TRUE(message->text().contains("font-family:'" + app::EditorStyle::font().family() + "'\">rank by</span>"))
        << message->text().toStdString();
    EXPECT_EQ(message->accessibleName(), "on some days more securities signal than there are free slots, and the script "
                                         "has no rank by: they are taken in security id order");
    // Beside the title the code stands as the engine names it.
    QStringList texts;
    for (auto* l : tab.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("No rank"));
    EXPECT_TRUE(texts.contains("NO_RANK"));
}

// In the pane the least window leaves the results beside the inspector, the tab fits its width:
// no part of it runs past the pane, so it never scrolls sideways; a hash too long for the pane keeps
// its start and its end, whole in its tooltip and on its copy button.
TEST_F(AssumptionsRun, TheLeastWindowsPaneHoldsTheTabWithoutScrollingSideways) {
    ASSERT_TRUE(ok_);
    app::AssumptionsTab::showsScript() = false;
    app::AssumptionsTab tab;
    tab.resize(470, 560);
    tab.setInputs(inputs());
    tab.show();
    QApplication::processEvents();
    auto* scroll = tab.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(scroll->widget())) continue;
        const QRect box(w->mapTo(scroll->widget(), QPoint(0, 0)), w->size());
        EXPECT_LT(box.right(), scroll->viewport()->width()) << w->metaObject()->className() << " "
                                                          << w->objectName().toStdString() << " runs past the pane";
    }
    const std::string& hash = run_->manifest.configHash;
    bool seen = false;
    for (auto* value : tab.findChildren<app::ElidedLabel*>("provenance-value")) {
        if (value->text().toStdString() != hash) continue;
        seen = true;
        const QString shown = value->shownText();
        EXPECT_NE(shown, value->text()) << "the hash fits: nothing to see";
        EXPECT_TRUE(shown.startsWith(value->text().left(4)) && shown.endsWith(value->text().right(4))) << shown.toStdString();
        EXPECT_LE(value->fontMetrics().horizontalAdvance(shown), value->width());
        EXPECT_TRUE(value->toolTip().contains(value->text()));
    }
    EXPECT_TRUE(seen) << "no config hash among the provenance";
}
