// The Trade Live sheet's starting cash as a user leaves or types it (also in a comma-decimal
// locale), and the import sheet's figures.
#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

#include "app/Design/SignedValue.h"
#include "app/Live/LiveSheets.h"
#include "app/Shell/ProjectSheets.h"
#include <QFileDialog>
#include "app/Design/Fonts.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "support/ScratchDir.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

class TradeLiveSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() / "Project";
        fs::create_directories(folder_);
        kit::Project::create(folder_, kit::ProjectFile{});
        client_ = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH), QString::fromStdString((dir_.path() / "engine.log").string()));
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(folder_), kit::DataLibrary::inHome(dir_.path()), *client_);
        sheetModel_ = std::make_unique<kit::TradeLiveModel>(kit::RunEntry{folder_ / "runs" / "missing", std::nullopt, "rsi2"},
                                                            "rsi2", std::nullopt, core::Money{25'000'500'000},
                                                            core::Day::fromIso("2024-06-28"));
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        sheetModel_.reset();
        model_.reset();
        client_.reset();
    }

    test::ScratchDir dir_{"trade-live-sheet"};
    fs::path folder_;
    std::unique_ptr<kit::EngineClient> client_;
    std::unique_ptr<kit::ProjectModel> model_;
    std::unique_ptr<kit::TradeLiveModel> sheetModel_;
};

}  // namespace

TEST_F(TradeLiveSheetTest, AnUntouchedCashFieldStartsInACommaLocale) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    app::TradeLiveSheet sheet(model_->live(), *sheetModel_);
    EXPECT_EQ(sheet.cashField()->text(), "25000,5");
    EXPECT_TRUE(sheet.startEnabled());
    EXPECT_TRUE(sheet.sessionPicker()->itemText(0).startsWith("The session after "));
    sheet.start();
    // The cash check passed: the model holds the amount to the micro-unit and the request went out.
    EXPECT_NE(sheetModel_->problem(), std::optional<std::string>(kit::TradeLiveModel::cashProblem));
    EXPECT_EQ(sheetModel_->cash(), core::Money{25'000'500'000});
    EXPECT_FALSE(sheetModel_->firstSession());  // the next session sends none
    EXPECT_TRUE(sheetModel_->starting());
    // The engine refuses a run folder that isn't there; the sheet stays with the reason.
    const bool ended = [&] {
        for (int i = 0; i < 600 && sheetModel_->starting(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(50);
        }
        return !sheetModel_->starting();
    }();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(sheetModel_->problem());
    EXPECT_FALSE(model_->live().liveState().tradeLive());
    QApplication::processEvents();
    EXPECT_TRUE(sheet.problemLabel()->isVisibleTo(&sheet));
}

// The sheet opens with the focus in the name and the suggested name selected: the first keys
// typed replace it.
TEST_F(TradeLiveSheetTest, TheSuggestedNameIsSelectedSoTypingReplacesIt) {
    app::TradeLiveSheet sheet(model_->live(), *sheetModel_);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.nameField()->hasFocus(); }, 5000));
    EXPECT_EQ(sheet.nameField()->selectedText(), "rsi2");
    QTest::keyClicks(sheet.nameField(), "IRA");
    EXPECT_EQ(sheet.nameField()->text(), "IRA");
}

TEST_F(TradeLiveSheetTest, CashThatIsNotPositiveIsRefusedBeforeAnyRequest) {
    app::TradeLiveSheet sheet(model_->live(), *sheetModel_);
    for (const char* typed : {"0", "-5", "letters"}) {
        sheet.cashField()->setText(typed);
        emit sheet.cashField()->textEdited(typed);
        EXPECT_TRUE(sheet.startButton()->isEnabled()) << typed;
        sheet.start();
        EXPECT_EQ(sheetModel_->problem(), std::optional<std::string>(kit::TradeLiveModel::cashProblem)) << typed;
        EXPECT_FALSE(sheetModel_->starting());
        EXPECT_EQ(sheet.cashField()->text(), typed);  // kept as typed
    }
    sheet.cashField()->setText("10000000000000");
    emit sheet.cashField()->textEdited("10000000000000");
    EXPECT_FALSE(sheet.startButton()->isEnabled());  // outside the range of money
    sheet.nameField()->setText("");
    emit sheet.nameField()->textEdited("");
    sheet.cashField()->setText("2500.50");
    emit sheet.cashField()->textEdited("2500.50");
    EXPECT_FALSE(sheet.startButton()->isEnabled());  // no name
}

// The sheet on screen, then "An earlier day": the sheet grows so the day's field keeps its whole
// height and its note every line; back to the next session, the sheet gives the room back.
// The labels "Day" the sheet shows on screen.
static int shownDayLabels(const QWidget& sheet) {
    int shown = 0;
    for (auto* label : sheet.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Day") && label->isVisible()) ++shown;
    return shown;
}

TEST_F(TradeLiveSheetTest, AnEarlierDayShowsTheDaysFieldWholeAndItsNote) {
    app::TradeLiveSheet sheet(model_->live(), *sheetModel_);
    sheet.show();
    QApplication::processEvents();
    const int before = sheet.height();
    // The next session needs no day: neither its field nor its label shows.
    EXPECT_EQ(shownDayLabels(sheet), 0);
    sheet.sessionPicker()->setCurrentIndex(1);
    QApplication::processEvents();
    QDateEdit* day = sheet.dayPicker();
    ASSERT_TRUE(day->isVisible());
    EXPECT_GE(day->height(), day->sizeHint().height());
    QLabel* note = nullptr;
    for (auto* label : day->parentWidget()->findChildren<QLabel*>())
        if (label->text().startsWith("Import every fill")) note = label;
    ASSERT_NE(note, nullptr);
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_GE(note->geometry().top(), day->geometry().bottom());
    EXPECT_EQ(shownDayLabels(sheet), 1);
    sheet.sessionPicker()->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_FALSE(day->isVisible());
    EXPECT_EQ(shownDayLabels(sheet), 0);
    EXPECT_EQ(sheet.height(), before);
}

TEST(LiveImportSheetTest, FiguresShowWhatCountsAndSkippedReasonsSorted) {
    core::LiveImportReport::FileReport f;
    f.file = "/tmp/flex.csv";
    f.format = "ibkr_flex";
    f.added = 1;
    f.waiting = 1;
    f.skipped = {{"options", 2}, {"order summary", 1}, {"Summary", 3}};
    const auto items = app::LiveImportSheet::items(f);
    std::vector<QString> labels;
    for (const auto& i : items) labels.push_back(i.label);
    EXPECT_EQ(labels, (std::vector<QString>{"Fills added", "Already there", "Statement lines", "After your data",
                                            "Skipped: Summary", "Skipped: options", "Skipped: order summary"}));
    EXPECT_EQ(items[0].value, "1");
    EXPECT_EQ(items[2].value, "0 added, 0 already there");
    EXPECT_EQ(items[3].tone, kit::Tone::loss);

    kit::LiveImportOutcome failed;
    failed.account = "IRA";
    failed.failure = "No such file.";
    app::LiveImportSheet sheet(failed);
    EXPECT_EQ(sheet.titleLabel()->text().toStdString(), "The Import Didn\u2019t Run");
}

// A file's lines the engine did not take stand under "Not imported", in the callout font at medium
// weight, each as "Line " and its number, ": " and the reason, in the warning ink.
TEST(LiveImportSheetTest, LinesNotImportedStandUnderTheirHeading) {
    core::LiveImportReport::FileReport f;
    f.file = "/tmp/flex.csv";
    f.format = "ibkr_flex";
    f.problems = {{12, "no price"}, {40, "unknown side"}};
    kit::LiveImportOutcome outcome;
    outcome.account = "IRA";
    outcome.report.emplace();
    outcome.report->files = {f};
    app::LiveImportSheet sheet(outcome);
    auto* heading = sheet.findChild<QLabel*>(QStringLiteral("notImported"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "Not imported");
    EXPECT_EQ(heading->font().weight(), QFont::Medium);
    EXPECT_EQ(heading->font().pointSizeF(), app::Fonts::style(app::TextStyle::callout).pointSizeF());
    QStringList lines;
    for (auto* l : sheet.findChildren<QLabel*>())
        if (l->text().startsWith("Line ")) lines << l->text();
    EXPECT_EQ(lines, (QStringList{"Line 12: no price", "Line 40: unknown side"}));
}

// A short report leaves no empty band between its figures and "OK"; a long one scrolls inside
// the sheet, "OK" still on it.
// An import into the account "IRA" of `files` alike broker files, each adding `added` fills.
static kit::LiveImportOutcome brokerFilesImported(size_t files, int64_t added) {
    core::LiveImportReport::FileReport f;
    f.file = "/tmp/broker.csv";
    f.format = "quillmar";
    f.added = added;
    kit::LiveImportOutcome outcome;
    outcome.account = "IRA";
    outcome.report.emplace();
    outcome.report->files.assign(files, f);
    return outcome;
}

TEST(LiveImportSheetTest, TheReportTakesItsOwnHeightUpToWhereItScrolls) {
    for (size_t files : {size_t(1), size_t(12)}) {
        SCOPED_TRACE(files);
        app::LiveImportSheet sheet(brokerFilesImported(files, 5));
        sheet.show();
        QApplication::processEvents();
        QPushButton* ok = sheet.findChild<QPushButton*>();
        ASSERT_TRUE(ok);
        const QList<app::FigureList*> lists = sheet.findChildren<app::FigureList*>();
        ASSERT_EQ(size_t(lists.size()), files);
        auto* scroll = sheet.findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        EXPECT_LE(sheet.mapFromGlobal(ok->mapToGlobal(QPoint(0, ok->height()))).y(), sheet.height());
        if (files == 1) {
            const int figuresEnd = lists.front()->mapTo(&sheet, QPoint(0, lists.front()->height())).y();
            const int okTop = ok->mapTo(&sheet, QPoint(0, 0)).y();
            // The sheet's spacing between the report and the buttons, and a few pixels.
            EXPECT_LE(okTop - figuresEnd, 12 + 6);
            EXPECT_GE(okTop, figuresEnd);
        } else {
            EXPECT_LE(scroll->height(), 360);
            EXPECT_GE(scroll->height(), 300);
        }
    }
}

// The figures of a report that fits end where "OK" ends, as drawn; a report that scrolls keeps
// its figures clear of the scroll bar.
TEST(LiveImportSheetTest, TheFiguresEndWhereOkEndsAndClearOfTheScrollBar) {
    for (size_t files : {size_t(1), size_t(12)}) {
        SCOPED_TRACE(files);
        app::LiveImportSheet sheet(brokerFilesImported(files, 31));
        sheet.show();
        QApplication::processEvents();
        QPushButton* ok = sheet.findChild<QPushButton*>();
        ASSERT_TRUE(ok);
        const QList<app::FigureList*> lists = sheet.findChildren<app::FigureList*>();
        ASSERT_FALSE(lists.isEmpty());
        auto* value = lists.front()->valueAt(0);
        const QImage picture = sheet.grab().toImage();
        const QColor ground = sheet.palette().color(QPalette::Window);
        // The rightmost pixel of the first figure's text (31), across its row.
        const QRect row(value->mapTo(&sheet, QPoint(0, 0)), value->size());
        int textEnd = -1;
        for (int x = 0; x < picture.width(); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                if (x >= row.left() && std::abs(c.lightness() - ground.lightness()) > 60) textEnd = std::max(textEnd, x);
            }
        ASSERT_GE(textEnd, 0) << "no figure drawn";
        auto* scroll = sheet.findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        if (!scroll->verticalScrollBar()->isVisible()) {
            const int okRight = ok->mapTo(&sheet, QPoint(ok->width() - 1, 0)).x();
            EXPECT_LE(std::abs(textEnd - okRight), 3) << textEnd << " against " << okRight;
        } else {
            const int barLeft = scroll->verticalScrollBar()->mapTo(&sheet, QPoint(0, 0)).x();
            EXPECT_GE(barLeft - textEnd, 8) << textEnd << " against the bar at " << barLeft;
        }
    }
}

// The open panel for broker files says what to choose in a line of its own under its fields, not
// only in a tip: several files, no folders.
TEST(BrokerFilesPanel, ItsMessageStandsUnderItsFields) {
    auto panel = app::ProjectSheets::brokerFilesPanel(nullptr);
    EXPECT_EQ(panel->windowTitle(), "Import Broker Files");
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->show();
    QApplication::processEvents();
    auto* note = panel->findChild<QLabel*>(QStringLiteral("panelMessage"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QString::fromUtf8("Choose an Interactive Brokers Flex Query export, or Quillmar\u2019s fills or "
                                              "statement CSV."));
    panel->hide();
}
