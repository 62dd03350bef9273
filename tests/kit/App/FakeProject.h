/*
 * Stands in for an open project so that application code can be tested without a real one. The
 * test sets plain public fields, the overrides answer from them, and calls coming the other way
 * are counted or appended in order for the test to read back. Cancelling is the one call that also
 * changes an answer, as it can clear the job.
 */
#pragma once
// An open project as the application sees it, with a job and commands the test sets.
#include <QPromise>
#include <set>
#include <vector>

#include "kit/App/OpenProject.h"

namespace qm::test {

struct FakeProject : kit::OpenProject {
    std::filesystem::path path;
    bool started = true;
    std::optional<kit::RunningJob> job;
    std::set<kit::Command> available;
    std::set<kit::Command> checked;
    bool hidden = false;
    int cancels = 0;
    bool endsOnCancel = true;  // a silent engine never ends its job
    std::vector<kit::ShowSelection> selected;
    std::vector<bool> evenings;
    std::set<std::string> showable;  // job folder names still listed
    // Null means no tries are pending. The test keeps the promise and decides when the retirement
    // finishes.
    std::shared_ptr<QPromise<void>> retiring;
    int libraryChanges = 0;  // times told the data library's entries changed

    explicit FakeProject(std::filesystem::path folder) : path(std::move(folder)) {}
    std::filesystem::path folder() const override { return path; }
    bool hasStarted() const override { return started; }
    std::optional<kit::RunningJob> activeRun() const override { return job; }
    void cancelActiveRun() override {
        ++cancels;
        // With endsOnCancel false the cancel is counted but activeRun() goes on reporting the job.
        if (endsOnCancel) job.reset();
    }
    bool hasPendingTries() const override { return retiring != nullptr; }
    // Reads through the pointer, so it may be called only while hasPendingTries() is true.
    QFuture<void> retirePendingTries() override { return retiring->future(); }
    bool canShowFinished(const kit::FinishedJob& j) const override {
        // The last part of the path is compared, so jobs in different parents but with the same
        // folder name look alike here.
        return showable.contains(j.folder.filename().string());
    }
    void select(const kit::ShowSelection& s) override { selected.push_back(s); }
    void runScheduledEvening(bool quitting) override { evenings.push_back(quitting); }
    void dataLibraryChanged() override { ++libraryChanges; }
    bool canPerform(kit::Command c) const override { return available.contains(c); }
    bool isChecked(kit::Command c) const override { return checked.contains(c); }
    bool editorHidden() const override { return hidden; }
};

// Fills in kind, start and name; the other fields keep their defaults.
inline kit::RunningJob runningJob(kit::JobKind kind, std::chrono::system_clock::time_point started,
                                  std::string name = "momentum") {
    kit::RunningJob job;
    job.kind = kind;
    job.started = started;
    job.name = std::move(name);
    return job;
}

}  // namespace qm::test
