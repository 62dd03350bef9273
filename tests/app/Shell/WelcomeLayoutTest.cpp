// The welcome window as it is drawn: its action rows once each, one under the other, and the
// engine line whole inside the window whatever it says; and as a screen reader reads it: each
// action row once, no button without a name.
#include <gtest/gtest.h>

#include <QTest>

#include <QAccessible>
#include <QLabel>
#include <QImage>
#include <QListWidget>
#include <algorithm>
#include <functional>

#include "ShellFixture.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/WelcomeWindow.h"
#include "kit/Model/Project.h"
#include "support/EmptyStateLook.h"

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

// A row the keyboard stands on opens with Return (and Enter), as Space opens it: "Data Library"
// brings up the library's window and leaves the welcome window.
TEST_F(WelcomeLayout, ReturnOnAnActionRowOpensIt) {
    auto* welcome = app->showWelcome();
    QCoreApplication::processEvents();
    WelcomeAction* library = nullptr;
    for (auto* row : drawnRows(*welcome))
        if (row->title() == QStringLiteral("Data Library")) library = row;
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(app->dataLibraryWindow(), nullptr);
    library->setFocus(Qt::TabFocusReason);
    QTest::keyClick(library, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return app->dataLibraryWindow() && app->dataLibraryWindow()->isVisible(); }, 3000));
    EXPECT_TRUE(welcome->isVisible());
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

// With no recent project, the column shows the empty state every pane shows: its symbol, a title no
// bolder than the design system's and the sentence in the secondary ink; a project opened fills
// the list in its place.
TEST_F(WelcomeLayout, NoRecentProjectsIsTheEmptyStateOfEveryPane) {
    const QString sentence = QStringLiteral("Projects you open appear here. Drop a project folder on this window to open it.");
    WelcomeWindow window(*app);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(window.recentList()->count(), 0);
    EXPECT_EQ(test::emptyStateDiffers(&window, QStringLiteral("No Recent Projects"), sentence), "");
    // The symbol stands over the title, centred with it in the column.
    QLabel* title = test::shownLabel(&window, QStringLiteral("No Recent Projects"));
    ASSERT_NE(title, nullptr);
    const QRect titleAt = inWindow(window, title);
    bool symbol = false;
    for (QLabel* l : window.findChildren<QLabel*>()) {
        if (l->pixmap().isNull() || !l->isVisibleTo(&window)) continue;
        const QRect at = inWindow(window, l);
        if (at.bottom() <= titleAt.top() && at.bottom() > titleAt.top() - 24 && std::abs(at.center().x() - titleAt.center().x()) <= 2)
            symbol = true;
    }
    EXPECT_TRUE(symbol) << "no symbol over the title";

    app->model().noteOpened(smallProject("Small"));
    ASSERT_TRUE(test::spinUntil([&] { return window.recentList()->count() == 1; }));
    EXPECT_EQ(test::shownLabel(&window, QStringLiteral("No Recent Projects")), nullptr);
}

// A recent project's data line leads with its mark, drawn: the data symbol apart from the name
// (blank columns between them), or for a name the library lacks the warning triangle in the
// warning colour, brighter than the warning ink of its text.
TEST_F(WelcomeLayout, ARecentProjectsDataLineLeadsWithItsMark) {
    const auto present = smallProject("Small");
    kit::ProjectFile file;
    file.data = "Gone";
    const auto missing = kit::Project::create(scratch / "Gone", file).folder;
    app->model().noteOpened(present);
    app->model().noteOpened(missing);
    WelcomeWindow window(*app);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QListWidget* list = window.recentList();
    ASSERT_TRUE(test::spinUntil([&] { return list->count() == 2; }));
    list->clearSelection();
    list->setCurrentRow(-1);
    QApplication::processEvents();
    const QImage image = list->grab().toImage();
    const QFontMetrics caption(Fonts::style(TextStyle::caption));
    for (int row = 0; row < 2; ++row) {
        const bool lacking = list->item(row)->toolTip().contains(QStringLiteral("not in the data library"));
        SCOPED_TRACE(lacking ? "missing" : "present");
        const QRect r = list->visualItemRect(list->item(row)).translated(list->viewport()->pos());
        // The third line: the bottom caption line of the row's centred text, right of the folder icon.
        const int left = r.left() + 4 + 32 + 8;
        const QRect line(left, r.bottom() - 3 - 1 - caption.height() - 2, r.right() - left, caption.height() + 3);
        // The ground the row is drawn on (the column's fill shows through the list), at the line's far end.
        const QColor base = image.pixelColor(line.right() - 1, line.center().y());
        std::vector<bool> inked(size_t(line.width()), false);
        double warm = 0;
        const QColor warning = Palette::warning(list->palette());
        for (int x = 0; x < line.width(); ++x)
            for (int y = line.top(); y <= line.bottom(); ++y) {
                const QColor c = image.pixelColor(line.left() + x, y);
                if (Palette::contrast(c, base) > 1.6) inked[size_t(x)] = true;
                const int d = std::abs(c.red() - warning.red()) + std::abs(c.green() - warning.green()) + std::abs(c.blue() - warning.blue());
                if (d < 60) warm += 1;
            }
        const auto first = std::find(inked.begin(), inked.end(), true);
        ASSERT_NE(first, inked.end()) << "the data line is drawn";
        EXPECT_LE(first - inked.begin(), 2) << "the mark starts the line";
        if (lacking) {
            EXPECT_GE(warm, 6) << "the triangle in the warning colour";
        } else {
            // After the mark, a gap of at least three blank columns before the name.
            int blank = 0, widest = 0;
            for (auto it = first; it != inked.end() && it - first < caption.height() + 6; ++it) {
                blank = *it ? 0 : blank + 1;
                widest = std::max(widest, blank);
            }
            EXPECT_GE(widest, 3);
        }
    }
}

}  // namespace
