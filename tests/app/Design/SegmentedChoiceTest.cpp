#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/Design/SegmentedChoice.h"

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
