/*
 * Pins the exact English shown for a day's trading choices: the phrase for each outcome and order
 * status, the sentence about one candidate, and the ordinals such a sentence uses. Each group of
 * words has its own test, most of them a table of inputs and expected text run through
 * ChoiceWords. The sentences reuse the outcome phrases and ordinals, so a change of wording in one
 * of those shows up in the sentence table as well. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json/Json.h"
#include "core/results/DayChoices.h"
#include "kit/Results/ChoiceWords.h"

using namespace qm::core;
using qm::kit::ChoiceWords;

TEST(ChoiceWords, EveryOutcomeHasItsWordsAndChoice) {
    struct Case {
        ChoiceOutcome outcome;
        const char* words;
        bool chosen;
    };
    // The rows must stay in the enum's declaration order, as the loop compares them by index. Only
    // ordered, kept, toppedUp and reduced count as chosen. The bytes E2 80 99 are the UTF-8 form
    // of the typographic apostrophe.
    const Case cases[] = {
        {ChoiceOutcome::noEquity, "no equity left to enter with", false},
        {ChoiceOutcome::sleeveTrims, "its sleeve was selling to rebalance", false},
        {ChoiceOutcome::notRebalanceDay, "not a rebalance day", false},
        {ChoiceOutcome::notInMarkets, "outside the strategy\xE2\x80\x99s markets", false},
        {ChoiceOutcome::bothSides, "signalled long and short at once", false},
        {ChoiceOutcome::coinShort, "a coin isn\xE2\x80\x99t shorted", false},
        {ChoiceOutcome::held, "held already", false},
        {ChoiceOutcome::exiting, "being sold", false},
        {ChoiceOutcome::claimed, "entered by another strategy", false},
        {ChoiceOutcome::untradable, "no bar to trade", false},
        {ChoiceOutcome::noRate, "no exchange rate yet", false},
        {ChoiceOutcome::ordered, "ordered", true},
        {ChoiceOutcome::sizedZero, "sized to zero", false},
        {ChoiceOutcome::badATR, "no ATR to size by", false},
        {ChoiceOutcome::noPrice, "no limit or stop price", false},
        {ChoiceOutcome::noSlot, "no free slot", false},
        {ChoiceOutcome::otherSide, "held on the other side", false},
        {ChoiceOutcome::kept, "kept as it was", true},
        {ChoiceOutcome::toppedUp, "bought up to its target", true},
        {ChoiceOutcome::reduced, "sold down to its target", true},
    };
    // Stops the test on a mismatch, because the loop uses one index for both tables and could run
    // past the shorter one. It also makes a newly added outcome fail here until it has a row.
    ASSERT_EQ(std::size(cases), EnumText<ChoiceOutcome>::values.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(EnumText<ChoiceOutcome>::values[i].first, cases[i].outcome) << "declaration order at " << i;
        EXPECT_EQ(ChoiceWords::words(cases[i].outcome), cases[i].words);
        EXPECT_EQ(ChoiceWords::isChosen(cases[i].outcome), cases[i].chosen) << cases[i].words;
    }
}

TEST(ChoiceWords, OrderStatusWords) {
    // The same words() name is overloaded for order statuses, and its phrases are not always the
    // enumerator's name: a pending order reads "not filled yet".
    EXPECT_EQ(ChoiceWords::words(OrderStatus::filled), "filled");
    EXPECT_EQ(ChoiceWords::words(OrderStatus::partiallyFilled), "partly filled");
    EXPECT_EQ(ChoiceWords::words(OrderStatus::cancelled), "cancelled");
    EXPECT_EQ(ChoiceWords::words(OrderStatus::rejected), "rejected");
    EXPECT_EQ(ChoiceWords::words(OrderStatus::pending), "not filled yet");
}

TEST(ChoiceWords, CandidateSentences) {
    struct Case {
        std::optional<int64_t> ranked;
        std::optional<int64_t> freeSlots;
        std::optional<int64_t> position;
        ChoiceOutcome outcome;
        std::optional<int64_t> holder;
        int64_t strategies;
        std::string sentence;
    };
    // The rank prefix needs all three of ranked, freeSlots and position; if one is missing, the
    // outcome stands alone with a capital letter. The holder is counted from zero and named only
    // when there are several strategies: holder 1 of 2 gives "by strategy 2", while holder 0 of 1
    // adds nothing. One slot is singular, zero slots plural.
    const Case cases[] = {
        {14, 1, 2, ChoiceOutcome::noSlot, {}, 1, "2nd of 14, 1 free slot: no free slot"},
        {10, 0, 3, ChoiceOutcome::claimed, 1, 2, "3rd of 10, 0 free slots: entered by another strategy, by strategy 2"},
        {{}, {}, {}, ChoiceOutcome::held, 0, 1, "Held already"},
        {1, 0, 1, ChoiceOutcome::noSlot, {}, 1, "1st of 1, 0 free slots: no free slot"},
        {5, 2, 4, ChoiceOutcome::ordered, {}, 1, "4th of 5, 2 free slots: ordered"},
        {5, 2, {}, ChoiceOutcome::claimed, 1, 2, "Entered by another strategy, by strategy 2"},
        {{}, 2, 4, ChoiceOutcome::ordered, {}, 1, "Ordered"},
        {5, {}, 4, ChoiceOutcome::ordered, {}, 1, "Ordered"},
        {12, 3, 11, ChoiceOutcome::held, 0, 1, "11th of 12, 3 free slots: held already"},
        {12, 3, {}, ChoiceOutcome::notInMarkets, {}, 1, "Outside the strategy\xE2\x80\x99s markets"},
    };
    for (const auto& c : cases) {
        DayChoices::Close close;
        close.ranked = c.ranked;
        close.freeSlots = c.freeSlots;
        DayChoices::Candidate cand;
        cand.position = c.position;
        cand.outcome = c.outcome;
        cand.holder = c.holder;
        EXPECT_EQ(ChoiceWords::sentence(close, cand, c.strategies), c.sentence);
    }
}

TEST(ChoiceWords, EnglishOrdinals) {
    struct Case {
        int64_t n;
        const char* text;
    };
    // Endings from 11 to 13 take "th" ahead of the last-digit rule, in higher hundreds too: 101 is
    // "101st" but 111 is "111th". Negative numbers take "th" whatever their last digit, so -1 is
    // "-1th".
    const Case cases[] = {{0, "0th"},     {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},
                          {11, "11th"},   {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"},
                          {23, "23rd"},   {101, "101st"}, {102, "102nd"}, {103, "103rd"}, {111, "111th"},
                          {112, "112th"}, {113, "113th"}, {-1, "-1th"},   {-2, "-2th"},   {-11, "-11th"}};
    for (const auto& c : cases) EXPECT_EQ(ChoiceWords::ordinal(c.n), c.text);
}
