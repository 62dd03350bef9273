#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Results/AssumptionList.h"

using namespace qm::kit;

namespace {

std::vector<std::string> titlesOf(const std::vector<Assumption>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.title);
    return out;
}

}  // namespace

TEST(AssumptionList, DailyRunWithDefaults) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qm::core::RunFolder run;
    run.assumptions.delisting.nyseAmex = qm::core::Ppm{300'000};
    run.assumptions.delisting.other = qm::core::Ppm{25'000};
    run.assumptions.volumeCap = qm::core::Ppm{1'250};
    const auto list = AssumptionList::of(run);
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"Fills", "Stop and target on one day", "Delistings", "Volume"}));
    EXPECT_EQ(list[0].shortText, "Next day\u2019s open");
    EXPECT_EQ(list[1].text, "When a day reaches both a stop and a target, the stop fills first: the cautious reading, "
                            "since daily bars don\u2019t say which came first.");
    EXPECT_EQ(list[2].text, "A holding that delists for poor performance (or an unknown reason) closes at its last close "
                            "less a haircut: 30% on NYSE, NYSE American and NYSE Arca, 2.5% on other exchanges. "
                            "Acquisitions, mergers and spinoffs close without one.");
    EXPECT_EQ(list[2].haircuts, (std::vector<std::pair<std::string, double>>{{"NYSE", 0.3}, {"Other", 0.025}}));
    EXPECT_EQ(list[3].shortText, "Up to 0.125% of a day\u2019s volume");
    EXPECT_EQ(list[3].volumeCap, 0.00125);
}

TEST(AssumptionList, IntradayStressAndBorrow) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qm::core::RunFolder run;
    run.manifest.barMinutes = 5;
    run.assumptions.fill = qm::core::FillTiming::nextClose;
    run.assumptions.sameBar = qm::core::SameBar::targetFirst;
    run.assumptions.delisting.stressTotalLoss = true;
    run.assumptions.borrowAssumed = true;
    const auto list = AssumptionList::of(run);
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"Fills", "Stop and target on one bar", "Delistings", "Intraday",
                                                         "Volume", "Borrow costs assumed"}));
    EXPECT_EQ(list[0].text, "Orders fill at the next bar\u2019s close, a full bar after the close that triggered them.");
    EXPECT_TRUE(list[1].text.find("since 5-minute bars") != std::string::npos);
    EXPECT_FALSE(list[1].stopFirst);
    EXPECT_EQ(list[2].diagram, Assumption::Diagram::totalLoss);
    EXPECT_EQ(list[4].shortText, "No cap");
}

TEST(AssumptionList, WeightsByDateSkipsWhatItCannotRead) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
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
    EXPECT_FALSE(AssumptionList::weightsByDate(qm::core::Json::parse(R"({"weight_segments":[]})")).has_value());
    EXPECT_FALSE(AssumptionList::weightsByDate(qm::core::Json::parse(R"({"weight_segments":{}})")).has_value());
    const auto none = AssumptionList::weightsByDate(qm::core::Json::parse(R"({"weight_segments":[1]})"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->shortText, "0 sets of weights");
}
