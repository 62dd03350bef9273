/*
 * Turns a run's account and its strategies' trading rules into short display texts. Margins go
 * through an exact percent writer of their own, while bands and scale-outs use the shared percent
 * format.
 */
#include "kit/Run/RecipeRows.h"

#include <QLocale>

#include "kit/Design/RebalanceWords.h"
#include "kit/Model/PortfolioReadiness.h"

namespace qm::kit {

namespace {

// Parts per million as an exact percent with no fixed fraction digits: 500,000 → 50, 125,000 → 12.5.
std::string recipeExactPercent(int64_t ppm) {
    // Starts from four decimals, since one percent is 10,000 ppm, and drops one for each trailing
    // zero: 125,000 leaves 5000, which shrinks to 5 with one digit, giving 12.5.
    int digits = 4;
    int64_t frac = ppm % 10000;
    // The remainder of a negative amount is negative too; only its digits matter here, as the sign
    // comes from ppm itself.
    if (frac < 0) frac = -frac;
    while (digits > 0 && frac % 10 == 0) {
        frac /= 10;
        --digits;
    }
    if (frac == 0) digits = 0;
    return QLocale().toString(static_cast<double>(ppm) / 10000.0, 'f', digits).toStdString();
}

}  // namespace

std::string RecipeRows::account(const RunRecipe::Account& a) {
    // A Reg T account that lacks either margin also reads as Cash, and this test guards the
    // dereferences below.
    if (a.kind != AccountKind::regT || !a.initialMargin || !a.maintenanceMargin) return "Cash";
    return "Reg T \u00b7 " + recipeExactPercent(a.initialMargin->value) + "% / " +
           recipeExactPercent(a.maintenanceMargin->value) + "%";
}

std::vector<RecipeRows::DepthRow> RecipeRows::depthRows(const std::vector<StrategyDepth>& strategies) {
    std::vector<DepthRow> rows;
    for (size_t p = 0; p < strategies.size(); ++p) {
        const StrategyDepth& s = strategies[p];
        const std::string prefix = strategies.size() == 1 ? std::string() : std::to_string(p + 1) + ". ";
        if (s.rebalance) {
            rows.push_back({prefix + "Rebalance", RebalanceWords::title(s.rebalance->every)});
            if (s.rebalance->band) rows.push_back({prefix + "Band", PortfolioReadiness::percent(s.rebalance->band->value)});
            if (s.rebalance->keep) rows.push_back({prefix + "Keep", "While in the top " + std::to_string(*s.rebalance->keep)});
        }
        if (s.maxAdds)
            rows.push_back({prefix + "Adds", *s.maxAdds == 1 ? std::string("Once a trade")
                                                              : "Up to " + std::to_string(*s.maxAdds) + " a trade"});
        // A single step has no number; with two, the second strategy's titles read "2. Scale-out
        // 1" and "2. Scale-out 2". A step without a price target is described as following its
        // signal.
        for (size_t i = 0; i < s.scaleOut.size(); ++i) {
            const auto& step = s.scaleOut[i];
            const std::string title = s.scaleOut.size() == 1 ? prefix + "Scale-out" : prefix + "Scale-out " + std::to_string(i + 1);
            const std::string value = PortfolioReadiness::percent(step.pct.value) +
                                      (step.at ? " at +" + PortfolioReadiness::percent(step.at->value) : " on its signal");
            rows.push_back({title, value});
        }
    }
    return rows;
}

}  // namespace qm::kit
