/*
 * Builds run folders in memory and checks the list of assumptions AssumptionList::of makes from
 * them: which entries appear, in what order, and their exact English wording. A test sets just the
 * fields it is about, so everything else in the list shows how unset fields read. Where titlesOf
 * pins the order, the checks that follow pick entries by position; elsewhere entry finds them by
 * title. Each test sets the US English default locale before it asks for texts, because dates and
 * numbers are written in that locale, and the setting is process-wide and isn't put back.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Results/AssumptionList.h"

using namespace qm::kit;

namespace {

// Keeps the titles in list order, so one comparison catches an entry that is extra, missing,
// repeated or out of place.
std::vector<std::string> titlesOf(const std::vector<Assumption>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.title);
    return out;
}

}  // namespace

TEST(AssumptionList, DailyRunWithDefaults) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qm::core::RunFolder run;
    // Ppm counts parts per million: 300'000 is 30%, 25'000 is 2.5%, and the volume cap of 1'250 is
    // 0.125%.
    run.assumptions.delisting.nyseAmex = qm::core::Ppm{300'000};
    run.assumptions.delisting.other = qm::core::Ppm{25'000};
    run.assumptions.volumeCap = qm::core::Ppm{1'250};
    const auto list = AssumptionList::of(run);
    // With no bar length, strategy or markets set, these four entries are the whole list, and the
    // second speaks of a day.
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"Fills", "Stop and target on one day", "Delistings", "Volume"}));
    EXPECT_EQ(list[0].shortText, "Next day\u2019s open");
    EXPECT_EQ(list[1].text, "When a day reaches both a stop and a target, the stop fills first: the cautious reading, "
                            "since daily bars don\u2019t say which came first.");
    EXPECT_EQ(list[2].text, "A holding that delists for poor performance (or an unknown reason) closes at its last close "
                            "less a haircut: 30% on NYSE, NYSE American and NYSE Arca, 2.5% on other exchanges. "
                            "Acquisitions, mergers and spinoffs close without one.");
    // The same haircuts appear twice in an entry: as percentages in the sentence and as fractions
    // here, 0.3 for 300'000 ppm. A change of unit in one must not leak into the other.
    EXPECT_EQ(list[2].haircuts, (std::vector<std::pair<std::string, double>>{{"NYSE", 0.3}, {"Other", 0.025}}));
    EXPECT_EQ(list[3].shortText, "Up to 0.125% of a day\u2019s volume");
    EXPECT_EQ(list[3].volumeCap, 0.00125);
}

TEST(AssumptionList, IntradayStressAndBorrow) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qm::core::RunFolder run;
    // A bar length changes the list in two ways: the stop and target entry speaks of a bar instead
    // of a day, and an Intraday entry comes in between Delistings and Volume, moving Volume to
    // index 4.
    run.manifest.barMinutes = 5;
    run.assumptions.fill = qm::core::FillTiming::nextClose;
    run.assumptions.sameBar = qm::core::SameBar::targetFirst;
    // The stress setting shows in the entry's diagram, which must be totalLoss.
    run.assumptions.delisting.stressTotalLoss = true;
    run.assumptions.borrowAssumed = true;
    const auto list = AssumptionList::of(run);
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"Fills", "Stop and target on one bar", "Delistings", "Intraday",
                                                         "Volume", "Borrow costs assumed"}));
    EXPECT_EQ(list[0].text, "Orders fill at the next bar\u2019s close, a full bar after the close that triggered them.");
    EXPECT_TRUE(list[1].text.find("since 5-minute bars") != std::string::npos);
    EXPECT_FALSE(list[1].stopFirst);
    EXPECT_EQ(list[2].diagram, Assumption::Diagram::totalLoss);
    // No volume cap was set. The entry stays in the list and says so, so a reader never has to
    // infer it from a gap.
    EXPECT_EQ(list[4].shortText, "No cap");
}

TEST(AssumptionList, WeightsByDateSkipsWhatItCannotRead) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Two of the five segments survive. The first gives 60% and 40%. The second loses 1e300 and
    // "x" but keeps its two readable weights, 50% and 50%. The others are dropped whole: one has a
    // day that can't be read, one has no day, and the last isn't an object.
    const auto portfolio = qm::core::Json::parse(R"({"mode":"sleeves","weight_segments":[
        {"from":"2021-03-01","weights":[600000, 400000]},
        {"from":"2022-01-03","weights":[500000, 1e300, "x", 500000]},
        {"from":"not a day","weights":[1]},
        {"weights":[1]},
        7]})");
    const auto w = AssumptionList::weightsByDate(portfolio);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->shortText, "2 sets of weights");
    EXPECT_EQ(w->text, "The strategies\u2019 weights change: from Mar 1, 2021: 60% and 40%; from Jan 3, 2022: 50% and "
                       "50%. On each of those days the sleeves rebalance towards the new weights.");
    // An empty array, or a value that isn't an array, means no weights by date, so there is no
    // entry at all.
    EXPECT_FALSE(AssumptionList::weightsByDate(qm::core::Json::parse(R"({"weight_segments":[]})")).has_value());
    EXPECT_FALSE(AssumptionList::weightsByDate(qm::core::Json::parse(R"({"weight_segments":{}})")).has_value());
    // A non-empty array gives an entry even when none of its segments can be read: the count is of
    // readable segments, here 0.
    const auto none = AssumptionList::weightsByDate(qm::core::Json::parse(R"({"weight_segments":[1]})"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->shortText, "0 sets of weights");
}

namespace {

// Returns the first entry with this title, or null. Titles can repeat when a portfolio holds
// several strategies, so use positions there. The pointer refers into the list and lasts only as
// long as the list does.
const Assumption* entry(const std::vector<Assumption>& list, const std::string& title) {
    for (const auto& a : list)
        if (a.title == title) return &a;
    return nullptr;
}

}  // namespace

TEST(AssumptionList, StrategyDepthOfEachStrategyAndTheSleeves) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qm::core::RunFolder run;
    // The two strategies differ on purpose: the first has a rebalance and a single scale_out
    // object, the second no rebalance and an array of three steps. The outer rebalance belongs to
    // the sleeves, not to either strategy.
    run.config.portfolio = qm::core::JSONValue(qm::core::Json::parse(R"({
        "strategies": [
          {"strategy": {"rebalance": {"every": "month", "keep": 12, "band": 50000}, "adds": {"max": 1},
                        "scale_out": {"pct": 500000}}},
          {"strategy": {"adds": {"max": 3},
                        "scale_out": [{"pct": 300000, "at": 100000}, {"pct": 300000, "at": 200000}, {"pct": 400000}]}}
        ],
        "rebalance": {"every": "quarter", "band": 20000, "sell": true}})"));
    const auto list = AssumptionList::of(run);
    // Entries are grouped by strategy: 2 to 4 belong to the first, 5 and 6 to the second, and 7 to
    // the sleeves. Swapping the strategies would move the indexes used below.
    EXPECT_EQ(titlesOf(list),
              (std::vector<std::string>{"Fills", "Stop and target on one day", "Rebalancing", "Adding to positions",
                                        "Scaling out", "Adding to positions", "Scaling out", "Rebalancing between sleeves",
                                        "Delistings", "Volume"}));
    EXPECT_EQ(list[2].shortText, "Monthly, the top-ranked held");
    // The numbers come from the first strategy's rebalance: keep 12 is the rank a held security
    // may fall to, and band 50000 ppm is the 5% below which a resize is skipped.
    EXPECT_EQ(list[2].text,
              "Strategy 1 rebalances on the first trading day of each month, and on the run\u2019s first day: it holds "
              "the best-ranked securities its entry rules allow, each resized to its size, and sells the rest. Between "
              "those days it makes no new entries; stops, targets and exits still work. A security it holds keeps its "
              "place while it ranks in the top 12. A resize smaller than 5% of the target\u2019s size is skipped.");
    EXPECT_EQ(list[3].shortText, "Once a trade");
    EXPECT_EQ(list[3].text, "Strategy 1 adds to a held position when its add condition holds, once a trade. Its stop "
                            "and target then follow the average cost of the shares held.");
    EXPECT_EQ(list[4].shortText, "50% once a trade");
    EXPECT_EQ(list[4].text, "Strategy 1 sells 50% of a position, once a trade, when its scale-out condition holds.");
    EXPECT_EQ(list[5].shortText, "Up to 3 times a trade");
    EXPECT_EQ(list[6].shortText, "In up to 3 steps");
    // Steps of 300000, 300000 and 400000 ppm read as 30%, 30% and 40%, and "at" 100000 as 10%. The
    // last step has no "at" and reads as 0%.
    EXPECT_EQ(list[6].text, "Strategy 2 scales out in 3 steps at partial profit targets from the average cost: 30% at "
                            "10%, then 30% at 20%, then 40% at 0%. Each step is a share of the position held at the first.");
    EXPECT_EQ(list[7].shortText, "Quarterly, selling if need be");
    EXPECT_TRUE(list[7].text.ends_with("the cash moves the day after. A sleeve within 2% of its share takes no part."));
    // Allows a diagram on three kinds of entry without requiring one; the rest, Delistings
    // included, must have none in this run.
    for (const auto& a : list) EXPECT_TRUE(a.diagram == Assumption::Diagram::none || a.title == "Fills" ||
                                           a.title.starts_with("Stop") || a.title == "Volume");
}

TEST(AssumptionList, OneStrategySpeaksOfTheStrategy) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qm::core::RunFolder run;
    // A lone strategy is set in config.strategy, not in a portfolio, so sentences say "The
    // strategy" without a number. Its two scale-out steps are equal and have no "at", so they read
    // as one sale of 25% made up to 2 times, not as separate steps.
    run.config.strategy = qm::core::JSONValue(
        qm::core::Json::parse(R"({"scale_out": [{"pct": 250000}, {"pct": 250000}], "adds": {"max": 2}})"));
    const auto list = AssumptionList::of(run);
    const auto* adds = entry(list, "Adding to positions");
    ASSERT_TRUE(adds);
    EXPECT_TRUE(adds->text.starts_with("The strategy adds to a held position when its add condition holds, up to 2 times a trade."));
    const auto* out = entry(list, "Scaling out");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->text, "The strategy sells 25% of a position when its scale-out condition holds, up to 2 times a "
                         "trade. Each sale is a share of the position held at the first.");
}

TEST(AssumptionList, MarketsMoneyAndLockbox) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qm::core::RunFolder run;
    run.config.strategy = qm::core::JSONValue(qm::core::Json::parse(R"({"markets": ["exchange", "futures", "forex"]})"));
    qm::core::MarginConfig margins;
    // Only the rate to open is given, 150'000 ppm or 15%; the 9% to keep expected below isn't set
    // here. ES and NQ have empty rates but still count as the 2 chains.
    margins.futures = qm::core::SettledMargin{qm::core::Ppm{150'000}, std::nullopt,
                                              std::map<std::string, qm::core::SettledRates>{{"ES", {}}, {"NQ", {}}}};
    run.config.run.account = qm::core::Account::regT(margins);
    // Two decimals make the step 0.01.
    run.config.run.quantity = qm::core::QuantitySteps{2, std::nullopt};
    run.config.run.borrow = qm::core::Borrow::flat(qm::core::Ppm{30'000});
    run.assumptions.borrowAssumed = true;
    qm::core::SecurityInfo euro;
    euro.currency = qm::core::Currency::fromRaw("EUR");
    run.symbols.push_back(euro);
    // The stamp carries the first day held back, the 5 trading days before it and the last day
    // seen; the sentence below quotes all three.
    run.manifest.lockbox = qm::core::LockboxStamp{qm::core::LockboxState::sealed, *qm::core::Day::fromIso("2023-01-03"), 5,
                                                  *qm::core::Day::fromIso("2022-12-23"), std::nullopt};
    const auto list = AssumptionList::of(run);
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"Fills", "Stop and target on one day", "Delistings", "Futures",
                                                         "Currencies", "Forex", "Fractional shares", "Volume",
                                                         "Borrow costs assumed", "Behind the lockbox"}));
    EXPECT_TRUE(entry(list, "Futures")->text.ends_with(
        " On margin, a future needs 15% of its value to open and 9% to keep, with rates of their own for 2 chains."));
    EXPECT_TRUE(entry(list, "Forex")->text.ends_with(" On margin, a pair needs 5% of its value to open and 4% to keep."));
    EXPECT_EQ(entry(list, "Currencies")->shortText, "In USD, at each day\u2019s rate");
    EXPECT_EQ(entry(list, "Fractional shares")->shortText, "Steps of 0.01");
    EXPECT_EQ(entry(list, "Fractional shares")->text, "Shares trade in steps of 0.01; shorts stay in whole shares.");
    EXPECT_EQ(entry(list, "Borrow costs assumed")->shortText, "A flat 3% a year");
    EXPECT_EQ(entry(list, "Behind the lockbox")->shortText, "Data through Dec 23, 2022");
    EXPECT_EQ(entry(list, "Behind the lockbox")->text,
              "The project\u2019s lockbox held back the data from Jan 3, 2023 and the 5 trading days before it: this run "
              "saw data through Dec 23, 2022 only.");

    // A cash account backs futures and pairs in full; a revealed stamp without a day goes straight on.
    run.config.run.account = qm::core::Account::cash();
    run.manifest.lockbox->state = qm::core::LockboxState::revealed;
    // The list is built again because entries hold finished text: the first list still describes
    // the margin account and the sealed lockbox.
    const auto cash = AssumptionList::of(run);
    EXPECT_TRUE(entry(cash, "Futures")->text.ends_with(
        " In a cash account futures are fully backed: their whole value is held back from cash, so they never borrow."));
    EXPECT_TRUE(entry(cash, "Forex")->text.ends_with(" and they can\u2019t be sold short."));
    EXPECT_EQ(entry(cash, "Lockbox used")->text,
              "This run saw the data the lockbox held back from Jan 3, 2023. Results over that period are a one-time "
              "test: tune the strategy on them and they are in-sample too.");
}
