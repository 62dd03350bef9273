#pragma once
// "summary.json" of a run folder: the run's headline figures as the engine computed them.
// Money figures are numbers in units of the account currency, except the two equities (micros).
#include <cstdint>
#include <optional>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct Metrics {
    struct YearReturn {
        int64_t year = 0;
        double ret = 0;
        static YearReturn fromJson(const JsonIn& in);
        Json toJson() const;  // "year", "ret"
        friend bool operator==(const YearReturn&, const YearReturn&) = default;
    };
    struct MonthReturn {
        int64_t year = 0;
        int64_t month = 0;
        double ret = 0;
        static MonthReturn fromJson(const JsonIn& in);
        Json toJson() const;  // "year", "month", "ret"
        friend bool operator==(const MonthReturn&, const MonthReturn&) = default;
    };
    struct DirectionStats {
        int64_t closedTrades = 0;
        int64_t openTrades = 0;
        int64_t wins = 0;
        int64_t losses = 0;
        double pnl = 0;  // currency units
        static DirectionStats fromJson(const JsonIn& in);
        Json toJson() const;  // "wins", "losses", "pnl", "closed_trades", "open_trades"
        friend bool operator==(const DirectionStats&, const DirectionStats&) = default;
    };

    Day firstDate;
    Day lastDate;
    int64_t calendarDays = 0;
    double years = 0;
    int64_t days = 0;     // "n_days"
    int64_t returns = 0;  // "n_returns"
    Money startEquity;
    Money endEquity;
    std::optional<double> totalReturn;
    std::optional<double> cagr;
    double maxDrawdown = 0;
    std::optional<double> mar;
    std::optional<double> sharpe;
    std::optional<double> sortino;
    double ulcerIndex = 0;
    std::optional<double> upi;
    double exposure = 0;
    std::optional<double> avgGrossExposure;
    std::optional<double> turnover;
    int64_t closedTrades = 0;
    int64_t openTrades = 0;
    std::optional<double> winRate;
    std::optional<double> avgWin;
    std::optional<double> avgLoss;
    std::optional<double> expectancy;
    std::optional<double> profitFactor;
    std::optional<double> avgBarsHeld;
    int64_t longestDrawdownDays = 0;
    std::optional<int64_t> longestRecoveryDays;
    std::optional<YearReturn> bestYear;
    std::optional<YearReturn> worstYear;
    std::vector<YearReturn> yearlyReturns;
    std::vector<MonthReturn> monthlyReturns;
    std::optional<double> beta;
    std::optional<double> correlation;
    std::optional<double> benchmarkCagr;
    std::optional<double> benchmarkMaxDrawdown;
    DirectionStats longSide;   // "long"
    DirectionStats shortSide;  // "short"
    std::optional<int64_t> periodsPerYear;

    // The annualisation factor: periodsPerYear, else 252.
    int64_t daysPerYear() const { return periodsPerYear.value_or(252); }

    static Metrics fromJson(const JsonIn& in);
    // The forty keys in their order, absent optionals left out.
    Json toJson() const;
    friend bool operator==(const Metrics&, const Metrics&) = default;
};

}  // namespace qm::core
