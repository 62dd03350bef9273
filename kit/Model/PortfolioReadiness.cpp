/*
 * Lists, as sentences for the user, what stands in the way of running a portfolio. problems looks
 * at the number of strategies, their weights and sum, each strategy's script, and in shared mode
 * the fill times; a failed check doesn't stop the later ones, and an empty list means none of them
 * objected. Legs are matched by position, so legs[i] must describe strategies[i].
 */
#include "kit/Model/PortfolioReadiness.h"

#include "kit/Design/Format.h"

namespace qm::kit {

namespace {

const char* readinessFillPhrase(core::FillTiming t) {
    switch (t) {
    case core::FillTiming::nextOpen:
        return "at the next open";
    case core::FillTiming::nextClose:
        return "at the next close";
    case core::FillTiming::sameCloseApprox:
        return "at the same close";
    }
    return "";
}

}  // namespace

std::string PortfolioReadiness::percent(int64_t partsPerMillion, const QLocale& locale) {
    // The formatter is handed a fraction of one: 125,000 becomes 0.125, which is 12.5%.
    return Format::percentUpTo(double(partsPerMillion) / 1'000'000.0, 2, locale);
}

std::vector<std::string> PortfolioReadiness::problems(const core::PortfolioSpec& portfolio,
                                                      const std::vector<Leg>& legs, const QLocale& locale) {
    std::vector<std::string> out;
    const auto& strategies = portfolio.strategies;
    const size_t n = strategies.size();
    if (n < size_t(core::PortfolioSpec::minStrategies) || n > size_t(core::PortfolioSpec::maxStrategies))
        out.push_back("A portfolio runs " + std::to_string(core::PortfolioSpec::minStrategies) + " to " +
                      std::to_string(core::PortfolioSpec::maxStrategies) + " strategies; this one has " +
                      std::to_string(n) + ".");
    for (const auto& s : strategies) {
        if (s.weight <= 0) {
            out.push_back("Every strategy needs a weight above 0%.");
            // One sentence speaks for all strategies, so the first bad weight ends the loop.
            break;
        }
    }
    // The sum is held at the ends of the 64-bit range rather than wrapping.
    if (n > 0 && portfolio.totalWeight() > 1'000'000)
        out.push_back("The weights add up to " + percent(portfolio.totalWeight(), locale) + ", more than 100%.");
    // Bounded by both lengths: a strategy without a leg is passed over instead of reading beyond
    // the end of legs.
    for (size_t i = 0; i < n && i < legs.size(); ++i) {
        const Leg& leg = legs[i];
        if (!leg.script) {
            out.push_back("Strategy " + std::to_string(i + 1) + "\u2019s script, " + strategies[i].script +
                          ", isn\u2019t in the project.");
            continue;
        }
        // A script without a check result adds no problem here.
        if (leg.check) {
            // Errors come before the kind, so a scan with errors is reported for its errors alone.
            const size_t k = leg.check->errors().size();
            if (k > 0)
                out.push_back(leg.script->name() + " has " + (k == 1 ? std::string("an error") : std::to_string(k) + " errors") +
                              "; fix it first.");
            // A scan lists candidates and places no trades: the engine runs no portfolio with one.
            else if (leg.check->kind == core::ScriptKind::scan)
                out.push_back(leg.script->name() + " is a scan: a portfolio runs only strategies.");
        }
    }
    // Only strategies that share one account have to fill together.
    if (portfolio.mode == core::PortfolioMode::shared) {
        std::vector<std::pair<std::string, core::FillTiming>> kept;
        // A leg whose fill time isn't known takes no part in the comparison.
        for (const auto& leg : legs)
            if (leg.check && leg.check->fill) kept.emplace_back(leg.script ? leg.script->name() : "?", *leg.check->fill);
        bool differ = false;
        // Comparing with the first entry is enough to find a difference. When nothing was kept the
        // body never runs, so front() isn't called on an empty vector.
        for (const auto& k : kept) differ = differ || k.second != kept.front().second;
        if (differ) {
            std::string fills;
            for (const auto& [label, timing] : kept) {
                if (!fills.empty()) fills += ", ";
                fills += label + " fills " + readinessFillPhrase(timing);
            }
            out.push_back("In a shared pool every strategy must fill at the same time: " + fills +
                          ". Use fixed sleeves, or change a script\u2019s fill.");
        }
    }
    return out;
}

}  // namespace qm::kit
