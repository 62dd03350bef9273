#pragma once
// The figures and texts of a run's Returns tab that do not need a screen: the compared run's
// returns by year, the yearly table's cells and bar scale, the rolling 12-month points, domain and
// sentences, and the worst falls' cells and the days a fall covers on the timeline.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "kit/Design/Tone.h"
#include "kit/Results/DayZoom.h"
#include "kit/Results/Periods.h"

namespace qm::kit {

// The compared run's returns by calendar year, for the yearly table and the callouts.
struct ComparedYears {
    std::string run;   // the compared run's folder name
    std::string name;  // its title, "Run N"
    std::map<int, double> returns;
    friend bool operator==(const ComparedYears&, const ComparedYears&) = default;

    // Nothing when the compared folder has no summary.
    static std::optional<ComparedYears> of(const core::RunFolder& compared, const std::string& folderName,
                                           const std::string& title);
};

namespace YearTable {

// The bar scale every row shares: the largest |return| or |benchmark return|, at least 0.01.
double barLimit(const std::vector<YearRow>& rows);
// "+7.0 pts" from (ret − compared) in percentage points, "—" when either is missing.
std::string change(std::optional<double> ret, std::optional<double> compared);
// A signed cell's tone from its text's first character; missing for "—".
Tone tone(const std::string& text);
// The help of a "partial" tag: "The run covers Mar 4, 2021 – Dec 31, 2021 of 2021."
std::string partialHelp(const YearRow& row);

}  // namespace YearTable

namespace Heatmap {

// A month cell's help: "Mar 2021: +3.41%", with the benchmark's month on a second line when it has
// one; "Mar 2021: no return" without a value.
std::string monthHelp(const YearMonth& month, std::optional<double> value, const std::optional<std::string>& benchmarkName,
                      const std::map<YearMonth, double>& benchmark);
// A year total's help, the benchmark's line compounding the months of that year it has.
std::string yearHelp(int64_t year, std::optional<double> total, const std::optional<std::string>& benchmarkName,
                     const std::map<YearMonth, double>& benchmark);
// The help of a cell that opens the Timeline.
std::string clickable(const std::string& help);

}  // namespace YearTable

namespace RollingFigures {

struct Point {
    int64_t date = 0;  // seconds since 1970 at the window's last day
    double value = 0;
    std::string series;
    friend bool operator==(const Point&, const Point&) = default;
};

// One point per index where both the dates and the values have an entry and the value is present.
std::vector<Point> points(const std::vector<core::Day>& dates, const std::vector<std::optional<double>>& values,
                          const std::string& series);
// "trading days" for a 252-day window, else "days".
std::string unit(int64_t window);
std::string subtitle(int64_t window);
std::string shortRun(int64_t window);
// "12-month returns from a to b, positive in c of windows"; empty without points.
std::string summary(const std::vector<Point>& strategy);
// The time domain: the earliest to the latest date among the points, whatever their order.
std::optional<std::pair<int64_t, int64_t>> timeDomain(const std::vector<Point>& strategy);

}  // namespace RollingFigures

namespace WorstFalls {

// A day count with grouping, "—" without one.
std::string days(std::optional<int64_t> count);
std::string depth(double depth);
Tone depthTone(double depth);
// The day indices of the curve a fall covers, peak to recovery (to the last day when it has not
// recovered), clamped to the curve; nothing when it lies wholly outside it.
std::optional<DayWindow> range(const core::RunBreakdown::Fall& fall, const std::vector<core::Day>& curveDays);
// The first fall whose peak is `peak`.
const core::RunBreakdown::Fall* find(const std::vector<core::RunBreakdown::Fall>& falls, const core::Day& peak);

}  // namespace WorstFalls
}  // namespace qm::kit
