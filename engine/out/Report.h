#pragma once
// "run.report": one self-contained HTML page of a finished run — inline CSS, inline SVG charts,
// no scripts and nothing fetched — with every text from scripts, data or files HTML-escaped.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/results/ReportWritten.h"
#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"

namespace qm::engine::out {

// Text made safe for HTML content and attribute values.
std::string htmlEscape(std::string_view text);

// The page of a run and its breakdown.
std::string reportHtml(const core::RunFolder& run, const core::RunBreakdown& breakdown);

// Writes the page to `out` atomically, making missing parent folders. Throws ServeError
// "ENGINE_ERROR" when it can't be written.
core::ReportWritten writeReport(const core::RunFolder& run, const core::RunBreakdown& breakdown,
                                const std::filesystem::path& out);

}  // namespace qm::engine::out
