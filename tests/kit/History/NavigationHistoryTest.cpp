// The back-and-forward history: steps, merging of rapid moves, the bound on Back, and places that
// became unavailable.
#include <gtest/gtest.h>

#include "kit/History/NavigationHistory.h"

using History = qm::kit::NavigationHistory<std::string>;
using namespace std::chrono;

namespace {

// Builds a moment as an offset from the clock's epoch, so a test sets the gaps between visits
// itself and needs no waiting. The cast is explicit because fractional seconds do not convert
// implicitly to a duration that counts whole ticks.
History::Moment at(double seconds) { return History::Moment(duration_cast<History::Clock::duration>(duration<double>(seconds))); }
const History::Merge yes = [](const std::string&, const std::string&) { return true; };
const History::Merge no = [](const std::string&, const std::string&) { return false; };
const History::Available all = [](const std::string&) { return true; };
using List = std::vector<std::string>;

}  // namespace

TEST(NavigationHistory, VisitsAndSteps) {
    History h;
    EXPECT_FALSE(h.current());
    // The visits are 2 s apart, beyond the merge window, so even a rule that agrees to every merge
    // keeps all three places.
    h.visit("A", at(10), yes);
    h.visit("B", at(12), yes);
    h.visit("C", at(14), yes);
    EXPECT_EQ(h.back(), (List{"A", "B"}));
    EXPECT_EQ(h.current(), "C");
    EXPECT_TRUE(h.forward().empty());
    EXPECT_TRUE(h.canGoBack(all));
    EXPECT_FALSE(h.canGoForward(all));

    EXPECT_EQ(h.goBack(all), "B");
    EXPECT_EQ(h.back(), (List{"A"}));
    EXPECT_EQ(h.forward(), (List{"C"}));
    // A step resets the last move to the earliest moment. Without that, the visit to D at 14.1
    // below would be just 0.1 s after C's at 14 and would merge.
    EXPECT_EQ(h.lastMove(), History::Moment::min());
    EXPECT_EQ(h.goForward(all), "C");
    EXPECT_EQ(h.back(), (List{"A", "B"}));
    // This leaves C in forward, so the visit below has something to empty.
    EXPECT_EQ(h.goBack(all), "B");

    // A visit right after a step is never merged, and empties forward.
    h.visit("D", at(14.1), yes);
    EXPECT_EQ(h.back(), (List{"A", "B"}));
    EXPECT_EQ(h.current(), "D");
    EXPECT_TRUE(h.forward().empty());
}

TEST(NavigationHistory, RapidVisitsMergeWhenAllowed) {
    History merged;
    merged.visit("A", at(10), yes);
    // B comes 0.5 s after A and the rule agrees, so it takes A's place and nothing goes to back.
    merged.visit("B", at(10.5), yes);
    EXPECT_TRUE(merged.back().empty());
    EXPECT_EQ(merged.current(), "B");

    History kept;
    kept.visit("A", at(10), no);
    kept.visit("B", at(10.5), no);
    EXPECT_EQ(kept.back(), (List{"A"}));

    // Back never leads to the place one is on.
    History returning;
    returning.visit("A", at(10), yes);
    returning.visit("B", at(12), yes);
    // A replaces B after 0.3 s. The last entry of back is then A as well, so it is dropped instead
    // of becoming a step that goes nowhere.
    returning.visit("A", at(12.3), yes);
    EXPECT_EQ(returning.current(), "A");
    EXPECT_TRUE(returning.back().empty());

    // Visiting the current place again does not restart the window; exactly 1 s is not below it.
    History window;
    window.visit("A", at(10), yes);
    window.visit("A", at(10.8), yes);
    // B comes 1.0 s after the first visit to A but 0.2 s after the repeat. It stays separate, so
    // the window still counts from 10.
    window.visit("B", at(11.0), yes);
    EXPECT_EQ(window.back(), (List{"A"}));
    // A moment before the last move counts as within the window.
    window.visit("C", at(5), yes);
    EXPECT_EQ(window.back(), (List{"A"}));
    EXPECT_EQ(window.current(), "C");
}

TEST(NavigationHistory, BackKeepsTheLastHundred) {
    History h;
    // These are 102 visits: 101 is current, and 0 to 100 went to back, one more than the limit, so
    // the oldest, 0, is gone.
    for (int i = 0; i <= 101; ++i) h.visit(std::to_string(i), at(2.0 * i), no);
    EXPECT_EQ(h.back().size(), History::limit);
    EXPECT_EQ(h.back().front(), "1");
    EXPECT_EQ(h.back().back(), "100");
}

TEST(NavigationHistory, UnavailablePlacesAreSkippedAndForgotten) {
    History h;
    // The moment is worked out before each visit, so A and B both get 20, then C 22 and D 24. The
    // refusing rule is what keeps A and B apart.
    for (const char* p : {"A", "B", "C", "D"}) h.visit(p, at(h.back().size() * 2.0 + 20), no);
    const History::Available onlyA = [](const std::string& p) { return p == "A"; };
    const History::Available none = [](const std::string&) { return false; };
    EXPECT_FALSE(h.canGoBack(none));
    // A step with nowhere to go returns nothing and leaves the history as it was; unavailable
    // places are forgotten when a step succeeds.
    EXPECT_EQ(h.goBack(none), std::nullopt);
    EXPECT_EQ(h.back(), (List{"A", "B", "C"}));
    EXPECT_EQ(h.current(), "D");

    EXPECT_TRUE(h.canGoBack(onlyA));
    // The step passes over C and B to reach A. Both are dropped, and forward receives D alone, the
    // place just left.
    EXPECT_EQ(h.goBack(onlyA), "A");
    EXPECT_TRUE(h.back().empty());
    EXPECT_EQ(h.forward(), (List{"D"}));
}

TEST(NavigationHistory, UpdateRewritesOnlyTheCurrentPlace) {
    History h;
    // With no current place there is nothing to rewrite, and update does not create one.
    h.update("X");
    EXPECT_FALSE(h.current());
    h.visit("A", at(10), no);
    h.visit("B", at(12), no);
    const auto moved = h.lastMove();
    h.update("B2");
    EXPECT_EQ(h.current(), "B2");
    EXPECT_EQ(h.back(), (List{"A"}));
    // The last move stays at 12, so rewriting a place does not extend the merge window.
    EXPECT_EQ(h.lastMove(), moved);
}
