/*
 * Keeps the wording of each first-session step in one table, and the four accessors each pick one
 * field from the step's row.
 */
#include "kit/Model/FirstSessionStep.h"

namespace qm::kit {

namespace {

// The views point at string literals, so they stay valid for the whole run and can be returned
// freely.
struct FirstSessionStepTexts {
    std::string_view name, title, detail, anchor;
};

// The rows are found by position, so they must stand in the enum's order: search has value 4 and
// reads the fifth row. A new step needs its row at the same place and a larger array size.
const FirstSessionStepTexts& firstSessionTexts(FirstSessionStep step) {
    static const std::array<FirstSessionStepTexts, 7> texts = {{
        {"sample", "Open the sample project",
         "Ten years of synthetic prices for 500 stocks and a market ETF, with every example script.",
         "the-sample-project"},
        {"run", "Run a script",
         "rsi2_pullback buys a short dip in a stock that\u2019s in an uptrend. Ctrl+R runs it, and the Summary shows "
         "how it did.",
         "a-first-run"},
        {"trade", "Review a trade", "Click a trade to see it on its chart. The arrow keys move to the next one.",
         "a-trade"},
        {"reproduce", "Check it reproduces",
         "A saved run reruns from its own folder, and every file must come out the same.", "check-it-reproduces"},
        {"search", "Search a script tuned too far",
         "down_days_overtuned tries 50 settings. The verdict says whether its best is luck.", "is-this-result-luck"},
        {"lockbox", "Hold back recent data",
         "Seal the last years of data away before you tune anything, then test on them once.", "the-lockbox"},
        {"data", "Bring your own data", "The import format, per-symbol files, or a Norgate export.", "your-own-data"},
    }};
    // Unchecked index: only the enum's named values, 0 to 6, may come in.
    return texts[static_cast<size_t>(step)];
}

}  // namespace

std::string_view stepName(FirstSessionStep step) { return firstSessionTexts(step).name; }
std::string_view stepTitle(FirstSessionStep step) { return firstSessionTexts(step).title; }
std::string_view stepDetail(FirstSessionStep step) { return firstSessionTexts(step).detail; }
std::string_view stepAnchor(FirstSessionStep step) { return firstSessionTexts(step).anchor; }

}  // namespace qm::kit
