// "script.check" runs on every pause in typing: this measures a 200-line script, and the
// completions and quick help asked while typing.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/lang/Assist.h"
#include "engine/lang/Checker.h"

namespace {

std::string script200() {
    std::string s = "// A long script for timing the check.\nlanguage 1\nstrategy \"Long\" {\n  universe   stocks\n"
                    "  filter     close > $5 and adv(20) > $1000000\n";
    // Counts the lines written so far, starting with the five above. Each pass adds three, so 62
    // passes end at 191, and the nine lines of the tail bring the script to 200.
    int line = 5;
    for (int i = 0; line < 190; ++i, line += 3) {
        // Uses len, as the next line uses level, though both are declared only in the tail. The
        // check therefore meets names before their param lines.
        s += "  a" + std::to_string(i) + " = sma(close, len) / ema(close, " + std::to_string(5 + i % 40) + ") - 1\n";
        s += "  b" + std::to_string(i) + " = rsi(close, 2) < level and a" + std::to_string(i) + " > 0\n";
        s += "  c" + std::to_string(i) + " = highest(high, 20)[1] < close or crosses_above(a" + std::to_string(i) + ", 0)\n";
    }
    // Refers to b0, c1 and a0, so the loop above must run at least twice.
    s += "  enter long when b0 and c1\n  rank by -a0\n  size equal weight, max 10 positions\n  exit when rsi(close, 2) > 70\n"
         "  max bars 10\n  stop 8%\n  param len = 50 in 20..200 step 10\n  param level = 10 in 5..30 step 5\n}\n";
    return s;
}

void BM_ScriptCheck200Lines(benchmark::State& state) {
    const std::string text = script200();
    for (auto _ : state) benchmark::DoNotOptimize(qm::engine::lang::checkScript(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ScriptCheck200Lines)->Unit(benchmark::kMillisecond);

void BM_Complete200Lines(benchmark::State& state) {
    const std::string text = script200();
    // Offset 10 puts the cursor between "a" and "0", as if the name were half typed. The searched
    // text must stay in script200(): if find() failed, npos + 10 would wrap to 9 and the benchmark
    // would quietly measure another place.
    const int64_t at = static_cast<int64_t>(text.find("rank by -a0") + 10);
    for (auto _ : state) benchmark::DoNotOptimize(qm::engine::lang::complete(text, at));
}
BENCHMARK(BM_Complete200Lines)->Unit(benchmark::kMillisecond);

void BM_Info200Lines(benchmark::State& state) {
    const std::string text = script200();
    // Finds the first ema call, in the line of a0, and lands after "cl" inside the word "close".
    const int64_t at = static_cast<int64_t>(text.find("ema(close") + 6);
    for (auto _ : state) benchmark::DoNotOptimize(qm::engine::lang::info(text, at));
}
BENCHMARK(BM_Info200Lines)->Unit(benchmark::kMillisecond);

// A line of `n` unclosed calls: the problems found on one long line must not each rescan it.
void BM_ScriptCheckUnclosedCalls(benchmark::State& state) {
    std::string text = "strategy \"Open\" {\n  universe stocks\n  x = ";
    // Each call adds four characters and none is closed, so the largest argument gives a line of
    // about 800,000 characters.
    for (int64_t i = 0; i < state.range(0); ++i) text += "sma(";
    text += "\n}\n";
    for (auto _ : state) benchmark::DoNotOptimize(qm::engine::lang::checkScript(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScriptCheckUnclosedCalls)->Arg(25'000)->Arg(50'000)->Arg(200'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
