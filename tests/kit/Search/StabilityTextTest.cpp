// The stability tab's subtitle, title, cell tooltips, colour scale and picker moves; and how a
// fitness value is written.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/Search/SearchStyle.h"
#include "kit/Search/StabilityText.h"
#include "support/TestLocales.h"

using namespace qm;
using kit::StabilityGrid;
using kit::StabilityText;

namespace {

using qmtest::english;
using Fitness = core::SearchFitness;

// Checks the exact English text and the numbers made from small hand-built studies. Most tests
// build a folder, pass it to StabilityGrid::make for one or two axes, then hand the grid to
// StabilityText, often with the folder it came from. The folder built here has two trials that
// differ only in x, so a grid across x has two filled cells and holds a, b and c at the best
// trial's values. A test that changes a fitness makes the grid again, because the grid has cells
// of its own. The last two tests need no folder: one formats single fitness values, the other
// fills in a grid by hand.
core::SearchFolder threeAxes() {
    core::SearchFolder f;
    // The axes stand in the order c, a, b, x, which is not the order of their names, so the tests
    // can tell the two apart: initialAxes must answer c and a, while the subtitle lists a, b, c.
    for (auto [name, values] : std::vector<std::pair<std::string, std::vector<double>>>{
             {"c", {3, 4}}, {"a", {10, 20}}, {"b", {0.5, 1}}, {"x", {1, 2}}}) {
        core::SearchSpec::Axis axis;
        axis.name = name;
        axis.values = values;
        f.spec.space.push_back(axis);
    }
    core::TrialRow best;
    best.params = {{"a", 10}, {"b", 0.5}, {"c", 3}, {"x", 2}};
    best.fitness = 1.25;
    core::TrialRow other;
    other.trial = 1;
    other.params = {{"a", 10}, {"b", 0.5}, {"c", 3}, {"x", 1}};
    other.fitness = -0.2;
    f.trials = {best, other};
    // This is a position in trials, so 0 picks the row with x 2 and fitness 1.25.
    f.luck.bestTrial = 0;
    return f;
}

}  // namespace

TEST(StabilityText, SubtitleListsHeldAxesByRawName) {
    auto f = threeAxes();
    const auto grid = StabilityGrid::make(f, "x");
    EXPECT_EQ(StabilityText::subtitle(grid, f, english),
              "Sharpe of every setting, with a 10, b 0.5, and c 3 held at the best\u2019s values");
    // A list of generations, even an empty one, changes the wording from every setting to those
    // the search tried. The grid is not made again, so the folder alone decides this.
    f.spec.generations = std::vector<core::SearchSpec::Generation>{};
    EXPECT_EQ(StabilityText::subtitle(grid, f, english),
              "Sharpe of the settings the search tried, with a 10, b 0.5, and c 3 held at the best\u2019s values; the rest are blank");
    // Without a grid no axis is held, so that clause goes, while the note on blanks stays.
    EXPECT_EQ(StabilityText::subtitle(std::nullopt, f, english), "Sharpe of the settings the search tried; the rest are blank");
    f.spec.generations.reset();
    EXPECT_EQ(StabilityText::subtitle(std::nullopt, f, english), "Sharpe of every setting searched");
}

TEST(StabilityText, AWeightAxisHeldShowsAPercent) {
    core::SearchFolder f;
    core::SearchSpec::Axis w, n;
    w.name = "0.weight";
    w.values = {40, 60};
    n.name = "0.n";
    n.values = {1, 2};
    f.spec.space = {n, w};
    core::TrialRow best;
    // The held weight of 40 reads as 40%, not scaled by 100. The other axis runs across the grid,
    // so its value 2 is not listed.
    best.params = {{"0.weight", 40}, {"0.n", 2}};
    f.trials = {best};
    f.luck.bestTrial = 0;
    const auto grid = StabilityGrid::make(f, "0.n");
    EXPECT_EQ(StabilityText::subtitle(grid, f, english), "Sharpe of every setting, with 0.weight 40% held at the best\u2019s values");
}

TEST(StabilityText, TitleAndCellTooltips) {
    const auto f = threeAxes();
    const auto grid = StabilityGrid::make(f, "x", std::string("a"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(StabilityText::title(*grid, f), "Sharpe across x and a");
    // The row comes before the column in the call, but the text names x first: row 0 is a 10 and
    // column 1 is x 2.
    EXPECT_EQ(StabilityText::cellHelp(*grid, f, 0, 1, english), "x 2, a 10: Sharpe 1.25 (the best)");
    EXPECT_EQ(StabilityText::cellHelp(*grid, f, 0, 0, english), "x 1, a 10: Sharpe -0.20");
    // Neither trial has a at 20, so row 1 of the grid is empty.
    EXPECT_EQ(StabilityText::cellHelp(*grid, f, 1, 0, english), "x 1, a 20: not run");
    const auto line = StabilityGrid::make(f, "x");
    EXPECT_EQ(StabilityText::title(*line, f), "Sharpe across x");
    EXPECT_EQ(StabilityText::cellHelp(*line, f, 0, 0, english), "x 1: Sharpe -0.20");
}

TEST(StabilityText, ColourScaleIsSymmetricWithAFloor) {
    auto f = threeAxes();
    // The scale is the largest fitness by size, whatever its sign: 1.25 against 0.2 here, and 3
    // once the other trial has -3.
    EXPECT_DOUBLE_EQ(StabilityText::colourScale(*StabilityGrid::make(f, "x")), 1.25);
    f.trials[1].fitness = -3;
    EXPECT_DOUBLE_EQ(StabilityText::colourScale(*StabilityGrid::make(f, "x")), 3);
    f.trials[0].fitness = 0;
    f.trials[1].fitness = 0;
    // Cells that are filled but all zero give the tiny floor, which keeps the scale above zero.
    EXPECT_DOUBLE_EQ(StabilityText::colourScale(*StabilityGrid::make(f, "x")), 1e-12);
    f.trials[0].fitness.reset();
    f.trials[1].fitness.reset();
    // With no fitness in any cell there is nothing to measure, and the scale is 1.
    EXPECT_DOUBLE_EQ(StabilityText::colourScale(*StabilityGrid::make(f, "x")), 1);
}

TEST(StabilityText, PickersStartOnTheFirstAxesAndSwapWhenAcrossTakesDown) {
    const auto f = threeAxes();
    EXPECT_EQ(StabilityText::initialAxes(f), (std::pair<std::string, std::optional<std::string>>{"c", "a"}));
    // When both pickers would show the same axis, down moves to the first axis in the folder's
    // order that across has not taken: c when across is a, and a when across is c.
    EXPECT_EQ(StabilityText::downAfterAcross(f, "a", std::string("a")), "c");
    EXPECT_EQ(StabilityText::downAfterAcross(f, "c", std::string("c")), "a");
    EXPECT_EQ(StabilityText::downAfterAcross(f, "b", std::string("a")), "a");
    // A view with no down axis keeps none, whatever across becomes.
    EXPECT_EQ(StabilityText::downAfterAcross(f, "b", std::nullopt), std::nullopt);
    core::SearchFolder none;
    EXPECT_EQ(StabilityText::initialAxes(none), (std::pair<std::string, std::optional<std::string>>{"", std::nullopt}));
}

TEST(SearchStyle, FitnessValuesByKind) {
    struct Case {
        std::optional<double> value;
        Fitness fitness;
        std::string text;
    };
    // Ratios get two decimals. CAGR and total return become signed percentages with one decimal,
    // so 0.1234 reads +12.3%. A missing, NaN or infinite value is a dash for either kind.
    const std::vector<Case> cases = {
        {1.234, Fitness::preset(Fitness::Preset::sharpe), "1.23"},
        {-0.5, Fitness::preset(Fitness::Preset::mar), "-0.50"},
        {std::nullopt, Fitness::preset(Fitness::Preset::upi), "\u2014"},
        {double(NAN), Fitness::formula("sharpe * 2"), "\u2014"},
        {0.1234, Fitness::preset(Fitness::Preset::cagr), "+12.3%"},
        {-0.05, Fitness::preset(Fitness::Preset::totalReturn), "-5.0%"},
        {double(INFINITY), Fitness::preset(Fitness::Preset::cagr), "\u2014"},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::SearchStyle::fitness(c.value, c.fitness, english), c.text) << c.fitness.text();
}

TEST(StabilityText, FitnessLineSkipsBlankSettingsAndFindsTheBest) {
    kit::StabilityGrid grid;
    grid.x = "fast";
    grid.xValues = {5, 10, 15, 20, 25};
    grid.yValues = {0};
    // The missing value at 10 and the NaN at 20 are both dropped, which leaves three of the five
    // settings and moves the best from column 2 to point 1.
    grid.cells = {{0.4, std::nullopt, 1.2, std::nan(""), -0.3}};
    grid.best = kit::StabilityGrid::Cell{0, 2};
    const auto line = kit::StabilityText::fitnessLine(grid);
    EXPECT_EQ(line.points, (std::vector<std::pair<double, double>>{{5, 0.4}, {15, 1.2}, {25, -0.3}}));
    EXPECT_EQ(line.best, 1u);  // the best's place among the points drawn, not its column
    grid.best = kit::StabilityGrid::Cell{0, 1};  // a best on a blank setting marks nothing
    EXPECT_FALSE(kit::StabilityText::fitnessLine(grid).best.has_value());
    // A default grid has no rows of cells, so the line has to come back empty without reading a
    // first row.
    EXPECT_TRUE(kit::StabilityText::fitnessLine(kit::StabilityGrid{}).points.empty());
}
