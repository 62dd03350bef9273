/*
 * Chooses which exposure lines a run draws and maps each line to its name, colour and value in a
 * sample.
 */
#include "kit/Results/ExposureLine.h"

namespace qm::kit {

std::vector<ExposureLine> ExposureLines::lines(const ExposureSeries& exposure) {
    if (exposure.hasShort()) {
        if (exposure.hasLong()) return {ExposureLine::long_, ExposureLine::short_, ExposureLine::gross, ExposureLine::net};
        return {ExposureLine::short_};
    }
    // A run with no exposure at all also lands here, so there is at least one line to draw.
    return {ExposureLine::long_};
}

std::string ExposureLines::name(ExposureLine line) {
    switch (line) {
        case ExposureLine::long_: return "Long";
        case ExposureLine::short_: return "Short";
        case ExposureLine::gross: return "Gross";
        case ExposureLine::net: return "Net";
    }
    return {};
}

// The enum's order is the colour order, long 0 to net 3, so reordering the enumerators recolours
// the lines.
int ExposureLines::colorIndex(ExposureLine line) { return static_cast<int>(line); }

double ExposureLines::value(ExposureLine line, const ExposureSample& s) {
    switch (line) {
        case ExposureLine::long_: return s.longSide;
        case ExposureLine::short_: return s.shortSide;
        case ExposureLine::gross: return s.gross;
        case ExposureLine::net: return s.net;
    }
    return 0;
}

}  // namespace qm::kit
