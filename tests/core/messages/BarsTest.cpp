/*
 * Covers reading, writing and joining Bars, and fetching a long range in pieces. The piece tests
 * use made-up fetches that throw or hand back a Refusal, and isRefusal tells the splitter whether
 * that failure means the range was too long. The splitter asks for the whole range first, halves
 * it on such a failure and joins the answers in date order; other failures reach the caller.
 * barsOf gives each day its own number as the close, so a lost, doubled or misplaced piece spoils
 * the final comparison.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/messages/Bars.h"
#include "tests/core/messages/MessageTesting.h"

using namespace qm::core;
using namespace qm::core::testing;

namespace {


// An engine refusal as the fetch of a test throws it.
struct Refusal : std::runtime_error {
    // These two are what isRangeRefusal judges by; details is optional because a refusal may come
    // without them.
    std::string code;
    std::optional<Json> details;
    Refusal(std::string c, std::optional<Json> d) : std::runtime_error("refused"), code(std::move(c)), details(std::move(d)) {}
};

// The failure arrives as an exception_ptr, so its type can be learned only by throwing it again.
// Anything other than a Refusal counts as no reason to split.
bool isRefusal(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const Refusal& r) {
        return Bars::isRangeRefusal(r.code, r.details);
    } catch (...) {
        return false;
    }
}

// One bar per day with the day's number as its close.
Bars barsOf(Day from, Day to) {
    Bars b;
    b.id = SecurityID{7};
    // Both ends are included: equal days give one bar, and a start after the end gives none.
    for (int64_t d = from.daysSinceEpoch(); d <= to.daysSinceEpoch(); ++d) {
        b.dates.push_back(Day::fromDaysSinceEpoch(d));
        b.close.push_back(Money{d});
    }
    return b;
}

// Notes each range before judging it, so asked holds refused requests too. Both end days count
// towards the limit: with maxDays 2, 1 to 4 January is 4 days and is refused.
struct FakeEngine {
    int64_t maxDays;
    std::vector<std::string> asked;
    Bars operator()(Day from, Day to) {
        asked.push_back(from.iso() + ".." + to.iso());
        if (to.daysSinceEpoch() - from.daysSinceEpoch() + 1 > maxDays)
            throw Refusal("BAD_REQUEST", Json::parse(R"({"bars": 2})"));
        return barsOf(from, to);
    }
};

}  // namespace

TEST(Bars, InPiecesSplitsOnlyRefusedRangesDepthFirst) {
    FakeEngine engine{2, {}};
    // Refers to the engine instead of passing it along, because a copy would keep its own asked
    // list and leave this one empty.
    auto fetch = [&](Day a, Day b) { return engine(a, b); };
    Bars all = Bars::inPieces(day("2020-01-01"), day("2020-01-04"), fetch, isRefusal);
    EXPECT_EQ(engine.asked, (std::vector<std::string>{"2020-01-01..2020-01-04", "2020-01-01..2020-01-02", "2020-01-03..2020-01-04"}));
    EXPECT_TRUE(all == barsOf(day("2020-01-01"), day("2020-01-04")));

    FakeEngine one{1, {}};
    auto fetchOne = [&](Day a, Day b) { return one(a, b); };
    // Five days, of which the first piece takes the middle one and so gets three. A limit of one
    // day forces the splitting down to single days.
    Bars five = Bars::inPieces(day("2020-02-27"), day("2020-03-02"), fetchOne, isRefusal);
    EXPECT_TRUE(five == barsOf(day("2020-02-27"), day("2020-03-02")));
    EXPECT_EQ(one.asked.front(), "2020-02-27..2020-03-02");
    EXPECT_EQ(one.asked[1], "2020-02-27..2020-02-29");  // the middle day of a leap February
}

TEST(Bars, InPiecesPassesOtherFailuresOnAtOnce) {
    // A range refusal needs the code BAD_REQUEST and details that are an object with a bars key.
    // Each row breaks one of these conditions.
    struct Case {
        std::string code;
        std::optional<Json> details;
    } cases[] = {
        {"BAD_REQUEST", std::nullopt},
        {"BAD_REQUEST", Json::parse(R"({"limit": 5})")},
        {"BAD_REQUEST", Json::parse(R"([1])")},
        {"NO_DATA", Json::parse(R"({"bars": 1})")},
    };
    for (const auto& c : cases) {
        int calls = 0;
        auto fetch = [&](Day, Day) -> Bars {
            ++calls;
            throw Refusal(c.code, c.details);
        };
        EXPECT_THROW(Bars::inPieces(day("2020-01-01"), day("2020-01-09"), fetch, isRefusal), Refusal) << c.code;
        // One call shows that the range was neither split nor asked for again.
        EXPECT_EQ(calls, 1) << c.code;
    }
    // The key's presence is enough; its value may be null.
    EXPECT_TRUE(Bars::isRangeRefusal("BAD_REQUEST", Json::parse(R"({"bars": null})")));
}

TEST(Bars, InPiecesFailsOnARefusedSingleDayWithTheEnginesFailure) {
    int calls = 0;
    auto fetch = [&](Day, Day) -> Bars {
        ++calls;
        throw Refusal("BAD_REQUEST", Json::parse(R"({"bars": 0})"));
    };
    try {
        Bars::inPieces(day("2020-01-01"), day("2020-01-01"), fetch, isRefusal);
        FAIL() << "expected the refusal";
    } catch (const Refusal& r) {
        // A single day can't be divided further, so the refusal comes through with its code and
        // details intact.
        EXPECT_EQ(r.code, "BAD_REQUEST");
        EXPECT_EQ(r.details->dump(), R"({"bars":0})");
    }
    EXPECT_EQ(calls, 1);
    // The result is the last day of the first piece, so two days split after the first. A start
    // after the end gives no day.
    EXPECT_EQ(Bars::splitDay(day("2020-01-01"), day("2020-01-02")), day("2020-01-01"));
    EXPECT_FALSE(Bars::splitDay(day("2020-01-02"), day("2020-01-01")));
}

TEST(Bars, ReadsRepliesAndCorporateActions) {
    // The dividend carries a num that doesn't belong to its kind: it is passed over without an
    // error and is gone from the written text. The roll's c is read into from and written back as
    // c.
    auto b = read<Bars>(R"({"id": 7, "dates": ["2020-01-02", "2020-01-03"], "open": [1, 2], "high": [1, 2], "low": [1, 2],
        "close": [1, 2], "volume": [100, 200], "actions": [
          {"date": "2020-01-02", "kind": "SPLIT", "num": 4, "den": 1},
          {"date": "2020-01-02", "kind": "DIVIDEND", "amount": 250000, "num": 9},
          {"date": "2020-01-03", "kind": "SPINOFF"},
          {"date": "2020-01-03", "kind": "MERGER"},
          {"date": "2020-01-03", "kind": "ROLL", "contract": "ESH0", "price": 5, "c": 4}]})");
    EXPECT_FALSE(b.times);
    ASSERT_EQ(b.actions.size(), 5u);
    EXPECT_TRUE(b.actions[0] == CorporateAction::split(day("2020-01-02"), 4, 1));
    EXPECT_EQ(b.actions[1].amount, Money{250000});
    EXPECT_FALSE(b.actions[3].cash);
    EXPECT_EQ(b.actions[4].from, Money{4});
    EXPECT_EQ(write(b),
              R"({"id":7,"dates":["2020-01-02","2020-01-03"],"open":[1,2],"high":[1,2],"low":[1,2],"close":[1,2],"volume":[100,200],)"
              R"("actions":[{"date":"2020-01-02","kind":"SPLIT","num":4,"den":1},{"date":"2020-01-02","kind":"DIVIDEND","amount":250000},)"
              R"({"date":"2020-01-03","kind":"SPINOFF"},{"date":"2020-01-03","kind":"MERGER"},)"
              R"({"date":"2020-01-03","kind":"ROLL","contract":"ESH0","price":5,"c":4}]})");

    // Kinds compare exactly, and the kind decides which keys are required: a ROLL without c fails,
    // while a SPINOFF needs no more than its date.
    EXPECT_EQ(readError<CorporateAction>(R"({"date": "2020-01-02", "kind": "split", "num": 4, "den": 1})"),
              "kind: unknown action `split`");
    EXPECT_EQ(readError<CorporateAction>(R"({"date": "2020-01-02", "kind": "ROLL", "contract": "X", "price": 5})"),
              "missing key `c`");
    // actions must be present even when there are none, unlike times, which may be absent.
    EXPECT_EQ(readError<Bars>(R"({"id": 7, "dates": [], "open": [], "high": [], "low": [], "close": [], "volume": []})"),
              "missing key `actions`");
}

TEST(Bars, MomentsAndJoining) {
    // The price lists are empty beside three dates: reading doesn't compare lengths, and moments
    // needs only dates and times.
    auto daily = read<Bars>(R"({"id": 1, "dates": ["2020-01-02", "2020-01-03", "2020-01-06"], "open": [], "high": [], "low": [],
        "close": [], "volume": [], "actions": []})");
    auto m = daily.moments();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_FALSE(m[0].minute);

    auto intraday = daily;
    // Two times against three dates give two moments. 09:30 is 9 * 60 + 30 = 570 minutes into the
    // day.
    intraday.times = std::vector<std::string>{"09:30", "9:45"};
    m = intraday.moments();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].minute, 570);
    EXPECT_FALSE(m[1].minute);  // not two-digit hours: the whole day

    auto joined = intraday.followedBy(intraday);
    EXPECT_EQ(joined.dates.size(), 6u);
    EXPECT_EQ(joined.times->size(), 4u);
    // The left side decides whether the joined bars have times: with daily bars on the left they
    // are dropped, with daily bars on the right only the left side's two remain.
    EXPECT_EQ(intraday.followedBy(daily).times->size(), 2u);
    EXPECT_FALSE(daily.followedBy(intraday).times);
}

TEST(Bars, InPiecesAsyncAsksOnePieceAtATimeAndJoinsThem) {
    // The fetch answers later: each answer waits in a queue until the test hands it out.
    std::vector<std::function<void()>> pending;
    std::vector<std::string> asked;
    Bars::Fetch fetch = [&](Day from, Day to, Bars::OnBars onBars, Bars::OnFailure onFailure) {
        asked.push_back(from.iso() + ".." + to.iso());
        // Captured by value, since the arguments of the request are gone by the time the stored
        // answer runs.
        pending.push_back([=] {
            if (to.daysSinceEpoch() - from.daysSinceEpoch() + 1 > 2)
                onFailure(std::make_exception_ptr(Refusal("BAD_REQUEST", Json::parse(R"({"bars": 2})"))));
            else
                onBars(barsOf(from, to));
        });
    };
    std::optional<Bars> result;
    int failures = 0;
    Bars::inPiecesAsync(day("2020-01-01"), day("2020-01-05"), fetch, isRefusal, [&](Bars b) { result = std::move(b); },
                        [&](std::exception_ptr) { ++failures; });
    while (!pending.empty()) {
        EXPECT_EQ(pending.size(), 1u);  // never two pieces at once
        // Moved out before it runs, because the answer can make the splitter ask again, and that
        // adds to pending and may move its elements.
        auto next = std::move(pending.front());
        pending.erase(pending.begin());
        next();
    }
    // Five days are refused and split after the third, then those three after the second. 4 to 5
    // January is asked for only once 1 to 3 January is complete.
    EXPECT_EQ(asked, (std::vector<std::string>{"2020-01-01..2020-01-05", "2020-01-01..2020-01-03", "2020-01-01..2020-01-02",
                                               "2020-01-03..2020-01-03", "2020-01-04..2020-01-05"}));
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result == barsOf(day("2020-01-01"), day("2020-01-05")));
    EXPECT_EQ(failures, 0);

    // A failure of the second piece ends the whole with that failure and no bars.
    result.reset();
    // This fetch answers before it returns, so the splitter is called back inside its own request.
    // 1 January succeeds before 2 January fails, and its bars must not be delivered.
    Bars::Fetch failing = [&](Day from, Day to, Bars::OnBars onBars, Bars::OnFailure onFailure) {
        if (from == day("2020-01-02")) return onFailure(std::make_exception_ptr(Refusal("NO_DATA", std::nullopt)));
        if (from == to) return onBars(barsOf(from, to));
        onFailure(std::make_exception_ptr(Refusal("BAD_REQUEST", Json::parse(R"({"bars": null})"))));
    };
    std::string code;
    Bars::inPiecesAsync(day("2020-01-01"), day("2020-01-02"), failing, isRefusal, [&](Bars b) { result = std::move(b); },
                        [&](std::exception_ptr e) {
                            try {
                                std::rethrow_exception(e);
                            } catch (const Refusal& r) {
                                code = r.code;
                            }
                        });
    EXPECT_FALSE(result);
    EXPECT_EQ(code, "NO_DATA");
}
