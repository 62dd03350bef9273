#pragma once
// The texts of the import report sheet for one outcome: its sorted issue list, title, summary,
// the futures chains' descriptions, and the file an issue points at.
#include <QLocale>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/ImportOutcome.h"

namespace qm::kit {

// An issue with its position in the outcome's combined list (the convert report's issues, then
// the import report's), counted from 0.
struct NumberedIssue {
    int id = 0;
    core::ImportIssue issue;
    friend bool operator==(const NumberedIssue&, const NumberedIssue&) = default;
};

struct ImportReportWords {
    // Every error before every warning; the engine's order within each.
    static std::vector<NumberedIssue> issues(const ImportOutcome& outcome);
    static std::string title(const ImportOutcome& outcome);
    // The parts that apply, joined by " · ".
    static std::string summary(const ImportOutcome& outcome, const QLocale& locale = QLocale());
    // "Jan 2, 2024 to Jun 28, 2024, 2 contracts, 1 roll; 2 waited 1 session for the next contract".
    static std::string words(const core::ConvertReport::Chain& chain, const QLocale& locale = QLocale());
    // "1 error", "1,250 sessions".
    static std::string counted(int64_t n, const std::string& singular, const std::string& plural,
                               const QLocale& locale = QLocale());

    // The file an issue is about: only for an issue on a line of a named file that, with its links
    // resolved, is a regular file inside the source folder. For a copy staged from loose files,
    // the file the user brought.
    static std::optional<std::filesystem::path> file(const ImportOutcome& outcome, const core::ImportIssue& issue);
    // Whether the file may be handed to the desktop's default application: a regular file that is
    // not executable and is no desktop launcher.
    static bool opensSafely(const std::filesystem::path& file);
};

}  // namespace qm::kit
