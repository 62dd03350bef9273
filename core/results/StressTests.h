#pragma once
// The stress tests of a run: the strategy run again with heavier costs, a day late, with entries
// missed at random, and from later starts. The job "run.stress" answers with this record and
// writes the same object as "stress.json" in the run folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/results/RandomEntries.h"
#include "core/values/Day.h"

namespace qm::core {

struct StressTests {
    // A test made of one rerun.
    struct Single {
        std::optional<RandomEntries::Figures> run;  // absent when the test was skipped
        std::optional<std::string> reason;

        static Single fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Single&, const Single&) = default;
    };

    struct Missed {
        std::optional<double> rate;  // the chance of dropping each entry
        std::optional<std::vector<int64_t>> entries;
        std::optional<RandomEntries::Spread> summary;
        std::optional<std::vector<RandomEntries::Figures>> runs;
        std::optional<std::string> reason;

        static Missed fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Missed&, const Missed&) = default;
    };

    // The figures of one window over the days every start shares.
    struct Window {
        std::optional<double> sharpe;
        std::optional<double> cagr;
        std::optional<double> maxDrawdown;  // "max_drawdown"
        std::optional<double> exposure;

        static Window fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Window&, const Window&) = default;
    };

    struct WindowSpread {
        RandomEntries::Summary sharpe;
        RandomEntries::Summary cagr;
        RandomEntries::Summary maxDrawdown;  // "max_drawdown"
        RandomEntries::Summary exposure;

        static WindowSpread fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const WindowSpread&, const WindowSpread&) = default;
    };

    struct Starts {
        std::optional<int64_t> shifts;
        std::optional<Day> from;
        std::optional<Day> common;  // the first day all starts share
        std::optional<Window> run;  // the run itself over the shared days
        std::optional<WindowSpread> summary;
        std::optional<std::vector<Window>> runs;
        std::optional<std::string> reason;

        static Starts fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Starts&, const Starts&) = default;
    };

    int64_t runs = 0;
    uint64_t seed = 0;
    RandomEntries::Period period;
    RandomEntries::Figures run;
    Single costs;
    Single late;
    Missed missed;
    Starts starts;

    // All eight keys are required.
    static StressTests fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const StressTests&, const StressTests&) = default;
};

}  // namespace qm::core
