#pragma once
// The table every view of the Timeline tab draws from: a run laid out on one axis of day indices
// (0 is the first sample of the equity curve), its daily series aligned to that axis, each trade
// reduced to a closed range of day indices, the trades grouped into lanes by ticker and a compared
// run's curve aligned to the same days. Built once per run and compared run; never fails.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <functional>
#include <vector>

#include "core/run/RunFolder.h"
#include "kit/Results/DayZoom.h"
#include "kit/Results/RunAnalysis.h"
#include "kit/Results/Series.h"

namespace qm::kit {

struct TimelineData {
    struct Lane {
        std::string ticker;  // the lane's name and identity
        // The lane's trades, held in `TimelineData::trades` (which is never resized once made).
        std::vector<std::reference_wrapper<const core::TradeRow>> trades;
        const std::string& id() const { return ticker; }
    };

    std::vector<int64_t> dates;  // seconds since 1970 at the day's midnight
    std::vector<core::Day> days;
    std::vector<double> equity;
    std::vector<std::optional<double>> benchmark;
    std::vector<double> drawdown;
    std::vector<std::optional<double>> benchmarkDrawdown;
    std::vector<double> invested;
    std::vector<std::optional<bool>> trend;  // benchmark above its 200-value mean
    std::vector<Lane> lanes;
    std::unordered_map<int64_t, DayWindow> spans;  // by `TradeRow::id()`
    std::vector<core::TradeRow> trades;
    std::vector<std::optional<double>> compared;  // empty when no run is compared
    std::vector<std::optional<double>> comparedDrawdown;

    TimelineData(const TimelineData&) = delete;  // lanes refer into `trades`
    TimelineData& operator=(const TimelineData&) = delete;
    TimelineData(TimelineData&&) = default;  // a moved vector keeps its elements where they are
    TimelineData& operator=(TimelineData&&) = default;

    // The number of days on the axis.
    int64_t count() const { return static_cast<int64_t>(days.size()); }

    TimelineData() = default;
    TimelineData(const core::RunFolder& run, const RunAnalysis& analysis, const EquityCurve* compared = nullptr);

    // The number of values the benchmark's moving mean spans.
    static constexpr size_t trendLength = 200;
    // The lane a trade sits in: the ticker its security bore on its entry day, else "#" and its id.
    static std::string laneKey(const core::RunFolder& run, const core::TradeRow& trade);
};

}  // namespace qm::kit
