/*
 * Checks how the menu for choosing a comparison run is built from a plain input: its title, help,
 * item order, tick and enabled state. Most tests take one shared input for a third run, change a
 * few fields, build the model anew and read the result. Item positions are part of what is
 * checked, since some checks index straight into the list. The last test covers a run's label,
 * which is made apart from the menu and takes its locale as an argument.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "kit/Design/DateText.h"
#include "kit/Results/CompareMenuModel.h"

using namespace qm::kit;
using Kind = CompareMenuModel::Item::Kind;

namespace {

CompareMenuModel::Run run(int n) { return {"r" + std::to_string(n), n, "Run " + std::to_string(n)}; }

// Flattens the items into one list, with a dash for a divider, so a single comparison checks
// texts, order and grouping. Ticks and enabled states are lost here and need checks of their own.
std::vector<std::string> titles(const CompareMenuModel& m) {
    std::vector<std::string> out;
    for (const auto& i : m.items) out.push_back(i.kind == Kind::divider ? "—" : i.title);
    return out;
}

// ownerRuns includes the shown run, highest number first; the menu leaves it out, so Run 3 is not
// offered against itself. previous and compared name the same run because current picks the
// previous one: a test that changes the choice sets compared to match.
CompareMenuModel::Input third() {
    CompareMenuModel::Input in;
    in.entry = run(3);
    in.script = "rsi2_pullback";
    in.previous = run(2);
    in.compared = run(2);
    in.ownerRuns = {run(3), run(2), run(1)};
    in.current = CompareMenuChoice::of(CompareMenuChoice::Kind::previous);
    return in;
}

}  // namespace

TEST(CompareMenuModelTest, ItemsTitleAndTick) {
    auto m = CompareMenuModel::make(third());
    EXPECT_EQ(m.title, "Compared with Run 2");
    EXPECT_FALSE(m.pinned);
    EXPECT_EQ(titles(m), (std::vector<std::string>{"Previous Run (Run 2)", "—", "Run 2", "Run 1", "—", "No Comparison",
                                                   "—", "Use Run 3 as Baseline", "Compare in the Runs View"}));
    int ticked = 0;
    // checked adds 0 or 1, so the sum is the number of ticked items.
    for (const auto& i : m.items) ticked += i.checked;
    EXPECT_EQ(ticked, 1);
    EXPECT_TRUE(m.items[0].checked);  // the previous run, not its "Run 2" twin
    EXPECT_EQ(m.items[7].help, "Set every other run of rsi2_pullback beside this one");
    EXPECT_TRUE(m.items[7].enabled);

    auto in = third();
    in.baseline = run(1);
    in.compared = run(1);
    in.current = CompareMenuChoice::of(CompareMenuChoice::Kind::baseline);
    auto b = CompareMenuModel::make(in);
    EXPECT_TRUE(b.pinned);
    EXPECT_EQ(b.items[0].title, "Baseline (Run 1)");
    EXPECT_TRUE(b.items[0].checked);

    in = third();
    // Such a baseline gets no item at the top. With previous empty too, the list starts at the
    // runs, with no leading divider.
    in.baseline = run(3);  // the shown run is the baseline
    in.compared.reset();
    in.previous.reset();
    in.current = CompareMenuChoice::of(CompareMenuChoice::Kind::none);
    auto self = CompareMenuModel::make(in);
    EXPECT_EQ(self.title, "No comparison");
    EXPECT_EQ(titles(self), (std::vector<std::string>{"Run 2", "Run 1", "—", "No Comparison", "—", "Clear Baseline",
                                                      "Compare in the Runs View"}));
    EXPECT_FALSE(self.items.back().enabled);  // no previous run

    // The input still has the shown run as its baseline, so a menu that ignored isPreview would
    // offer to clear it.
    in.isPreview = true;
    for (const auto& i : CompareMenuModel::make(in).items)
        EXPECT_TRUE(i.kind != Kind::clearBaseline && i.kind != Kind::useAsBaseline);
}

// While library.json can't be read or saved, the baseline buttons say so instead of doing nothing.
TEST(CompareMenuModelTest, LibraryProblemDisablesBaselineButtons) {
    const std::string problem = "library.json can\u2019t be read: line 1: unexpected end of input";
    for (bool isBaseline : {false, true}) {
        auto in = third();
        // A baseline equal to the shown run gives the clear item; no baseline gives the use item.
        // Both have to carry the problem.
        if (isBaseline) in.baseline = run(3);
        in.libraryProblem = problem;
        auto m = CompareMenuModel::make(in);
        auto it = std::find_if(m.items.begin(), m.items.end(), [](const auto& i) {
            return i.kind == Kind::clearBaseline || i.kind == Kind::useAsBaseline;
        });
        // Stops the test if neither item is there, since the end iterator must not be dereferenced
        // below.
        ASSERT_NE(it, m.items.end());
        EXPECT_EQ(it->kind, isBaseline ? Kind::clearBaseline : Kind::useAsBaseline);
        EXPECT_FALSE(it->enabled);
        EXPECT_EQ(it->help, problem);
    }
}

TEST(CompareMenuModelTest, HelpNamesTheBaselineAndALoneRunDisablesTheMenu) {
    auto in = third();
    auto m = CompareMenuModel::make(in);
    EXPECT_EQ(m.help, "Set another run beside this one in the Summary");
    EXPECT_TRUE(m.enabled);

    in.baseline = run(1);
    in.compared = run(1);
    EXPECT_EQ(CompareMenuModel::make(in).help, "Set beside rsi2_pullback\u2019s baseline; choose another run here");

    // The owner's only run: nothing to set beside it, though its title still shows.
    CompareMenuModel::Input alone;
    alone.entry = run(1);
    alone.script = "rsi2_pullback";
    alone.ownerRuns = {run(1)};
    const auto lone = CompareMenuModel::make(alone);
    EXPECT_FALSE(lone.enabled);
    EXPECT_EQ(lone.title, "No comparison");
}

// A run's name in the menu: its number, its parameters once known, and when it was made.
TEST(CompareMenuModelTest, RunLabelParts) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Noon on March 5, 2024 (UTC): the same calendar day on any local clock within eleven hours.
    const auto made = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{12};
    const std::string when = DateText::compact(made, us);
    EXPECT_EQ(when.rfind("Mar 5, ", 0), 0u) << when;
    struct Case {
        std::string params;
        std::optional<std::chrono::system_clock::time_point> created;
        std::string label;
    };
    // A part that is empty or unset takes its middle dot with it, so "" and no time leave just
    // "Run 12".
    for (const auto& c : std::vector<Case>{{"", std::nullopt, "Run 12"},
                                           {"fast 10, slow 30", std::nullopt, "Run 12 \u00b7 fast 10, slow 30"},
                                           {"", made, "Run 12 \u00b7 " + when},
                                           {"fast 10", made, "Run 12 \u00b7 fast 10 \u00b7 " + when}})
        EXPECT_EQ(CompareMenuModel::label(12, c.params, c.created, us), c.label);
}
