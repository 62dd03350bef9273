#pragma once
// What the Chart tab of a run draws for one security: the run's days, the security's candles on
// them, the script's numeric lines (over the prices or below them), its true/false series as lanes,
// the run's fills as marks, the traced rank and the futures rolls. Built whole from a trace, the
// bars and the fills (or from the bars alone when the run cannot be traced), then only read.
//
// Every per-day series (candles, each line's and lane's values, the rank) holds exactly one entry
// per day: a trace list shorter than its dates is padded with unknowns and a longer one is cut, so
// a view may index every series by day index.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/messages/Bars.h"
#include "core/results/RunTrace.h"
#include "core/run/FillReason.h"
#include "core/run/FillRow.h"
#include "core/run/Side.h"
#include "core/run/TradeRow.h"
#include "core/values/Day.h"
#include "core/values/Moment.h"
#include "core/values/Quantity.h"
#include "core/values/SecurityID.h"

namespace qm::kit {

struct SecurityChart {
    struct Candle {
        double open = 0, high = 0, low = 0, close = 0;
        friend bool operator==(const Candle&, const Candle&) = default;
    };
    enum class Pane { price, lower };
    struct Line {
        std::string name;
        int64_t line = 0;
        std::string unit;
        std::vector<std::optional<double>> values;
        Pane pane = Pane::lower;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Lane {
        std::string id;
        std::string title;
        std::optional<int64_t> line;
        std::vector<std::optional<bool>> values;
        friend bool operator==(const Lane&, const Lane&) = default;
    };
    struct Mark {
        int64_t index = 0;
        double price = 0;
        core::Side side = core::Side::buy;
        core::FillReason reason = core::FillReason::entrySignal;
        core::Quantity qty;
        bool opens() const { return side == core::Side::buy || side == core::Side::short_; }
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    struct RollMark {
        int64_t index = 0;
        core::RunTrace::Roll roll;
        friend bool operator==(const RollMark&, const RollMark&) = default;
    };
    struct Traded {
        core::SecurityID security;
        int64_t trades = 0;
        friend bool operator==(const Traded&, const Traded&) = default;
    };

    core::RunTrace::Security security;
    std::optional<int64_t> strategy;
    std::vector<core::Day> days;
    std::vector<core::Moment> moments;
    std::vector<std::optional<Candle>> candles;
    std::vector<Line> lines;
    std::vector<Lane> lanes;
    std::vector<Mark> marks;
    std::optional<std::vector<std::optional<double>>> rank;
    std::vector<RollMark> rolls;

    SecurityChart() = default;
    // The full chart of a traced security; without bars every candle is absent.
    SecurityChart(const core::RunTrace& trace, const std::optional<core::Bars>& bars,
                  const std::vector<core::FillRow>& fills);
    // Candles and fills only, over the bars dated from..to (both included).
    static SecurityChart prices(const core::Bars& bars, const core::RunTrace::Security& security,
                                std::optional<int64_t> strategy, core::Day from, core::Day to,
                                const std::vector<core::FillRow>& fills);

    // The most-traded security of the strategy's trades (all trades without one); among equal
    // counts the smallest id.
    static std::optional<core::SecurityID> defaultSecurity(const std::vector<core::TradeRow>& trades,
                                                           std::optional<int64_t> strategy);
    // Every traded security with its count, most trades first, then by id.
    static std::vector<Traded> traded(const std::vector<core::TradeRow>& trades, std::optional<int64_t> strategy);
    // Whether at least half of the values that have a candle lie within 0.75 × low … 1.33 × high.
    static bool sitsOnPrices(const std::vector<std::optional<double>>& values,
                             const std::vector<std::optional<Candle>>& candles);

    std::vector<Line> priceLines() const;
    std::vector<Line> lowerLines() const;
    // The position of the line with this name in `lines`.
    std::optional<size_t> lineIndex(const std::string& name) const;
    size_t size() const { return days.size(); }

    friend bool operator==(const SecurityChart&, const SecurityChart&) = default;
};

}  // namespace qm::kit
