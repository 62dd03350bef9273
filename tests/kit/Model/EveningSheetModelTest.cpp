// The evening sheet's model: what it opens on, the edits the sheet's controls make, and Save with
// the schedule's units through a recorded systemctl.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/io/Files.h"
#include "kit/Model/EveningSheetModel.h"
#include "kit/Model/ProjectError.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Edits an EveningSheetModel through the calls its controls make, then checks three things: the
// routine it holds, the routine.json that Save writes, and the timer units left in a temporary
// folder. A recorder takes the place of systemctl, noting each argument list and throwing for the
// commands a test names, so the schedule is exercised without a service manager. Every model the
// fixture makes looks at the same units folder, so one made after a Save shows what a reopened
// sheet would. Within a test the steps build on each other, so their order matters.
struct Systemctl {
    std::vector<std::vector<std::string>> made;
    std::set<std::string> failing;
    EveningAgent::Systemctl runner() {
        // The runner keeps a pointer to this recorder, so the recorder must outlive every call
        // made through it. That also lets a test change what fails between two Saves.
        return [this](const std::vector<std::string>& args) {
            // Noted before the failure check, so a call that then throws is still in the list.
            made.push_back(args);
            if (failing.count(args.at(0))) throw ProjectError("systemctl " + args[0] + " failed: Unit not found.");
        };
    }
};

// gtest builds a new fixture for each test, so each starts with an empty project folder. The units
// folder is only named here, not created: until something is installed, the schedule reads off.
class SheetTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path project() const { return root() / "Project"; }
    fs::path units() const { return root() / "units"; }
    void SetUp() override { fs::create_directories(project()); }

    // The routine stores the last part of an account's path, not its title: the entry at
    // /p/live/main becomes the line "main", never "Main Account".
    const LiveAccountEntry a{"/p/live/main", "Main Account"};
    const LiveAccountEntry b{"/p/live/coins", "Coins"};

    std::unique_ptr<EveningSheetModel> make(EveningRoutine routine = {}, std::vector<std::string> scans = {"scans/a.qlm", "scans/b.qlm"}) {
        return std::make_unique<EveningSheetModel>(std::move(routine), std::nullopt, std::vector<LiveAccountEntry>{a, b},
                                                   std::move(scans), EveningAgent{project()}, units());
    }
};

}  // namespace

TEST_F(SheetTest, OpensOnTheRoutineOrTheDefaults) {
    auto m = make();
    EXPECT_EQ(m->routine(), EveningRoutine());
    EXPECT_FALSE(m->scheduleOn());
    // The routine holds no time here, so 17:30 is the model's own default, shown while the
    // schedule is off.
    EXPECT_EQ(m->time(), (EveningRoutine::TimeOfDay{17, 30}));
    EXPECT_FALSE(m->problem());
    EXPECT_FALSE(m->notifications());
    EXPECT_EQ(m->files(), EveningSheetModel::Files::asLastUpdate);

    EveningRoutine stored;
    stored.time = EveningRoutine::TimeOfDay{6, 5};
    // One scan the project lists and one it doesn't. The offered list is the project's own in its
    // order, then the stored extras, while the routine keeps its stored order.
    stored.scans = {{"scans/gone.qlm"}, {"scans/b.qlm"}};
    m = make(stored);
    EXPECT_EQ(m->time(), (EveningRoutine::TimeOfDay{6, 5}));
    // A scan the project no longer has is still offered, after the project's, and shows on.
    EXPECT_EQ(m->scans(), (std::vector<std::string>{"scans/a.qlm", "scans/b.qlm", "scans/gone.qlm"}));
    EXPECT_TRUE(m->isScanned("scans/gone.qlm"));
    EXPECT_FALSE(m->isScanned("scans/a.qlm"));
    m->setScanned(false, "scans/gone.qlm");
    EXPECT_EQ(m->routine().scans, (std::vector<EveningRoutine::Scan>{{"scans/b.qlm"}}));

    // The schedule reads on when the project's units are there, whatever the routine holds.
    Systemctl calls;
    // install writes the unit files itself and only goes through the runner for systemctl, so the
    // recorder is enough to make the schedule read on. The model made next has a routine without a
    // time and still shows it on.
    EveningAgent{project()}.install({21, 0}, EveningRoutine::Days::weekdays, units(), calls.runner());
    EXPECT_TRUE(make()->scheduleOn());
}

TEST_F(SheetTest, EditsFollowTheControls) {
    auto m = make();
    int changes = 0;
    // The signal names the member that changed. Only "routine" is counted, so other notifications
    // can't disturb the total; the four scan switches below must give exactly four.
    QObject::connect(m.get(), &EveningSheetModel::changed, [&](const QString& member) {
        if (member == "routine") ++changes;
    });

    // Scans run in the order they were switched on.
    m->setScanned(true, "scans/a.qlm");
    m->setScanned(true, "scans/b.qlm");
    m->setScanned(false, "scans/a.qlm");
    m->setScanned(true, "scans/a.qlm");
    // On a, on b, off a, on a: switching off drops the entry and switching on appends it, so b now
    // runs before a.
    EXPECT_EQ(m->routine().scans, (std::vector<EveningRoutine::Scan>{{"scans/b.qlm"}, {"scans/a.qlm"}}));
    EXPECT_EQ(changes, 4);

    // An account switched on starts from the defaults, also after it was changed and switched off.
    EXPECT_FALSE(m->line(a));
    m->setIncluded(true, a);
    EXPECT_EQ(m->line(a), (EveningRoutine::Account{"main", "~/Downloads", "*.csv"}));
    // Two edits to one field each: the second must start from the line the first left, so both the
    // pattern and the folder are there afterwards.
    m->update(a, [](EveningRoutine::Account& line) { line.pattern = "U1234567*.csv"; });
    m->update(a, [](EveningRoutine::Account& line) { line.folder = "/broker"; });
    EXPECT_EQ(m->line(a), (EveningRoutine::Account{"main", "/broker", "U1234567*.csv"}));
    m->update(b, [](EveningRoutine::Account& line) { line.pattern = "never"; });  // not included: nothing
    EXPECT_FALSE(m->line(b));
    m->setIncluded(false, a);
    m->setIncluded(true, a);
    EXPECT_EQ(m->line(a), (EveningRoutine::Account{"main", "~/Downloads", "*.csv"}));

    // An account the project no longer lists keeps its step.
    EveningRoutine stored;
    // Two lines for "main": the first, /y, is the one shown. Including the account again replaces
    // both with a single default line, and "deleted" stays in front of it.
    stored.accounts = {{"deleted", "/x", "*.csv"}, {"main", "/y", "a*"}, {"main", "/z", "b*"}};
    m = make(stored);
    EXPECT_EQ(m->line(a), (EveningRoutine::Account{"main", "/y", "a*"}));
    m->setIncluded(true, a);
    EXPECT_EQ(m->routine().accounts,
              (std::vector<EveningRoutine::Account>{{"deleted", "/x", "*.csv"}, {"main", "~/Downloads", "*.csv"}}));

    // Orders: on as a list in ~/Documents; another template shows as the list until the list is chosen.
    stored = {};
    stored.orders = EveningRoutine::Orders{"/o", "~/my template.csv"};
    m = make(stored);
    EXPECT_FALSE(m->writesBasket());
    // Choosing the basket overwrites the stored template name, so switching it off again gives
    // "default" and not the custom file the routine came with.
    m->setWritesBasket(true);
    EXPECT_EQ(m->routine().orders->templateName, "ibkr-basket");
    m->setWritesBasket(false);
    EXPECT_EQ(m->routine().orders->templateName, "default");
    m->setOrdersFolder("/out");
    EXPECT_EQ(m->routine().orders, (EveningRoutine::Orders{"/out", "default"}));
    m->setOrdersOn(false);
    EXPECT_FALSE(m->routine().orders);
    // With orders off there is nothing to hold a folder, so the call has no effect. Switching on
    // afterwards starts from ~/Documents, not from "/out" or "/ignored".
    m->setOrdersFolder("/ignored");
    EXPECT_FALSE(m->routine().orders);
    m->setOrdersOn(true);
    EXPECT_EQ(m->routine().orders, (EveningRoutine::Orders{"~/Documents", "default"}));

    // The data's files and source.
    const std::vector<std::pair<EveningSheetModel::Files, std::optional<bool>>> files = {
        {EveningSheetModel::Files::newestDays, true},
        {EveningSheetModel::Files::wholeExport, false},
        {EveningSheetModel::Files::asLastUpdate, std::nullopt}};
    // The choice maps onto an optional bool, so "as last update" is the unset value and differs
    // from false, which means the whole export. Each choice is checked in both directions.
    for (const auto& [choice, partial] : files) {
        m->setFiles(choice);
        EXPECT_EQ(m->routine().partial, partial);
        EXPECT_EQ(m->files(), choice);
    }
    m->setDataSource("/exports");
    EXPECT_EQ(m->routine().dataSource, "/exports");
    m->setDataSource(std::nullopt);
    EXPECT_FALSE(m->routine().dataSource);
}

TEST_F(SheetTest, SaveWritesTheRoutineAndTheSchedule) {
    Systemctl calls;
    auto m = make();
    m->setScanned(true, "scans/a.qlm");
    // The time is set while the schedule is off. It stays in the model but not in the routine, so
    // the file has none and a model made from that file shows 17:30; once the schedule is on, 6:05
    // comes back.
    m->setTime({6, 5});
    // Off with no units: the routine without a time, and systemctl is never asked.
    ASSERT_TRUE(m->save(project(), calls.runner()));
    EXPECT_TRUE(calls.made.empty());
    auto stored = EveningRoutine::read(project());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->time);
    EXPECT_EQ(*stored, m->routine());
    EXPECT_EQ(make(*stored)->time(), (EveningRoutine::TimeOfDay{17, 30}));

    // On: the time is kept and the timer installed for it.
    m->setScheduleOn(true);
    m->setDays(EveningRoutine::Days::everyDay);
    ASSERT_TRUE(m->save(project(), calls.runner()));
    stored = EveningRoutine::read(project());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->time, (EveningRoutine::TimeOfDay{6, 5}));
    EXPECT_EQ(*stored, m->routine());
    const EveningAgent agent{project()};
    EXPECT_TRUE(agent.isScheduled(units()));
    // The hour is written without a leading zero and the minute with two digits, so 6:05 reads
    // "6:05:00". Every day has no weekday part before the date.
    EXPECT_NE(core::readFile(agent.timerFile(units())).find("OnCalendar=*-*-* 6:05:00"), std::string::npos);
    EXPECT_EQ(calls.made.back(), (std::vector<std::string>{"enable", "--now", agent.label() + ".timer"}));

    // Enabling fails: the routine is written, the sentence shows, and no units are left behind.
    calls.failing = {"enable"};
    m->setTime({7, 0});
    EXPECT_FALSE(m->save(project(), calls.runner()));
    EXPECT_EQ(m->problem(), "systemctl enable failed: Unit not found.");
    EXPECT_EQ(EveningRoutine::read(project())->time, (EveningRoutine::TimeOfDay{7, 0}));
    EXPECT_FALSE(agent.isInstalled(units()));
    EXPECT_FALSE(make()->scheduleOn());

    // The next Save clears the problem; switching off removes the units.
    calls.failing.clear();
    // The switch isn't set again: the model's own schedule stayed on through the failed Save, so a
    // plain retry installs the units.
    ASSERT_TRUE(m->save(project(), calls.runner()));
    EXPECT_FALSE(m->problem());
    EXPECT_TRUE(agent.isInstalled(units()));
    m->setScheduleOn(false);
    ASSERT_TRUE(m->save(project(), calls.runner()));
    EXPECT_FALSE(agent.isInstalled(units()));
    EXPECT_FALSE(EveningRoutine::read(project())->time);

    // The routine can't be written: its sentence shows, the edits stay, the schedule is not touched.
    m->setScheduleOn(true);
    calls.made.clear();
    // A regular file where the project folder should be, so routine.json can't be written inside
    // it. Writing comes first, so Save must stop before any systemctl call.
    const fs::path notAFolder = root() / "file";
    core::writeFileAtomically(notAFolder, "x");
    EXPECT_FALSE(m->save(notAFolder, calls.runner()));
    ASSERT_TRUE(m->problem());
    EXPECT_NE(m->problem()->find("file"), std::string::npos) << *m->problem();
    EXPECT_TRUE(calls.made.empty());
    EXPECT_FALSE(agent.isInstalled(units()));
    // The 7:00 outlasted the Save with the schedule off, which removed the time from the file but
    // not from the model.
    EXPECT_EQ(m->routine().time, (EveningRoutine::TimeOfDay{7, 0}));
}

TEST(EveningSheetPaths, ShowTheHomeAsTilde) {
    const std::string home = QDir::homePath().toStdString();
    EXPECT_EQ(EveningSheetModel::shownPath("~/Downloads"), "~/Downloads");
    EXPECT_EQ(EveningSheetModel::shownPath(home + "/Documents/orders"), "~/Documents/orders");
    EXPECT_EQ(EveningSheetModel::shownPath(home), "~");
    EXPECT_EQ(EveningSheetModel::shownPath("/srv/exports"), "/srv/exports");
    // The home's text is a prefix here but the path lies beside the home, not in it. With a home
    // of /home/u, /home/ux/other must stay whole, so the match has to end at a path separator.
    EXPECT_EQ(EveningSheetModel::shownPath(home + "x/other"), home + "x/other");
}

TEST_F(SheetTest, AnUnreadableRoutineIsToldApartFromAMissingOneAndSetAsideUnderAFreeName) {
    EXPECT_FALSE(EveningRoutine::unreadable(project())) << "missing";
    EveningRoutine().write(project());
    EXPECT_FALSE(EveningRoutine::unreadable(project())) << "readable";
    // JSON cut off midway, JSON that isn't an object, and a valid object of another format. The
    // last one stays on disk and is the content the set-aside file must hold below.
    for (const std::string bytes : {"{\"format\": \"qlm-rou", "[]", "{\"format\": \"qlm-portfolio\", \"version\": 1}"}) {
        core::writeFileAtomically(EveningRoutine::url(project()), bytes);
        const auto sentence = EveningRoutine::unreadable(project());
        ASSERT_TRUE(sentence) << bytes;
        EXPECT_EQ(sentence->rfind("routine.json can\u2019t be read: ", 0), 0u) << *sentence;
        EXPECT_EQ(sentence->back(), '.');
    }
    // The plain name is already taken, so the damaged file must go to "routine.damaged 2.json" and
    // leave the older one as it was. It is moved, not copied, so routine.json is gone afterwards.
    core::writeFileAtomically(project() / "routine.damaged.json", "older");
    EXPECT_EQ(EveningRoutine::setAsideDamaged(project()), project() / "routine.damaged 2.json");
    EXPECT_EQ(core::readFile(project() / "routine.damaged.json"), "older");
    EXPECT_EQ(core::readFile(project() / "routine.damaged 2.json"), "{\"format\": \"qlm-portfolio\", \"version\": 1}");
    EXPECT_FALSE(fs::exists(EveningRoutine::url(project())));
}
