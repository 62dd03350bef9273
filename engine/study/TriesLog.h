#pragma once
// A project's tries log, "tries.jsonl": every run, preview, search trial and walk-forward of a
// script on a data entry, so that a result can be judged against how many tries it took.
//
// The file is ours and only the engine writes it. Each line is one JSON object:
//   {"op":"add","script","data","kind","folder","key","fingerprint"?,"sharpe"?,"n_obs"?,"ppy"?,"h"}
//       one try: kind is "run", "preview", "search" (one line per trial) or "walkforward";
//       key names the setting tried (script version and parameter values), so repeats of one
//       setting count once;
//   {"op":"copy"|"rename","from","to","h"}  the tries of one script path copied or moved to another;
//   {"op":"retire","script","h"}            the tries of a script path retired;
//   {"op":"note","status","h"}              a change found the log missing, cut or edited against
//                                           the head it was given; the loss stays on record.
// "h" chains the lines: the first 16 hex digits of SHA-256 over the previous line's h, a line
// feed and the line without its h. The head handed to the application is "<lines>-<h of the last
// line>", so a later request can tell a log that was cut short, edited or removed since.
//
// Changes are serialised (a lock per log within the process, and an exclusive lock on the
// project folder across processes) and each rewrites the file atomically.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/results/TriesReplies.h"
#include "core/results/TriesStatus.h"

namespace qm::engine::study {

// A log that can't be used; what() is the sentence for the user.
class TriesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder the tries log should be in does not exist.
class TriesFolderMissing : public TriesError {
public:
    using TriesError::TriesError;
};

// One try as the log holds it.
struct TryEntry {
    std::string kind;    // "run", "preview", "search", "walkforward"
    std::string folder;
    std::string key;
    std::optional<std::string> fingerprint;  // the data the try ran on
    std::optional<double> sharpe;             // annualised, as in the run's summary
    std::optional<int64_t> observations;      // the run's days
    std::optional<int64_t> periodsPerYear;    // the periods its Sharpe ratio is annualised by

    // The Sharpe ratio per period (days, or the run's own periods), when there is one.
    std::optional<double> periodSharpe() const;
};

// The tries of one script on one data entry: distinct settings, each counted under the kind
// that first tried it.
struct TriesTally {
    core::TriesStatus status = core::TriesStatus::empty;
    std::string head;
    std::vector<TryEntry> tries;
    core::TriesByKind byKind;

    int64_t count() const { return static_cast<int64_t>(tries.size()); }
    // The tries that carry a Sharpe ratio.
    int64_t sharpeTries() const;
    // Whether a folder is among the tries.
    bool holdsFolder(const std::string& folder) const;
};

// The key a run, preview or search trial of the script (by its SHA-256) with these parameter
// values is logged under.
std::string triesSettingKey(const std::string& scriptHash, const std::map<std::string, double>& params);

// Which data fingerprints count for the data entry; none given counts every try.
using FingerprintFilter = std::function<bool(const std::string& fingerprint)>;

class TriesLog {
public:
    // `file` must be named "tries.jsonl" and lie in an existing folder; otherwise TriesError.
    explicit TriesLog(std::filesystem::path file);

    static constexpr const char* fileName = "tries.jsonl";

    TriesTally tally(const std::string& script, const std::string& data, const std::optional<std::string>& head,
                     const FingerprintFilter& counts = {}) const;
    core::TriesShown show(const std::string& script, const std::string& data, const std::optional<std::string>& head,
                          const FingerprintFilter& counts = {}) const;

    // Records the tries of finished run, preview, search or walk-forward folders. A folder that
    // isn't finished (no manifest) or is already recorded for the script and data is skipped.
    core::TriesAdded add(const std::string& script, const std::string& data, const std::vector<std::string>& folders,
                         bool preview, const std::optional<std::string>& head);
    core::TriesHead copy(const std::string& from, const std::string& to, const std::optional<std::string>& head);
    core::TriesHead rename(const std::string& from, const std::string& to, const std::optional<std::string>& head);
    core::TriesHead retire(const std::string& script, const std::optional<std::string>& head);

    // The tries a folder holds, as "add" would record them (empty when it isn't finished).
    static std::vector<TryEntry> triesOfFolder(const std::filesystem::path& folder, bool preview);

private:
    std::filesystem::path file_;
};

}  // namespace qm::engine::study
