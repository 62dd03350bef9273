#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "app/Design/SegmentedChoice.h"
#include "app/Design/SelectorBar.h"

using namespace qm::app;

namespace {

std::vector<bool> checks(const SegmentedChoice& c) {
    std::vector<bool> out;
    for (auto* b : c.findChildren<QPushButton*>()) out.push_back(b->isChecked());
    return out;
}

QPushButton* segment(const SegmentedChoice& c, int i) { return c.findChildren<QPushButton*>().at(i); }

}  // namespace

// Every segment can be chosen again after another one was: each real click on an unchosen segment
// calls `pick` once and moves the check mark; a click on the chosen one calls nothing and keeps it.
TEST(SegmentedChoiceTest, EverySegmentCanBeChosenAgainByMouse) {
    std::vector<int> picked;
    SegmentedChoice c({"One", "Two", "Three"}, 0, [&](int i) { picked.push_back(i); });
    c.show();
    struct Step {
        int click;
        int chosen;
        std::vector<bool> checked;
    };
    const std::vector<Step> steps = {
        {1, 1, {false, true, false}}, {0, 0, {true, false, false}}, {0, 0, {true, false, false}},
        {2, 2, {false, false, true}}, {1, 1, {false, true, false}}, {0, 0, {true, false, false}},
    };
    for (const auto& s : steps) {
        QTest::mouseClick(segment(c, s.click), Qt::LeftButton);
        EXPECT_EQ(c.chosen(), s.chosen) << "after a click on " << s.click;
        EXPECT_EQ(checks(c), s.checked) << "after a click on " << s.click;
    }
    EXPECT_EQ(picked, (std::vector<int>{1, 0, 2, 1, 0}));
}

// The owner may show another segment than the one picked (a choice it refuses); a click then on
// the segment shown before the refusal picks again, and `click` out of range does nothing.
TEST(SegmentedChoiceTest, OwnerMayOverrideAndClickStaysInRange) {
    std::vector<int> picked;
    std::unique_ptr<SegmentedChoice> c;
    c = std::make_unique<SegmentedChoice>(QStringList{"Cash", "Reg T"}, 0, [&](int i) {
        picked.push_back(i);
        c->setChosen(0);  // refused
    });
    c->click(1);
    EXPECT_EQ(c->chosen(), 0);
    EXPECT_EQ(checks(*c), (std::vector<bool>{true, false}));
    c->click(1);
    c->click(-1);
    c->click(2);
    EXPECT_EQ(picked, (std::vector<int>{1, 1}));
    EXPECT_EQ(checks(*c), (std::vector<bool>{true, false}));
}

// Segmented controls and selector bars are bound to their checked state, not to clicks: a segment
// toggled through assistive technology's action (or checked by any other means) is chosen, and
// exactly one stays checked, also when the checked one is toggled again.
TEST(SegmentedChoiceTest, TogglingThroughAccessibilityChoosesAndKeepsOneChecked) {
    struct Case {
        const char* what;
        QAccessible::Role role;
        std::function<QWidget*(std::vector<int>&)> make;
    };
    const std::vector<Case> cases = {
        {"segmented choice", QAccessible::RadioButton,
         [](std::vector<int>& picked) -> QWidget* {
             return new SegmentedChoice({"Linear", "Log", "Both"}, 0, [&picked](int i) { picked.push_back(i); });
         }},
        {"segmented page tabs", QAccessible::PageTab,
         [](std::vector<int>& picked) -> QWidget* {
             auto* c = new SegmentedChoice({"Verdict", "Stability", "Trials"}, 0, [&picked](int i) { picked.push_back(i); });
             c->readAsPageTabs("Study pages");
             return c;
         }},
        {"selector bar", QAccessible::PageTab,
         [](std::vector<int>& picked) -> QWidget* {
             auto* bar = new SelectorBar({{"doc.text", "Project"}, {"clock", "Runs"}, {"flag", "Issues"}}, 0);
             bar->readAsPageTabs("Navigator tabs");
             QObject::connect(bar, &SelectorBar::selectionChanged, [&picked](int i) { picked.push_back(i); });
             return bar;
         }},
    };
    for (const auto& c : cases) {
        std::vector<int> picked;
        std::unique_ptr<QWidget> widget(c.make(picked));
        widget->show();
        const auto buttons = widget->findChildren<QAbstractButton*>();
        ASSERT_EQ(buttons.size(), 3) << c.what;
        const auto checkedCount = [&] {
            int n = 0;
            for (auto* b : buttons) n += b->isChecked() ? 1 : 0;
            return n;
        };
        QAccessibleInterface* third = QAccessible::queryAccessibleInterface(buttons[2]);
        ASSERT_NE(third, nullptr) << c.what;
        EXPECT_EQ(third->role(), c.role) << c.what;
        EXPECT_FALSE(third->text(QAccessible::Name).isEmpty()) << c.what;
        ASSERT_NE(third->actionInterface(), nullptr) << c.what;
        EXPECT_TRUE(third->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction())) << c.what;

        third->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCoreApplication::processEvents();
        EXPECT_EQ(picked, (std::vector<int>{2})) << c.what;
        EXPECT_EQ(checkedCount(), 1) << c.what;
        EXPECT_TRUE(buttons[2]->isChecked()) << c.what;
        EXPECT_TRUE(third->state().checked) << c.what;

        // The checked one toggled again stays checked and chooses nothing.
        third->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCoreApplication::processEvents();
        EXPECT_EQ(picked, (std::vector<int>{2})) << c.what;
        EXPECT_TRUE(buttons[2]->isChecked()) << c.what;

        // Checked without a click, the first is chosen; a press chooses at once.
        buttons[0]->setChecked(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(picked, (std::vector<int>{2, 0})) << c.what;
        EXPECT_EQ(checkedCount(), 1) << c.what;
        QAccessible::queryAccessibleInterface(buttons[1])->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(picked, (std::vector<int>{2, 0, 1})) << c.what;
        EXPECT_EQ(checkedCount(), 1) << c.what;
    }
}

// A row squeezed for a moment (a page laid out narrow while the window changes what it shows) gets
// its room beside the titles back once it has room again: each segment as wide as it was before,
// whether or not the row stretches.
TEST(SegmentedChoiceTest, ASqueezedRowGetsItsPaddingBackWithItsRoom) {
    for (const bool stretch : {false, true}) {
        QWidget holder;
        auto* row = new QHBoxLayout(&holder);
        row->setContentsMargins(0, 0, 0, 0);
        auto* c = new SegmentedChoice({"Verdict", "Folds", "Out of Sample"}, 0, [](int) {}, stretch, &holder);
        row->addWidget(c);
        if (!stretch) row->addStretch(1);
        const int wide = stretch ? c->sizeHint().width() : 600;
        holder.resize(wide, 40);
        holder.show();
        QApplication::processEvents();
        std::vector<int> before;
        for (int i = 0; i < 3; ++i) before.push_back(segment(*c, i)->width());
        holder.resize(60, 40);
        QApplication::processEvents();
        EXPECT_LT(segment(*c, 0)->width(), before[0]) << "stretch " << stretch << ": never squeezed";
        holder.resize(wide, 40);
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(segment(*c, i)->width(), before[size_t(i)]) << "stretch " << stretch << ", segment " << i;
    }
}
