/*
 * Checks how a search range becomes a list of axis values, which ranges are refused and with what
 * sentence, how many trials a method will run, and how numbers are written as text.
 * SearchSpace::values returns either the values or a Problem, so valuesOf unwraps it for ranges
 * expected to work, while the refusal test inspects the Problem itself. Most tests are tables of
 * cases, with doubles compared exactly because search results depend on the precise value.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/study/SearchSpace.h"

using namespace qm::engine::study;
using qm::core::ParamInfo;
using qm::core::SearchMethod;
using qm::core::SearchRange;

namespace {

// With whole set, the parameter also carries its bounds as integers. The casts drop any fraction,
// so such cases use integer bounds.
ParamInfo declared(double lo, double hi, bool whole = false) {
    ParamInfo p;
    p.name = "p";
    p.lo = lo;
    p.hi = hi;
    p.step = 1;
    if (whole) p.whole = std::vector<int64_t>{static_cast<int64_t>(lo), static_cast<int64_t>(hi)};
    return p;
}

// A refused range is recorded as a failure and gives an empty list, so the caller's size check
// fails too instead of std::get throwing.
std::vector<double> valuesOf(const SearchRange& r, const ParamInfo& p) {
    auto v = SearchSpace::values(r, p);
    if (auto* problem = std::get_if<SearchSpace::Problem>(&v)) ADD_FAILURE() << problem->description();
    return std::get_if<std::vector<double>>(&v) ? std::get<std::vector<double>>(v) : std::vector<double>{};
}

}  // namespace

TEST(SearchSpace, ValuesOfARange) {
    // A step that does not land on the end stops short: 1 to 2 by 0.3 ends at 1.9. Whole
    // parameters round halves away from zero and drop repeats, so -0.5, 0, 0.5 become -1, 0, 1. An
    // end 5e-10 above the declared bound is tolerated and yields 1.
    struct Case {
        SearchRange range;
        ParamInfo param;
        std::vector<double> values;
    } cases[] = {
        {{5, 5, 1}, declared(0, 10), {5}},
        {{2, 3, 7}, declared(0, 10), {2}},
        {{0, 0.3, 0.1}, declared(0, 1), {0, 0.1, 0.2, 0.3}},
        {{1, 2, 0.3}, declared(0, 10), {1, 1.3, 1.6, 1.9}},
        {{1, 3, 0.5}, declared(1, 3, true), {1, 2, 3}},
        {{-0.5, 0.5, 0.5}, declared(-1, 1, true), {-1, 0, 1}},
        {{0, 1.0000000005, 0.5}, declared(0, 1), {0, 0.5, 1}},
    };
    for (const auto& c : cases) {
        auto got = valuesOf(c.range, c.param);
        // Stops the test on a mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.values.size()) << c.range.lo << ".." << c.range.hi;
        // Equality is exact on purpose. In doubles 3 × 0.1 is 0.30000000000000004, so the expected
        // 0.3 appears only if the last value is clamped.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.values[i]) << i;
    }
    // 0 to 0.3 step 0.1: the last value is clamped back to hi exactly.
    EXPECT_EQ(valuesOf({0, 0.3, 0.1}, declared(0, 1)).back(), 0.3);
    // The whole parameter's values are strictly increasing.
    auto whole = valuesOf({0, 10, 0.3}, declared(0, 10, true));
    // Steps of 0.3 give 0, 0.3, 0.6 and 0.9, which round to 0, 0, 1 and 1, so repeats must be
    // removed for this to hold.
    for (size_t i = 1; i < whole.size(); ++i) EXPECT_LT(whole[i - 1], whole[i]);
    // 100,000 values are just allowed; the range 0 to 100000, with one more, is refused in the
    // next test.
    EXPECT_EQ(valuesOf({0, 99999, 1}, declared(0, 1e6)).size(), 100000u);
}

// Ranges with two problems fix the order of the checks: {5, 1, -1} is also backwards but reports
// its step, and {-inf, 1, 1} is also outside the declared bounds but reports that it is not
// finite. An end of 1.000001 against a bound of 1 is beyond the tolerance.
TEST(SearchSpace, ProblemsComeInTheirOrder) {
    using K = SearchSpace::Problem::Kind;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        SearchRange range;
        ParamInfo param;
        K kind;
        std::string text;
    } cases[] = {
        {{0, 1, nan}, declared(0, 10), K::notFinite, "The range must be numbers."},
        {{-inf, 1, 1}, declared(0, 10), K::notFinite, "The range must be numbers."},
        {{5, 1, -1}, declared(0, 10), K::stepNotPositive, "The step must be above zero."},
        {{0, 1, 0}, declared(0, 10), K::stepNotPositive, "The step must be above zero."},
        {{5, 1, 1}, declared(0, 10), K::backwards, "From is above To."},
        {{0, 1.000001, 0.5}, declared(0, 1), K::outsideDeclared, "The script allows 0\u20131."},
        {{900, 5000, 100}, declared(1000, 5000), K::outsideDeclared, "The script allows 1,000\u20135,000."},
        {{0, 1, 0.5}, declared(0.25, 0.5), K::outsideDeclared, "The script allows 0.25\u20130.5."},
        {{0, 100000, 1}, declared(0, 1e6), K::tooManyValues, "More than 100,000 values."},
    };
    for (const auto& c : cases) {
        auto v = SearchSpace::values(c.range, c.param);
        auto* problem = std::get_if<SearchSpace::Problem>(&v);
        // Accepted ranges give a null pointer here, so the test must stop before reading it.
        ASSERT_NE(problem, nullptr) << c.text;
        EXPECT_EQ(problem->kind, c.kind) << c.text;
        EXPECT_EQ(problem->description(), c.text);
    }
}

TEST(SearchSpace, TrialCounts) {
    // 2^32 × 2^32 = 2^64 does not fit in an int64. A grid then has no count, while the other
    // methods still report their budget.
    const std::vector<int64_t> big{1LL << 32, 1LL << 32};
    // With no axes there is one combination, the empty one, so 5 samples give 1 trial and 0
    // samples give 0. Otherwise the count is the smaller of budget and combinations: 200 samples
    // over 3 × 4 × 5 give 60.
    struct Case {
        std::vector<int64_t> counts;
        SearchMethod method;
        std::optional<int64_t> trials;
    } cases[] = {
        {{}, SearchMethod::grid(), 1},
        {{}, SearchMethod::random(0, 1), 0},
        {{}, SearchMethod::random(5, 1), 1},
        {{3, 4, 5}, SearchMethod::grid(), 60},
        {{3, 4, 5}, SearchMethod::random(200, 1), 60},
        {{3, 4, 5}, SearchMethod::random(20, 1), 20},
        {{10, 10}, SearchMethod::genetic(20, 1), 20},
        {{3, 3}, SearchMethod::cmaes(500, 1), 9},
        {big, SearchMethod::grid(), std::nullopt},
        {big, SearchMethod::random(200, 1), 200},
        {big, SearchMethod::genetic(500, 1), 500},
        {big, SearchMethod::cmaes(300, 1), 300},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchSpace::trialCount(c.counts, c.method), c.trials);
}

TEST(SearchSpace, AxisValuesReadBackBitForBit) {
    // Values made by lo + step × k are rarely short decimals; their text must still give back the
    // very same double.
    for (auto range : {SearchRange{0, 1, 0.01}, SearchRange{-3.7, 12.9, 0.13}, SearchRange{1e-7, 3e-5, 1.3e-7}}) {
        // The declared bounds of -100 to 100 contain all three ranges, so none is refused or
        // clamped to them.
        for (double v : valuesOf(range, declared(-100, 100))) {
            std::string text = roundTripText(v);
            double back = 0;
            auto r = std::from_chars(text.data(), text.data() + text.size(), back);
            ASSERT_EQ(r.ec, std::errc());
            EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(v)) << text;
        }
    }
    // This sum is not the double nearest 0.3, and it takes 17 significant digits to tell them
    // apart.
    EXPECT_EQ(roundTripText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(roundTripText(14), "14");
}

TEST(SearchSpace, NumbersInSentences) {
    EXPECT_EQ(groupedInteger(12500), "12,500");
    EXPECT_EQ(groupedInteger(100), "100");
    EXPECT_EQ(groupedInteger(-1234567), "-1,234,567");
    EXPECT_EQ(groupedInteger(0), "0");
    // The lowest int64 has no positive counterpart, so grouping cannot simply negate it first.
    EXPECT_EQ(groupedInteger(std::numeric_limits<int64_t>::min()), "-9,223,372,036,854,775,808");
    EXPECT_EQ(plainNumber(1000), "1,000");
    EXPECT_EQ(plainNumber(0.5), "0.5");
    EXPECT_EQ(plainNumber(-2500.25), "-2,500.25");
    // 1e21 is above the int64 range, so it cannot be converted to an integer and grouped that way,
    // and it must not appear with an exponent.
    EXPECT_EQ(plainNumber(1e21), "1,000,000,000,000,000,000,000");
}
