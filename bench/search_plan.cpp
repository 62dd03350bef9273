// Search plans as the run panel rebuilds them on every change: a script of six axes of 25 values
// and a portfolio of four strategies with their weights searched (plan, grid size and blocker).
#include <benchmark/benchmark.h>

#include "kit/Search/SearchPlan.h"

using namespace qm;

namespace {

core::ParamInfo benchParam(const std::string& name, double hi) {
    core::ParamInfo p;
    p.name = name;
    p.defaultValue = 1;
    p.lo = 1;
    p.hi = hi;
    p.step = 1;
    return p;
}

// Six parameters of 25 values each, every one searched.
std::vector<core::ParamInfo> sixAxes() {
    std::vector<core::ParamInfo> params;
    for (int i = 0; i < 6; ++i) params.push_back(benchParam('p' + std::to_string(i), 25));
    return params;
}

struct PortfolioInput {
    std::vector<std::vector<core::ParamInfo>> params;
    core::PortfolioSpec spec;
    kit::ScriptSettings settings;
};

// Four strategies of two parameters at 25%; the weights searched from 10% to 50% in steps of 5
// and one parameter of the first strategy over three values: 9^4 × 3 = 19,683 trials, over the
// limit; with the parameter fixed, 6,561 trials whose weights the blocker goes through.
PortfolioInput fourStrategies(bool withParameter) {
    PortfolioInput in;
    for (int s = 0; s < 4; ++s) {
        in.params.push_back({benchParam("fast", 50), benchParam("slow", 200)});
        core::PortfolioSpec::Strategy st;
        st.script = 's' + std::to_string(s) + ".qlm";
        st.weight = 250000;
        in.spec.strategies.push_back(st);
        in.settings.space[std::to_string(s) + ".weight"] = kit::SpaceAxis{{10, 50, 5}, true};
        in.settings.space[std::to_string(s) + ".fast"] = kit::SpaceAxis{{1, 50, 1}, false};
        in.settings.space[std::to_string(s) + ".slow"] = kit::SpaceAxis{{1, 200, 1}, false};
    }
    if (withParameter) in.settings.space["0.fast"] = kit::SpaceAxis{{1, 3, 1}, true};
    return in;
}

void BM_ScriptPlanSixAxes(benchmark::State& state) {
    const auto params = sixAxes();
    for (auto _ : state) {
        kit::SearchPlan plan(params, std::nullopt);
        benchmark::DoNotOptimize(plan.gridSize());
        benchmark::DoNotOptimize(plan.blocker());
    }
}
BENCHMARK(BM_ScriptPlanSixAxes)->Unit(benchmark::kMicrosecond);

void BM_ScriptPlanSixAxesCountsOnly(benchmark::State& state) {
    const kit::SearchPlan plan(sixAxes(), std::nullopt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan.gridSize());
        benchmark::DoNotOptimize(plan.blocker());
    }
}
BENCHMARK(BM_ScriptPlanSixAxesCountsOnly)->Unit(benchmark::kMicrosecond);

void BM_PortfolioPlan(benchmark::State& state) {
    const PortfolioInput in = fourStrategies(state.range(0) != 0);
    for (auto _ : state) {
        kit::SearchPlan plan(in.params, in.spec, in.settings);
        benchmark::DoNotOptimize(plan.gridSize());
        benchmark::DoNotOptimize(plan.blocker());
    }
}
// 1: over the limit, the blocker stops at the trial count; 0: within it, the blocker counts the
// weight combinations left out.
BENCHMARK(BM_PortfolioPlan)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Eight strategies of four parameters each, every parameter and every weight searched (40 axes,
// weights from 0 to 100): the counts must answer at once however large the grid.
void BM_PortfolioPlanEightStrategies(benchmark::State& state) {
    PortfolioInput in;
    for (int s = 0; s < 8; ++s) {
        in.params.push_back({benchParam("a", 20), benchParam("b", 20), benchParam("c", 20), benchParam("d", 20)});
        core::PortfolioSpec::Strategy st;
        st.script = 's' + std::to_string(s) + ".qlm";
        st.weight = 125000;
        in.spec.strategies.push_back(st);
        in.settings.space[std::to_string(s) + ".weight"] = kit::SpaceAxis{{0, 100, 1}, true};
    }
    for (auto _ : state) {
        kit::SearchPlan plan(in.params, in.spec, in.settings);
        benchmark::DoNotOptimize(plan.leftOut());
        benchmark::DoNotOptimize(plan.runCount());
        benchmark::DoNotOptimize(plan.blocker());
    }
}
BENCHMARK(BM_PortfolioPlanEightStrategies)->Unit(benchmark::kMicrosecond);

}  // namespace
