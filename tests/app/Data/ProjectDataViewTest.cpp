// The project's Data page against a real engine: the entry with its lockbox section and look-up;
// the lockbox set up, sealed, held back more and revealed through the page; a log edited by hand;
// the "Data" menu; and a project whose entry is gone.
#include <QAbstractButton>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <fstream>

#include "DataPageFixture.h"
#include "app/Data/DataEntryDetail.h"
#include "app/Data/SecurityLookup.h"
#include "app/Design/Callout.h"
#include "app/Design/Palette.h"
#include "app/Lockbox/LockboxSection.h"
#include "app/Shell/ProjectDataView.h"
#include "kit/Design/DateText.h"
#include "kit/Model/LockboxDraft.h"
#include "kit/Model/LockboxLog.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectScriptChecks.h"

using namespace qm;
using test::spinFor;

namespace {

class ProjectDataViewTest : public test::DataPageFixture {
protected:
    static app::ProjectDataModels models(kit::ProjectModel& model) {
        return {model.library(), model.engine(),       model.contents(),     model.projectData(),
                model.lockbox(), model.jobs(),         model.scriptChecks(), model.figureLinks()};
    }
    app::ProjectDataView& page(kit::ProjectModel& model) {
        view_ = std::make_unique<app::ProjectDataView>(models(model), [this] { ++libraryOpened_; });
        view_->resize(1100, 900);
        view_->show();
        return *view_;
    }
    // The page's lockbox section once it has measured the scripts and is idle.
    app::LockboxSection* readySection() {
        spinFor([this] {
            auto* s = view_->lockbox();
            return s && s->measured() && !s->busy() && s->draft();
        });
        return view_->lockbox();
    }
    // The engine's small data spans two years: the default start (two years before its end) lies
    // before its first day, so the start is picked a year before the end, as a user would.
    void insideTheData(app::LockboxSection& section) {
        const auto last = *model_->projectData().dataEntry()->lastDate;
        section.startField()->setDate(QDate(last.year - 1, last.month, last.day));
        ASSERT_EQ(section.draft()->start, (core::Day{last.year - 1, last.month, last.day}));
        ASSERT_TRUE(section.sealButton()->isEnabled());
    }
    std::optional<kit::LockboxStatus> status() const {
        return kit::LockboxStatus::of(model_->file().lockbox, model_->lockbox().lockboxLog());
    }
    void TearDown() override {
        view_.reset();
        DataPageFixture::TearDown();
    }
    std::unique_ptr<app::ProjectDataView> view_;
    int libraryOpened_ = 0;
};

TEST_F(ProjectDataViewTest, ShowsTheEntryWithItsLockboxAndTheLookUp) {
    auto& p = page(started());
    ASSERT_NE(p.detail(), nullptr);
    EXPECT_FALSE(p.emptyState()->isVisible());
    EXPECT_NE(p.lockbox(), nullptr);
    ASSERT_NE(p.lookup(), nullptr);
    // The detail offers no update here; its quality report reaches the look-up.
    for (auto* button : p.detail()->findChildren<QPushButton*>())
        EXPECT_FALSE(button->isVisible() && button->text() == "Update from Source");
    ASSERT_TRUE(spinFor([&] { return p.detail()->quality().quality().has_value() && p.lookup()->picked(); }));
    EXPECT_NE(p.lookup()->findingsBlock(), nullptr);

    // A change of the project file that leaves the lockbox alone keeps the page's sections and state.
    QPointer<app::SecurityLookup> lookup(p.lookup());
    QPointer<app::LockboxSection> lockbox(p.lockbox());
    auto changed = model_->file();
    changed.runAutomatically = !model_->previews().runsAutomatically();
    model_->contents().setFile(changed);
    QApplication::processEvents();
    EXPECT_FALSE(lookup.isNull());
    EXPECT_EQ(p.lookup(), lookup.data());
    EXPECT_EQ(p.lockbox(), lockbox.data());

    // Not set: the tag, then the editor with the default start and the need's embargo.
    auto* section = readySection();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->stateTag()->text(), "Not set");
    ASSERT_TRUE(section->need());
    const auto expected = kit::LockboxDraft::defaultStart(model_->projectData().dataEntry()->lastDate,
                                                          model_->projectData().dataEntry()->firstDate);
    EXPECT_EQ(section->draft()->start, *expected);
    // The start field shows the day a seal would use, which the estimate speaks of: this data
    // holds less than two years, so both are its first day.
    ASSERT_NE(section->startField(), nullptr);
    const QDate shown = section->startField()->date();
    EXPECT_EQ((core::Day{shown.year(), shown.month(), shown.day()}), section->draft()->start);
    EXPECT_EQ(section->draft()->embargoDays, section->need()->days());
    EXPECT_EQ(section->needLabel()->text().toStdString(), kit::LockboxDraft::needLine(section->need(), true));
    EXPECT_EQ(section->estimateLabel()->text().toStdString(),
              kit::LockboxDraft::estimate(*section->draft(), model_->projectData().dataEntry()->lastDate));
    EXPECT_TRUE(section->sealButton()->isEnabled());

    // An embargo below the need: the line turns to the warning colour and sealing is off.
    section->embargoField()->setValue(int(section->need()->days() - 1));
    EXPECT_FALSE(section->sealButton()->isEnabled());
    EXPECT_EQ(section->needLabel()->palette().color(QPalette::WindowText), app::Palette::warningInk(section->palette()));
    // Stepping down stops at the need.
    section->embargoField()->setValue(int(section->need()->days()));
    section->embargoField()->stepBy(-1);
    EXPECT_EQ(section->draft()->embargoDays, section->need()->days());
    EXPECT_TRUE(section->sealButton()->isEnabled());
}

TEST_F(ProjectDataViewTest, SealsHoldsBackMoreAndRevealsThroughTheSection) {
    auto& p = page(started());
    auto* section = readySection();
    ASSERT_NE(section, nullptr);
    insideTheData(*section);
    const auto draft = *section->draft();
    section->sealButton()->click();
    EXPECT_TRUE(section->busy());
    // The data reopens behind the lockbox and the page builds its detail afresh.
    ASSERT_TRUE(spinFor(
        [&] {
            return model_->projectData().openData() && model_->projectData().openData()->lockbox &&
                   p.lockbox() != section;
        },
        20000))
        << (section->failure() ? *section->failure() : "no failure") << " status " << bool(status()) << " open "
        << bool(model_->projectData().openData()) << " lockbox "
        << bool(model_->projectData().openData() && model_->projectData().openData()->lockbox) << " same section "
        << (p.lockbox() == section);
    section = readySection();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(status());
    EXPECT_EQ(status()->state, core::LockboxState::sealed);
    EXPECT_EQ(status()->setting, draft);
    EXPECT_EQ(section->stateTag()->text(), "Sealed");
    EXPECT_EQ(section->headline()->text().toStdString(),
              "Runs, searches and walk-forwards see data through " +
                  kit::DateText::day(model_->projectData().openData()->lockbox->dataThrough));
    EXPECT_TRUE(section->secondaryLine()->text().startsWith("Sealed "));
    EXPECT_EQ(section->startCaption()->text(), "Only earlier while sealed.");
    EXPECT_FALSE(section->holdBackButton()->isVisible()) << "the draft is the sealed setting";
    EXPECT_EQ(section->startField()->maximumDate(), QDate(draft.start.year, draft.start.month, draft.start.day));
    ASSERT_NE(p.lookup(), nullptr) << "the look-up is made again for the reopened data";

    // A longer embargo holds back more: a second seal line.
    section->embargoField()->setValue(int(draft.embargoDays + 5));
    ASSERT_TRUE(section->holdBackButton()->isVisible())
        << section->draft()->embargoDays << " " << status()->setting.embargoDays << " hidden "
        << section->holdBackButton()->isHidden() << " section visible " << section->isVisible();
    ASSERT_TRUE(section->holdBackButton()->isEnabled());
    section->holdBackButton()->click();
    ASSERT_TRUE(spinFor([&] { return model_->lockbox().lockboxLog().entries.size() == 2 && p.lockbox() != section; }));
    section = readySection();
    EXPECT_EQ(status()->setting.embargoDays, draft.embargoDays + 5);

    // Reveal… asks first; Cancel changes nothing, Reveal reveals.
    ASSERT_TRUE(section->revealButton()->isEnabled());
    section->revealButton()->click();
    ASSERT_NE(section->revealQuestion(), nullptr);
    EXPECT_EQ(section->revealQuestion()->text(), "Reveal the lockbox?");
    section->revealQuestion()->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(status()->state, core::LockboxState::sealed);
    section->revealButton()->click();
    ASSERT_NE(section->revealQuestion(), nullptr);
    QAbstractButton* reveal = nullptr;
    for (auto* b : section->revealQuestion()->buttons())
        if (b->text() == "Reveal") reveal = b;
    ASSERT_NE(reveal, nullptr);
    reveal->click();
    ASSERT_TRUE(spinFor([&] { return status()->state == core::LockboxState::revealed && p.lockbox() != section; }));
    section = readySection();
    EXPECT_EQ(section->stateTag()->text(), "Revealed");
    EXPECT_TRUE(section->headline()->text().startsWith("Revealed"));
    ASSERT_NE(section->testButton(), nullptr);
    EXPECT_TRUE(section->testButton()->isEnabled());
    ASSERT_NE(section->testButton()->menu(), nullptr);
    EXPECT_EQ(section->testButton()->menu()->actions().size(), 1);
    EXPECT_EQ(section->testButton()->menu()->actions().front()->text(), "rsi2_pullback");
}

TEST_F(ProjectDataViewTest, AHandEditedLogCountsAsRevealed) {
    auto& model = started();
    auto& p = page(model);
    auto* section = readySection();
    ASSERT_NE(section, nullptr);
    insideTheData(*section);
    section->sealButton()->click();
    ASSERT_TRUE(spinFor([&] {
        return status() && model.projectData().openData() && model.projectData().openData()->lockbox &&
               !p.lockbox()->busy();
    }));
    // An edit of the log outside Quillmar.
    const auto log = kit::LockboxLog::url(folder_);
    std::string text;
    {
        std::ifstream in(log);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto at = text.find("\"embargo_days\":");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 15, "1");
    std::ofstream(log) << text;
    model.lockbox().setLockboxLog(kit::LockboxLog::read(folder_));
    section = p.lockbox();
    ASSERT_NE(section->problemCallout(), nullptr);
    ASSERT_NE(section->problemCallout()->titleLabel(), nullptr);
    EXPECT_EQ(section->problemCallout()->titleLabel()->text(), "The lockbox counts as revealed");
    EXPECT_EQ(section->stateTag()->text(), "Revealed");
    EXPECT_EQ(section->headline()->text(), "Revealed");
    EXPECT_NE(section->testButton(), nullptr);
}

// A start the data doesn't reach (kept from other data the project ran on) is the first day the
// picker shows, and the estimate and Seal go by that day, not by the one no longer on screen.
TEST_F(ProjectDataViewTest, AStartBeforeTheDataIsTheDayThePickerShows) {
    auto& model = started();
    page(model);
    auto* section = readySection();
    ASSERT_TRUE(section);
    const core::Day first = *model.projectData().dataEntry()->firstDate;
    const core::Day earlier{first.year - 3, 1, 5};
    section->setDraft(core::LockboxSetting{earlier, section->draft()->embargoDays});
    section = readySection();
    ASSERT_TRUE(section && section->draft());
    EXPECT_EQ(section->draft()->start, first);
    EXPECT_EQ(section->startField()->date(), QDate(first.year, first.month, first.day));
    EXPECT_EQ(section->estimateLabel()->text().toStdString(), section->estimate(*section->draft()));
    EXPECT_NE(section->estimateLabel()->text().toStdString(),
              section->estimate(core::LockboxSetting{earlier, section->draft()->embargoDays}));
}

TEST_F(ProjectDataViewTest, TheDataMenuChoosesAnEntry) {
    auto& model = started();
    auto& p = page(model);
    p.fillMenu();
    auto actions = p.dataMenu()->actions();
    ASSERT_EQ(actions.size(), 3);  // the entry, the divider, Open Data Library
    EXPECT_EQ(actions[0]->text().toStdString(), entry->name);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isSeparator());
    actions[2]->trigger();
    EXPECT_EQ(libraryOpened_, 1);
    // The checked entry again changes nothing.
    actions[0]->trigger();
    EXPECT_EQ(model.file().data, std::optional(entry->name));
}

TEST_F(ProjectDataViewTest, AnEntryGoneFromTheLibraryShowsWhyAndTheChoice) {
    auto project = kit::Project::load(folder_);
    project.file.data = "Gone";
    project.save();
    auto& model = started(false);
    ASSERT_TRUE(spinFor([&] { return model.projectData().dataProblem().has_value(); }));
    auto& p = page(model);
    EXPECT_TRUE(p.emptyState()->isVisible());
    EXPECT_EQ(p.emptyText()->text(), QString::fromUtf8("The data \u201CGone\u201D is not in the data library."));
    EXPECT_EQ(p.detail(), nullptr);
    p.openLibraryButton()->click();
    EXPECT_EQ(libraryOpened_, 1);
    p.fillMenu();
    ASSERT_EQ(p.dataMenu()->actions().size(), 3);
    EXPECT_FALSE(p.dataMenu()->actions()[0]->isChecked());
    // Choosing the entry saves the project file and opens its data.
    p.dataMenu()->actions()[0]->trigger();
    ASSERT_TRUE(spinFor([&] { return model.projectData().openData().has_value() && p.detail(); }));
    EXPECT_EQ(kit::Project::load(folder_).file.data, std::optional(entry->name));
    EXPECT_FALSE(p.emptyState()->isVisible());
}

TEST_F(ProjectDataViewTest, AnEmptyLibraryOffersOnlyTheLibrary) {
    test::ScratchDir empty("data-page-empty");
    kit::EngineClient idle(QString(QM_QLM_PATH), QString::fromStdString((empty.path() / "engine.log").string()));
    kit::ProjectModel model(kit::Project::load(folder_), kit::DataLibrary::inHome(empty.path()), idle);
    app::ProjectDataView view(models(model), [] {});
    view.fillMenu();
    ASSERT_EQ(view.dataMenu()->actions().size(), 1);
    EXPECT_EQ(view.dataMenu()->actions()[0]->text(), "Open Data Library");
    EXPECT_EQ(view.emptyText()->text(), "Choose the data this project runs on.");
}

// A script edited in another program while the page shows: once the window has checked it again,
// the section measures anew, so its need line names the longer lookback and Seal asks for the
// longer embargo instead of the one the old text needed.
TEST_F(ProjectDataViewTest, AScriptChangedOnDiskIsMeasuredAgain) {
    auto& model = started();
    page(model);
    auto* section = readySection();
    ASSERT_NE(section, nullptr);
    insideTheData(*section);
    ASSERT_TRUE(section->need());
    const auto before = *section->need();
    ASSERT_EQ(before.lookback, 200) << "the script's 200-day average";

    const auto script = folder_ / "rsi2_pullback.qlm";
    std::string text;
    {
        std::ifstream in(script);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto at = text.find("sma(close, 200)");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 15, "sma(close, 260)");
    std::ofstream(script) << text;
    model.refresh().filesChanged({script.string()});
    ASSERT_TRUE(spinFor([&] {
        const auto check = model.scriptChecks().checks().find("rsi2_pullback.qlm");
        return check != model.scriptChecks().checks().end() && check->second.lookback == std::optional<int64_t>(260);
    })) << "the window never checked the changed script";

    ASSERT_TRUE(spinFor([&] {
        section = view_->lockbox();
        return section && section->measured() && section->need() && section->need()->lookback == 260;
    })) << section->needLabel()->text().toStdString();
    const auto after = *section->need();
    EXPECT_GT(after.days(), before.days());
    EXPECT_EQ(section->needLabel()->text().toStdString(), kit::LockboxDraft::needLine(after, true));
    EXPECT_GE(section->draft()->embargoDays, after.days()) << "the draft grows to the new need";
    // What the old text needed no longer seals.
    section->embargoField()->setValue(int(before.days()));
    EXPECT_FALSE(section->sealButton()->isEnabled());
    section->embargoField()->setValue(int(after.days()));
    EXPECT_TRUE(section->sealButton()->isEnabled());
}

}  // namespace
