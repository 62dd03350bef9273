/*
 * Words the questions about a script whose changes couldn't be saved, and the one offering a kept
 * copy back. Both name the script by its bare file name, and nothing is written or restored here.
 */
#include "kit/Support/UnsavedGuard.h"

namespace qm::kit {

std::string UnsavedGuard::fileName(const std::string& relativePath) {
    const auto slash = relativePath.rfind('/');
    // "scripts/a.qlm" gives "a.qlm"; a path without a slash is returned whole.
    return slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
}

GuardQuestion UnsavedGuard::question(const std::string& relativePath, const std::string& reason, bool quitting,
                                     const std::optional<std::filesystem::path>& copy,
                                     const std::optional<std::string>& copyProblem) {
    // Trailing dots and spaces go because the message adds its own full stop: "Disk full. "
    // becomes "Disk full".
    std::string why = reason;
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
    GuardQuestion q;
    q.message = "The changes to \u201c" + fileName(relativePath) + "\u201d couldn\u2019t be saved: " + why + ". " +
                (quitting ? "Quit anyway?" : "Close anyway?");
    if (copy)
        q.informative = "A copy is kept in " + copy->string() +
                        ", and the project offers it back the next time it opens. You can also save the text "
                        "somewhere else now.";
    else {
        // Without a known problem the sentence ends right after "either"; "Disk full" gives
        // "either: Disk full." and a full stop already there isn't doubled.
        std::string problem = copyProblem ? ": " + *copyProblem : std::string();
        if (problem.empty() || problem.back() != '.') problem += '.';
        q.informative = "No copy could be kept either" + problem + " Save the text somewhere else to keep it.";
    }
    // The order must match the Answer values, which are button indexes.
    q.buttons = {"Save Elsewhere\u2026", quitting ? "Quit Anyway" : "Close Anyway", "Cancel"};
    return q;
}

GuardQuestion UnsavedGuard::recoveryQuestion(const std::string& relativePath) {
    GuardQuestion q;
    q.message = "Changes to \u201c" + fileName(relativePath) + "\u201d weren\u2019t saved when the project was last closed.";
    q.informative = "Quillmar kept a copy of them. Restore them to go on where you left off; the script is saved as "
                    "soon as its file can be written.";
    // These two buttons don't follow Answer: 0 restores and 1 discards.
    q.buttons = {"Restore", "Discard"};
    return q;
}

}  // namespace qm::kit
