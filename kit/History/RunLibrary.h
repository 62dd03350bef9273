#pragma once
// The user's own marks on a project's runs, kept in "library.json" in the project folder (format
// "qlm-library", version 1): per run folder name a flag, tags and a note, and per script name the
// folder name of its baseline run. The application is the file's only writer; each window writes
// its changes into what the file holds at that moment, holding the folder's lock from the read to
// the write, so windows of several processes on one project keep each other's marks.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json/Json.h"

class QLockFile;

namespace qm::kit {

struct RunLibrary {
    static constexpr const char* fileName = "library.json";
    static constexpr const char* format = "qlm-library";
    static constexpr int64_t version = 1;
    // Beside the file, hidden, so that making it is no change of the project's files.
    static constexpr const char* lockName = ".library.json.lock";

    // The project folder's lock on the file, held while it lives: a writer takes it before it
    // reads what the file holds and lets go after writing, so writers of several processes take
    // turns. A lock left by a process that has ended, or held for longer than `staleAfter`, is
    // taken over. Throws ProjectError "library.json can’t be saved: …" when the lock can't be had
    // within `wait`.
    class WriteLock {
    public:
        explicit WriteLock(const std::filesystem::path& projectFolder,
                           std::chrono::milliseconds wait = std::chrono::seconds(10),
                           std::chrono::milliseconds staleAfter = std::chrono::seconds(30));
        ~WriteLock();
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;

    private:
        std::unique_ptr<QLockFile> lock_;
    };

    struct Marks {
        bool flagged = false;
        std::vector<std::string> tags;
        std::optional<std::string> note;

        // Not flagged, no tags, no note (an empty note is a note).
        bool isEmpty() const { return !flagged && tags.empty() && !note; }

        // "flagged" and "tags" required, "note" optional; other keys ignored.
        static Marks fromJson(const core::JsonIn& in);
        core::Json toJson() const;
        friend bool operator==(const Marks&, const Marks&) = default;
    };

    std::map<std::string, Marks> runs;
    std::map<std::string, std::string> baselines;  // script name → run folder name

    // The library of the project folder; a missing file gives the empty library. Any failure is a
    // ProjectError "library.json can’t be read: …".
    static RunLibrary load(const std::filesystem::path& projectFolder);
    // Writes the file atomically, or removes it when nothing is marked. Errors propagate as raised.
    void save(const std::filesystem::path& projectFolder) const;
    // The file's bytes: pretty-printed, keys sorted, slashes unescaped, one final line feed.
    std::string encoded() const;

    Marks marks(const std::string& run) const;
    // Every tag of any run, once, in the order a file browser sorts names.
    std::vector<std::string> tags() const;

    void setFlag(bool flagged, const std::vector<std::string>& runs);
    // Trimmed; nothing when only white space is left. Tags stay sorted by code point.
    void addTag(const std::string& tag, const std::vector<std::string>& runs);
    // Compared untrimmed.
    void removeTag(const std::string& tag, const std::vector<std::string>& runs);
    void setMarks(const Marks& marks, const std::string& run);
    // Trimmed; an empty result means no note.
    void setNote(const std::string& note, const std::string& run);
    void setBaseline(const std::optional<std::string>& run, const std::string& script);
    // Makes here the changes that turned `before` into `after`, mark by mark: a flag, a note or a
    // baseline that changed takes its new value, a tag added or removed is added or removed, and
    // everything else stays as it is here. So the marks another writer made meanwhile are kept.
    void apply(const RunLibrary& before, const RunLibrary& after);
    // Keeps the marks of these runs and the baselines that name one of them.
    void keepOnly(const std::set<std::string>& runs);

    static RunLibrary fromJson(const core::JsonIn& in);
    core::Json toJson() const;
    friend bool operator==(const RunLibrary&, const RunLibrary&) = default;

private:
    void store(const std::string& run, const Marks& marks);
};

}  // namespace qm::kit
