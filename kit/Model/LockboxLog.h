#pragma once
// The lockbox log "lockbox.jsonl" in a project folder: one line per seal and the one reveal. Each
// line carries the SHA-256 of the line before it, so a changed, removed or reordered line breaks
// the chain; the project file keeps the hash of the last line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/LockboxSetting.h"
#include "core/values/Day.h"
#include "kit/Model/RunFolderName.h"

namespace qm::kit {

class LockboxLog {
public:
    static constexpr const char* fileName = "lockbox.jsonl";

    struct Entry {
        enum class Event { seal, reveal };

        int64_t seq = 0;
        std::string time;  // ISO 8601, UTC, whole seconds: 2024-06-30T18:04:11Z
        Event event = Event::seal;
        core::Day start;
        int64_t embargoDays = 0;  // "embargo_days"
        std::string fingerprint;
        std::string prev;  // hex SHA-256 of the previous line; empty on the first

        // The local calendar day of `time`; nothing when `time` doesn't read.
        std::optional<core::Day> day() const;
        core::LockboxSetting setting() const { return core::LockboxSetting{start, embargoDays}; }

        // Lenient about form: any key order, spacing and extra keys; all seven keys required.
        static Entry fromJson(const core::JsonIn& in);
        // Keys in sorted order.
        core::Json toJson() const;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::vector<Entry> entries;  // the verified entries, in file order
    bool tampered = false;       // a line failed verification; `entries` stop before it
    std::string head;            // hex SHA-256 of the last verified line; empty when none

    static std::filesystem::path url(const std::filesystem::path& projectFolder) { return projectFolder / fileName; }

    // Never fails: a missing or unreadable file is an empty log.
    static LockboxLog read(const std::filesystem::path& projectFolder);
    // Appends one line chained to the last line and returns its hash, the new head. The file is
    // replaced atomically. A log that exists but can't be read is never replaced: that fails with
    // the file system's error, as does a failed write.
    static std::string append(Entry::Event event, const core::LockboxSetting& setting, const std::string& fingerprint,
                              const std::filesystem::path& projectFolder, TimePoint at);

    // The lines of the file: split at line feeds, a final empty piece dropped.
    static std::vector<std::string_view> lines(std::string_view bytes);

    friend bool operator==(const LockboxLog&, const LockboxLog&) = default;
};

}  // namespace qm::kit

template <>
struct qm::core::EnumText<qm::kit::LockboxLog::Entry::Event> {
    static constexpr std::array<std::pair<qm::kit::LockboxLog::Entry::Event, std::string_view>, 2> values{{
        {qm::kit::LockboxLog::Entry::Event::seal, "seal"},
        {qm::kit::LockboxLog::Entry::Event::reveal, "reveal"},
    }};
};
