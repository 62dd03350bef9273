// The run's recipe in the inspector of a 1600×1000 window and of the narrowest window: a long note
// typed into it wraps, and the panel scrolls only up and down, everything it shows inside the
// column's width.
#include <QScrollBar>

#include "app/Design/Inspector.h"
#include "app/Run/RunNoteField.h"
#include "app/Run/RunRecipePanel.h"
#include "drive/DriveFixture.h"
#include "support/SidewaysFit.h"

namespace qm::drive {
namespace {

class RecipePanelFit : public DriveTest {};

TEST_F(RecipePanelFit, TheRecipeNeverScrollsSideways) {
    ASSERT_TRUE(sampleWithRun(QSize(1600, 1000)));
    press("Alt+2");
    app::RunRecipePanel* panel = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            panel = shown<app::RunRecipePanel>();
            return panel && !panel->isLoading() && panel->noteField();
        },
        30000))
        << "the run's recipe never showed";
    auto* form = panel->findChild<app::InspectorForm*>();
    ASSERT_NE(form, nullptr);

    // A note of several lines, typed as a person does; Tab leaves it.
    QPlainTextEdit* note = panel->noteField()->editor();
    clickAt(note->mapToGlobal(note->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return note->hasFocus(); }, 5000));
    type(QStringLiteral("Entry level 15 trades twice as often but gives back most of the gain in the drawdown"));
    ASSERT_TRUE(waitUntil([&] { return note->toPlainText().endsWith(QStringLiteral("drawdown")); }, 10000));
    press("Tab");
    ASSERT_TRUE(waitUntil([&] { return !note->hasFocus(); }, 5000));
    settle(400);

    // At 1600×1000, then narrowed to the least size the window takes.
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    for (const QSize size : {QSize(1600, 1000), least}) {
        if (window->size() != size) {
            window->resize(size);
            ASSERT_TRUE(waitUntil([&] { return window->size() == size; }, 10000))
                << "the window stays " << window->width() << "x" << window->height();
            settle(400);
        }
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        QWidget* viewport = form->viewport();
        EXPECT_FALSE(form->horizontalScrollBar()->isVisible()) << "the recipe scrolls sideways at " << at;
        EXPECT_LE(form->widget()->width(), viewport->width()) << at;
        EXPECT_EQ(qmtest::sidewaysOverflow(form), "") << at;
    }
    // The written note reads as wrapped text inside the column.
    EXPECT_GT(panel->noteField()->height(), note->fontMetrics().lineSpacing() * 2) << "the note did not wrap";
}

}  // namespace
}  // namespace qm::drive
