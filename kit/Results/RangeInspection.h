#pragma once
// The figures of a run's inspection range, the span of days picked on its Timeline: the run folder
// is read once, then each new span is summed up from its daily rows and trades. Only the newest
// load writes; the figures of an earlier span stay until the new ones are in. Also the texts the
// range inspector shows and its two actions: run again over the span, and forget the span.
#include <QObject>
#include <QLocale>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/run/RunFolder.h"
#include "kit/Design/Tone.h"
#include "kit/Model/ClosedSpan.h"
#include "kit/Model/RunEntry.h"
#include "kit/Results/LiveLoaded.h"
#include "kit/Results/RangeStats.h"

namespace qm::kit {

class ProjectComparisons;
class ProjectContents;
class ProjectFolders;
class ProjectParams;
class ProjectTabs;
class RunPanelMemory;

class RangeInspection : public QObject {
    Q_OBJECT
public:
    // Reads the run's folder through `folders`.
    RangeInspection(ProjectFolders& folders, RunEntry run, QObject* parent = nullptr);

    // Starts summing up `range` unless it is the span already asked for.
    void setRange(ClosedSpan<int64_t> range);

    const RunEntry& run() const { return run_; }
    const std::optional<ClosedSpan<int64_t>>& range() const { return range_; }
    const std::optional<RangeStats>& stats() const { return stats_; }
    const std::shared_ptr<const core::RunFolder>& folder() const { return folder_; }
    // Why there are no figures: the folder can't be read, or the span holds no day of the run.
    const std::optional<std::string>& failure() const { return failure_; }

    static constexpr const char* emptyRange = "This range holds no day of the run.";

    // "Mar 2, 2020 to Jun 30, 2020 · 84 trading days".
    static std::string note(const RangeStats& stats, const QLocale& locale = QLocale());
    // The benchmark row's label: the benchmark's ticker once the folder is read, else "Benchmark".
    static std::string benchmarkLabel(const core::RunFolder* folder);
    // The strategy's lead over the benchmark in percentage points ("+2.3 pts", "−2.3 pts"); none
    // unless both returns are there.
    static std::optional<std::string> difference(const RangeStats& stats);
    // A signed figure's tone from its first character.
    static Tone tone(const std::string& text);
    // A best or worst trade's ticker on its entry day, else "#" and the security id.
    static std::string ticker(const core::TradeRow& trade, const core::RunFolder* folder);
    // "Set the period to Mar 2, 2020 – Jun 30, 2020 and run rsi2_pullback (Ctrl+R)".
    static std::string runHelp(const RangeStats& stats, const std::string& script, const QLocale& locale = QLocale());

    // What Run on This Range reads and changes: the project's file, its run settings, the run
    // panel's settings problem, and running the selection.
    struct RunParts {
        const ProjectContents& contents;
        ProjectParams& params;
        RunPanelMemory& panel;
        std::function<void()> runSelection;
    };
    // Makes the span the project's run period (saved with the project) and runs the selection.
    // A failed save lands in the run panel's settings problem and nothing runs.
    static void runOnRange(const RunParts& parts, const RangeStats& stats);
    // Forgets the run's inspection span (zoom and picked day stay) and shows the run's info.
    static void clearRange(ProjectComparisons& comparisons, ProjectTabs& tabs, const std::string& folderName);

signals:
    void changed();

private:
    void compute(uint64_t ticket);

    ProjectFolders& folders_;
    RunEntry run_;
    LoadTickets tickets_;
    std::optional<ClosedSpan<int64_t>> range_;
    std::optional<RangeStats> stats_;
    std::shared_ptr<const core::RunFolder> folder_;
    std::optional<std::string> failure_;
};

}  // namespace qm::kit
