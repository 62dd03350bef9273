/*
 * Covers the messages of parameter searches: the fitness and method choices that are sent, and the
 * summaries, luck statistics and Monte Carlo figures that come back. Choices are tested in both
 * directions, including how near misses in spelling are treated. The reply tests build their JSON
 * from shared fragments and then cut or swap one piece, so each failure can be traced to a single
 * key. Paths in the messages grow as records nest, and seeds must keep the full unsigned 64-bit
 * range.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "core/messages/Luck.h"
#include "core/messages/MonteCarlo.h"
#include "core/messages/SearchFitness.h"
#include "core/messages/SearchMethod.h"
#include "core/messages/SearchSummary.h"
#include "core/messages/WalkForwardScheme.h"
#include "core/messages/WalkForwardSummary.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

TEST(SearchFitness, TrimsSpacesAndTabsAndMatchesPresetsExactly) {
    using P = SearchFitness::Preset;
    // Text is trimmed first and then compared with the preset names by exact case; whatever does
    // not match is kept as a formula. Trimming takes tabs and Unicode spaces but not line breaks,
    // so "sharpe\n" stays a formula with its newline. Blank text becomes an empty formula, not an
    // error.
    struct Case {
        std::string text;
        std::optional<P> preset;
        std::string kept;
    } cases[] = {
        {" sharpe ", P::sharpe, "sharpe"},
        {"\tcagr", P::cagr, "cagr"},
        {"\xC2\xA0mar\xE2\x80\x83", P::mar, "mar"},  // no-break space, em space
        {"\xE3\x80\x80upi", P::upi, "upi"},          // ideographic space
        {"total_return", P::totalReturn, "total_return"},
        {"Sharpe", std::nullopt, "Sharpe"},
        {"totalReturn", std::nullopt, "totalReturn"},
        {"sharpe\n", std::nullopt, "sharpe\n"},
        {"", std::nullopt, ""},
        {"   ", std::nullopt, ""},
        {" cagr / max_drawdown ", std::nullopt, "cagr / max_drawdown"},
        {"\xE2\x80\xA8sortino", std::nullopt, "\xE2\x80\xA8sortino"},  // a line separator stays
    };
    for (const auto& c : cases) {
        auto f = SearchFitness::fromText(c.text);
        EXPECT_EQ(f.presetValue(), c.preset) << c.text;
        // Preset and formula exclude each other, so one expected column settles both checks.
        EXPECT_EQ(f.isFormula(), !c.preset) << c.text;
        EXPECT_EQ(f.text(), c.kept) << c.text;
    }
}

TEST(SearchFitness, OneStringBothWays) {
    EXPECT_EQ(write(SearchFitness::preset(SearchFitness::Preset::totalReturn)), R"("total_return")");
    auto formula = SearchFitness::fromText("cagr / max_drawdown");
    EXPECT_EQ(write(formula), R"("cagr / max_drawdown")");
    EXPECT_TRUE(read<SearchFitness>(write(formula)) == formula);
    // Reading from JSON goes through the same trimming, so " mar" comes back as the preset.
    EXPECT_TRUE(read<SearchFitness>(R"(" mar")") == SearchFitness::preset(SearchFitness::Preset::mar));
    // formula() does not look for presets, so the same word built that way is a different value
    // from the preset, though both have the same text. Use fromText where a preset should be
    // recognised.
    EXPECT_FALSE(SearchFitness::formula("sharpe") == SearchFitness::preset(SearchFitness::Preset::sharpe));
    EXPECT_EQ(readError<SearchFitness>("1"), "expected a string, found a number");
    EXPECT_EQ(SearchFitness::preset(SearchFitness::Preset::sortino).id(), "sortino");
    EXPECT_EQ(SearchFitness::presets().size(), 6u);
    EXPECT_EQ(SearchFitness::formulaNames()[2], "volatility");
    // The hash has to agree with equality: both fromText values fall together as the preset, the
    // explicit formula stays apart, and three inserts leave two entries.
    std::unordered_set<SearchFitness> set{SearchFitness::fromText("sharpe"), SearchFitness::fromText(" sharpe"),
                                          SearchFitness::formula("sharpe")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(SearchMethod, WritesAndReadsEveryForm) {
    // The seeds are chosen at the edges: 9223372036854775808 is one more than a signed 64-bit
    // integer can hold, and 18446744073709551615 is the largest unsigned one. Passing through a
    // signed integer or a double would break these rows.
    struct Case {
        SearchMethod method;
        const char* json;
    } cases[] = {
        {SearchMethod::grid(), R"("grid")"},
        {SearchMethod::random(200, 1), R"({"random":{"samples":200,"seed":1}})"},
        {SearchMethod::genetic(500, 9223372036854775808ull), R"({"genetic":{"trials":500,"seed":9223372036854775808}})"},
        {SearchMethod::cmaes(50, 18446744073709551615ull), R"({"cmaes":{"trials":50,"seed":18446744073709551615}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.method), c.json);
        EXPECT_TRUE(read<SearchMethod>(c.json) == c.method) << c.json;
    }
    // Only the methods that count trials report a budget; the sample count of a random search is
    // not offered as one.
    EXPECT_FALSE(SearchMethod::random(200, 1).budget());
    EXPECT_FALSE(SearchMethod::grid().budget());
    EXPECT_EQ(SearchMethod::cmaes(50, 1).budget(), 50);
    EXPECT_EQ(SearchMethod::genetic(7, 1).kind, SearchMethod::Kind::genetic);
    // With two methods in one object, genetic is taken although cmaes comes first in the text, so
    // the choice follows the reader's order and not the order of the keys.
    EXPECT_TRUE(read<SearchMethod>(R"({"cmaes": {"trials": 1, "seed": 2}, "genetic": {"trials": 3, "seed": 4}})") ==
                SearchMethod::genetic(3, 4));
}

TEST(SearchMethod, ReadingFailures) {
    // Only "grid" may be a bare string, and it is matched without trimming, unlike fitness text.
    // The object forms are tried as random, genetic, then cmaes, so an empty object reports the
    // last one. Once a key is found the choice is final: a random entry without its seed fails
    // even though a complete genetic entry follows.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"("random")", "unknown search method `random`"},
        {R"("Grid")", "unknown search method `Grid`"},
        {R"(" grid")", "unknown search method ` grid`"},
        {R"({})", "missing key `cmaes`"},
        {R"({"random": {"samples": 5}, "genetic": {"trials": 1, "seed": 1}})", "random: missing key `seed`"},
        {R"({"random": {"samples": 5, "seed": -1}})", "random.seed: number -1 is out of range"},
        {R"(5)", "expected an object, found a number"},
    };
    for (const auto& c : cases) EXPECT_EQ(readError<SearchMethod>(c.json), c.error) << c.json;
}

namespace {

// Tests below cut pieces out of this text by exact match, so its spacing and digits matter as much
// as its values.
const char* kDsr = R"({"sharpe": 0.08, "n_obs": 1250, "skew": -0.2, "kurtosis": 4.1, "n_trials": 40,
  "sharpe_variance": 0.001, "n_trials_label": "40 trials", "n_eff": 37.4, "sr0": 0.05, "z": 1.9, "dsr": 0.97})";

// The extra text lands right before the closing brace, so it must be empty or begin with a comma.
std::string luckWith(const std::string& extra) {
    return R"({"fitness": "sharpe", "n_trials": 40, "prior_trials": 3, "sharpe_trials": 43)" + extra + "}";
}

}  // namespace

TEST(Luck, ReadsOptionalStatisticsAndTheirReasons) {
    auto bare = read<Luck>(luckWith(""));
    EXPECT_FALSE(bare.deflatedSharpe || bare.deflatedSharpeSkipped);
    // Without "periods_per_year" the count falls back to 252; the full sample below overrides it
    // with 365.
    EXPECT_EQ(bare.daysPerYear(), 252);
    EXPECT_EQ(write(bare), R"({"fitness":"sharpe","n_trials":40,"prior_trials":3,"sharpe_trials":43})");

    auto full = read<Luck>(luckWith(std::string(R"(, "dsr": )") + kDsr + R"(, "dsr_skipped": "ignored", "periods_per_year": 365,
        "correlation": {"sampled": 20, "pairs": 190, "average": 0.4}, "version": 2,
        "pbo_skipped": "too few trials", "reality_check_skipped": "no benchmark is set for this project")"));
    EXPECT_EQ(full.daysPerYear(), 365);
    EXPECT_EQ(full.deflatedSharpe->effectiveTrials, 37.4);
    EXPECT_FALSE(full.deflatedSharpe->averageCorrelation);
    EXPECT_FALSE(full.deflatedSharpeReason());  // kept, but ignored while the statistic is there
    EXPECT_EQ(full.deflatedSharpeSkipped, "ignored");
    // Here the statistic itself is absent, so the stored reason is handed out, in contrast to the
    // one above.
    EXPECT_EQ(full.overfittingReason(), "too few trials");
    EXPECT_TRUE(full.hasNoBenchmark());
    // The sentence form capitalises the first letter and adds a full stop only where there is
    // none.
    EXPECT_EQ(skipReasonSentence("too few trials"), "Too few trials.");
    EXPECT_EQ(skipReasonSentence("Done."), "Done.");
    expectRoundTrip<Luck>(write(full));
    // A skipped reality check does not by itself mean that no benchmark is set: the answer depends
    // on the wording of the reason, and this one speaks of a benchmark that exists but lacks data.
    full.realityCheckSkipped = "the benchmark has no data";
    EXPECT_FALSE(full.hasNoBenchmark());
}

TEST(Luck, MalformedNestedRecordsFailTheWhole) {
    std::string noSr0 = kDsr;
    // The 13 characters include the trailing comma and space, which keeps the remaining object
    // well formed.
    noSr0.replace(noSr0.find(R"("sr0": 0.05, )"), 13, "");
    EXPECT_EQ(readError<Luck>(luckWith(R"(, "dsr": )" + noSr0)), "dsr: missing key `sr0`");
    // null fails like a missing key, at the key
    EXPECT_EQ(readError<Luck>(R"({"fitness": "sharpe", "n_trials": null, "prior_trials": 3, "sharpe_trials": 43})").rfind("n_trials: ", 0), 0u);
    std::string fractionalObs = kDsr;
    // Turns 1250 into 1250.5 in place; a count with a fraction is refused, not rounded.
    fractionalObs.replace(fractionalObs.find("1250"), 4, "1250.5");
    EXPECT_EQ(readError<Luck>(luckWith(R"(, "dsr": )" + fractionalObs)), "dsr.n_obs: expected a whole number, found 1250.5");
    const char* pbo = R"(, "pbo": {"n_configs": 40, "n_periods": 1000, "n_blocks": 16, "n_splits": 12870, "fitness": "sharpe",
        "pbo": 0.3, "lambda": {"mean": 0.1, "q05": -1, "q25": 0, "q50": 0.1, "q75": 0.5, "q95": 1}, "prob_oos_loss": 0.2})";
    auto withPbo = read<Luck>(luckWith(pbo));
    // A missing "is_oos_slope" stays absent and is left out again on writing, so it cannot be
    // mistaken for a real value.
    EXPECT_FALSE(withPbo.overfitting->isOosSlope);
    EXPECT_EQ(write(*withPbo.overfitting).find("is_oos_slope"), std::string::npos);
    std::string noQ95 = pbo;
    // The last key is cut together with the comma before it, 10 characters in all, since a comma
    // left at the end would be a parse error instead of the missing key under test.
    noQ95.replace(noQ95.find(R"(, "q95": 1)"), 10, "");
    EXPECT_EQ(readError<Luck>(luckWith(noQ95)), "pbo.lambda: missing key `q95`");
    // The same broken record one level deeper: the path gains "luck" in front, and the whole
    // summary fails, not just its luck part.
    std::string summary = R"({"out_dir": "/s", "n_trials": 40, "files": [], "luck": )" + luckWith(R"(, "dsr": )" + noSr0) + "}";
    EXPECT_EQ(readError<SearchSummary>(summary), "luck.dsr: missing key `sr0`");
}

TEST(SearchSummary, BestIsOptionalAndEmptyListsStayEmpty) {
    // A null "best" reads as absent, and the empty file list stays an empty list.
    auto s = read<SearchSummary>(R"({"out_dir": "/p/searches/s 1", "n_trials": 40, "best": null, "files": [], "luck": )" +
                                 luckWith("") + "}");
    EXPECT_FALSE(s.best);
    EXPECT_TRUE(s.files.empty());
    Metrics metrics;
    metrics.firstDate = metrics.lastDate = *Day::fromIso("2020-01-02");
    metrics.cagr = 0.1;
    // Parameters may be empty and the fitness may be missing while the metrics are there, so each
    // part of the best trial needs its own check.
    auto withBest = read<SearchSummary>(R"({"out_dir": "/s", "n_trials": 1, "files": ["trials.csv"], "luck": )" + luckWith("") +
                                        R"(, "best": {"trial": 7, "params": {}, "metrics": )" + write(metrics) + "}}");
    EXPECT_TRUE(withBest.best->params.empty());
    EXPECT_FALSE(withBest.best->fitness);
    EXPECT_EQ(withBest.best->metrics->cagr, 0.1);
    // Metrics are optional, but a value of the wrong type is an error and is not treated as
    // absent.
    EXPECT_EQ(readError<SearchSummary>(R"({"out_dir": "/s", "n_trials": 1, "files": [], "luck": )" + luckWith("") +
                                       R"(, "best": {"trial": 7, "params": {}, "metrics": 3}})"),
              "best.metrics: expected an object, found a number");
    expectRoundTrip<SearchSummary>(write(withBest));
}

TEST(WalkForwardSummary, ReadsLuckWithOptionalFigures) {
    auto s = read<WalkForwardSummary>(
        R"({"out_dir": "/w", "n_folds": 6, "luck": {"fitness": "cagr / max_drawdown", "n_configs": 30, "n_folds": 6, "distinct_winners": 1}})");
    EXPECT_TRUE(s.luck.fitness.isFormula());
    EXPECT_FALSE(s.luck.efficiency || s.luck.deflatedSharpe);
    auto odd = read<WalkForwardLuck>(
        R"({"fitness": "mar", "n_configs": 30, "n_folds": 6, "distinct_winners": 4, "efficiency": 1.4, "dsr_skipped": "too few days"})");
    // An efficiency above 1 is kept as it came, with no clamping.
    EXPECT_EQ(odd.efficiency, 1.4);
    EXPECT_EQ(odd.deflatedSharpeReason(), "too few days");
    // The reason is written before the efficiency although the input had them the other way round:
    // output follows the writer's fixed order.
    EXPECT_EQ(write(odd),
              R"({"fitness":"mar","n_configs":30,"n_folds":6,"distinct_winners":4,"dsr_skipped":"too few days","efficiency":1.4})");
    EXPECT_EQ(readError<WalkForwardSummary>(R"({"out_dir": "/w", "n_folds": 6, "luck": {"fitness": "mar", "n_configs": 30, "n_folds": 6}})"),
              "luck: missing key `distinct_winners`");
    EXPECT_EQ(readError<WalkForwardScheme>(R"("Rolling")"), "unknown value `Rolling`");
    EXPECT_EQ(read<WalkForwardScheme>(R"("anchored")"), WalkForwardScheme::anchored);
}

TEST(MonteCarlo, EveryKeyRequiredAndSeedsUnsigned) {
    // Already compact and in the writer's order, because it is compared unchanged with the output;
    // the ".0" endings belong to fields held as doubles.
    const char* text =
        R"({"n_obs":2500,"paths":1000,"mean_block":10.0,"seed":18446744073709551615,"span_days":3650.0,)"
        R"("cagr":{"mean":0.1,"q05":-0.05,"q25":0.05,"q50":0.1,"q75":0.15,"q95":0.25},)"
        R"("max_drawdown":{"mean":-0.2,"q05":-0.4,"q25":-0.3,"q50":-0.2,"q75":-0.15,"q95":-0.1}})";
    auto m = read<MonteCarlo>(text);
    EXPECT_EQ(m.seed, 18446744073709551615ull);
    EXPECT_EQ(write(m), text);
    std::string negative = text;
    // Swaps the 20-digit seed for -1, which must be refused and not wrapped round to a huge
    // unsigned number.
    negative.replace(negative.find("18446744073709551615"), 20, "-1");
    EXPECT_EQ(readError<MonteCarlo>(negative), "seed: number -1 is out of range");
    std::string noSpan = text;
    // Removes the key with its value and trailing comma, 19 characters, so that only the missing
    // key can cause the failure.
    noSpan.replace(noSpan.find(R"("span_days":3650.0,)"), 19, "");
    EXPECT_EQ(readError<MonteCarlo>(noSpan), "missing key `span_days`");
}
