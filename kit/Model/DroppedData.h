#pragma once
// What a dropped file or folder is, and loose price files staged as one importable folder under
// the home folder's "Imported Files", remembering where each copy came from.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::kit {

enum class DroppedFolder { project, importFormat, futures, sharadar, perSymbol };

struct DroppedFolderKind {
    // The kind of a dropped file or folder; nothing when it is none of them.
    static std::optional<DroppedFolder> of(const std::filesystem::path& item);
    // The kind of a folder holding these names (compared in lower case).
    static std::optional<DroppedFolder> of(const std::vector<std::string>& names);
    // A file (not a folder) that exists and ends in ".csv" or ".txt", in any case.
    static bool isDataFile(const std::filesystem::path& item);
};

struct LooseFiles {
    static constexpr const char* folderName = "Imported Files";

    struct StageError : std::runtime_error {
        explicit StageError(const std::string& message) : std::runtime_error(message) {}
        std::string message() const { return what(); }
    };

    // Refuses files two of which share a name (under full Unicode case folding); nothing when they may be staged.
    static std::optional<std::string> refusal(const std::vector<std::filesystem::path>& files);
    // "AAPL", "AAPL and MSFT", "AAPL, MSFT and IBM", "AAPL, MSFT and 3 more"; "Files" for none.
    static std::string name(const std::vector<std::filesystem::path>& files);
    // Copies the files into a new folder of "Imported Files" in `home` and records their
    // sources in its ".sources"; returns the folder. Throws StageError or the file system's error.
    static std::filesystem::path stage(const std::vector<std::filesystem::path>& files,
                                       const std::filesystem::path& home);
    // Copies every file of a staged folder again from its source (sources that are gone are
    // skipped); throws the file system's error of the first that can't be copied.
    static void refresh(const std::filesystem::path& folder);
    // The file a staged copy came from, when it still exists.
    static std::optional<std::filesystem::path> original(const std::filesystem::path& file);
    // The sources a staged folder lists, in order; empty when it has no ".sources".
    static std::vector<std::filesystem::path> sources(const std::filesystem::path& folder);
};

}  // namespace qm::kit
