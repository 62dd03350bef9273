#pragma once
// A project: a folder on disk with its project file. Everything here is synchronous file-system
// work on plain values; nothing is cached.
//
// The folder holds "quillmar-project.json", scripts (".qlm" files anywhere except under the
// top-level "runs", "searches" and "live", and except hidden files), "runs" (one folder per run),
// "searches" (one folder per search or walk-forward study) and "live" (live accounts). A run or
// study folder counts once it holds "manifest.json". Previews live in the home folder under
// "previews", "<project folder's name>-<8 hex digits of the SHA-256 of its path>" and the script's name.
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/Model/LiveAccount.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ProjectArea.h"
#include "kit/Model/ProjectError.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/RunFolderName.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

class Project {
public:
    static constexpr const char* runsFolderName = "runs";
    static constexpr const char* searchesFolderName = "searches";
    static constexpr const char* liveFolderName = "live";
    static constexpr const char* manifestName = "manifest.json";

    std::filesystem::path folder;
    ProjectFile file;

    std::string name() const { return folder.filename().string(); }
    std::filesystem::path fileURL() const { return folder / ProjectFile::fileName; }
    std::filesystem::path runsFolder() const { return folder / runsFolderName; }
    std::filesystem::path searchesFolder() const { return folder / searchesFolderName; }
    std::filesystem::path liveFolder() const { return folder / liveFolderName; }

    // The accounts in "live" (folders holding "live.json"), named as their "live.json" says (the
    // folder's name when it doesn't read), sorted by name in file-browser order. Never fails.
    std::vector<LiveAccountEntry> liveAccounts() const;
    // A folder in "live" at which nothing exists yet, named after the account; not created.
    std::filesystem::path newLiveAccountFolder(const std::string& name) const;

    // Makes the folder (with its parents) and writes the project file. Fails with ProjectError
    // "<folder> already holds a Quillmar project." when a project file is there already, and
    // then changes nothing; other failures are the file system's.
    static Project create(const std::filesystem::path& folder, const ProjectFile& file);
    // Reads the project file. ProjectError "<folder> is not a Quillmar project:
    // quillmar-project.json can't be read." or "quillmar-project.json is invalid: <reason>".
    static Project load(const std::filesystem::path& folder);
    // Writes the project file atomically; the folder is not created. The writer's or the file
    // system's error is passed on, and the previous file then stays whole.
    void save() const;

    // The project's files with the extension (without its dot), as relative path and location,
    // sorted by relative path in file-browser order. Never fails; an unreadable folder gives none.
    std::vector<std::pair<std::string, std::filesystem::path>> files(const std::string& extension) const;
    // The ".qlm" files, sorted by relative path.
    std::vector<ScriptFile> scripts() const;
    // The ".qlmp" files, sorted by relative path. No file is opened.
    std::vector<PortfolioFile> portfolios() const;
    // Writes a new portfolio file at the top of the project, "untitled.qlmp", else "untitled 2.qlmp"
    // and so on, never over an existing item.
    PortfolioFile createPortfolio(const core::PortfolioSpec& spec) const;
    // Renames a portfolio file within its folder. ProjectError for an empty or unusable name and for
    // a name already taken; the name as typed may end in ".qlmp" in any case.
    PortfolioFile renamePortfolio(const PortfolioFile& portfolio, const std::string& typedName) const;
    // The portfolio name a typed name gives (trimmed, without ".qlmp"); ProjectError when unusable.
    static std::string portfolioName(const std::string& typedName);
    // Copies a portfolio file byte for byte beside itself as "<name> copy.qlmp", "<name> copy 2.qlmp"…
    PortfolioFile duplicatePortfolio(const PortfolioFile& portfolio) const;

    // Completed runs and studies, newest first (folder names in descending code-point order).
    std::vector<RunEntry> runs() const;
    std::vector<SearchEntry> searches() const;
    // The same, taking the entries of a listing made before for the names it holds.
    std::vector<RunEntry> runs(const std::vector<RunEntry>& known) const;
    std::vector<SearchEntry> searches(const std::vector<SearchEntry>& known) const;
    // Every name a run or study folder is known by: the name in its folder name and the script
    // that owns it now. A new script takes none of them, so it never shows runs it did not make.
    std::set<std::string> namesRunsCarry() const;
    // Refuses `name` as the new name of a script (or a portfolio) while runs or studies of another
    // script (or portfolio) carry it, one in the Trash say: the renamed one would show them as its
    // own. ProjectError saying so.
    void refuseNameRunsCarry(const std::string& name, bool portfolio) const;

    static std::optional<ParsedRunFolderName> parseRunFolderName(std::string_view name) {
        return kit::parseRunFolderName(name);
    }
    static std::string runFolderName(std::string_view script, TimePoint at, uint16_t suffix) {
        return kit::runFolderName(script, at, suffix);
    }

    // New folders for the engine to write into. Each is created here, empty, under a name no other
    // folder has (so two runs never share a folder); ProjectError when that fails.
    std::filesystem::path newRunFolder(const ScriptFile& script, TimePoint at) const;
    std::filesystem::path newRunFolder(const PortfolioFile& portfolio, TimePoint at) const;
    std::filesystem::path newRunFolder(std::string_view name, TimePoint at) const;
    std::filesystem::path newRunFolderForSignals(const std::filesystem::path& signalsFolder, TimePoint at) const;
    std::filesystem::path newSearchFolder(const ScriptFile& script, TimePoint at) const;
    std::filesystem::path newSearchFolder(const PortfolioFile& portfolio, TimePoint at) const;
    std::filesystem::path newSearchFolder(std::string_view name, TimePoint at) const;
    // The home folder's "previews", the project folder's name with "-" and the first 8 hex digits
    // of the SHA-256 of its path, the script's name.
    std::filesystem::path previewsFolder(const ScriptFile& script, const std::filesystem::path& home) const;
    // The folder that holds the previews folders of all the project's scripts.
    std::filesystem::path previewsFolder(const std::filesystem::path& home) const;
    std::filesystem::path newPreviewFolder(const ScriptFile& script, TimePoint at,
                                           const std::filesystem::path& home) const;

    // Moves a preview folder into "runs" (made when missing) under its own name. Fails with the
    // file system's error, and the preview then stays where it was; never replaces a folder.
    RunEntry keepPreview(const std::filesystem::path& preview) const;

    // True when the run folder holds none of "script.qlm", "portfolio.json" and "scripts".
    static bool madeFromSignals(const std::filesystem::path& runFolder);
    // In a newest-first list, the run of the same script made just before `run`.
    static std::optional<RunEntry> previousRun(const RunEntry& run, const std::vector<RunEntry>& runs);

    // One line for an error: a JSON reading error as "key.path: reason", any other its own text.
    static std::string describe(const std::exception& error);

    static std::set<ProjectArea> areas(const std::vector<std::string>& changed, const std::string& projectFolder) {
        return projectAreas(changed, projectFolder);
    }

    friend bool operator==(const Project&, const Project&) = default;
};

}  // namespace qm::kit
