// The welcome window as it is drawn: its action rows once each, one under the other, and the
// engine line whole inside the window whatever it says; and as a screen reader reads it: each
// action row once, no button without a name.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <algorithm>
#include <functional>

#include "ShellFixture.h"
#include "app/Shell/WelcomeWindow.h"

using namespace qm;
using namespace qm::app;

namespace {

class WelcomeLayout : public test::ShellTest {};

std::vector<WelcomeAction*> drawnRows(WelcomeWindow& window) {
    std::vector<WelcomeAction*> rows;
    for (auto* row : window.findChildren<WelcomeAction*>())
        if (row->isVisibleTo(&window)) rows.push_back(row);
    return rows;
}

QRect inWindow(QWidget& window, QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }

TEST_F(WelcomeLayout, TheActionRowsAreDrawnOnceEachFromTheFirstShow) {
    auto* welcome = app->showWelcome();
    // As the first paint shows it: the rows made when the window was shown are on screen, and
    // those made with the window, replaced then, are not.
    QCoreApplication::processEvents();
    auto rows = drawnRows(*welcome);
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j)
            EXPECT_FALSE(inWindow(*welcome, rows[i]).intersects(inWindow(*welcome, rows[j])))
                << rows[i]->title().toStdString() << " and " << rows[j]->title().toStdString();

    // Refilled when the list of recent projects changes: still four rows.
    project("Alpha");
    app->showProject(scratch / "Alpha");
    app->showWelcome();
    test::spinFor(50);
    EXPECT_EQ(drawnRows(*welcome).size(), 4u);
}

// Every button in the window's accessibility tree, hidden ones too (the desktop's bridge lists
// them all), by name.
std::vector<std::string> buttonsRead(QWidget& window) {
    std::vector<std::string> names;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* at, int depth) {
        if (!at || !at->isValid() || depth > 40) return;
        if (at->role() == QAccessible::Button) names.push_back(at->text(QAccessible::Name).toStdString());
        for (int i = 0; i < at->childCount(); ++i) walk(at->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(&window), 0);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(WelcomeLayout, AScreenReaderFindsEachActionOnceAndNoButtonWithoutAName) {
    const std::vector<std::string> actions{"Create Sample Project", "Data Library", "New Project\u2026", "Open Project\u2026"};
    auto* welcome = app->showWelcome();
    // From the first show on, before anything else ran, and again once the list of recent
    // projects changed the rows' order.
    EXPECT_EQ(buttonsRead(*welcome), actions);
    QCoreApplication::processEvents();
    EXPECT_EQ(buttonsRead(*welcome), actions);
    project("Alpha");
    app->showProject(scratch / "Alpha");
    app->showWelcome();
    EXPECT_EQ(buttonsRead(*welcome), actions);
    test::spinFor(50);
    EXPECT_EQ(buttonsRead(*welcome), actions);
    EXPECT_EQ(welcome->actionTitles(), (QStringList{"New Project\u2026", "Open Project\u2026", "Create Sample Project", "Data Library"}));
}

TEST_F(WelcomeLayout, AnEngineFailureIsShownWholeWithinItsInsets) {
    auto* welcome = app->showWelcome();
    ASSERT_TRUE(test::spinUntil([&] { return app->model().engineStatus().state != kit::EngineStatus::State::starting; }));
    const struct {
        const char* message;
    } cases[] = {
        {"qlm was not found."},
        {"The engine could not be started: qlm was not found beside the application, so no project can run."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        welcome->showStatus(kit::EngineStatus::failed(QString::fromUtf8(c.message)));
        test::spinFor(30);
        QLabel* line = welcome->findChild<QLabel*>(QStringLiteral("engineStatus"));
        ASSERT_NE(line, nullptr);
        const QRect shown = inWindow(*welcome, line);
        const QRect content = welcome->centralWidget()->geometry();
        EXPECT_GE(shown.left(), 24);
        EXPECT_LE(shown.right(), 400 - 24) << "inside the left column's insets";
        EXPECT_GE(shown.top(), content.top());
        EXPECT_LE(shown.bottom(), content.bottom() - 16 + 1) << "16 points above the bottom edge";
        // Tall enough for the lines its text takes at its width, and those are at most two.
        const int needed = line->heightForWidth(line->width());
        EXPECT_GE(line->height(), needed);
        EXPECT_LE(needed, 2 * line->fontMetrics().lineSpacing() + 2);
        // Nothing else in the column is drawn over it.
        for (auto* row : drawnRows(*welcome)) EXPECT_FALSE(inWindow(*welcome, row).intersects(shown));
    }
}

}  // namespace
