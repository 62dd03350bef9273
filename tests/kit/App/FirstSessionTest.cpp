// The first-session steps done, kept in the user settings.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "FakeProject.h"
#include "kit/App/AppModel.h"
#include "kit/App/FirstSessionModel.h"

using namespace qm;
using namespace qm::kit;

namespace {

TEST(FirstSession, StepsAreNotedOnceAndReadBackWithoutUnknownNames) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    settings.setValue(FirstSessionModel::settingsKey, QStringList{"run", "teleport", "sample"});
    FirstSessionModel model(settings);
    EXPECT_EQ(model.done(), (std::set<FirstSessionStep>{FirstSessionStep::run, FirstSessionStep::sample}));
    model.note(FirstSessionStep::search);
    model.note(FirstSessionStep::search);
    EXPECT_EQ(settings.value(FirstSessionModel::settingsKey).toStringList(), (QStringList{"sample", "run", "search"}));
    FirstSessionModel again(settings);
    EXPECT_TRUE(again.isDone(FirstSessionStep::search));
    EXPECT_FALSE(again.isDone(FirstSessionStep::lockbox));
}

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
    DataProject committing("/p/A", "US"), sameEntry("/p/B", "US"), otherEntry("/p/C", "EU"), noData("/p/D", std::nullopt);
    for (auto* p : {&committing, &sameEntry, &otherEntry, &noData}) app.didOpen(p);
    app.dataCommitted("US", &committing);
    EXPECT_EQ(committing.reopened, 0);
    EXPECT_EQ(sameEntry.reopened, 1);
    EXPECT_EQ(otherEntry.reopened, 0);
    EXPECT_EQ(noData.reopened, 0);
}

}  // namespace
