// A script's parameters joined with the values saved for it, and the rules that fit a value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/Run/ParamSheet.h"

using namespace qm;
using namespace qm::kit;

namespace {
// Checks how saved numbers are fitted to a script's declared parameters. `ParamRules` decides on
// one value: accept it, clean it up, force it into range or step it. `ParamSheet` applies such
// rules to a whole map of saved values, giving rows to show and the values a run takes. A
// parameter with `whole` set takes integers.
core::ParamInfo sheetParam(const char* name, double def, double lo, double hi, double step,
                      std::optional<std::vector<int64_t>> whole = std::nullopt) {
    core::ParamInfo p;
    p.name = name;
    p.defaultValue = def;
    p.lo = lo;
    p.hi = hi;
    p.step = step;
    p.whole = std::move(whole);
    return p;
}
}  // namespace

TEST(ParamRules, AcceptsWithinTheTolerance) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The slack grows with the bound: at 1000 an excess of 9e-7 passes and 2e-6 fails, while at
    // 0.5 even 2e-9 fails.
    auto ten = sheetParam("a", 5, 0, 10, 1), thousand = sheetParam("b", 5, 0, 1000, 1), half = sheetParam("c", 0.1, 0, 0.5, 0.1);
    auto whole = sheetParam("n", 3, 1, 5, 1, std::vector<int64_t>{1, 5});
    struct Case {
        const core::ParamInfo* p;
        double x;
        bool accepted;
    } cases[] = {{&ten, 10.000000005, true}, {&ten, 10.0001, false}, {&ten, nan, false},      {&ten, inf, false},
                 {&thousand, 1000.0000009, true}, {&thousand, 1000.000002, false}, {&half, 0.5000000009, true},
                 {&half, 0.500000002, false}, {&whole, 3.0000000004, true},  {&whole, 2.5, false}, {&whole, 6, false}};
    for (const auto& c : cases) EXPECT_EQ(ParamRules::accepts(*c.p, c.x), c.accepted) << c.p->name << " " << c.x;
    // A whole parameter is rounded to its integer; others keep the tiny excess.
    EXPECT_EQ(ParamRules::normalized(whole, 3.0000000004), 3);
    EXPECT_EQ(ParamRules::normalized(ten, 10.000000005), 10.000000005);
}

TEST(ParamRules, CoercesAndSteps) {
    auto ten = sheetParam("a", 5, 0, 10, 1), tenths = sheetParam("t", 0.5, 0.1, 1, 0.1), flat = sheetParam("f", 2, 0, 10, 0);
    auto whole = sheetParam("n", 3, 1, 5, 1, std::vector<int64_t>{1, 5});
    EXPECT_EQ(ParamRules::coerced(ten, -4), 0);
    // NaN has no nearest value, so the default is used.
    EXPECT_EQ(ParamRules::coerced(ten, std::nan("")), 5);
    EXPECT_EQ(ParamRules::coerced(whole, 7.6), 5);
    EXPECT_EQ(ParamRules::coerced(whole, 2.5), 3);
    // From between two steps, one step goes to the neighbouring grid value: 2.5 becomes 3 or 2.
    EXPECT_EQ(ParamRules::stepped(ten, 2.5, 1), 3);
    EXPECT_EQ(ParamRules::stepped(ten, 2.5, -1), 2);
    EXPECT_EQ(ParamRules::stepped(ten, 3, 2), 5);
    EXPECT_EQ(ParamRules::stepped(ten, 9, 3), 10);
    // Compared exactly, though 0.1 + 0.2 in doubles is not 0.3.
    EXPECT_EQ(ParamRules::stepped(tenths, 0.2, 1), 0.3);
    // A zero step has no grid; the value is just clamped.
    EXPECT_EQ(ParamRules::stepped(flat, 12, 1), 10);
    EXPECT_EQ(ParamRules::stepped(ten, 12, 0), 10);
}

TEST(ParamSheet, RowsUndeclaredAndRunValues) {
    std::vector<core::ParamInfo> params{sheetParam("a", 5, 0, 10, 1), sheetParam("n", 3, 1, 5, 1, std::vector<int64_t>{1, 5}),
                                        sheetParam("d", 2, 0, 4, 1)};
    std::map<std::string, double> saved{{"a", 10.0001}, {"n", 4.0000000001}, {"c", 1}, {"b", 1}, {"beta", 1}};
    ParamSheet sheet(params, saved);
    ASSERT_EQ(sheet.rows.size(), 3u);
    EXPECT_EQ(sheet.rows[0].value, 5);
    // The refused number is kept beside the default that replaced it.
    EXPECT_EQ(sheet.rows[0].rejected, 10.0001);
    EXPECT_EQ(sheet.rows[1].value, 4);
    EXPECT_FALSE(sheet.rows[1].rejected);
    EXPECT_TRUE(sheet.rows[2].isDefault());
    EXPECT_EQ(sheet.undeclared, (std::vector<std::string>{"b", "beta", "c"}));
    // Refused and undeclared values are dropped.
    EXPECT_EQ(ParamSheet::runValues(params, saved), (std::map<std::string, double>{{"n", 4}}));
    // Unknown parameters pass everything through, unlike an empty list.
    EXPECT_EQ(ParamSheet::runValues(std::nullopt, saved), saved);
    EXPECT_TRUE(ParamSheet::runValues(std::vector<core::ParamInfo>{}, saved).empty());
}
