// The analyses the search pages make from a study folder: the stability grid, the neighbourhood
// of the best setting and the lines of the trials table, on small folders made to show each rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kit/Search/Neighbourhood.h"
#include "kit/Search/StabilityGrid.h"
#include "kit/Search/TrialLine.h"
#include "tests/kit/Search/SearchTestSupport.h"

using namespace qm;
using kit::Neighbourhood;
using kit::StabilityGrid;
using kit::TrialLine;

using searchtest::none;

namespace {

using Cells = std::vector<std::vector<std::optional<double>>>;
core::SearchSpec::Axis axis(const std::string& name, std::vector<double> values) {
    core::SearchSpec::Axis a;
    a.name = name;
    a.lo = values.front();
    a.hi = values.back();
    a.values = std::move(values);
    return a;
}

core::TrialRow trial(int64_t n, std::map<std::string, double> params, std::optional<double> fitness) {
    core::TrialRow r;
    r.trial = n;
    r.params = std::move(params);
    r.fitness = fitness;
    return r;
}

// A folder over `axes` whose trials are `rows` in file order, best at position `best`.
core::SearchFolder folderOf(std::vector<core::SearchSpec::Axis> axes, std::vector<core::TrialRow> rows,
                            std::optional<int64_t> best) {
    core::SearchFolder f;
    f.spec.space = std::move(axes);
    f.trials = std::move(rows);
    f.luck.bestTrial = best;
    return f;
}

// Every point of a full grid over a ∈ {1, 2, 3} and b ∈ {10, 20}, fitness a + b / 10, held c = 5;
// plus an off-plane trial at c = 6.
core::SearchFolder fullGrid() {
    std::vector<core::TrialRow> rows;
    for (double b : {10.0, 20.0})
        for (double a : {1.0, 2.0, 3.0}) rows.push_back(trial(int64_t(rows.size()), {{"a", a}, {"b", b}, {"c", 5}}, a + b / 10));
    rows.push_back(trial(6, {{"a", 1}, {"b", 10}, {"c", 6}}, 99));
    // best: a = 2, b = 20 (row 4)
    return folderOf({axis("a", {1, 2, 3}), axis("b", {10, 20}), axis("c", {5, 6})}, rows, 4);
}

}  // namespace

TEST(StabilityGrid, TwoAxesHoldTheRestAtTheBestTrialsValues) {
    const auto grid = StabilityGrid::make(fullGrid(), "a", std::string("b"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->xValues, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(grid->yValues, (std::vector<double>{10, 20}));
    // The trial at c = 6 (fitness 99) is off the held plane and stays out.
    EXPECT_EQ(grid->cells, (Cells{{2, 3, 4}, {3, 4, 5}}));
    ASSERT_TRUE(grid->best);
    EXPECT_EQ(*grid->best, (StabilityGrid::Cell{1, 1}));
    EXPECT_EQ(grid->held, (std::map<std::string, double>{{"c", 5}}));
    EXPECT_EQ(grid->range(), (std::pair<double, double>{2, 5}));

    // Swapping the axes transposes the cells.
    const auto swapped = StabilityGrid::make(fullGrid(), "b", std::string("a"));
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->cells, (Cells{{2, 3}, {3, 4}, {4, 5}}));
    EXPECT_EQ(*swapped->best, (StabilityGrid::Cell{1, 1}));
}

TEST(StabilityGrid, OneAxisHasOneRowAtZero) {
    const auto grid = StabilityGrid::make(fullGrid(), "a");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->yValues, (std::vector<double>{0}));
    EXPECT_EQ(grid->cells, (Cells{{3, 4, 5}}));  // held at b = 20 and c = 5
    EXPECT_EQ(*grid->best, (StabilityGrid::Cell{0, 1}));
    EXPECT_EQ(grid->held, (std::map<std::string, double>{{"b", 20}, {"c", 5}}));
}

TEST(StabilityGrid, SparseSearchesLeaveCellsEmptyAndRangeCoversFilledOnes) {
    // A random search reached only some points; one trial off the plane sits at an x with no other trial.
    auto f = folderOf({axis("a", {1, 2, 3, 4}), axis("b", {7, 8})},
                      {trial(0, {{"a", 2}, {"b", 7}}, 1.5), trial(1, {{"a", 4}, {"b", 8}}, -2), trial(2, {{"a", 3}, {"b", 8}}, none),
                       trial(3, {{"a", 3}, {"b", 7}}, 10)},
                      0);
    const auto grid = StabilityGrid::make(f, "a");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cells, (Cells{{none, 1.5, 10, none}}));
    EXPECT_EQ(grid->range(), (std::pair<double, double>{1.5, 10}));

    // A later trial at the same point replaces the earlier one, even with a missing fitness.
    f.trials.push_back(trial(4, {{"a", 3}, {"b", 7}}, none));
    EXPECT_EQ(StabilityGrid::make(f, "a")->cells, (Cells{{none, 1.5, none, none}}));
    // Only the best cell filled with no fitness: nothing filled, no range.
    f.trials = {trial(0, {{"a", 2}, {"b", 7}}, none)};
    const auto empty = StabilityGrid::make(f, "a", std::string("b"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->range(), std::nullopt);
}

TEST(StabilityGrid, NoGridWithoutABestTrialOrAnAxisOfThatName) {
    auto f = fullGrid();
    EXPECT_FALSE(StabilityGrid::make(f, "nope"));
    EXPECT_FALSE(StabilityGrid::make(f, "a", std::string("nope")));
    for (std::optional<int64_t> best : {std::optional<int64_t>(), std::optional<int64_t>(-1), std::optional<int64_t>(7)}) {
        f.luck.bestTrial = best;
        EXPECT_FALSE(StabilityGrid::make(f, "a"));
    }
}

TEST(Neighbourhood, MeanRatioOfTheOneStepNeighbours) {
    // Best at a = 2, b = 20 (fitness 4): neighbours a = 1 (3), a = 3 (5) and b = 10 (3); b has no
    // step above. The trial at c = 6 is not a neighbour, and c = 6 (one step on c) has no trial
    // with a = 2, b = 20.
    const auto n = Neighbourhood::of(fullGrid());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->neighbours, 3);
    EXPECT_DOUBLE_EQ(n->retention, (3.0 / 4 + 5.0 / 4 + 3.0 / 4) / 3);
    EXPECT_EQ(n->shape(), Neighbourhood::Shape::plateau);
}

TEST(Neighbourhood, LosingNeighboursPullDownAndMissingOnesAreNotCounted) {
    // Two axes, best in the middle of a: at most four neighbours, here a loser, a missing fitness,
    // a duplicate point (the first counts) and one not tried.
    auto f = folderOf({axis("a", {1, 2, 3}), axis("b", {1, 2})},
                      {trial(0, {{"a", 2}, {"b", 1}}, 10), trial(1, {{"a", 1}, {"b", 1}}, -5), trial(2, {{"a", 3}, {"b", 1}}, none),
                       trial(3, {{"a", 2}, {"b", 2}}, 6), trial(4, {{"a", 2}, {"b", 2}}, 100)},
                      0);
    const auto n = Neighbourhood::of(f);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->neighbours, 2);
    EXPECT_DOUBLE_EQ(n->retention, (-0.5 + 0.6) / 2);
    EXPECT_EQ(n->shape(), Neighbourhood::Shape::spike);
}

TEST(Neighbourhood, NoResultWithoutAPositiveBestOrAnyNeighbour) {
    auto f = fullGrid();
    f.trials[4].fitness = 0;
    EXPECT_FALSE(Neighbourhood::of(f));
    f.trials[4].fitness = -1;
    EXPECT_FALSE(Neighbourhood::of(f));
    f.trials[4].fitness = none;
    EXPECT_FALSE(Neighbourhood::of(f));
    f.luck.bestTrial = 9;
    EXPECT_FALSE(Neighbourhood::of(f));
    // A best trial lacking a value on an axis has no neighbours at all.
    auto lacking = fullGrid();
    lacking.trials[4].params.erase("c");
    EXPECT_FALSE(Neighbourhood::of(lacking));
    // Neighbours without fitness: none.
    auto lonely = folderOf({axis("a", {1, 2})}, {trial(0, {{"a", 1}}, 3), trial(1, {{"a", 2}}, none)}, 0);
    EXPECT_FALSE(Neighbourhood::of(lonely));
}

TEST(Neighbourhood, ShapeAtItsBounds) {
    struct Case {
        double retention;
        Neighbourhood::Shape shape;
    };
    for (const Case c : {Case{0.8, Neighbourhood::Shape::plateau}, Case{1.3, Neighbourhood::Shape::plateau},
                         Case{0.5, Neighbourhood::Shape::spike}, Case{-2, Neighbourhood::Shape::spike},
                         Case{0.65, Neighbourhood::Shape::uneven}, Case{std::nan(""), Neighbourhood::Shape::uneven}})
        EXPECT_EQ((Neighbourhood{1, c.retention}.shape()), c.shape) << c.retention;
}

TEST(TrialLine, ValuesInAxisOrderWithNaNWhereMissing) {
    const std::vector<core::SearchSpec::Axis> axes = {axis("b", {1}), axis("a", {1}), axis("c", {1})};
    const TrialLine line(trial(7, {{"a", 1.5}, {"b", 2.5}}, none), axes, 7);
    ASSERT_EQ(line.values.size(), 3u);
    EXPECT_EQ(line.values[0], 2.5);
    EXPECT_EQ(line.values[1], 1.5);
    EXPECT_TRUE(std::isnan(line.values[2]));
    EXPECT_TRUE(line.isBest);
    EXPECT_EQ(line.id(), 7);
    EXPECT_FALSE(TrialLine(line.row, axes, std::nullopt).isBest);
    EXPECT_FALSE(TrialLine(line.row, axes, 6).isBest);
}

TEST(TrialLine, MissingFiguresSortLastDescendingAndGenerationsDefaultToZero) {
    std::vector<TrialLine> lines;
    for (auto [n, fit] : std::vector<std::pair<int64_t, std::optional<double>>>{{0, 1.0}, {1, none}, {2, -3.0}, {3, 2.0}})
        lines.emplace_back(trial(n, {}, fit), std::vector<core::SearchSpec::Axis>{}, std::nullopt);
    std::stable_sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) { return x.fitnessKey() > y.fitnessKey(); });
    std::vector<int64_t> order;
    for (const auto& l : lines) order.push_back(l.id());
    EXPECT_EQ(order, (std::vector<int64_t>{3, 0, 2, 1}));
    for (const auto& l : lines) {
        EXPECT_EQ(l.generationKey(), 0);
        EXPECT_EQ(l.cagrKey(), -INFINITY);
        EXPECT_EQ(l.drawdownKey(), -INFINITY);
        EXPECT_EQ(l.sharpeKey(), -INFINITY);
    }
}

TEST(StudyBestRow, EveryViewMarksTheSameTrialWhenTrialsAreShuffled) {
    // trials.csv not in trial order: the best row is found once, and the table stars that row, the
    // one the grid outlines and the neighbourhood measures from.
    auto f = fullGrid();
    std::mt19937 random(7);
    std::shuffle(f.trials.begin(), f.trials.end(), random);
    f.luck.bestTrial = 2;  // a position in the file
    const core::TrialRow& best = f.trials[2];
    ASSERT_NE(best.trial, 2) << "the shuffle should move the trial numbered 2";

    const auto lines = TrialLine::lines(f);
    ASSERT_EQ(lines.size(), f.trials.size());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.isBest; }), 1);
    auto starred = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.isBest; });
    EXPECT_EQ(starred->row, best);

    const auto grid = StabilityGrid::make(f, "a", std::string("b"));
    ASSERT_TRUE(grid && grid->best);
    EXPECT_EQ(grid->xValues[grid->best->column], best.params.at("a"));
    EXPECT_EQ(grid->yValues[grid->best->row], best.params.at("b"));
    EXPECT_EQ(grid->cells[grid->best->row][grid->best->column], best.fitness);
}
