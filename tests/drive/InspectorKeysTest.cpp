// View ▸ Inspection Range (Alt+3) and The Day's Choices (Alt+4) before a range is picked: the
// inspector shows the chosen tab with how to pick a range, not the run's settings.
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectComparisons.h"

namespace qm::drive {
namespace {

class InspectorKeys : public DriveTest {};

TEST_F(InspectorKeys, RangeTabsSayHowToPickARange) {
    ASSERT_TRUE(sampleWithRun());
    ASSERT_FALSE(project().comparisons().inspectionRange().has_value());
    for (const char* key : {"Alt+3", "Alt+4"}) {
        press(key);
        EXPECT_NE(waitFor(QStringLiteral("Pick a range on the Timeline"), QAccessible::NoRole, window, 10000), nullptr)
            << key << " showed nothing to say a range is needed";
    }
    EXPECT_EQ(project().tabs().inspectorTab(), kit::InspectorTab::day);
}

}  // namespace
}  // namespace qm::drive
