/*
 * Checks the list of reasons why a portfolio can't run yet, and the percent text used in it.
 * `PortfolioReadiness::problems` gets the spec and one leg per strategy, where a leg pairs the
 * script found in the project with the result of checking it; either may be absent. An empty list
 * means nothing stands in the way. The tests compare whole lists, so the wording, the order of the
 * problems and the absence of further ones are all fixed here.
 */
#include <gtest/gtest.h>

#include "kit/Model/PortfolioReadiness.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;
using Leg = PortfolioReadiness::Leg;

namespace {

using qmtest::english;

// Script paths are "../s1.qlm", "../s2.qlm" and so on, which the sentence about a missing script
// quotes. Weights are parts per million.
core::PortfolioSpec portfolio(core::PortfolioMode mode, std::vector<int64_t> weights) {
    core::PortfolioSpec p;
    p.mode = mode;
    for (size_t i = 0; i < weights.size(); ++i)
        p.strategies.push_back({"../s" + std::to_string(i + 1) + ".qlm", {}, weights[i], std::nullopt});
    return p;
}

// Warnings go in ahead of errors, so code that counts errors has to look at the severity of each
// entry, not at the first one. An empty `fill` means the check found no fill timing.
core::ScriptCheck withDiagnostics(int errors, int warnings, std::optional<core::FillTiming> fill) {
    core::ScriptCheck c;
    for (int i = 0; i < warnings; ++i) c.diagnostics.push_back({core::Severity::warning, "W", "w", {}});
    for (int i = 0; i < errors; ++i) c.diagnostics.push_back({core::Severity::error, "E", "e", {}});
    c.fill = fill;
    return c;
}

// The sentences name a leg by its file name without folder and extension: "scripts/Trend.qlm" is
// "Trend". Left out, the check is empty, as for a script not checked yet.
Leg leg(const char* name, std::optional<core::ScriptCheck> c = std::nullopt) {
    return Leg{ScriptFile{std::string("scripts/") + name + ".qlm", {}}, std::move(c)};
}

std::vector<std::string> problems(const core::PortfolioSpec& p, const std::vector<Leg>& legs) {
    return PortfolioReadiness::problems(p, legs, english);
}

using V = std::vector<std::string>;

}  // namespace

TEST(PortfolioReadiness, CountWeightsAndTotals) {
    // An empty portfolio is told only about the count, not about its weights.
    EXPECT_EQ(problems(portfolio(core::PortfolioMode::sleeves, {}), {}),
              V{"A portfolio runs 2 to 8 strategies; this one has 0."});
    std::vector<Leg> nine(9, leg("a"));
    // Nine times 100'000 is 90%, so the count is the only thing wrong.
    EXPECT_EQ(problems(portfolio(core::PortfolioMode::shared, std::vector<int64_t>(9, 100'000)), nine),
              V{"A portfolio runs 2 to 8 strategies; this one has 9."});
    // 600'000 + 500'000 is 1'100'000, shown as 110%. Exactly 100%, as in the next case, is
    // allowed.
    EXPECT_EQ(problems(portfolio(core::PortfolioMode::shared, {600'000, 500'000}), {leg("a"), leg("b")}),
              V{"The weights add up to 110%, more than 100%."});
    EXPECT_EQ(problems(portfolio(core::PortfolioMode::shared, {500'000, 500'000}), {leg("a"), leg("b")}), V{});
    // Both weights are at or below 0, yet the sentence appears once, not once for each strategy.
    EXPECT_EQ(problems(portfolio(core::PortfolioMode::sleeves, {0, -5}), {leg("a"), leg("b")}),
              V{"Every strategy needs a weight above 0%."});
    // Sums beyond the 64-bit range don't wrap into a small total.
    auto huge = portfolio(core::PortfolioMode::sleeves, {INT64_MAX, INT64_MAX});
    EXPECT_EQ(problems(huge, {leg("a"), leg("b")}).size(), 1u);
}

TEST(PortfolioReadiness, ScriptsMissingOrWithErrors) {
    auto p = portfolio(core::PortfolioMode::sleeves, {300'000, 300'000, 300'000});
    // Four legs for three strategies. "Extra" has five errors but no strategy of its own, so
    // nothing is said about it. The second leg has no script and is named by its place and by the
    // path in the spec.
    std::vector<Leg> legs = {leg("Trend", withDiagnostics(3, 0, std::nullopt)), Leg{std::nullopt, std::nullopt},
                             leg("Dip", withDiagnostics(1, 2, std::nullopt)), leg("Extra", withDiagnostics(5, 0, std::nullopt))};
    // Problems follow the order of the strategies. "Dip" has one error and two warnings, and only
    // the error counts.
    EXPECT_EQ(problems(p, legs), (V{"Trend has 3 errors; fix it first.",
                                    "Strategy 2\u2019s script, ../s2.qlm, isn\u2019t in the project.",
                                    "Dip has an error; fix it first."}));
    // Warnings alone don't hold a portfolio back, and neither does a leg whose check is still
    // absent.
    EXPECT_EQ(problems(p, {leg("A", withDiagnostics(0, 4, std::nullopt)), leg("B"), leg("C")}), V{});
    // A scan script lists candidates and places no trades: the engine runs no portfolio with one,
    // so the portfolio says so before Run is offered. One with errors is told its errors first.
    auto scan = [](int errors) {
        core::ScriptCheck c = withDiagnostics(errors, 0, std::nullopt);
        c.kind = core::ScriptKind::scan;
        return c;
    };
    core::ScriptCheck strategy = withDiagnostics(0, 0, std::nullopt);
    strategy.kind = core::ScriptKind::strategy;
    // "Screen" is a scan as well, but with errors it gets only the sentence about them.
    EXPECT_EQ(problems(p, {leg("Trend", strategy), leg("Oversold", scan(0)), leg("Screen", scan(2))}),
              (V{"Oversold is a scan: a portfolio runs only strategies.", "Screen has 2 errors; fix it first."}));
}

TEST(PortfolioReadiness, FillTimingsInASharedPool) {
    auto shared = portfolio(core::PortfolioMode::shared, {500'000, 500'000});
    std::vector<Leg> differ = {leg("Trend", withDiagnostics(0, 0, core::FillTiming::nextOpen)),
                               leg("Dip", withDiagnostics(0, 0, core::FillTiming::nextClose))};
    EXPECT_EQ(problems(shared, differ),
              V{"In a shared pool every strategy must fill at the same time: Trend fills at the next open, Dip fills "
                "at the next close. Use fixed sleeves, or change a script\u2019s fill."});
    // The same two legs are fine in sleeves: the rule on equal fills applies to the shared pool
    // only.
    auto sleeves = portfolio(core::PortfolioMode::sleeves, {500'000, 500'000});
    EXPECT_EQ(problems(sleeves, differ), V{});
    // A leg with unknown timing is left out of the comparison, and the other two agree.
    std::vector<Leg> oneUnknown = {leg("A", withDiagnostics(0, 0, std::nullopt)), leg("B", withDiagnostics(0, 0, core::FillTiming::nextOpen)),
                                   leg("C", withDiagnostics(0, 0, core::FillTiming::nextOpen))};
    EXPECT_EQ(problems(portfolio(core::PortfolioMode::shared, {300'000, 300'000, 300'000}), oneUnknown), V{});
    // Legs beyond the strategies still count for the fills; a leg without a script is "?".
    auto none = portfolio(core::PortfolioMode::shared, {});
    std::vector<Leg> extra = {Leg{std::nullopt, withDiagnostics(0, 0, core::FillTiming::sameCloseApprox)},
                              leg("B", withDiagnostics(0, 0, core::FillTiming::nextOpen))};
    // A wrong count doesn't end the check: the fill sentence still follows it.
    EXPECT_EQ(problems(none, extra),
              (V{"A portfolio runs 2 to 8 strategies; this one has 0.",
                 "In a shared pool every strategy must fill at the same time: ? fills at the same close, B fills at the "
                 "next open. Use fixed sleeves, or change a script\u2019s fill."}));
}

TEST(PortfolioReadiness, Percents) {
    struct Case {
        int64_t ppm;
        const char* text;
    };
    // Parts per million divided by 10'000, with two decimals at most and no trailing zeros:
    // 333'333 is 33.3333 and shows as 33.33%. The last case is 12345.6789, which is rounded and
    // grouped.
    const Case cases[] = {{500'000, "50%"}, {125'000, "12.5%"}, {333'333, "33.33%"}, {1'050'000, "105%"},
                          {0, "0%"},        {-50'000, "-5%"},   {123'456'789, "12,345.68%"}};
    for (const auto& c : cases) EXPECT_EQ(PortfolioReadiness::percent(c.ppm, english), c.text) << c.ppm;
}
