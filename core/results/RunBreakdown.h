#pragma once
// The engine's analysis of a finished run ("run.analyze"): costs and income, rolling figures, the
// shape of the trades, results by security and group, falls, the relation to the benchmark,
// concentration, doubtful trades and the split of the days by a condition. Each optional section
// may come with the engine's sentence on why it was left out.
//
// Money amounts here are plain numbers in the run's currency, not micro-units.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/results/EveryTry.h"
#include "core/results/TradeOrder.h"
#include "core/values/Day.h"
#include "core/values/JSONValue.h"
#include "core/values/SecurityID.h"

namespace qm::core {

// The state a condition was in at the close before a day.
enum class ConditionState { held, notHeld, unknown };

template <>
struct EnumText<ConditionState> {
    static constexpr std::array<std::pair<ConditionState, std::string_view>, 3> values{{
        {ConditionState::held, "held"},
        {ConditionState::notHeld, "not_held"},
        {ConditionState::unknown, "unknown"},
    }};
};

struct RunBreakdown {
    struct Costs {
        double commissions = 0;
        double borrowFees = 0;         // "borrow_fees"
        double shortDividends = 0;     // "short_dividends"
        double marginInterest = 0;     // "margin_interest"
        double dividendsReceived = 0;  // "dividends_received"
        double cashInterest = 0;       // "cash_interest"
        double shortRebate = 0;        // "short_rebate"
        double slippageBps = 0;        // "slippage_bps": inside the fill prices, in neither sum
        std::optional<double> carry;   // forex interest: positive received, negative paid

        // Commissions, borrow fees, short dividends and margin interest, plus a paid carry.
        double paid() const;
        // Dividends received, cash interest and short rebate, plus a received carry.
        double earned() const;

        static Costs fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Costs&, const Costs&) = default;
    };

    struct Rolling {
        int64_t window = 0;  // trading days per point
        int64_t step = 0;    // trading days between points
        std::vector<Day> dates;
        std::vector<std::optional<double>> ret;
        std::vector<std::optional<double>> vol;
        std::vector<std::optional<double>> sharpe;
        std::optional<std::vector<std::optional<double>>> benchmarkRet;  // "benchmark_ret"

        // The first per-window list shorter than "dates", as "\"vol\" holds 1 values for 2
        // dates"; nothing when every list covers every window.
        std::optional<std::string> shortList() const;
        // Refuses a per-window list shorter than "dates" (at that list).
        static Rolling fromJson(const JsonIn& in);
        // The same without that check: the caller looks at shortList().
        static Rolling readAsIs(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Rolling&, const Rolling&) = default;
    };

    struct Histogram {
        std::vector<double> edges;
        std::vector<int64_t> counts;
        int64_t below = 0;
        int64_t above = 0;

        // Bin i lies between edges[i] and edges[i + 1]; a bin without its upper edge is not a bin.
        size_t binCount() const { return edges.empty() ? 0 : std::min(counts.size(), edges.size() - 1); }

        static Histogram fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Histogram&, const Histogram&) = default;
    };

    struct ExitGroup {
        std::string reason;  // a fill reason code, or other text shown as it is
        int64_t count = 0;
        int64_t wins = 0;
        std::optional<double> avgReturn;  // "avg_return"

        static ExitGroup fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const ExitGroup&, const ExitGroup&) = default;
    };

    struct TradeShape {
        int64_t closedTrades = 0;  // "closed_trades"
        Histogram returns;
        Histogram holding;
        std::vector<ExitGroup> byExit;  // "by_exit"

        static TradeShape fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const TradeShape&, const TradeShape&) = default;
    };

    struct SecurityResult {
        SecurityID id;
        std::string ticker;
        std::optional<std::string> name;
        std::optional<std::string> sector;
        std::optional<std::string> industry;
        int64_t closed = 0;
        int64_t open = 0;
        int64_t wins = 0;
        std::optional<double> winRate;  // "win_rate"
        double pnl = 0;
        double pnlOpen = 0;             // "pnl_open"
        std::optional<double> pnlPct;   // "pnl_pct"
        double commissions = 0;
        double borrowFees = 0;          // "borrow_fees"
        double dividends = 0;
        int64_t barsHeld = 0;           // "bars_held"
        Day firstEntry;                 // "first_entry"
        std::optional<Day> lastExit;    // "last_exit"

        static SecurityResult fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const SecurityResult&, const SecurityResult&) = default;
    };

    struct StrategySecurities {
        int64_t strategy = 0;
        std::vector<SecurityResult> securities;

        static StrategySecurities fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const StrategySecurities&, const StrategySecurities&) = default;
    };

    struct GroupResult {
        std::string name;
        int64_t securities = 0;
        int64_t closed = 0;
        int64_t open = 0;
        int64_t wins = 0;
        std::optional<double> winRate;  // "win_rate"
        double pnl = 0;
        double pnlOpen = 0;             // "pnl_open"
        std::optional<double> pnlPct;   // "pnl_pct"

        static GroupResult fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const GroupResult&, const GroupResult&) = default;
    };

    struct NotInTrades {
        double start = 0;
        double end = 0;
        double transfers = 0;
        double trades = 0;
        double rest = 0;

        static NotInTrades fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const NotInTrades&, const NotInTrades&) = default;
    };

    struct Fall {
        Day peak;
        Day bottom;
        std::optional<Day> recovered;
        double depth = 0;
        int64_t toBottomDays = 0;                 // "to_bottom_days"
        std::optional<int64_t> toRecoverDays;     // "to_recover_days"
        int64_t lengthDays = 0;                   // "length_days"

        static Fall fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Fall&, const Fall&) = default;
    };

    struct Relation {
        int64_t days = 0;
        std::optional<double> alpha;
        std::optional<double> trackingError;     // "tracking_error"
        std::optional<double> informationRatio;  // "information_ratio"
        std::optional<double> upCapture;         // "up_capture"
        std::optional<double> downCapture;       // "down_capture"

        static Relation fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Relation&, const Relation&) = default;
    };

    struct Concentration {
        int64_t closedTrades = 0;  // "closed_trades"
        int64_t best = 0;
        double pnl = 0;
        double bestPnl = 0;                        // "best_pnl"
        std::optional<double> share;
        std::optional<double> profitFactorWithout;  // "profit_factor_without"
        std::optional<double> expectancyWithout;    // "expectancy_without"
        std::string line;

        static Concentration fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Concentration&, const Concentration&) = default;
    };

    struct Finding {
        std::string code;
        Day date;

        static Finding fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Finding&, const Finding&) = default;
    };

    struct DoubtfulTrade {
        int64_t tradeID = 0;              // "trade_id"
        std::optional<int64_t> strategy;  // a portfolio run's strategy index
        SecurityID security;              // "id"
        Day entry;
        std::optional<Day> exit;
        double pnl = 0;
        std::vector<Finding> findings;

        static DoubtfulTrade fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const DoubtfulTrade&, const DoubtfulTrade&) = default;
    };

    // A trade's key in a run: trade ids are unique within a strategy only, so the strategy is part
    // of the key (0 when the record names none, as in a single-strategy run).
    struct TradeKey {
        int64_t strategy = 0;
        int64_t tradeID = 0;
        friend auto operator<=>(const TradeKey&, const TradeKey&) = default;
    };

    struct Doubtful {
        std::vector<DoubtfulTrade> trades;
        int64_t best = 0;
        int64_t bestDoubtful = 0;  // "best_doubtful"
        std::string line;

        // The doubted days by trade. Two entries for one trade pool their findings in list order,
        // so a repeated trade never hides another's findings.
        std::map<TradeKey, std::vector<Finding>> findingsByTrade() const;

        static Doubtful fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Doubtful&, const Doubtful&) = default;
    };

    struct ConditionSplit {
        struct State {
            using Kind = ConditionState;
            Kind state = Kind::unknown;
            int64_t days = 0;
            std::optional<double> growth;
            std::optional<double> benchmarkGrowth;  // "benchmark_growth"
            std::optional<double> sharpe;
            std::optional<double> maxDrawdown;      // "max_drawdown"
            std::optional<double> exposure;
            int64_t trades = 0;
            int64_t closed = 0;
            std::optional<double> winRate;          // "win_rate"
            double pnl = 0;

            static State fromJson(const JsonIn& in);
            Json toJson() const;
            friend bool operator==(const State&, const State&) = default;
        };

        std::string condition;
        std::vector<State> states;
        std::string note;

        static ConditionSplit fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const ConditionSplit&, const ConditionSplit&) = default;
    };

    Costs costs;
    // Left out, with the reason in rollingSkipped, when one of its lists does not cover its
    // dates: the rest of the answer stands.
    std::optional<Rolling> rolling;
    std::optional<std::string> rollingSkipped;                      // "rolling_skipped"
    TradeShape trades;
    std::optional<TradeOrder> tradeOrder;                           // "trade_order"
    std::optional<std::string> tradeOrderSkipped;                   // "trade_order_skipped"
    std::optional<EveryTry> tries;                                  // every try of the script on the data
    std::optional<std::string> triesSkipped;                        // "tries_skipped"
    std::optional<std::vector<SecurityResult>> bySecurity;          // "by_security"
    std::optional<std::vector<StrategySecurities>> byStrategySecurity;  // "by_strategy_security"
    std::optional<std::vector<GroupResult>> bySector;               // "by_sector"
    std::optional<std::vector<GroupResult>> byIndustry;             // "by_industry"
    std::optional<NotInTrades> notInTrades;                         // "not_in_trades"
    std::optional<std::vector<Fall>> drawdowns;
    std::optional<Relation> benchmark;
    std::optional<Concentration> concentration;
    std::optional<std::string> concentrationSkipped;                // "concentration_skipped"
    std::optional<Doubtful> doubtful;
    std::optional<std::string> doubtfulSkipped;                     // "doubtful_skipped"
    std::optional<ConditionSplit> when;

    // The rows a trade review shows: with a strategy filter, that strategy's rows from the first
    // matching "by_strategy_security" entry (none when no entry matches); without, "by_security".
    std::vector<SecurityResult> securityRows(std::optional<int64_t> strategy) const;

    // "costs", "rolling" and "trades" are required ("rolling" may give way to "rolling_skipped");
    // every other key may be missing or null.
    static RunBreakdown fromJson(const JsonIn& in);
    // Keys in field order; absent sections left out.
    Json toJson() const;

    friend bool operator==(const RunBreakdown&, const RunBreakdown&) = default;
};

}  // namespace qm::core
