/*
 * Derives everything the results view needs from a run folder, and reads such folders. The
 * constructor does the computing on the calling thread; make and loadRunFolder push that computing
 * and the reading to the thread pool and hand back futures.
 */
#include "kit/Results/RunAnalysis.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrent>

#include "kit/History/RunFolderCheck.h"

namespace qm::kit {

RunAnalysis::RunAnalysis(const core::RunFolder& f) {
    // Points into `f`, null when the run has no benchmark, so it must not be kept past the
    // constructor.
    const std::vector<core::EquityPoint>* bench = f.benchmark ? &*f.benchmark : nullptr;
    curve = EquityCurve(f.daily, bench);
    exposure = ExposureSeries(f.daily);
    if (f.metrics) {
        years = yearRows(*f.metrics, f.daily, bench);
        months = MonthlyGrid(f.metrics->monthlyReturns, f.metrics->yearlyReturns);
    } else {
        months = MonthlyGrid({}, {});
    }
    std::vector<core::Day> days;
    days.reserve(curve.samples.size());
    for (const auto& s : curve.samples) days.push_back(s.day);
    // The periods are ranges over the curve's samples, so the curve has to be built first.
    periods = PeriodRanges(days);
    benchmarkMonths = benchmarkReturns<YearMonth>(bench, [](const core::Day& d) { return YearMonth::of(d); });
    warnings = groupWarnings(f.warnings);
}

QFuture<RunAnalysis> RunAnalysis::make(core::RunFolder folder) {
    return QtConcurrent::run([folder = std::move(folder)] { return RunAnalysis(folder); });
}

QFuture<core::RunFolder> loadRunFolder(const std::filesystem::path& folder) {
    // The reader's own error travels through the future unchanged, so the caller catches the
    // RunFileError itself.
    return QtConcurrent::run([folder](QPromise<core::RunFolder>& promise) {
        try {
            promise.addResult(readRunFolder(folder));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

core::RunFolder readRunFolder(const std::filesystem::path& folder) {
    // Has to come before the read: once a pipe is opened, the read could wait on it.
    RunFolderCheck::checkKinds(folder);
    return core::RunFolder::read(folder);
}

}  // namespace qm::kit
