// "Use These Values" through the project: a failed save is shown on the run panel, which comes into
// view; a later success clears it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kit/Run/RunPanelMemory.h"
#include "kit/Search/StudyActions.h"

using namespace qm;

namespace {

// Tries the actions behind a study's buttons against a project that lives in memory.
// useTrialValues saves through useParams, and its outcome is read back from the saved list, the
// run panel's memory and the inspector flag. canRunTrial changes nothing: its answer follows the
// subject, running and dataOpen fields, together with the study's own signals.
class FakeProject : public kit::StudyActions {
public:
    // While this is set, useParams throws it as a runtime_error before anything reaches saved.
    std::optional<std::string> failure;
    std::vector<std::map<std::string, double>> saved;
    bool showsInspector = false;
    // runPanel hands this out by reference, so a problem set through the interface can be read
    // here afterwards.
    kit::RunPanelMemory memory;

    void useParams(const core::TrialRow& trial, const kit::SearchEntry&) override {
        if (failure) throw std::runtime_error(*failure);
        saved.push_back(trial.params);
    }
    void runTrial(const core::TrialRow&, const core::SearchFolder&, const kit::SearchEntry&) override {}
    // The starting values of this field and the two below let a trial run, so a test needs to
    // change only the condition it is about.
    std::optional<std::string> subject = "s.qlm";
    bool running = false;
    bool dataOpen = true;
    std::optional<std::string> studySubject(const core::SearchFolder&) const override { return subject; }
    bool hasActiveRun() const override { return running; }
    bool hasOpenData() const override { return dataOpen; }
    kit::RunPanelMemory& runPanel() override { return memory; }
    void setShowsInspector(bool shows) override { showsInspector = shows; }
    void showSubject(const std::string&, bool) override {}
    void offerWalkForward(const core::SearchFolder&, const kit::SearchEntry&) override {}
};

}  // namespace

TEST(UseTrialValues, AFailureIsShownOnTheRunPanelAndASuccessClearsIt) {
    FakeProject project;
    core::TrialRow trial;
    trial.params = {{"fast", 5}};
    const kit::SearchEntry entry{"/p/searches/x", std::nullopt, "s"};

    project.failure = "The project file couldn\u2019t be saved: disk full.";
    EXPECT_FALSE(kit::useTrialValues(project, trial, entry));
    // The message on the panel is the exception's text, unchanged.
    EXPECT_EQ(project.memory.settingsProblem(), project.failure);
    EXPECT_TRUE(project.showsInspector);
    EXPECT_TRUE(project.saved.empty());

    project.failure.reset();
    // The failure above turned this on. It is turned off by hand, or the check after the success
    // could not tell whether that call had opened the panel.
    project.showsInspector = false;
    EXPECT_TRUE(kit::useTrialValues(project, trial, entry));
    EXPECT_EQ(project.memory.settingsProblem(), std::nullopt);
    EXPECT_FALSE(project.showsInspector);  // a success leaves the panel as it was
    EXPECT_EQ(project.saved, (std::vector<std::map<std::string, double>>{{{"fast", 5}}}));
}

// The study's signals member shares its name with Qt's keyword macro.
#pragma push_macro("signals")
#undef signals
TEST(CanRunTrial, NeedsTheSubjectOrSignalsNoJobAndOpenData) {
    FakeProject project;
    core::SearchFolder folder;
    EXPECT_TRUE(kit::canRunTrial(project, folder));
    // Each condition is broken alone and put back before the next, so every refusal has a single
    // cause.
    project.running = true;
    EXPECT_FALSE(kit::canRunTrial(project, folder));
    project.running = false;
    project.dataOpen = false;
    EXPECT_FALSE(kit::canRunTrial(project, folder));
    project.dataOpen = true;
    project.subject.reset();
    EXPECT_FALSE(kit::canRunTrial(project, folder));
    // A study made on a signals folder runs without its script.
    core::SearchSpec::Signals folderSignals;
    folderSignals.dir = "/data/signals";
    // The subject is still missing here, so the signals alone must be enough.
    folder.spec.signals = folderSignals;
    EXPECT_TRUE(kit::canRunTrial(project, folder));
}
#pragma pop_macro("signals")
