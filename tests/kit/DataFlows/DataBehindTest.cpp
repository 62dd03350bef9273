// When a project's open data counts as behind today, over a store the real engine made and opened:
// weekdays or calendar days, the sentence's date and age, and every condition that keeps it quiet.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "../Engine/EngineTestSupport.h"
#include "kit/Design/DateText.h"
#include "kit/Model/DataBehind.h"
#include "kit/Model/IsoDateTime.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using core::Day;
namespace fs = std::filesystem;

namespace {

// One small synthetic store is made for the whole suite, and each test opens it with its own
// engine client. Most tests then alter copies of the resulting OpenInfo and pass them to
// DataBehind::sentence with a lockbox status, a library entry and a chosen today; an empty result
// means there is nothing to say. The last test feeds the same inputs to a ProjectModel one at a
// time. The locale is fixed so that the expected date texts do not depend on the machine.
const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);

class DataBehindStore : public EngineTest {
protected:
    // The store is built once because the tests only read it; one that changed it would affect
    // those that run after it.
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("data-behind");
        // The single quotes keep the shell from splitting the paths, so neither path may contain
        // one. Output is discarded and the exit status alone tells whether the store was made.
        const std::string cmd = std::string("'") + QM_QLM_PATH + "' synth small '" + store().string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path store() { return dir_->path() / "store"; }

    void SetUp() override {
        EngineTest::SetUp();
        client_ = realClient();
        auto opened = client_->open(QString::fromStdString(store().string()));
        ASSERT_TRUE(waitFor(opened));
        info_ = opened.result();
        // The tests dereference the last date and match entries by fingerprint, so neither may be
        // missing.
        ASSERT_TRUE(info_.lastDate);
        ASSERT_FALSE(info_.fingerprint.empty());
    }
    void TearDown() override { stop(*client_); }

    // The library entry a project names for this store, kept as a CSV folder.
    DataEntry entry() const {
        DataEntry e;
        e.name = "Small";
        e.source = DataSource::csv(store().string());
        e.fingerprint = info_.fingerprint;
        e.lastDate = info_.lastDate;
        return e;
    }
    // The store's data as if it ended on `last`.
    core::OpenInfo endingOn(Day last) const {
        // Only the date changes. The fingerprint stays, so the copy still matches entry().
        core::OpenInfo o = info_;
        o.lastDate = last;
        return o;
    }
    core::OpenInfo coinsOnly(Day last) const {
        core::OpenInfo o = endingOn(last);
        o.firstCoinDate = o.firstDate;
        // Both dates are cleared because either one, present beside the coins, turns the count
        // back to weekdays.
        o.firstTradableDate.reset();
        o.firstFuturesDate.reset();
        return o;
    }
    std::optional<std::string> sentence(const core::OpenInfo& open, Day today,
                                        std::optional<LockboxStatus> lockbox = std::nullopt) const {
        return DataBehind::sentence(open, lockbox, entry(), today, usEnglish);
    }

    static inline test::ScratchDir* dir_ = nullptr;
    std::unique_ptr<EngineClient> client_;
    core::OpenInfo info_;
};

using Said = std::optional<std::string>;

TEST_F(DataBehindStore, TheStoreItselfCountsWeekdays) {
    // The engine's small store holds exchange-traded securities only.
    ASSERT_TRUE(info_.firstTradableDate);
    EXPECT_FALSE(DataBehind::countsEveryDay(info_));
    EXPECT_TRUE(DataBehind::countsEveryDay(coinsOnly(*info_.lastDate)));
    // Read a year after its last day, the sentence names that day and no age.
    const Day last = *info_.lastDate;
    // The day is capped at 28 so that the date exists in any year: February 29 would otherwise
    // have no counterpart a year later.
    const Day later{last.year + 1, last.month, std::min(last.day, 28)};
    auto said = DataBehind::sentence(info_, std::nullopt, entry(), later, usEnglish);
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "The data ends " + DateText::day(last, usEnglish) + ".");
    // Read on its own last day it is current.
    EXPECT_EQ(DataBehind::sentence(info_, std::nullopt, entry(), last, usEnglish), std::nullopt);
}

TEST_F(DataBehindStore, AgeInWeekdaysOrDays) {
    // The count leaves out the last day and includes today. From this Friday, Monday is 1 weekday
    // away and still quiet, while Tuesday is 2 and gives a sentence. For coins, Saturday is 1 day
    // away and Sunday 2.
    const Day friday{2024, 3, 1};
    struct Case {
        const char* what;
        core::OpenInfo open;
        Day today;
        Said said;
    };
    // The age is told up to 20 weekdays: March 4 to 29 is four full weeks, and April 1 makes 21,
    // so only the date remains. February 30 counts like March 1, which gives 7 weekdays by March
    // 12, but it is printed in ISO form because no calendar day fits it.
    const Case cases[] = {
        {"stocks, Friday seen on Monday", endingOn(friday), {2024, 3, 4}, std::nullopt},
        {"stocks, Friday seen on Tuesday", endingOn(friday), {2024, 3, 5}, "The data ends Mar 1, 2024, 2 weekdays ago."},
        {"stocks, seen the same day", endingOn(friday), friday, std::nullopt},
        {"stocks, seen before their last day", endingOn(friday), {2024, 2, 20}, std::nullopt},
        {"coins, ending yesterday", coinsOnly(friday), {2024, 3, 2}, std::nullopt},
        {"coins, ending two days ago", coinsOnly(friday), {2024, 3, 3}, "The data ends Mar 1, 2024, 2 days ago."},
        {"coins and stocks count weekdays", [&] {
             // With a tradable date as well, Sunday is 0 weekdays after Friday, although coins
             // alone would be 2 days behind.
             auto o = coinsOnly(friday);
             o.firstTradableDate = o.firstDate;
             return o;
         }(), {2024, 3, 3}, std::nullopt},
        {"coins and futures count weekdays", [&] {
             // Futures have the same effect as stocks: one such date is enough to leave the
             // weekend out.
             auto o = coinsOnly(friday);
             o.firstFuturesDate = o.firstDate;
             return o;
         }(), {2024, 3, 3}, std::nullopt},
        {"20 weekdays", endingOn(friday), {2024, 3, 29}, "The data ends Mar 1, 2024, 20 weekdays ago."},
        {"21 weekdays: no age", endingOn(friday), {2024, 4, 1}, "The data ends Mar 1, 2024."},
        {"a last day no calendar has", endingOn(Day{2024, 2, 30}), {2024, 3, 12}, "The data ends 2024-02-30, 7 weekdays ago."},
    };
    for (const auto& c : cases) EXPECT_EQ(sentence(c.open, c.today), c.said) << c.what;
}

TEST_F(DataBehindStore, ConditionsThatKeepItQuiet) {
    const core::OpenInfo old = endingOn(Day{2024, 3, 1});
    const Day today{2024, 3, 12};
    // March 1 to 12 is 7 weekdays, so a sentence is due. Without this check the silent cases below
    // could pass for the wrong reason.
    ASSERT_TRUE(sentence(old, today));

    EXPECT_EQ(DataBehind::sentence(std::nullopt, std::nullopt, entry(), today), std::nullopt) << "not open";
    auto noLast = old;
    noLast.lastDate.reset();
    EXPECT_EQ(sentence(noLast, today), std::nullopt) << "no last day";
    EXPECT_EQ(DataBehind::sentence(old, std::nullopt, std::nullopt, today), std::nullopt) << "no entry";

    auto generated = entry();
    // The fingerprint still matches the open store, so the source kind alone silences it.
    generated.source = DataSource::synthetic(core::SynthPreset::sample);
    EXPECT_EQ(DataBehind::sentence(old, std::nullopt, generated, today), std::nullopt) << "generated data";

    auto other = entry();
    other.fingerprint = "another";
    EXPECT_EQ(DataBehind::sentence(old, std::nullopt, other, today), std::nullopt) << "another entry than the open one";

    for (auto kind : {DataSource::converted(store().string(), std::nullopt), DataSource::sharadar(store().string())}) {
        auto e = entry();
        // Converted files and vendor tables can be behind just as a CSV folder can; only their
        // source differs from entry().
        e.source = kind;
        EXPECT_TRUE(DataBehind::sentence(old, std::nullopt, e, today)) << "a source with a folder";
    }

    LockboxStatus sealed{{Day{2024, 1, 2}, 5}, core::LockboxState::sealed, Day{2024, 3, 1}, {}, {}};
    EXPECT_EQ(sentence(old, today, sealed), std::nullopt) << "sealed";
    LockboxStatus revealed = sealed;
    // Nothing but the state differs from the sealed case, so the state alone decides.
    revealed.state = core::LockboxState::revealed;
    EXPECT_TRUE(sentence(old, today, revealed)) << "revealed";
}

// The project model derives it from its own state on every read: data, entry, lockbox and log.
TEST_F(DataBehindStore, ProjectModelFollowsItsState) {
    test::ScratchDir folder("data-behind-project");
    Project::create(folder.path(), ProjectFile{});
    ProjectModel model(Project::load(folder.path()), DataLibrary::inHome(folder.path()), *client_);
    // No locale is passed, because dataBehind() takes none either and the two texts are compared
    // as they are.
    const auto expected = DataBehind::sentence(info_, std::nullopt, entry(), DataBehind::today());
    // The engine's small store ends in the past, well before the day this runs.
    ASSERT_TRUE(expected);

    EXPECT_EQ(model.projectData().dataBehind(), std::nullopt);
    model.projectData().setOpenData(info_);
    EXPECT_EQ(model.projectData().dataBehind(), std::nullopt) << "no entry named";
    model.projectData().setDataEntry(entry());
    EXPECT_EQ(model.projectData().dataBehind(), expected);

    // Sealing the lockbox silences it; revealing brings it back.
    const core::LockboxSetting setting{Day{2020, 1, 2}, 5};
    // Appending writes to the log in the project folder and returns its new head, which the
    // project file has to carry.
    auto head = LockboxLog::append(LockboxLog::Entry::Event::seal, setting, info_.fingerprint, folder.path(),
                                   *parseIsoDateTime("2024-06-30T18:04:11Z"));
    ProjectFile file = model.file();
    file.lockbox = core::ProjectLockbox{setting, head};
    model.contents().setFile(file);
    // The model is given the file and the log separately, so the log is read again after each
    // append and both are set before the next check.
    model.lockbox().setLockboxLog(LockboxLog::read(folder.path()));
    EXPECT_EQ(model.projectData().dataBehind(), std::nullopt) << "sealed";

    head = LockboxLog::append(LockboxLog::Entry::Event::reveal, setting, info_.fingerprint, folder.path(),
                              *parseIsoDateTime("2024-07-01T08:00:00Z"));
    // The reveal moved the head on, so the file takes the new one while its lockbox setting stays
    // the same.
    file.lockbox->logHead = head;
    model.contents().setFile(file);
    model.lockbox().setLockboxLog(LockboxLog::read(folder.path()));
    EXPECT_EQ(model.projectData().dataBehind(), expected) << "revealed";
}

}  // namespace
