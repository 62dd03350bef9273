// Given fills: how a fill meets the position held, quantities moved between decimal scales, the
// refusals and the order in which the day loop is handed the fills.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/sim/GivenFills.h"

using namespace qm;
using namespace qm::engine::sim;
using core::Day;
using core::Money;

TEST(GivenFills, AFillClosesWhatItReducesAndOpensTheRest) {
    struct Case {
        int64_t held;
        bool buy;
        int64_t steps, closing, opening;
    };
    const std::vector<Case> cases = {
        {0, true, 10, 0, 10},     // a first buy
        {0, false, 10, 0, 10},    // a short sale from flat
        {30, true, 10, 0, 10},    // an add to a long
        {-30, false, 10, 0, 10},  // an add to a short
        {30, false, 10, 10, 0},   // part of a long sold
        {30, false, 30, 30, 0},   // all of it
        {30, false, 50, 30, 20},  // a long turned short
        {-30, true, 50, 30, 20},  // a short turned long
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + (c.buy ? " buy " : " sell ") + std::to_string(c.steps));
        const GivenSplit s = splitGivenFill(c.held, c.buy, c.steps);
        EXPECT_EQ(s.closing, c.closing);
        EXPECT_EQ(s.opening, c.opening);
    }
}

TEST(GivenFills, QuantitiesMoveBetweenScalesOnlyWhenExact) {
    EXPECT_EQ(givenSteps(15, 1, 3), 1500);  // 1.5 in thousandths
    EXPECT_EQ(givenSteps(1500, 3, 0), std::nullopt);
    EXPECT_EQ(givenSteps(2000, 3, 0), 2);
    EXPECT_EQ(givenSteps(7, 0, 0), 7);
    // Commission shares round half away from zero, rebates too.
    EXPECT_EQ(givenShare(1'000'000, 3, 5), 600'000);
    EXPECT_EQ(givenShare(5, 1, 2), 3);
    EXPECT_EQ(givenShare(-5, 1, 2), -3);
}

TEST(GivenFills, BadFillsAreRefusedByNumber) {
    auto fill = [](int64_t number, int64_t steps, int64_t price) {
        return GivenFill{Day{2024, 1, 2}, 1, true, core::Quantity{steps, 0}, Money{price}, Money{0}, number};
    };
    struct Case {
        std::string name;
        GivenFill bad;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"no quantity", fill(7, 0, 10), "fill 7 of 2024-01-02 has no quantity"},
        {"negative price", fill(8, 5, -1), "fill 8 of 2024-01-02 has a negative price"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            GivenFills g({fill(1, 5, 10), c.bad});
            FAIL() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A rebate is a negative commission, not a fault.
    GivenFill rebate = fill(9, 5, 10);
    rebate.commission = Money{-50'000};
    EXPECT_NO_THROW(GivenFills({rebate}));
}

TEST(GivenFills, EachDayGetsTheFillsUpToItInGivenOrder) {
    auto fill = [](Day d, int64_t number, bool buy, int64_t steps) {
        return GivenFill{d, 1, buy, core::Quantity{steps, 0}, Money{1'000'000}, Money{0}, number};
    };
    // A weekend fill waits for the Monday; within a day the given order stays.
    GivenFills g({fill(Day{2024, 1, 8}, 3, false, 5), fill(Day{2024, 1, 6}, 1, true, 5), fill(Day{2024, 1, 8}, 2, false, 5),
                  fill(Day{2024, 1, 10}, 4, true, 5)},
                 {{Day{2024, 1, 9}, Money{-1'000'000}}});
    size_t cursor = 0, cashCursor = 0;
    auto numbers = [&](Day d) {
        std::vector<int64_t> out;
        for (const auto& f : g.through(d, cursor)) out.push_back(f.number);
        return out;
    };
    EXPECT_EQ(numbers(Day{2024, 1, 5}), std::vector<int64_t>{});
    EXPECT_EQ(numbers(Day{2024, 1, 8}), (std::vector<int64_t>{1, 3, 2}));
    EXPECT_EQ(numbers(Day{2024, 1, 9}), std::vector<int64_t>{});
    EXPECT_EQ(g.cashThrough(Day{2024, 1, 8}, cashCursor).size(), 0u);
    EXPECT_EQ(g.cashThrough(Day{2024, 1, 9}, cashCursor).size(), 1u);
    EXPECT_EQ(numbers(Day{2024, 1, 12}), std::vector<int64_t>{4});
    // Bought 5, sold 10: the second sale opens a short.
    EXPECT_TRUE(g.opensShorts());
    EXPECT_FALSE(GivenFills({fill(Day{2024, 1, 8}, 1, true, 5), fill(Day{2024, 1, 9}, 2, false, 5)}).opensShorts());
}
