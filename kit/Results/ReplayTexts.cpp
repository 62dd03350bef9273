#include "kit/Results/ReplayTexts.h"

#include <QLocale>
#include <cmath>

#include "kit/Design/Format.h"
#include "kit/Results/WholeNumber.h"

namespace qm::kit::ReplayTexts {

std::string meanBlock(double days) {
    const auto whole = wholeNumber(days);
    if (!whole) return Format::dash;
    return std::to_string(*whole) + " days";
}

std::string monteCarloSubtitle(const core::MonteCarlo& mc) {
    const auto whole = wholeNumber(mc.meanBlock);
    return QLocale().toString(static_cast<qlonglong>(mc.paths)).toStdString() +
           " replays of this run\u2019s daily returns in other orders, in blocks of about " +
           (whole ? std::to_string(*whole) : std::string(Format::dash)) + " days";
}

std::string percent(core::Ppm share) {
    const double p = static_cast<double>(share.value) / 1'000'000.0;
    const double x = p * 100;
    int digits = 4;
    for (int d = 0; d <= 3; ++d) {
        const double scaled = x * std::pow(10.0, d);
        const double rounded = scaled < 0 ? -std::round(-scaled) : std::round(scaled);
        if (std::fabs(scaled - rounded) < 1e-9) {
            digits = d;
            break;
        }
    }
    return Format::percent(p, digits);
}

std::vector<std::string> weightTexts(const core::Json& weights) {
    std::vector<std::string> out;
    if (!weights.is_array()) return out;
    for (const auto& w : weights) {
        if (!w.is_number()) continue;
        std::optional<int64_t> ppm;
        if (w.is_number_unsigned()) {
            const auto u = w.get<uint64_t>();
            if (u <= static_cast<uint64_t>(INT64_MAX)) ppm = static_cast<int64_t>(u);
        } else if (w.is_number_integer()) {
            ppm = w.get<int64_t>();
        } else {
            ppm = wholeNumber(w.get<double>());
        }
        if (!ppm) continue;
        out.push_back(percent(core::Ppm{*ppm}));
    }
    return out;
}

}  // namespace qm::kit::ReplayTexts
