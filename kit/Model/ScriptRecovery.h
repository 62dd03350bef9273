#pragma once
// Copies of script edits that could not be written to their files when a window closed or the
// application quit. They are kept in the home folder, under "Recovered" and a folder named like
// the project's previews folder (the project folder's name, "-" and the first 8 hex digits of the
// SHA-256 of its path), at the script's relative path; the project offers them back when it opens.
#include <filesystem>
#include <string>
#include <vector>

namespace qm::kit {

struct RecoveredScript {
    std::string relativePath;  // the script's path in the project ("strategies/a.qlm")
    std::string text;          // the edits kept
    std::filesystem::path copy;  // where the copy lies
};

namespace ScriptRecovery {

// The folder of one project's copies; not created.
std::filesystem::path folder(const std::filesystem::path& home, const std::filesystem::path& project);
// Writes the text (atomically) as the copy of the script, replacing an older copy; returns where.
// Throws the file system's error when the copy can't be written.
std::filesystem::path keep(const std::filesystem::path& home, const std::filesystem::path& project,
                           const std::string& relativePath, const std::string& text);
// The project's copies, sorted by relative path. Never fails; unreadable copies are left out.
std::vector<RecoveredScript> list(const std::filesystem::path& home, const std::filesystem::path& project);
// Removes one copy (and the project's folder of copies once it is empty). Never fails.
void discard(const std::filesystem::path& home, const std::filesystem::path& project, const std::string& relativePath);

}  // namespace ScriptRecovery

}  // namespace qm::kit
