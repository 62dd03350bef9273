// Typing a day its month doesn't have into the run panel's Start, with real keys in the real
// window: the text stays as typed with a sentence saying why, nothing is saved on Tab, and the
// day meant, typed over it, is saved.
#include <QLineEdit>

#include "app/Design/DateField.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class PeriodDateTyping : public DriveTest {};

TEST_F(PeriodDateTyping, AnImpossibleDayStaysAsTypedAndTheDayMeantIsSaved) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    const auto startField = [&]() -> app::DateField* {
        for (auto* f : window->findChildren<app::DateField*>())
            if (f->accessibleName() == QStringLiteral("Start") && f->isVisible()) return f;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return startField() != nullptr; }, 30000)) << "no Start field in the run panel";
    const auto saved = m.file().run.start;
    const auto typeOver = [&](const QString& text) {
        app::DateField* start = startField();
        ASSERT_NE(start, nullptr);
        clickAt(start->mapToGlobal(QPoint(20, start->height() / 2)));
        ASSERT_TRUE(waitUntil([&] { return startField() && startField()->hasFocus(); }, 5000)) << "Start never took the focus";
        press(QStringLiteral("Ctrl+A"));
        type(text);
        settle(200);
    };
    typeOver(QStringLiteral("Feb 30, 2019"));
    EXPECT_EQ(startField()->text(), QStringLiteral("Feb 30, 2019"));
    EXPECT_NE(waitFor(QStringLiteral("Not a date: February 2019 has 28 days."), QAccessible::NoRole, window, 5000), nullptr)
        << "no sentence says why";
    press(QStringLiteral("Tab"), 400);
    EXPECT_EQ(m.file().run.start, saved) << "another day was saved";
    EXPECT_EQ(startField()->text(), QStringLiteral("Feb 30, 2019")) << "the typed text was replaced";

    typeOver(QStringLiteral("Feb 28, 2019"));
    press(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return m.file().run.start == core::Day{2019, 2, 28}; }, 10000)) << startField()->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return startField() && startField()->text() == QStringLiteral("Feb 28, 2019"); }, 10000));
}

}  // namespace
}  // namespace qm::drive
