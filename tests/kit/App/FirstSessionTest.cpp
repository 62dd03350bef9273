// The first-session steps done, kept in the user settings.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "FakeProject.h"
#include "kit/App/AppModel.h"
#include "kit/App/FirstSessionModel.h"
#include "kit/Model/DataEntry.h"

using namespace qm;
using namespace qm::kit;

namespace {

TEST(FirstSession, StepsAreNotedOnceAndReadBackWithoutUnknownNames) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    // "teleport" names no step and must be skipped without losing the valid names around it.
    settings.setValue(FirstSessionModel::settingsKey, QStringList{"run", "teleport", "sample"});
    FirstSessionModel model(settings);
    EXPECT_EQ(model.noted(), (std::set<FirstSessionStep>{FirstSessionStep::run, FirstSessionStep::sample}));
    // Connected after the constructor has read the stored names, so the counter sees the changes
    // made by note() and nothing earlier.
    int changes = 0;
    QObject::connect(&model, &FirstSessionModel::notedChanged, [&] { ++changes; });
    model.note(FirstSessionStep::search);
    // Noting a step twice is allowed and stays silent: the set does not grow, so the signal count
    // remains 1.
    model.note(FirstSessionStep::search);
    EXPECT_EQ(changes, 1);
    // Stored in code-point order of the names, not in the guide's order.
    EXPECT_EQ(settings.value(FirstSessionModel::settingsKey).toStringList(), (QStringList{"run", "sample", "search"}));
    // A second model on the same settings stands for the next start of the application.
    FirstSessionModel again(settings);
    EXPECT_TRUE(again.isNoted(FirstSessionStep::search));
    EXPECT_FALSE(again.isNoted(FirstSessionStep::lockbox));
}

TEST(FirstSession, NotesAreStoredWholeInNameOrder) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    FirstSessionModel model(settings);
    // Noted in the reverse of name order, so a list that merely appended would read "trade",
    // "reproduce" and fail.
    model.note(FirstSessionStep::trade);
    model.note(FirstSessionStep::reproduce);
    EXPECT_EQ(settings.value(FirstSessionModel::settingsKey).toStringList(), (QStringList{"reproduce", "trade"}));
    // Two of these steps are noted already; they must not appear twice in the stored list.
    for (auto step : allFirstSessionSteps) model.note(step);
    EXPECT_EQ(settings.value(FirstSessionModel::settingsKey).toStringList(),
              (QStringList{"data", "lockbox", "reproduce", "run", "sample", "search", "trade"}));
}

TEST(FirstSession, AStoredValueOfAnotherKindReadsAsNoNotes) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    // The key spells a valid step, but a map is not a list of names. The model has to start empty
    // instead of failing or taking the key as a note.
    settings.setValue(FirstSessionModel::settingsKey, QVariantMap{{"run", true}});
    EXPECT_TRUE(FirstSessionModel(settings).noted().empty());
}

TEST(FirstSession, StepsHaveTheirGuideTextsAndAnchors) {
    std::set<std::string_view> anchors;
    for (auto step : allFirstSessionSteps) {
        // The stored name must lead back to the same step, or a note would be lost on the next
        // read.
        EXPECT_EQ(FirstSessionModel::named(stepName(step)), step);
        EXPECT_FALSE(stepTitle(step).empty());
        EXPECT_FALSE(stepDetail(step).empty());
        anchors.insert(stepAnchor(step));
    }
    // A set drops duplicates, so the sizes agree only if no two steps share an anchor.
    EXPECT_EQ(anchors.size(), allFirstSessionSteps.size());
    EXPECT_EQ(stepTitle(FirstSessionStep::search), "Search a script tuned too far");
    EXPECT_EQ(stepAnchor(FirstSessionStep::data), "your-own-data");
    // The apostrophe is the typographic U+2019; a typed one in the text would not match.
    EXPECT_NE(stepDetail(FirstSessionStep::run).find("that\u2019s in an uptrend"), std::string_view::npos);
}

// Sets what these tests look at and leaves the rest of the entry at its defaults.
DataEntry entryOf(const std::string& name, DataSource source) {
    DataEntry e;
    e.name = name;
    e.source = std::move(source);
    return e;
}

// The null project means that no sample project is open, so the data step is judged by the list of
// entries alone.
TEST(FirstSession, OwnDataIsAnyEntryButTheGeneratedSample) {
    using core::SynthPreset;
    const auto sample = entryOf("Sample", DataSource::synthetic(SynthPreset::sample));
    EXPECT_FALSE(FirstSessionModel::shows(FirstSessionStep::data, nullptr, {}));
    EXPECT_FALSE(FirstSessionModel::shows(FirstSessionStep::data, nullptr, {sample}));
    EXPECT_TRUE(FirstSessionModel::shows(FirstSessionStep::data, nullptr,
                                         {sample, entryOf("Small", DataSource::synthetic(SynthPreset::small))}));
    DataSource csv;
    csv.kind = DataSource::Kind::csv;
    // An entry read from a CSV file counts without the sample beside it.
    EXPECT_TRUE(FirstSessionModel::shows(FirstSessionStep::data, nullptr, {entryOf("Mine", csv)}));
    // Without a sample project no other step shows as done.
    for (auto step : allFirstSessionSteps)
        if (step != FirstSessionStep::data) { EXPECT_FALSE(FirstSessionModel::shows(step, nullptr, {sample})); }
}

TEST(FirstSession, WithNothingOpenTheSampleComesNextAndOnlyNotesCount) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    // The home directory lies inside the temporary one. The settings are declared before the model
    // that uses them, so they outlive it.
    AppModel app({{{"QUILLMAR_HOME", dir.filePath("home").toStdString()}}, QString("/q"), std::nullopt}, settings);
    FirstSessionModel& session = app.firstSession();
    test::FakeProject other("/p/Other");
    app.didOpen(&other);
    // A project is open, but not the sample, so the sample is still the first thing to do.
    EXPECT_EQ(FirstSessionModel::sampleProject(app), nullptr);
    EXPECT_EQ(session.next(app), FirstSessionStep::sample);
    session.note(FirstSessionStep::sample);
    session.note(FirstSessionStep::trade);
    // The next step is the first one in the guide's order without a note. Trade, noted ahead of
    // its turn, does not move the guide past run.
    EXPECT_EQ(session.next(app), FirstSessionStep::run);
    for (auto step : allFirstSessionSteps) session.note(step);
    // With every step noted there is nothing left to propose, which is told by an empty optional.
    EXPECT_EQ(session.next(app), std::nullopt);
}

// Adds a data name and counts how often the project is told to reopen its data. FakeProject can be
// built without these two overrides, so tests that do not care about data need not supply them.
struct DataProject : test::FakeProject {
    std::optional<std::string> data;
    int reopened = 0;
    DataProject(std::filesystem::path p, std::optional<std::string> d) : FakeProject(std::move(p)), data(std::move(d)) {}
    std::optional<std::string> dataName() const override { return data; }
    void openProjectData() override { ++reopened; }
};

TEST(FirstSession, ACommittedUpdateReopensTheDataOfTheOtherProjectsOnThatEntry) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    AppModel app({{{"QUILLMAR_HOME", dir.filePath("home").toStdString()}}, QString("/q"), std::nullopt}, settings);
    // One project for each outcome: the one that committed, one on the same entry, one on another
    // entry, and one with no data name, which must not be taken for a match.
    DataProject committing("/p/A", "US"), sameEntry("/p/B", "US"), otherEntry("/p/C", "EU"), noData("/p/D", std::nullopt);
    for (auto* p : {&committing, &sameEntry, &otherEntry, &noData}) app.didOpen(p);
    // The second argument names the project that made the update. It shares the entry name with
    // sameEntry, so the name alone would reopen it too.
    app.dataCommitted("US", &committing);
    EXPECT_EQ(committing.reopened, 0);
    EXPECT_EQ(sameEntry.reopened, 1);
    EXPECT_EQ(otherEntry.reopened, 0);
    EXPECT_EQ(noData.reopened, 0);
}

}  // namespace
