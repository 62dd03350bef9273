// Stepping a param's saved value, its note and its undo step.
#include <gtest/gtest.h>

#include <map>

#include "EditorPrint.h"
#include "kit/Editor/ParamStepping.h"

using namespace qm;
using namespace qm::kit;

namespace {

// With whole set, the param accepts whole numbers and carries its two bounds as integers.
// Otherwise that field stays empty and fractions are allowed.
core::ParamInfo param(double lo, double hi, double step, bool whole = false, double def = 0) {
    core::ParamInfo p;
    p.name = "entry_level";
    p.lo = lo;
    p.hi = hi;
    p.step = step;
    p.defaultValue = def;
    if (whole) p.whole = std::vector<int64_t>{static_cast<int64_t>(lo), static_cast<int64_t>(hi)};
    return p;
}

const QLocale kUnitedStates(QLocale::English, QLocale::UnitedStates);

// A project file in memory whose saves can be made to fail, and an undo stack.
struct Harness {
    std::map<std::string, double> saved;
    bool failing = false;
    std::optional<std::string> problem;
    std::vector<std::pair<QString, std::function<void()>>> undos;
    // The three callbacks save a value, where none means erase it, report or clear a problem, and
    // register an undo step. They capture this, so the harness has to stay where it was built. The
    // stepper comes last so that the members its callbacks use are initialized first.
    ParamStepper stepper{[this](const std::string& name, std::optional<double> v) {
                             // Throws before anything is stored, so a failed save leaves the saved
                             // values as they were.
                             if (failing) throw std::runtime_error("The project file can\u2019t be saved.");
                             if (v) saved[name] = *v;
                             else saved.erase(name);
                         },
                         [this](std::optional<std::string> m) { problem = std::move(m); },
                         [this](const QString& name, std::function<void()> undo) { undos.emplace_back(name, std::move(undo)); }};
    std::optional<double> savedValue(const std::string& n) const {
        auto it = saved.find(n);
        return it == saved.end() ? std::nullopt : std::optional<double>(it->second);
    }
};

}  // namespace

TEST(ParamStepping, StepsAlongTheGrid) {
    const auto p = param(0, 100, 5);
    struct Case {
        double from;
        int by;
        double want;
    };
    // A value off the grid goes to the next grid line, not a full step further: 7 becomes 10 or 5,
    // never 12 or 2. Three steps from 98 would pass the upper bound and stop at 100.
    for (Case c : std::vector<Case>{{7, 1, 10}, {7, -1, 5}, {10, 1, 15}, {10, -1, 5}, {0, -1, 0}, {100, 1, 100}, {98, 3, 100}})
        EXPECT_EQ(ParamStepping::stepped(p, c.from, c.by), c.want) << c.from << " by " << c.by;
    // In doubles 0.3 / 0.1 comes out just below 3. Rounding that down would count two steps and
    // land on 0.3 again, so the grid position needs some tolerance.
    EXPECT_EQ(ParamStepping::stepped(param(0, 1, 0.1), 0.3, 1), 0.4);
    EXPECT_EQ(ParamStepping::stepped(param(0, 10, 0), 12, 1), 10) << "no step: clamped only";
    // A whole param rounds a saved fraction, 6.6 to 7. A value outside the bounds is dropped in
    // favour of the default, so 60 gives 4 and not the upper bound 10.
    EXPECT_EQ(ParamStepping::currentValue(param(0, 10, 1, true, 4), 6.6), 7);
    EXPECT_EQ(ParamStepping::currentValue(param(0, 10, 1, true, 4), 60), 4) << "not accepted: the default";
    EXPECT_EQ(ParamStepping::currentValue(param(0, 10, 1, true, 4), std::nullopt), 4);
    EXPECT_EQ(ParamStepping::valueText(20, param(0, 100, 5, true), kUnitedStates), "20");
    EXPECT_EQ(ParamStepping::valueText(0.25, param(0, 1, 0.05), kUnitedStates), "0.25");
    // Zeros at the end are dropped, although a step of 0.5 would allow a decimal.
    EXPECT_EQ(ParamStepping::valueText(2, param(0, 10, 0.5), kUnitedStates), "2");
}

TEST(ParamStepping, SavesNotesAndUndoes) {
    Harness h;
    const auto p = param(0, 100, 5, true, 10);
    // Nothing is saved yet, so the step starts from the default 10 and goes to 15.
    auto s = h.stepper.step(p, std::nullopt, 1, kUnitedStates);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->note, QString::fromUtf8("entry_level 10 \u2192 15"));
    EXPECT_EQ(h.savedValue("entry_level"), 15);
    ASSERT_EQ(h.undos.size(), 1u);
    EXPECT_EQ(h.undos[0].first, "Change entry_level");
    // Undoing restores the state before the step, which was "no saved value" and not the default
    // written out. The undo registers a step of its own, which the test then runs as the redo.
    h.undos[0].second();  // Undo: no saved value again
    EXPECT_EQ(h.savedValue("entry_level"), std::nullopt);
    ASSERT_EQ(h.undos.size(), 2u);
    h.undos[1].second();  // Redo
    EXPECT_EQ(h.savedValue("entry_level"), 15);
    // 100 is the upper bound, so the value wouldn't change. An absent result tells the caller that
    // nothing happened.
    EXPECT_FALSE(h.stepper.step(p, 100, 1, kUnitedStates)) << "no room: nothing saved";
}

// Undo after a failed save would "restore" a value that was never stored.
TEST(ParamStepping, AFailedSaveRegistersNoUndo) {
    Harness h;
    h.saved["entry_level"] = 10;
    h.failing = true;
    auto s = h.stepper.step(param(0, 100, 5, true, 10), 10.0, 1, kUnitedStates);
    // A failed save still returns a result, with saved false, so the caller can tell it from
    // having no room to step. The exception must not leave step().
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->saved);
    EXPECT_EQ(h.problem, "The project file can\u2019t be saved.");
    EXPECT_TRUE(h.undos.empty());
    EXPECT_EQ(h.savedValue("entry_level"), 10);
    h.failing = false;
    h.stepper.step(param(0, 100, 5, true, 10), 10.0, 1, kUnitedStates);
    // The next save that works clears the earlier problem and registers the first undo step.
    EXPECT_EQ(h.problem, std::nullopt);
    EXPECT_EQ(h.undos.size(), 1u);
}
