// The run panel's walk-forward form on a project talking to a real `qlm serve`, read from what it
// draws: each window length's caption stands on the line of the number it names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "app/Design/Inspector.h"
#include "app/Run/RunPanel.h"
#include "app/Run/RunPanelModels.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "support/DrawnText.h"
#include "support/SampleRun.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

class WalkForwardForm : public ProjectFlowTest {};

// "In-sample" and "Out-of-sample" (capitals, no ascender above them) beside the digits in their
// fields: the tops of the capitals and of the digits lie on one pixel row, give or take one, light
// and dark.
TEST_F(WalkForwardForm, TheWindowCaptionsStandOnTheLineOfTheirNumbers) {
    ProjectModel& m = openSmall(freshFolder());
    m.setSelection(SidebarItem::script(script(m, "rsi2_pullback").relativePath));
    m.runPanel().setMode(PanelMode::walkForward);
    {
        // The panel asks for the script's check, which gives the form its parameters.
        app::RunPanel asks(app::runPanelModelsOf(m));
        ASSERT_TRUE(spinUntil([&] { return m.scriptChecks().checks().count(script(m, "rsi2_pullback").relativePath) > 0; }, 60000));
    }
    test::inLightAndDark([&](bool dark) {
        SCOPED_TRACE(dark ? "dark" : "light");
        app::RunPanel panel(app::runPanelModelsOf(m));
        panel.resize(360, 1400);
        panel.show();
        spinUntil([] { return false; }, 100);
        panel.redraw();
        spinUntil([] { return false; }, 200);
        int rows = 0;
        for (auto* row : panel.findChildren<app::InspectorRow*>()) {
            const QString caption = row->label()->toolTip();
            if (caption != QStringLiteral("In-sample") && caption != QStringLiteral("Out-of-sample")) continue;
            if (!row->isVisibleTo(&panel)) continue;
            ++rows;
            SCOPED_TRACE(caption.toStdString());
            QLineEdit* field = nullptr;
            for (auto* f : row->findChildren<QLineEdit*>())
                if (f->accessibleName() == caption) field = f;
            ASSERT_NE(field, nullptr);
            const QImage picture = row->grab().toImage();
            const QRect label(row->label()->mapTo(row, QPoint(0, 0)), row->label()->size());
            // Inside the field's frame, where only its digits are drawn.
            const QRect digits = QRect(field->mapTo(row, QPoint(0, 0)), field->size()).adjusted(4, 3, -4, -3);
            // The grounds: the caption's is left of its right-aligned text, the field's left of its digits.
            const auto [labelTop, labelBottom] = qm::test::inkRows(picture, label, picture.pixelColor(label.left() + 1, label.top() + 1), 150);
            const auto [digitsTop, digitsBottom] = qm::test::inkRows(picture, digits, picture.pixelColor(digits.left(), digits.center().y()), 150);
            ASSERT_GE(labelTop, 0) << "no caption drawn";
            ASSERT_GE(digitsTop, 0) << "no digits drawn";
            EXPECT_NEAR(labelTop, digitsTop, 1) << "the caption's capitals start at " << labelTop << ", the digits at " << digitsTop;
        }
        EXPECT_EQ(rows, 2);
    });
}

}  // namespace
