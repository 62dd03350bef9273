#pragma once
// The Robustness tab's sentences and rows: the random-entries verdict, headline and progress, the
// stress tests' sentences and table, the Monte Carlo section's stand-in, and the stress table as
// tab-separated text for the clipboard.
#include <optional>
#include <string>
#include <vector>

#include "core/results/RandomEntries.h"
#include "core/results/StressTests.h"
#include "core/run/RunFolder.h"
#include "kit/Results/RandomVerdict.h"
#include "kit/Results/StressMove.h"

namespace qm::kit::RobustnessTexts {

struct VerdictLook {
    std::string title;
    std::string symbol;
};
VerdictLook verdict(RandomVerdict v);

// How many runs each check makes: the window asks the engine for these, and its offers say them.
inline constexpr int64_t randomRuns = 500;
inline constexpr int64_t missedRuns = 200;
// The engine's own fixed parts of the stress tests: one entry in this many missed, and this many later
// starts.
inline constexpr int64_t missOneIn = 5;
inline constexpr int64_t laterStarts = 20;
// The offers of the checks not yet made: what each will run, with the counts above.
std::string randomOffer();
std::string stressOffer();
// "Not enough to tell: …." or "This run’s Sharpe ratio, 1.23, beat 480 of the 500 random runs (p = 0.040)."
std::string randomHeadline(const core::RandomEntries& result);
// "Random run 37 of 500" while runs are counted, else "Evaluating the script…".
std::string randomProgress(std::optional<int64_t> done, std::optional<int64_t> total);
// "N runs whose entries were drawn at random, …"
std::string randomSubtitle(const core::RandomEntries& result);

// A stress test told in one sentence; nothing when the engine gave neither figures nor a reason.
std::optional<std::string> stressSentence(StressMove::Test test, const core::StressTests& result);

struct StressRow {
    std::string test;
    std::optional<double> cagr, sharpe, maxDrawdown, exposure, trades;
    friend bool operator==(const StressRow&, const StressRow&) = default;
};
std::vector<StressRow> stressRows(const core::StressTests& result);
// The rows under a header line, tab-separated, one line each.
std::string stressTable(const std::vector<StressRow>& rows);
// A figure in the manner of its metric.
std::string metricText(StressMetric metric, std::optional<double> value);
// The stress plot's axis labels at these ticks, as the spread cards above it on the page label
// theirs: "5%", "7.5%", "10%" for growth and drawdown, "0.5", "1", "1.5" for the Sharpe ratio.
std::vector<std::string> stressAxisLabels(StressMetric metric, const std::vector<double>& ticks);

// The stress plot's row of a test: its name ("Costs ×2"), its count line ("500 runs", "20 starts";
// none for a single rerun), the change from the base ("+3.2 pts", "−0.15", "same"; empty without
// both figures), the change's colour, and the row's help.
std::string stressName(StressMove::Test test);
std::optional<std::string> stressCount(StressMove::Test test, const core::StressTests& result);
std::string stressChange(const StressMove& move, StressMetric metric);
enum class StressTone { gain, loss, secondary };
// Gain when the figure printed differently and rose (a shallower drawdown rises), loss when it fell.
StressTone stressTone(const StressMove& move, StressMetric metric);
std::string stressHelp(const StressMove& move, const core::StressTests& result, StressMetric metric);

// The Monte Carlo section's sentence when the run folder holds no replays.
std::string monteCarloUnavailable(const core::RunFolder& run);

// A figure of a list: its label, its text and its help (empty when none).
struct FigureText {
    std::string label;
    std::string value;
    std::string help;
    friend bool operator==(const FigureText&, const FigureText&) = default;
};
// How the random runs traded beside this run: trades, exposure, entry rate, runs and seed.
std::vector<FigureText> likeForLike(const core::RandomEntries& result);
// "<noun> run 3 of 40" while runs are counted (`noun` "Random", "Stress", "Capacity"), else
// "Evaluating the script…".
std::string checkProgress(const std::string& noun, std::optional<int64_t> done, std::optional<int64_t> total);

}  // namespace qm::kit::RobustnessTexts
