#pragma once
// The note a user is writing on one run: the edited text beside the note stored in the run's
// marks ("library.json"). Saving trims the text, writes only when it differs from the stored note,
// and never writes marks for a run whose folder is gone from disk.
#include <string>

#include "kit/History/RunsViewState.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

class RunNoteDraft {
public:
    // The edited text starts as the stored note (empty when none), not focused.
    RunNoteDraft(RunEntry run, RunsViewState& runsView);

    const RunEntry& run() const { return run_; }
    // The run folder's name, the key of its marks.
    std::string runName() const { return run_.id(); }
    // The stored note, empty when none.
    std::string stored() const;

    const std::string& draft() const { return draft_; }
    void setDraft(const std::string& text) { draft_ = text; }
    bool focused() const { return focused_; }
    // Leaving focus saves at once.
    void setFocused(bool focused);

    // Follows a change of the stored note: taken as the edited text unless the user is editing.
    // Returns whether the edited text changed.
    bool followStored();

    // Writes the edited text as the run's note when, trimmed, it differs from the stored note and
    // the run folder still exists. Returns whether a write was asked of the runs view (it may still
    // refuse while a problem of "library.json" stands).
    bool save();

private:
    RunEntry run_;
    RunsViewState& runsView_;
    std::string draft_;
    bool focused_ = false;
};

}  // namespace qm::kit
