#pragma once
// Quitting, or closing a project window, while a script's edits can't be written to its file: one
// more try, then a question per script that names the file and why, keeps a copy in the home
// folder and offers to save the text elsewhere. The sentences are built here; the windows ask.
#include <filesystem>
#include <optional>
#include <string>

#include "kit/Support/JobGuard.h"

namespace qm::kit {

struct UnsavedGuard {
    // The answers, by button index.
    enum Answer { saveElsewhere = 0, goAhead = 1, cancel = 2 };

    // "The changes to “a.qlm” couldn’t be saved: Read-only file system. Quit anyway?"; the
    // informative text says where the copy is kept, or why none could be.
    static GuardQuestion question(const std::string& relativePath, const std::string& reason, bool quitting,
                                  const std::optional<std::filesystem::path>& copy,
                                  const std::optional<std::string>& copyProblem);
    // Offered when a project opens with copies kept from an earlier session.
    static GuardQuestion recoveryQuestion(const std::string& relativePath);
    // The proposed name in the save panel: the script's file name.
    static std::string fileName(const std::string& relativePath);
};

}  // namespace qm::kit
