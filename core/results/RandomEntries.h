#pragma once
// The random entries test: the run's strategy run many times with its entries drawn at random at
// its own entry rate, its Sharpe ratio set against theirs. The job "run.random" answers with this
// record and writes the same object as "random.json" in the run folder. Its period, figures and
// spreads also serve the stress and capacity tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/results/Distribution.h"
#include "core/values/Day.h"

namespace qm::core {

struct RandomEntries {
    struct Period {
        Day from;
        Day to;

        static Period fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Period&, const Period&) = default;
    };

    struct SideRate {
        int64_t eligible = 0;  // security-days on which the rule could enter on this side
        int64_t entries = 0;
        double rate = 0;

        static SideRate fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const SideRate&, const SideRate&) = default;
    };

    struct Strategy {
        int64_t strategy = 0;
        SideRate long_;   // "long"
        SideRate short_;  // "short"

        static Strategy fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Strategy&, const Strategy&) = default;
    };

    // One run's figures; each may be missing.
    struct Figures {
        std::optional<double> sharpe;
        std::optional<double> cagr;
        std::optional<double> maxDrawdown;  // "max_drawdown"
        std::optional<double> exposure;
        std::optional<double> trades;

        static Figures fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Figures&, const Figures&) = default;
    };

    // One figure over many runs.
    struct Summary {
        std::optional<Distribution> dist;
        int64_t undefined = 0;  // runs without the figure

        static Summary fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Summary&, const Summary&) = default;
    };

    struct Spread {
        Summary sharpe;
        Summary cagr;
        Summary maxDrawdown;  // "max_drawdown"
        Summary exposure;
        Summary trades;

        static Spread fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Spread&, const Spread&) = default;
    };

    int64_t runs = 0;
    uint64_t seed = 0;
    Period period;
    std::vector<Strategy> strategies;
    Figures run;
    std::optional<Spread> random;
    std::optional<double> beaten;  // share of the random runs whose Sharpe ratio the run beat
    std::optional<double> p;       // share of the random runs that did at least as well
    std::optional<std::string> notEnough;  // "not_enough": why there was not enough to tell

    // Total entries over total eligible chances, every strategy's long side before its short side;
    // nothing when nothing was eligible. The per-side rates do not enter it.
    std::optional<double> rate() const;

    static RandomEntries fromJson(const JsonIn& in);
    // Keys in field order; absent ones left out.
    Json toJson() const;

    friend bool operator==(const RandomEntries&, const RandomEntries&) = default;
};

}  // namespace qm::core
