// The Summary's "Costs" card: which rows each list holds, its totals, the carry's side by its sign,
// and the subtitle's share of the starting equity and slippage, in USD and in a currency without
// minor units.
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Design/Format.h"
#include "kit/Results/CostsContent.h"

using namespace qm;
using namespace qm::kit;

namespace {

// Labels keep the list's own order, so comparing the result with a literal vector checks which
// rows exist and also how they are sorted.
std::vector<std::string> labels(const MetricListContent& list) {
    std::vector<std::string> out;
    for (const auto& m : list.metrics) out.push_back(m.label);
    return out;
}

// The pointer goes into the list passed in, so it holds only while that list is alive and
// unchanged. An unknown label gives null, which a test must rule out before it dereferences.
const MetricItem* row(const MetricListContent& list, const std::string& label) {
    for (const auto& m : list.metrics)
        if (m.label == label) return &m;
    return nullptr;
}

class CostsContentTest : public ::testing::Test {
protected:
    // Expected texts such as "1,250%" are written the American way, so the default locale is fixed
    // before each test instead of being taken from the machine.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    const core::Currency usd = core::Currency::usd();
};

}  // namespace

TEST_F(CostsContentTest, NoCostsNoIncomeShowBothEmptyTexts) {
    const auto c = CostsContent::make({}, 100'000, usd, "carry help");
    EXPECT_TRUE(c.paid.metrics.empty());
    EXPECT_TRUE(c.earned.metrics.empty());
    EXPECT_EQ(c.paid.empty, "Nothing: no commission, borrow fees, dividends on shorts or margin interest.");
    EXPECT_EQ(c.earned.empty, "Nothing: no dividends, interest on cash or rebate on short proceeds.");
    // With no rows to add up, the paid list still carries a total, which is zero.
    EXPECT_EQ(c.paid.subtitle, Format::dollars(0.0, usd, true));
    EXPECT_EQ(c.subtitle, "No slippage");
}

TEST_F(CostsContentTest, CarryGoesToTheListItsSignChooses) {
    core::RunBreakdown::Costs costs;
    costs.commissions = 380;
    costs.dividendsReceived = 55.5;
    costs.slippageBps = 5;
    // A negative carry is money paid: it lands after Commissions as a positive 120, and the total
    // becomes 380 + 120 = 500. Against a start of 100,000 that is 0.005, the 0.50% of the
    // subtitle.
    costs.carry = -120;
    auto c = CostsContent::make(costs, 100'000, usd, "carry help");
    EXPECT_EQ(labels(c.paid), (std::vector<std::string>{"Commissions", "Carry"}));
    EXPECT_EQ(labels(c.earned), (std::vector<std::string>{"Dividends"}));
    // The fatal check ends the test here, before the next lines would dereference a null row.
    ASSERT_TRUE(row(c.paid, "Carry"));
    EXPECT_EQ(row(c.paid, "Carry")->value, Format::dollars(120.0, usd, true));
    EXPECT_EQ(row(c.paid, "Carry")->help, "carry help");
    EXPECT_EQ(c.paid.subtitle, Format::dollars(500.0, usd, true)) << "the paid carry counts in the total";
    EXPECT_EQ(c.subtitle, "Paid " + Format::percent(0.005, 2) + " of the starting equity  \u00b7  Slippage of 5 bps is inside "
                                                               "the fill prices");

    // The same amount of costs with a positive carry moves the row to the earned list, after
    // Dividends, and leaves Commissions alone on the paid side.
    costs.carry = 80;
    c = CostsContent::make(costs, 100'000, usd, "carry help");
    EXPECT_EQ(labels(c.paid), (std::vector<std::string>{"Commissions"}));
    EXPECT_EQ(labels(c.earned), (std::vector<std::string>{"Dividends", "Carry"}));
    // An absent carry differs from either sign: neither list gets a row for it.
    costs.carry.reset();
    c = CostsContent::make(costs, 100'000, usd, "carry help");
    EXPECT_EQ(labels(c.paid), (std::vector<std::string>{"Commissions"}));
    EXPECT_EQ(labels(c.earned), (std::vector<std::string>{"Dividends"}));
}

TEST_F(CostsContentTest, SubtitleShareNeedsAPositiveStartAndKeepsLargeSharesWhole) {
    core::RunBreakdown::Costs costs;
    costs.marginInterest = 1'250;
    // Something was paid here, but a share of a zero or negative start has no meaning, so the
    // subtitle keeps just its slippage part.
    EXPECT_EQ(CostsContent::make(costs, 0, usd, "").subtitle, "No slippage");
    EXPECT_EQ(CostsContent::make(costs, -5, usd, "").subtitle, "No slippage");
    // 12.5 times the starting equity: no decimals past 1,000 %.
    EXPECT_EQ(CostsContent::make(costs, 100, usd, "").subtitle, "Paid 1,250% of the starting equity  \u00b7  No slippage");
    // A dollar on $100,000 is something paid, not 0.00%.
    costs.marginInterest = 1;
    // 1 / 100,000 is 0.001%, which two decimals would round to 0.00%.
    EXPECT_EQ(CostsContent::make(costs, 100'000, usd, "").subtitle,
              "Paid less than 0.01% of the starting equity  \u00b7  No slippage");
    // 10 / 100,000 is exactly 0.01%, so the "less than" wording must stop here.
    costs.marginInterest = 10;
    EXPECT_EQ(CostsContent::make(costs, 100'000, usd, "").subtitle, "Paid 0.01% of the starting equity  \u00b7  No slippage");
}

TEST_F(CostsContentTest, WholeUnitCurrenciesHaveNoDecimals) {
    core::RunBreakdown::Costs costs;
    costs.commissions = 1234;
    costs.cashInterest = 56;
    const core::Currency yen = *core::Currency::fromRaw("JPY");
    const auto c = CostsContent::make(costs, 1'000'000, yen, "");
    // The pointers refer into c, which outlives the loop. Both lists need a first row and a
    // subtitle, which the commissions and the cash interest supply.
    for (const auto* text : {&c.paid.metrics[0].value, &c.earned.metrics[0].value, &*c.paid.subtitle, &*c.earned.subtitle})
        EXPECT_EQ(text->find('.'), std::string::npos) << *text;
    EXPECT_EQ(c.paid.metrics[0].value, Format::dollars(1234.0, yen, true));
}
