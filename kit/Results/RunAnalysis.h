#pragma once
// What the application computes from a finished run folder before showing it: the equity curve, the
// exposure series, the year rows, the monthly grid, the sample range of each period, the
// benchmark's monthly returns and the warnings grouped by code. Works on records in memory and
// cannot fail.
#include <map>
#include <vector>

#include <QFuture>

#include "core/run/RunFolder.h"
#include "kit/Results/MonthlyGrid.h"
#include "kit/Results/Periods.h"
#include "kit/Results/Series.h"

namespace qm::kit {

struct RunAnalysis {
    EquityCurve curve;
    ExposureSeries exposure;
    std::vector<YearRow> years;  // empty without a summary
    MonthlyGrid months;
    PeriodRanges periods;
    std::map<YearMonth, double> benchmarkMonths;
    std::vector<WarningGroup> warnings;

    RunAnalysis() = default;
    explicit RunAnalysis(const core::RunFolder& folder);

    // Computed on the shared thread pool, away from the caller's thread.
    static QFuture<RunAnalysis> make(core::RunFolder folder);

    friend bool operator==(const RunAnalysis&, const RunAnalysis&) = default;
};

// Reads a run folder on the shared thread pool; the future holds the folder or the RunFileError.
QFuture<core::RunFolder> loadRunFolder(const std::filesystem::path& folder);
// Reads a run folder for the application: every file the read takes must be a regular file (a pipe
// or a device put in one's place fails the read, naming it, and is never waited on).
core::RunFolder readRunFolder(const std::filesystem::path& folder);

}  // namespace qm::kit
