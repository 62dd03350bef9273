#pragma once
// Store files whose checksums were verified, remembered across processes so that an unchanged store
// is not hashed again at every open. A file is known by its identity and times (device, inode,
// size, modification and change times) together with the checksum its bytes were found to give.
// Any write to the file moves its change time, also when its modification time is put back, so a
// file rewritten in any way no longer matches and is hashed again.
//
// The record lives in the home folder's "Caches/verified-store-files.json"; when there is no home
// folder, or it can't be read or written, nothing is remembered and every open hashes as before.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/MappedFile.h"

namespace qm::engine::data {

class VerifiedFiles {
public:
    // The record of the home folder as it stands now (empty when there is none or it is unreadable).
    static std::shared_ptr<VerifiedFiles> load();
    // The record kept in `file` (for tests and for a home folder given otherwise).
    static std::shared_ptr<VerifiedFiles> loadFrom(std::filesystem::path file);

    // True when a file with exactly these facts was found to give `checksum`.
    bool holds(const FileFacts& facts, const std::string& checksum) const;

    // Notes that the file with these facts, as they were when it was mapped at `mappedNs` (the
    // system's real-time clock in nanoseconds), gave `checksum`. A file changed within the two
    // seconds before it was mapped isn't noted: a write soon after could leave its times as they
    // were, the clock that stamps them being coarse.
    void add(const FileFacts& facts, const std::string& checksum, int64_t mappedNs);
    // Writes what was added since the record was loaded into its file, merged with what other
    // processes wrote meanwhile (atomically; failures are ignored: the files are hashed again next
    // time).
    void save();

    // The real-time clock now, in nanoseconds.
    static int64_t nowNs();

private:
    struct Entry {
        FileFacts facts;
        std::string checksum;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    static std::vector<Entry> read(const std::filesystem::path& file);
    static std::optional<std::vector<Entry>> readAsWritten(std::string_view text);
    static std::string recordText(const std::vector<Entry>& entries);
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_, added_;
};

}  // namespace qm::engine::data
