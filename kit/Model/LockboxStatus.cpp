/*
 * Judges a lockbox by holding the project file's record against the log, and turns the result into
 * the engine's request. A mismatch gives the revealed state with a problem text, so a lockbox in
 * doubt counts as used. The checks run in order and the first to fail names the problem.
 */
#include "kit/Model/LockboxStatus.h"

namespace qm::kit {

namespace {
LockboxStatus problemStatus(const core::LockboxSetting& setting, std::optional<core::Day> sealedAt, const char* problem) {
    return LockboxStatus{setting, core::LockboxState::revealed, sealedAt, std::nullopt, std::string(problem)};
}
}  // namespace

std::optional<LockboxStatus> LockboxStatus::of(const std::optional<core::ProjectLockbox>& lockbox, const LockboxLog& log) {
    using Event = LockboxLog::Entry::Event;
    if (log.entries.empty()) {
        if (!lockbox) return std::nullopt;
        // No entry was verified, but a tampered log means that its first line failed, which is
        // told apart from a log with no lines.
        if (log.tampered || !log.head.empty()) return problemStatus(lockbox->setting, std::nullopt, logChanged);
        return problemStatus(lockbox->setting, std::nullopt, logMissing);
    }
    const auto& entries = log.entries;
    const std::optional<core::Day> sealedAt = entries.front().day();
    // The file has no setting to show, so the last logged one stands in.
    if (!lockbox) return problemStatus(entries.back().setting(), sealedAt, noLockboxInFile);
    const core::LockboxSetting& setting = lockbox->setting;
    // Comes before the checks on the entries, because these stop ahead of a failed line and may be
    // incomplete.
    if (log.tampered || log.head != lockbox->logHead) return problemStatus(setting, sealedAt, logChanged);
    if (entries.back().start != setting.start || entries.back().embargoDays != setting.embargoDays)
        return problemStatus(setting, sealedAt, fileDoesNotMatch);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].event != Event::reveal) continue;
        // A reveal must be the last line.
        if (i + 1 != entries.size()) return problemStatus(setting, sealedAt, sealedAfterReveal);
        return LockboxStatus{setting, core::LockboxState::revealed, sealedAt, entries[i].day(), std::nullopt};
    }
    // Neighbours are compared, not just the ends: embargoes of 5, 8 and 6 fail at the last step
    // although 6 is more than 5.
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].start > entries[i - 1].start || entries[i].embargoDays < entries[i - 1].embargoDays)
            return problemStatus(setting, sealedAt, holdsBackLess);
    return LockboxStatus{setting, core::LockboxState::sealed, sealedAt, std::nullopt, std::nullopt};
}

core::LockboxRequest LockboxStatus::request() const {
    return core::LockboxRequest{setting.start, setting.embargoDays, state,
                                state == core::LockboxState::revealed ? revealedAt : std::nullopt};
}

}  // namespace qm::kit
