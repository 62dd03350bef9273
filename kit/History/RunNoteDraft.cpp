/*
 * Holds the note being typed for one run and looks up the stored note afresh at each comparison,
 * so that only draft_ and the focus can go stale here.
 */
#include "kit/History/RunNoteDraft.h"

#include <filesystem>
#include <system_error>

namespace qm::kit {

namespace {

std::string runNoteTrimmed(const std::string& s) {
    const char* space = " \t\n\r\v\f";
    const auto first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

}  // namespace

RunNoteDraft::RunNoteDraft(RunEntry run, RunsViewState& runsView) : run_(std::move(run)), runsView_(runsView) {
    draft_ = stored();
}

std::string RunNoteDraft::stored() const {
    return runsView_.library().marks(runName()).note.value_or(std::string());
}

void RunNoteDraft::setFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    if (!focused) save();
}

bool RunNoteDraft::followStored() {
    if (focused_) return false;
    std::string now = stored();
    if (now == draft_) return false;
    draft_ = std::move(now);
    return true;
}

bool RunNoteDraft::save() {
    // Only the draft side is trimmed, so added outer spaces alone cause no write. They stay in
    // draft_ after a save until followStored, out of focus, takes the stored text.
    if (runNoteTrimmed(draft_) == stored()) return false;
    std::error_code ec;
    // A failed check counts as a missing folder.
    if (!std::filesystem::exists(run_.url, ec)) return false;
    const std::string text = draft_;
    const std::string name = runName();
    runsView_.mark([&](RunLibrary& l) { l.setNote(text, name); });
    return true;
}

}  // namespace qm::kit
