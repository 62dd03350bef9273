#pragma once
// "run.report": one self-contained HTML page of a finished run — inline CSS, inline SVG charts,
// no scripts and nothing fetched — with every text from scripts, data or files HTML-escaped.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/results/ReportWritten.h"
#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"

namespace qm::engine::out {

// Text made safe for HTML content and attribute values.
std::string htmlEscape(std::string_view text);

// The page of a run and its breakdown. `dataName`: the data library entry holding the run's data,
// which the footer names (the fingerprint in a smaller line under it); without one the footer
// gives the fingerprint. `script`: the name the run's script goes by now, which the title names
// in place of the one in the folder's name (the script may have been renamed since the run).
std::string reportHtml(const core::RunFolder& run, const core::RunBreakdown& breakdown,
                       const std::optional<std::string>& dataName = std::nullopt,
                       const std::optional<std::string>& script = std::nullopt);

// The sections of a run's page below its title: figures, charts, tables, warnings and script.
std::string runReportSections(const core::RunFolder& run, const core::RunBreakdown& breakdown,
                              const std::optional<std::string>& dataName = std::nullopt);

// A day as the application writes it in United States English ("Jan 8, 2024"), and a moment: its
// day, then ", " and the time when it has one ("Jan 8, 2024, 09:30").
std::string htmlDay(const core::Day& day);
std::string htmlMoment(const core::Moment& moment);

// A figure as the pages print it: every hyphen-minus made the minus sign "−" (U+2212). Only for text
// a person reads; coordinates in the charts keep the plain "-".
std::string htmlMinus(std::string_view figure);

// A whole page with the reports' inline style: `title` is escaped here, `body` is put in as given.
std::string htmlPage(const std::string& title, const std::string& body);

// A table with a header row; every cell is escaped here.
std::string htmlTable(const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows);

// Writes the page to `out` atomically, making missing parent folders. Throws ServeError
// "ENGINE_ERROR" when it can't be written.
core::ReportWritten writeReport(const core::RunFolder& run, const core::RunBreakdown& breakdown,
                                const std::filesystem::path& out,
                                const std::optional<std::string>& dataName = std::nullopt,
                                const std::optional<std::string>& script = std::nullopt);

}  // namespace qm::engine::out
