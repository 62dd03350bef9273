#pragma once
// "run.report" of a study folder: one self-contained HTML page of a finished search or
// walk-forward. A search's page says whether its best result is luck, lists every input, shows the
// best setting and the stability map of the fitness round it, and every trial. A walk-forward's
// page says whether it held up out of sample, lists its folds and its inputs, and shows its joined
// out-of-sample run. Every text taken from the folder is HTML-escaped.
#include <filesystem>
#include <optional>
#include <string>

#include "core/results/ReportWritten.h"

namespace qm::engine::out {

// True when `dir` holds a study rather than a run: a "search.json" and no "daily.csv".
bool isStudyFolder(const std::filesystem::path& dir);

// The page of the study folder at `dir`. Throws ServeError BAD_REQUEST, naming the folder and the
// file, when the folder holds no finished study (no "manifest.json") or one of its files can't be
// read. `script`: the name the study's script goes by now, which the title names in place of the
// one in the folder's name (the script may have been renamed since the study).
std::string studyReportHtml(const std::filesystem::path& dir, const std::optional<std::string>& script = std::nullopt);

// Writes the page to `out` atomically, making missing parent folders.
core::ReportWritten writeStudyReport(const std::filesystem::path& dir, const std::filesystem::path& out,
                                     const std::optional<std::string>& script = std::nullopt);

}  // namespace qm::engine::out
