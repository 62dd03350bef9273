#pragma once
// Everything that stops a portfolio from running, in plain sentences, and weights as percents.
#include <QLocale>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/ScriptCheck.h"
#include "core/records/PortfolioSpec.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

struct PortfolioReadiness {
    // What the project knows of one strategy's script: the script (none when the strategy names
    // no project script) and its latest check (none when not checked yet).
    struct Leg {
        std::optional<ScriptFile> script;
        std::optional<core::ScriptCheck> check;
    };

    // The messages in their order; empty when the portfolio can run. Leg i belongs to strategy i.
    static std::vector<std::string> problems(const core::PortfolioSpec& portfolio, const std::vector<Leg>& legs,
                                             const QLocale& locale = QLocale());
    // Parts per million as a percent with up to two fraction digits in the locale's percent style:
    // 125,000 gives "12.5%" ("12,5 %" in French).
    static std::string percent(int64_t partsPerMillion, const QLocale& locale = QLocale());
};

}  // namespace qm::kit
