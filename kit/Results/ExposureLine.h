#pragma once
// The exposure lines a run draws — long, short, gross, net — and the rule that picks them.
#include <string>
#include <vector>

#include "kit/Results/Series.h"

namespace qm::kit {

enum class ExposureLine { long_, short_, gross, net };

struct ExposureLines {
    // Short exposure with long: all four; short only: short; otherwise long alone.
    static std::vector<ExposureLine> lines(const ExposureSeries& exposure);
    static std::string name(ExposureLine line);  // "Long", "Short", "Gross", "Net"
    static int colorIndex(ExposureLine line);    // the series colour: 0 to 3
    static double value(ExposureLine line, const ExposureSample& sample);
    // Long and short are drawn as areas under their lines.
    static bool filled(ExposureLine line) { return line == ExposureLine::long_ || line == ExposureLine::short_; }
};

}  // namespace qm::kit
