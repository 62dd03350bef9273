// The evening routine sheet over a window model of the sample project with the real engine: what
// each section shows and hides as the user switches things, Save, Run Now with its spinner and the
// last run's rows, and the sheet following the model's Evening Routine… command.
#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimeEdit>

#include "app/Design/Fonts.h"
#include "app/Evening/EveningSheet.h"
#include "kit/App/ProjectLink.h"
#include "kit/Model/EveningSheetModel.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using Permission = EveningSheetModel::Permission;

namespace {

template <class W = QWidget>
W* child(QWidget& in, const QString& name) {
    return in.findChild<W*>(name);
}

bool showing(QWidget& in, const QString& name) {
    QWidget* w = in.findChild<QWidget*>(name);
    return w && w->isVisibleTo(&in);
}

QString text(QWidget& in, const QString& name) {
    auto* l = in.findChild<QLabel*>(name);
    return l ? l->text() : QString();
}

QStringList stepTexts(QWidget& in) {
    QStringList out;
    for (auto* l : in.findChildren<QLabel*>("step")) out << l->text();
    return out;
}

class EveningSheetTest : public ProjectFlowTest {
protected:
    std::vector<std::vector<std::string>> systemctlCalls;
    fs::path units() { return home() / ("units-" + std::to_string(reinterpret_cast<uintptr_t>(this))); }

    std::unique_ptr<app::EveningSheet> makeSheet(ProjectModel& m, std::shared_ptr<EveningSheetModel> model,
                                                 Permission permission = Permission::allowed) {
        auto sheet = std::make_unique<app::EveningSheet>(
            std::move(model), app::EveningSheet::Project{m.evening(), m.projectData(), m.jobs(), m.folder()});
        sheet->systemctl = [this](const std::vector<std::string>& args) { systemctlCalls.push_back(args); };
        sheet->readPermission = [permission] { return permission; };
        sheet->show();
        return sheet;
    }
};

}  // namespace

TEST_F(EveningSheetTest, SectionsFollowTheSwitches) {
    ProjectModel& m = openSample(freshFolder());
    const LiveAccountEntry main{m.folder() / "live" / "main", "Main Account"};
    auto model = std::make_shared<EveningSheetModel>(EveningRoutine(), std::nullopt, std::vector<LiveAccountEntry>{main},
                                                     m.evening().scanPaths(), EveningAgent{m.folder()}, units());
    std::optional<QString> chosen;
    QStringList titles;
    auto sheet = makeSheet(m, model, Permission::denied);
    sheet->chooseFolder = [&](const QString& title) {
        titles << title;
        return chosen;
    };
    QWidget& s = *sheet;

    // The generated sample data has no folder to read.
    EXPECT_EQ(child<QLabel>(s, "dataPath")->toolTip(), "The data has no folder");
    EXPECT_FALSE(child(s, "useDataOwn"));
    child<QPushButton>(s, "chooseData")->click();  // cancelled: nothing changes
    EXPECT_FALSE(model->routine().dataSource);
    chosen = QDir::homePath() + "/exports";
    child<QPushButton>(s, "chooseData")->click();
    EXPECT_EQ(titles.back(), "Choose the data\u2019s source folder");
    EXPECT_EQ(model->routine().dataSource, chosen->toStdString());
    EXPECT_EQ(child<QLabel>(s, "dataPath")->toolTip(), "~/exports");
    ASSERT_TRUE(child(s, "useDataOwn"));
    child<QPushButton>(s, "useDataOwn")->click();
    EXPECT_FALSE(model->routine().dataSource);
    EXPECT_FALSE(child(s, "useDataOwn"));
    EXPECT_EQ(child<QLabel>(s, "dataPath")->toolTip(), "The data has no folder");
    child<QComboBox>(s, "files")->activated(1);
    EXPECT_EQ(model->routine().partial, true);

    // An account switched on shows where its file lands and its pattern; typing keeps the field.
    EXPECT_FALSE(child(s, "noAccounts"));
    EXPECT_FALSE(child(s, "pattern:main"));
    child<QCheckBox>(s, "account:main")->click();
    EXPECT_EQ(child<QLabel>(s, "accountFolder:main")->toolTip(), "~/Downloads");
    auto* pattern = child<QLineEdit>(s, "pattern:main");
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->text(), "*.csv");
    pattern->setFocus();
    QTest::keyClicks(pattern, "U1");
    EXPECT_EQ(model->line(main)->pattern, "*.csvU1");
    EXPECT_EQ(child<QLineEdit>(s, "pattern:main"), pattern);  // the same field: the form was not rebuilt
    chosen = "/srv/broker";
    child<QPushButton>(s, "chooseAccount:main")->click();
    EXPECT_EQ(titles.back(), "Where does Main Account\u2019s broker file land?");
    EXPECT_EQ(child<QLabel>(s, "accountFolder:main")->toolTip(), "/srv/broker");
    child<QCheckBox>(s, "account:main")->click();
    EXPECT_FALSE(child(s, "pattern:main"));
    EXPECT_TRUE(model->routine().accounts.empty());

    // Orders.
    EXPECT_FALSE(child(s, "ordersFolder"));
    child<QCheckBox>(s, "orders")->click();
    EXPECT_EQ(child<QLabel>(s, "ordersFolder")->toolTip(), "~/Documents");
    EXPECT_EQ(child<QComboBox>(s, "writtenAs")->currentIndex(), 0);
    child<QComboBox>(s, "writtenAs")->activated(1);
    EXPECT_EQ(model->routine().orders->templateName, "ibkr-basket");

    // The sample's scan script, and its footer.
    const QString scanBox = "scan:" + QString::fromStdString(script(m, "oversold_above_trend").relativePath);
    ASSERT_TRUE(child(s, scanBox));
    EXPECT_TRUE(child(s, "scansFooter"));
    // Every text the sheet shows is set at the least legible size or larger.
    for (QLabel* label : s.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&s) || label->text().isEmpty()) continue;
        const QFontInfo drawn(label->font());
        EXPECT_GE(drawn.pointSizeF(), app::Fonts::minimumPoints - 0.05) << label->objectName().toStdString();
    }
    EXPECT_FALSE(child(s, "noScans"));
    child<QCheckBox>(s, scanBox)->click();
    EXPECT_EQ(model->routine().scans.size(), 1u);

    // The schedule: hidden while off; on, with the notifications that can't be posted.
    EXPECT_FALSE(child(s, "days"));
    EXPECT_FALSE(child(s, "scheduleNote"));
    child<QCheckBox>(s, "schedule")->click();
    EXPECT_TRUE(model->scheduleOn());
    ASSERT_TRUE(child(s, "time"));
    EXPECT_EQ(child<QTimeEdit>(s, "time")->time(), QTime(17, 30));
    EXPECT_NE(text(s, "scheduleNote").indexOf("~/.config/systemd/user"), -1);
    EXPECT_EQ(model->notifications(), Permission::denied);
    EXPECT_TRUE(text(s, "notifications").startsWith("Notifications are off for Quillmar"));
    EXPECT_TRUE(child(s, "symbol:bell.slash"));
    child<QTimeEdit>(s, "time")->setTime(QTime(21, 5));
    EXPECT_EQ(model->time(), (EveningRoutine::TimeOfDay{21, 5}));

    // Save writes the routine and the units, and shows nothing wrong.
    ASSERT_TRUE(sheet->save());
    EXPECT_FALSE(showing(s, "problem"));
    auto stored = EveningRoutine::read(m.folder());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, model->routine());
    EXPECT_EQ(stored->time, (EveningRoutine::TimeOfDay{21, 5}));
    EXPECT_TRUE(EveningAgent{m.folder()}.isScheduled(units()));
    EXPECT_FALSE(systemctlCalls.empty());
    // A failing systemctl shows its sentence under the form.
    sheet->systemctl = [](const std::vector<std::string>& args) {
        if (args.at(0) == "enable") throw std::runtime_error("systemctl enable failed: Access denied");
    };
    EXPECT_FALSE(sheet->save());
    EXPECT_TRUE(showing(s, "problem"));
    EXPECT_EQ(text(s, "problem"), "systemctl enable failed: Access denied");
}

// Every section's fields start in one column, an account's indented rows included, so the eye
// runs straight down the form.
TEST_F(EveningSheetTest, TheFieldsOfEverySectionStandInOneColumn) {
    ProjectModel& m = openSample(freshFolder());
    const LiveAccountEntry main{m.folder() / "live" / "main", "Main Account"};
    auto model = std::make_shared<EveningSheetModel>(EveningRoutine(), std::nullopt, std::vector<LiveAccountEntry>{main},
                                                     m.evening().scanPaths(), EveningAgent{m.folder()}, units());
    auto sheet = makeSheet(m, model, Permission::allowed);
    QWidget& s = *sheet;
    child<QCheckBox>(s, "account:main")->click();
    child<QCheckBox>(s, "orders")->click();
    child<QCheckBox>(s, "schedule")->click();
    QApplication::processEvents();
    auto x = [&](const QString& name) {
        QWidget* w = child(s, name);
        return w ? w->mapTo(&s, QPoint(0, 0)).x() : -1;
    };
    const int column = x("files");
    ASSERT_GT(column, 0);
    for (const char* field : {"pattern:main", "writtenAs", "days", "time"}) EXPECT_EQ(x(field), column) << field;
}

TEST_F(EveningSheetTest, RunNowRunsTheRoutineAndShowsItsSteps) {
    ProjectModel& m = openSample(freshFolder());
    EveningRoutine routine;
    routine.scans = {{script(m, "oversold_above_trend").relativePath}, {"scans/gone.qlm"}};
    auto model = std::make_shared<EveningSheetModel>(routine, std::nullopt, std::vector<LiveAccountEntry>{},
                                                     m.evening().scanPaths(), EveningAgent{m.folder()}, units());
    auto sheet = makeSheet(m, model);
    QWidget& s = *sheet;
    EXPECT_TRUE(child(s, "noAccounts"));
    EXPECT_FALSE(showing(s, "lastRun"));
    EXPECT_FALSE(showing(s, "running"));
    // The gone scan is still offered, switched on.
    ASSERT_TRUE(child<QCheckBox>(s, "scan:scans/gone.qlm"));
    EXPECT_TRUE(child<QCheckBox>(s, "scan:scans/gone.qlm")->isChecked());

    // A routine that can't be written runs nothing.
    fs::create_directories(EveningRoutine::url(m.folder()) / "in-the-way");
    sheet->runNowButton()->click();
    EXPECT_FALSE(m.evening().eveningRunning());
    EXPECT_FALSE(text(s, "problem").isEmpty());
    EXPECT_FALSE(EveningResult::read(m.folder()));
    fs::remove_all(EveningRoutine::url(m.folder()));

    // A schedule that can't be set is said, and the routine written runs all the same.
    model->setScheduleOn(true);
    const auto recording = sheet->systemctl;
    sheet->systemctl = [](const std::vector<std::string>& args) {
        if (args.at(0) == "enable") throw std::runtime_error("systemctl enable failed: no");
    };
    sheet->runNowButton()->click();
    EXPECT_TRUE(m.evening().eveningRunning());
    EXPECT_EQ(text(s, "problem"), "systemctl enable failed: no The routine runs now all the same.");
    ASSERT_TRUE(spinUntil([&] { return !m.evening().eveningRunning(); }, 300000));
    EXPECT_TRUE(EveningResult::read(m.folder()));
    sheet->systemctl = recording;
    model->setScheduleOn(false);

    // Return runs it: saved first, the buttons off and the spinner on while it runs.
    QTest::keyClick(&s, Qt::Key_Return);
    EXPECT_TRUE(EveningRoutine::read(m.folder()));
    EXPECT_TRUE(m.evening().eveningRunning());
    EXPECT_TRUE(showing(s, "running"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->runNowButton()->isEnabled());
    EXPECT_TRUE(sheet->closeButton()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !m.evening().eveningRunning(); }, 300000));
    EXPECT_FALSE(showing(s, "running"));
    EXPECT_FALSE(showing(s, "problem"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    EXPECT_TRUE(sheet->runNowButton()->isEnabled());

    ASSERT_TRUE(spinUntil([&] { return model->result().has_value(); }, 10000));
    EXPECT_TRUE(showing(s, "lastRun"));
    EXPECT_TRUE(text(s, "lastRunHeading").startsWith("Last run, "));
    const QStringList steps = stepTexts(s);
    ASSERT_EQ(steps.size(), 3);
    EXPECT_TRUE(steps[0].startsWith("Data: ")) << steps[0].toStdString();
    EXPECT_TRUE(steps[1].contains(" on ")) << steps[1].toStdString();
    EXPECT_EQ(steps[2], "Scan scans/gone.qlm: The project has no script scans/gone.qlm.");
    EXPECT_TRUE(child(s, "symbol:minus.circle"));
    EXPECT_TRUE(child(s, "symbol:checkmark.circle"));
    EXPECT_TRUE(child(s, "symbol:exclamationmark.triangle"));

    // Escape closes without saving.
    child<QCheckBox>(s, "scan:scans/gone.qlm")->click();
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(EveningRoutine::read(m.folder())->scans.size(), 2u);
}

TEST_F(EveningSheetTest, TheSheetFollowsTheModel) {
    // A stopped run nobody has seen shows once the window's model has started.
    const fs::path folder = freshFolder();
    makeSample(folder);
    EveningResult stopped(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    stopped.steps = {{"Data", EveningResult::Outcome::stopped, "The folder ~/x isn\u2019t there."}};
    stopped.finished = stopped.started;
    stopped.write(folder);
    ProjectModel& m = open(folder);
    m.evening().eveningAgentFolder = units();
    // The application starts in the background, whatever windows earlier tests showed.
    bool inFront = false;
    m.jobs().isApplicationActive = [&inFront] { return inFront; };
    QMainWindow window;
    app::EveningSheet::follow({m.evening(), m.projectData(), m.jobs(), m.folder()}, m.startup(), &window);
    started(m);
    ASSERT_TRUE(m.evening().eveningSheet());
    auto* sheet = window.findChild<app::EveningSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(&sheet->model(), m.evening().eveningSheet().get());
    EXPECT_EQ(stepTexts(*sheet), QStringList{"Data: The folder ~/x isn\u2019t there."});
    EXPECT_TRUE(EveningResult::read(folder)->seen);
    // With the application in the background the sheet waits, and opens once it is in front.
    EXPECT_FALSE(sheet->isVisible()) << "a sheet took the focus while the application was in the background";
    inFront = true;
    window.show();
    window.activateWindow();
    // The desktop says so when the application comes to the front; on the offscreen platform an
    // application stays in front once a window was shown, so the test says it itself.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(spinUntil([&] { return sheet->isVisible(); }, 5000)) << "the sheet never opened";
    sheet->closeButton()->click();
    EXPECT_FALSE(m.evening().eveningSheet());
    ASSERT_TRUE(spinUntil([&] { return !window.findChild<app::EveningSheet*>(); }, 5000));

    // The Run menu's Evening Routine… through the window's link: an empty routine, the schedule off.
    kit::ProjectLink link(m);
    EXPECT_TRUE(link.canPerform(kit::Command::eveningRoutine));
    link.perform(kit::Command::eveningRoutine);
    ASSERT_TRUE(m.evening().eveningSheet());
    sheet = window.findChild<app::EveningSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(m.evening().eveningSheet()->routine(), EveningRoutine());
    EXPECT_FALSE(m.evening().eveningSheet()->scheduleOn());
    // Opening it again replaces the sheet on screen.
    m.evening().showEvening();
    ASSERT_TRUE(spinUntil([&] { return window.findChildren<app::EveningSheet*>().size() == 1; }, 5000));
    EXPECT_EQ(&window.findChild<app::EveningSheet*>()->model(), m.evening().eveningSheet().get());
}

// Run Now pressed from the keys: while the routine runs the button is off and the focus goes on to
// the form; once it has run, Run Now has the focus again, so Return runs it again rather than
// pressing the form's first button (a folder's Choose…).
TEST_F(EveningSheetTest, RunNowHasTheFocusAgainOnceTheRoutineHasRun) {
    ProjectModel& m = openSample(freshFolder());
    auto model = std::make_shared<EveningSheetModel>(EveningRoutine{}, std::nullopt, std::vector<LiveAccountEntry>{},
                                                     m.evening().scanPaths(), EveningAgent{m.folder()}, units());
    auto sheet = makeSheet(m, model);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    sheet->runNowButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(spinUntil([&] { return sheet->runNowButton()->hasFocus(); }, 5000));
    m.evening().setEveningRunning(true);
    QApplication::processEvents();
    EXPECT_FALSE(sheet->runNowButton()->isEnabled());
    EXPECT_FALSE(sheet->runNowButton()->hasFocus());
    m.evening().setEveningRunning(false);
    QApplication::processEvents();
    EXPECT_TRUE(sheet->runNowButton()->isEnabled());
    EXPECT_TRUE(sheet->runNowButton()->hasFocus());
    // The button Return presses: the one with the focus, or the default when the focus is on none.
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, sheet->runNowButton());

    // Started with the focus on another control, the routine run doesn't hand it to Run Now.
    sheet->saveButton()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    m.evening().setEveningRunning(true);
    QApplication::processEvents();
    m.evening().setEveningRunning(false);
    QApplication::processEvents();
    EXPECT_FALSE(sheet->runNowButton()->hasFocus());
}

// While the routine runs, words stand beside the spinner: what it does, and while another job of the
// window holds the engine (whose replays and scans queue behind it), that it waits for that job.
// They stand whole between the spinner and the buttons, and go with the run.
TEST_F(EveningSheetTest, WhileItRunsTheSheetSaysWhatTheRoutineWaitsFor) {
    ProjectModel& m = openSample(freshFolder());
    auto model = std::make_shared<EveningSheetModel>(EveningRoutine{}, std::nullopt, std::vector<LiveAccountEntry>{},
                                                     m.evening().scanPaths(), EveningAgent{m.folder()}, units());
    auto sheet = makeSheet(m, model);
    QLabel* note = sheet->runningNote();
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(sheet.get()));

    struct Case {
        std::optional<JobKind> job;
        QString said;
    };
    const Case cases[] = {{JobKind::search, QStringLiteral("Waiting for the search to finish\u2026")},
                          {JobKind::stress, QStringLiteral("Waiting for the stress tests to finish\u2026")},
                          {std::nullopt, QStringLiteral("Running the routine\u2026")}};
    m.evening().setEveningRunning(true);
    for (const Case& c : cases) {
        if (c.job) {
            ActiveRun job;
            job.kind = *c.job;
            job.folder = m.folder() / "runs" / "going";
            m.jobs().setActiveRun(job);
        } else {
            m.jobs().setActiveRun(std::nullopt);
        }
        QApplication::processEvents();
        ASSERT_TRUE(note->isVisibleTo(sheet.get())) << c.said.toStdString();
        EXPECT_EQ(note->text(), c.said);
        // Whole, after the spinner and before Close, on the buttons' line.
        auto* spinner = sheet->findChild<QWidget*>(QStringLiteral("running"));
        ASSERT_NE(spinner, nullptr);
        const QRect at = note->geometry();
        EXPECT_GE(at.width(), note->fontMetrics().horizontalAdvance(c.said)) << c.said.toStdString();
        EXPECT_GE(at.left(), spinner->geometry().right());
        EXPECT_LE(at.right(), sheet->closeButton()->geometry().left());
        EXPECT_LT(std::abs(at.center().y() - sheet->closeButton()->geometry().center().y()), 4);
    }
    m.evening().setEveningRunning(false);
    QApplication::processEvents();
    EXPECT_FALSE(note->isVisibleTo(sheet.get()));
}

// The data row names the folder the window's data is read from unless the routine names its own,
// and follows the window's data entry as it changes while the sheet is open.
TEST_F(EveningSheetTest, TheDataRowFollowsTheWindowsDataEntry) {
    ProjectModel& m = openSample(freshFolder());
    auto model = std::make_shared<EveningSheetModel>(EveningRoutine{}, std::nullopt, std::vector<LiveAccountEntry>{},
                                                     m.evening().scanPaths(), EveningAgent{m.folder()}, units());
    auto sheet = makeSheet(m, model);
    ASSERT_TRUE(m.projectData().dataEntry());
    EXPECT_EQ(child<QLabel>(*sheet, "dataPath")->toolTip(), "The data has no folder");

    DataEntry exported = *m.projectData().dataEntry();
    exported.source = DataSource::csv((QDir::homePath() + "/exports/daily").toStdString());
    m.projectData().setDataEntry(exported);
    QApplication::processEvents();
    EXPECT_EQ(child<QLabel>(*sheet, "dataPath")->toolTip(), "~/exports/daily");

    // The routine's own folder goes before the window's.
    sheet->chooseFolder = [](const QString&) { return std::optional<QString>(QDir::homePath() + "/own"); };
    child<QPushButton>(*sheet, "chooseData")->click();
    EXPECT_EQ(child<QLabel>(*sheet, "dataPath")->toolTip(), "~/own");
    exported.source = DataSource::csv((QDir::homePath() + "/exports/weekly").toStdString());
    m.projectData().setDataEntry(exported);
    QApplication::processEvents();
    EXPECT_EQ(child<QLabel>(*sheet, "dataPath")->toolTip(), "~/own");

    // Back on the window's data, the row shows the entry as it is now.
    child<QPushButton>(*sheet, "useDataOwn")->click();
    EXPECT_EQ(child<QLabel>(*sheet, "dataPath")->toolTip(), "~/exports/weekly");
    m.projectData().setDataEntry(std::nullopt);
    QApplication::processEvents();
    EXPECT_EQ(child<QLabel>(*sheet, "dataPath")->toolTip(), "The data has no folder");
}
