#pragma once
// "run.export": a finished run's tables written into a folder of CSV files, for a spreadsheet
// ("trades.csv", "equity.csv") or for Python ("returns.csv", "fills.csv", "positions.csv").
//
// Numbers are written as plain decimal numbers in units (not micros). Text cells are quoted when
// they hold a comma, a quote or a line break, and a text cell starting with "=", "+", "-" or "@"
// is written after a "'" so that a spreadsheet shows it rather than running it as a formula.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/results/TablesWritten.h"
#include "core/run/RunFolder.h"

namespace qm::engine::out {

// A text cell of an export, guarded and quoted as above.
std::string exportTextCell(std::string_view text);

// Makes the folder `out` (with missing parents) and writes the tables into it, each file
// atomically. A folder that already holds anything is refused with ServeError "BAD_REQUEST", so no
// file of the user's is ever overwritten. Failing to write throws ServeError "ENGINE_ERROR".
core::TablesWritten exportRun(const core::RunFolder& run, const std::filesystem::path& out, bool python);

}  // namespace qm::engine::out
