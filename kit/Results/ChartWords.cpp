/*
 * Puts two time charts into sentences, each built from one pass over the samples for every line
 * described. Both functions return an empty string without samples, and that early return is what
 * makes the later front() and back() calls and the division by the sample count valid.
 */
#include "kit/Results/ChartWords.h"

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include <cmath>

#include "kit/Results/ExposureLine.h"

namespace qm::kit {

std::string ChartWords::drawdown(const EquityCurve& curve, const std::optional<std::string>& benchmarkName) {
    if (curve.samples.empty()) return {};
    // The first of the deepest days, for the strategy and for the benchmark.
    const EquitySample* deepest = &curve.samples.front();
    const EquitySample* benchmarkDeepest = nullptr;
    for (const auto& s : curve.samples) {
        // Falls are compared as signed numbers, so the lowest is the deepest, and the strict
        // comparison keeps the earliest day of a tie.
        if (s.drawdown < deepest->drawdown) deepest = &s;
        // The pointer is only ever set to a sample that has a benchmark value, so reading that
        // value through it is valid here and below.
        if (s.benchmarkDrawdown && (!benchmarkDeepest || *s.benchmarkDrawdown < *benchmarkDeepest->benchmarkDrawdown))
            benchmarkDeepest = &s;
    }
    const EquitySample& last = curve.samples.back();
    std::string text = "Deepest " + Format::percent(deepest->drawdown, 1) + " on " + DateText::day(deepest->day) + "; " +
                       Format::percent(last.drawdown, 1) + " on " + DateText::day(last.day) + ", the last day.";
    if (benchmarkDeepest)
        text += " " + benchmarkName.value_or("Benchmark") + ": deepest " +
                Format::percent(*benchmarkDeepest->benchmarkDrawdown, 1) + " on " + DateText::day(benchmarkDeepest->day) + ".";
    return text;
}

std::string ChartWords::exposure(const ExposureSeries& exposure) {
    if (exposure.samples.empty()) return {};
    std::string text;
    for (ExposureLine line : ExposureLines::lines(exposure)) {
        // The highest is the largest in size: a short side's deepest value.
        double sum = 0;
        const ExposureSample* highest = &exposure.samples.front();
        for (const auto& s : exposure.samples) {
            const double v = ExposureLines::value(line, s);
            sum += v;
            // Size decides but the signed value is printed: −1, −4 and 2 average −1, and the
            // largest is −4. The earliest day wins a tie.
            if (std::abs(v) > std::abs(ExposureLines::value(line, *highest))) highest = &s;
        }
        const double average = sum / double(exposure.samples.size());
        if (!text.empty()) text += " ";
        text += ExposureLines::name(line) + ": " + Format::percent(average, 1) + " on average, largest " +
                Format::percent(ExposureLines::value(line, *highest), 1) + " on " + DateText::day(highest->day) + ".";
    }
    return text;
}

}  // namespace qm::kit
