// The look-ahead sheet: the command field and its buttons, a failing command's problem callout from
// the real engine, and a verdict's words and rows.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "app/Results/LookAheadSheet.h"
#include "kit/Run/LookAheadTexts.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectModel.h"
#include "support/EmptyProjectTest.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

class LookAheadSheetTest : public test::EmptyProjectTest {
protected:
    LookAheadSheetTest() : EmptyProjectTest("look-ahead-sheet") {}
};

// A failed check over 40 rows with two cut days: the first the same, the second differing.
core::LookAheadCheck oneDayDiffered() {
    core::LookAheadCheck result;
    result.ok = false;
    result.rows = 40;
    for (auto [day, same] : {std::pair{"2024-03-01", true}, std::pair{"2024-03-08", false}}) {
        core::LookAheadCheck::Cut cut;
        cut.date = *core::Moment::fromIso(day);
        cut.ok = same;
        if (!same) cut.message = "ALPHA on 2024-03-07 was not in the whole data's rows";
        result.cuts.push_back(cut);
    }
    return result;
}

}  // namespace

TEST_F(LookAheadSheetTest, TheCommandEnablesCheckAndAFailureShowsItsProblem) {
    auto check = std::make_shared<kit::LookAheadModel>("rsi2_pullback", "");
    app::LookAheadSheet sheet(check, model_->runChecks(), model_->engine(), model_->folder());
    EXPECT_EQ(sheet.commandField()->placeholderText(), "python3 make_signals.py {data} {out}");
    EXPECT_FALSE(sheet.checkButton()->isEnabled());
    EXPECT_EQ(sheet.closeButton()->text(), "Cancel");
    QTest::keyClicks(sheet.commandField(), "sh missing.sh {data}");
    EXPECT_FALSE(sheet.checkButton()->isEnabled());
    QTest::keyClicks(sheet.commandField(), " {out}");
    EXPECT_EQ(check->command(), "sh missing.sh {data} {out}");
    ASSERT_TRUE(sheet.checkButton()->isEnabled());

    // Return in the field of the shown sheet starts it (once: the Stop shown in Check's place
    // doesn't take the same Return); while it runs only Stop is offered and the field is locked.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.activateWindow();
    sheet.commandField()->setFocus();
    QTest::keyClick(sheet.commandField(), Qt::Key_Return);
    ASSERT_TRUE(check->running());
    EXPECT_FALSE(check->cancelled());
    EXPECT_EQ(model_->runChecks().lookAheadCommand(), "sh missing.sh {data} {out}");
    EXPECT_FALSE(sheet.commandField()->isEnabled());
    EXPECT_FALSE(sheet.stopButton()->isHidden());
    EXPECT_TRUE(sheet.checkButton()->isHidden());
    EXPECT_TRUE(sheet.closeButton()->isHidden());

    // No data is open in this engine: the check fails and its sentence shows in the callout.
    while (check->running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(check->cancelled()) << "the Return that started the check stopped it";
    ASSERT_TRUE(check->problem());
    QApplication::processEvents();
    const QStringList texts = sheet.stateTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first().toStdString(), kit::LookAheadTexts::parts(*check->problem()).head);
    EXPECT_TRUE(sheet.commandField()->isEnabled());
    EXPECT_EQ(sheet.closeButton()->text(), "Cancel");
    EXPECT_FALSE(sheet.checkButton()->isHidden());
}

TEST(LookAheadVerdict, SaysWhichCutDaysDiffered) {
    app::LookAheadVerdictView view(oneDayDiffered());
    const QStringList texts = view.texts();
    EXPECT_TRUE(texts.contains("These signals read past their dates"));
    EXPECT_TRUE(texts.contains(
        "At 1 of 2 cut days, a row on or before the day changed when the data after it was cut or changed."));
    EXPECT_TRUE(texts.contains("The same rows on and before it."));
    EXPECT_TRUE(texts.contains("ALPHA on 2024-03-07 was not in the whole data's rows"));
}

// Many differing cuts scroll in their list, and their wrapped sentences stop short of its scroll
// bar: the last columns of the list's viewport, beside the bar, hold no ink.
TEST(LookAheadVerdict, ALongListsTextStandsApartFromItsScrollBar) {
    core::LookAheadCheck result;
    result.ok = false;
    result.rows = 40;
    for (int d = 1; d <= 9; ++d) {
        core::LookAheadCheck::Cut cut;
        cut.date = *core::Moment::fromIso("2024-03-0" + std::to_string(d));
        cut.ok = false;
        cut.message = "The whole data gives a row of this day for SYNBND in entries_long.csv that the cut data doesn't. "
                      "The command reads data from after the day it makes signals for.";
        result.cuts.push_back(cut);
    }
    app::LookAheadVerdictView view(result);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(480, 400);
    view.show();
    QApplication::processEvents();
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    QWidget* port = scroll->viewport();
    const QImage image = port->grab().toImage();
    const QColor ground = image.pixelColor(image.width() - 1, image.height() - 1);
    int inked = 0;
    for (int x = image.width() - 6; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 40) ++inked;
    EXPECT_EQ(inked, 0) << "text drawn in the 6 px beside the scroll bar";
    // And the sentences do reach towards it: the gap is a margin, not a narrower column.
    int reach = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 40) reach = std::max(reach, x);
    EXPECT_GE(reach, image.width() - 40);
}

// Assistive technology reads the heading and each cut as one element, never the icons and labels
// inside them one by one.
TEST(LookAheadVerdict, ReadsEachCutAsOneElement) {
    app::LookAheadVerdictView view(oneDayDiffered());
    view.resize(600, 400);
    view.show();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(root, nullptr);
    // Every element under the view, depth first.
    std::vector<QAccessibleInterface*> all;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* at) {
        for (int i = 0; i < at->childCount(); ++i)
            if (QAccessibleInterface* c = at->child(i)) {
                all.push_back(c);
                walk(c);
            }
    };
    walk(root);
    std::vector<QAccessibleInterface*> rows;
    QAccessibleInterface* heading = nullptr;
    for (auto* a : all) {
        if (a->role() == QAccessible::ListItem) rows.push_back(a);
        if (a->role() == QAccessible::Heading) {
            heading = a;
            continue;
        }
        // No label of a row or of the heading is an element of its own.
        for (const char* inner : {"The same rows on and before it.", "ALPHA on 2024-03-07 was not in the whole data's rows",
                                  "These signals read past their dates", "The same", "Differs"})
            EXPECT_NE(a->text(QAccessible::Name), inner);
    }
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->childCount(), 0);
    EXPECT_EQ(heading->text(QAccessible::Value),
              "At 1 of 2 cut days, a row on or before the day changed when the data after it was cut or changed.");
    ASSERT_EQ(rows.size(), 2u);
    for (auto* r : rows) EXPECT_EQ(r->childCount(), 0);
    EXPECT_TRUE(rows[0]->text(QAccessible::Name).endsWith(": The same"));
    EXPECT_EQ(rows[0]->text(QAccessible::Value), "The same rows on and before it.");
    EXPECT_TRUE(rows[1]->text(QAccessible::Name).endsWith(": Differs"));
    EXPECT_EQ(rows[1]->text(QAccessible::Value), "ALPHA on 2024-03-07 was not in the whole data's rows");
}
