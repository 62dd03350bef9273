/*
 * Turns a run's metrics into the named measures a fitness may refer to, and into one trial's row
 * of figures. trialResult builds the measures first and takes the fitness from them, while the
 * row's other figures come straight from the metrics.
 */
#include "engine/study/TrialFigures.h"

#include <cmath>

#include "engine/lang/Fitness.h"

namespace qm::engine::study {

namespace {

void figuresPut(std::map<std::string, double>& m, const char* name, std::optional<double> v) {
    // An absent, NaN or infinite figure gets no entry, so a preset fitness that names it comes out
    // absent.
    if (v && std::isfinite(*v)) m[name] = *v;
}

}  // namespace

std::map<std::string, double> fitnessMeasures(const core::Metrics& metrics, std::optional<double> volatility) {
    std::map<std::string, double> m;
    figuresPut(m, "cagr", metrics.cagr);
    figuresPut(m, "total_return", metrics.totalReturn);
    figuresPut(m, "volatility", volatility);
    figuresPut(m, "sharpe", metrics.sharpe);
    figuresPut(m, "sortino", metrics.sortino);
    // The sign is turned for the fitness alone: a drawdown of -0.25 is 0.25 here and stays -0.25
    // in the trial's row.
    figuresPut(m, "max_drawdown", -metrics.maxDrawdown);
    figuresPut(m, "mar", metrics.mar);
    figuresPut(m, "ulcer", metrics.ulcerIndex);
    figuresPut(m, "upi", metrics.upi);
    return m;
}

TrialResult trialResult(const core::Metrics& metrics, bool wipedOut, const core::SearchFitness& fitness,
                        std::optional<double> volatility) {
    TrialResult r;
    const auto measures = fitnessMeasures(metrics, volatility);
    if (fitness.isFormula()) {
        r.fitness = lang::evaluateFitness(fitness.text(), measures);
    } else if (auto it = measures.find(fitness.text()); it != measures.end()) {
        r.fitness = it->second;
    }
    r.cagr = metrics.cagr;
    r.maxDrawdown = metrics.maxDrawdown;
    r.sharpe = metrics.sharpe;
    r.sortino = metrics.sortino;
    r.mar = metrics.mar;
    r.upi = metrics.upi;
    // Positions still open count too: 12 closed and 1 open make 13.
    r.trades = metrics.closedTrades + metrics.openTrades;
    r.exposure = metrics.exposure;
    r.wipedOut = wipedOut;
    return r;
}

}  // namespace qm::engine::study
