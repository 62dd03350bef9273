// The project window as assistive technology reads it, through the same accessibility tree the
// desktop's bridge hands to screen readers: every control on screen has a name, the navigator's
// selection follows the keys, tabs are page tabs that switch when toggled, a finished run is
// announced, and the painted views give their figures as text.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "ShellFixture.h"
#include "app/Design/AccessibleElement.h"
#include "app/Design/Bars.h"
#include "app/Design/LiveRegion.h"
#include "app/History/RunTable.h"
#include "app/Results/EquityPanel.h"
#include "app/Results/ReturnsTab.h"
#include "app/Results/SummaryTab.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/ProjectWindow.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Design/TextMarks.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm;
using namespace qm::app;

namespace {

// A control a person acts on, which a screen reader must be able to name.
bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::HotkeyField: return true;
    default: return false;
    }
}

// Walks the visible part of the tree under `root` depth first; `visit` gets each interface and
// its path of names. Lists, tables and trees are read as wholes (their cells are data), and so
// are the controls made of parts (a spin box's text, a combo box's list).
void walk(QAccessibleInterface* root, const QString& path, const std::function<void(QAccessibleInterface*, const QString&)>& visit,
          int depth = 0) {
    if (!root || !root->isValid() || depth > 60) return;
    if (root->state().invisible) return;
    const QString here = path + QStringLiteral(" / ") + QString::number(int(root->role()), 16) + QStringLiteral(":") +
                         root->text(QAccessible::Name);
    visit(root, here);
    const auto role = root->role();
    if (role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::SpinBox ||
        role == QAccessible::ComboBox)
        return;
    for (int i = 0; i < root->childCount(); ++i) walk(root->child(i), here, visit, depth + 1);
}

QAccessibleInterface* find(QAccessibleInterface* root, QAccessible::Role role, const QString& name) {
    QAccessibleInterface* found = nullptr;
    walk(root, {}, [&](QAccessibleInterface* i, const QString&) {
        if (!found && i->role() == role && i->text(QAccessible::Name) == name) found = i;
    });
    return found;
}

std::vector<QAccessibleInterface*> childrenOf(QAccessibleInterface* parent, QAccessible::Role role) {
    std::vector<QAccessibleInterface*> out;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (auto* c = parent->child(i); c && c->role() == role) out.push_back(c);
    return out;
}

class AccessibilityWindowTest : public test::ShellTest {};

}  // namespace

TEST_F(AccessibilityWindowTest, EveryControlOnScreenHasANameWithARunShown) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    // The Summary, then every other tab of the run: each page's controls are named.
    for (kit::RunTab tab : kit::RunTabInfo::allCases) {
        m.tabs().setRunTab(tab);
        ASSERT_TRUE(test::spinUntil([&] { return paneShows(w); }, 60000));
        test::spinFor(200);
        QStringList unnamed;
        walk(QAccessible::queryAccessibleInterface(w), {}, [&](QAccessibleInterface* i, const QString& path) {
            if (interactive(i->role()) && i->text(QAccessible::Name).trimmed().isEmpty()) unnamed << path;
        });
        EXPECT_TRUE(unnamed.isEmpty()) << kit::RunTabInfo::title(tab) << ":\n" << unnamed.join('\n').toStdString();
    }
    // The containers a control is found in are named as the window calls them.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w);
    for (const char* pane : {"Navigator", "Main pane", "Results", "Editor", "Inspector"})
        EXPECT_NE(find(window, QAccessible::Pane, pane), nullptr) << pane;
    w->close();
}

TEST_F(AccessibilityWindowTest, ArrowKeysInTheNavigatorChangeWhatRunWouldRun) {
    ProjectWindow* w = openStarted(sample(), QSize(1280, 800));
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    auto* navigator = w->findChild<Navigator*>();
    ASSERT_NE(navigator, nullptr);
    QTreeWidget* list = navigator->list();
    ASSERT_TRUE(test::spinUntil([&] {
        return list->currentItem() && list->currentItem()->text(0) == QStringLiteral("rsi2_pullback");
    }, 10000));
    list->setFocus();
    // Up and down move through the scripts as listed; each row reached is the window's selection,
    // and the one Run (Ctrl+R) would run, without Return.
    const auto& scripts = m.scripts();
    auto at = std::find_if(scripts.begin(), scripts.end(), [](const kit::ScriptFile& s) { return s.name() == "rsi2_pullback"; });
    ASSERT_NE(at, scripts.end());
    ASSERT_NE(at, scripts.begin()) << "the sample lists a script before rsi2_pullback";
    const std::string above = std::prev(at)->relativePath;
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_TRUE(test::spinUntil([&] { return m.running().runTarget() && m.running().runTarget()->relativePath == above; }, 5000))
        << (m.running().runTarget() ? m.running().runTarget()->relativePath : std::string("no target"));
    EXPECT_EQ(m.selection(), kit::SidebarItem::script(above));
    test::spinFor(50);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return m.running().runTarget() && m.running().runTarget()->relativePath == "rsi2_pullback.qlm"; }, 5000));
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("rsi2_pullback"));
    w->close();
}

TEST_F(AccessibilityWindowTest, ATabToggledThroughItsActionSwitchesThePageAndIsTheOnlyOneChecked) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w);
    QAccessibleInterface* list = find(window, QAccessible::PageTabList, QStringLiteral("Run tabs"));
    ASSERT_NE(list, nullptr);
    const auto tabs = childrenOf(list, QAccessible::PageTab);
    ASSERT_EQ(tabs.size(), kit::RunTabInfo::allCases.size());
    for (kit::RunTab want : {kit::RunTab::trades, kit::RunTab::returns, kit::RunTab::overview}) {
        const QString title = QString::fromLatin1(kit::RunTabInfo::title(want));
        auto tab = std::find_if(tabs.begin(), tabs.end(), [&](QAccessibleInterface* t) { return t->text(QAccessible::Name) == title; });
        ASSERT_NE(tab, tabs.end()) << title.toStdString();
        ASSERT_NE((*tab)->actionInterface(), nullptr);
        (*tab)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_TRUE(test::spinUntil([&] { return m.tabs().runTab() == want && paneShows(w); }, 60000)) << title.toStdString();
        int checked = 0;
        QString which;
        for (auto* t : childrenOf(find(QAccessible::queryAccessibleInterface(w), QAccessible::PageTabList, QStringLiteral("Run tabs")),
                                  QAccessible::PageTab))
            if (t->state().checked) {
                ++checked;
                which = t->text(QAccessible::Name);
            }
        EXPECT_EQ(checked, 1) << title.toStdString();
        EXPECT_EQ(which, title);
        // Toggling the checked tab again leaves it checked and the page where it is.
        (*tab)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        test::spinFor(50);
        EXPECT_EQ(m.tabs().runTab(), want);
        EXPECT_TRUE((*tab)->state().checked);
    }
    w->close();
}

TEST_F(AccessibilityWindowTest, AFinishedRunIsAnnouncedThroughTheLiveRegion) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    LiveRegion* region = w->liveRegion();
    ASSERT_NE(region, nullptr);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(region);
    ASSERT_NE(spoken, nullptr);
    const QString first = spoken->text(QAccessible::Name);
    EXPECT_TRUE(first.startsWith(QStringLiteral("rsi2_pullback finished. CAGR "))) << first.toStdString();
    EXPECT_TRUE(first.endsWith('.'));
    EXPECT_FALSE(spoken->state().invisible);
    // A status line: the polite live role, read out when its text changes without taking the focus.
    EXPECT_EQ(spoken->role(), QAccessible::StatusBar);
    EXPECT_FALSE(spoken->state().focusable);
    // The region is in the window's tree, where a screen reader finds it.
    bool inTree = false;
    walk(QAccessible::queryAccessibleInterface(w), {}, [&](QAccessibleInterface* i, const QString&) {
        if (i->object() == region) inTree = true;
    });
    EXPECT_TRUE(inTree);
    // A second script's run changes what it says.
    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("ma_trend.qlm"));
    ASSERT_TRUE(m.selectedScript());
    m.running().runCurrent(*m.selectedScript(), m.file().run);
    ASSERT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun() && region->text().startsWith("ma_trend finished."); }, 300000))
        << region->text().toStdString();
    EXPECT_EQ(spoken->text(QAccessible::Name), region->text());
    w->close();
}

TEST_F(AccessibilityWindowTest, PaintedViewsGiveTheirFiguresAsText) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);

    // The equity chart's summary ends with the benchmark's closing value in dollars.
    auto* summary = qobject_cast<SummaryTab*>(pane(w)->tabWidget());
    ASSERT_NE(summary, nullptr);
    EquityPanel* equity = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (equity = summary->findChild<EquityPanel*>()) != nullptr; }, 60000));
    QString chartSummary;
    for (QWidget* c : equity->findChildren<QWidget*>())
        if (c->accessibleName() == QStringLiteral("Equity chart")) chartSummary = c->accessibleDescription();
    EXPECT_TRUE(chartSummary.startsWith(QStringLiteral("From $"))) << chartSummary.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" SYNSPY ended at \\$[0-9,]+\\.$")).match(chartSummary).hasMatch())
        << chartSummary.toStdString();

    // The path bar: one element per crumb, labelled with its title, in order.
    auto* path = w->findChild<PathBar*>();
    ASSERT_NE(path, nullptr);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(path);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Path"));
    QStringList crumbs;
    for (int i = 0; i < bar->childCount(); ++i)
        if (bar->child(i)->role() == QAccessible::StaticText) crumbs << bar->child(i)->text(QAccessible::Name);
    // Each read as drawn, without the marks that fence a name off where it is drawn.
    QStringList titles, plainTitles;
    for (const auto& c : path->crumbs()) {
        titles << c.title;
        plainTitles << kit::TextMarks::plain(c.title);
    }
    EXPECT_EQ(crumbs, plainTitles);
    EXPECT_TRUE(titles.contains(kit::TextMarks::isolated(QStringLiteral("rsi2_pullback.qlm"))));
    EXPECT_TRUE(crumbs.contains(QStringLiteral("rsi2_pullback.qlm")));

    // Returns: a tile per month and year read as its tooltip says, a row per year with its figures.
    m.tabs().setRunTab(kit::RunTab::returns);
    ReturnsTab* returns = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        returns = paneShows(w) ? qobject_cast<ReturnsTab*>(pane(w)->tabWidget()) : nullptr;
        return returns && !returns->yearTable()->cells().empty() && returns->heatmap()->sizeHint().height() > 20;
    }, 60000));
    QAccessibleInterface* heat = QAccessible::queryAccessibleInterface(returns->heatmap());
    EXPECT_EQ(heat->text(QAccessible::Name), QStringLiteral("Monthly returns"));
    ASSERT_GT(heat->childCount(), 13);
    // The first year's tiles in order: twelve months, then the year; each name is the tooltip
    // without the click hint, lines joined.
    for (int month : {1, 6, 12, 13}) {
        QString help = returns->heatmap()->helpAt(0, month);
        help = help.section(QStringLiteral("\nClick to inspect"), 0, 0).replace('\n', QStringLiteral(", "));
        EXPECT_EQ(heat->child(month - 1)->text(QAccessible::Name), help) << month;
    }
    QAccessibleInterface* years = QAccessible::queryAccessibleInterface(returns->yearTable());
    EXPECT_EQ(years->text(QAccessible::Name), QStringLiteral("Yearly returns"));
    const auto cells = returns->yearTable()->cells();
    ASSERT_EQ(years->childCount(), int(cells.size()));
    const QStringList head = returns->yearTable()->headers();
    QAccessibleInterface* firstYear = years->child(0);
    EXPECT_TRUE(firstYear->text(QAccessible::Name).startsWith(cells[0][0].section(' ', 0, 0)));
    const QString figures = firstYear->text(QAccessible::Value);
    EXPECT_TRUE(figures.contains(head[1] + QStringLiteral(" ") + cells[0][1])) << figures.toStdString();
    EXPECT_TRUE(figures.contains(head.back() + QStringLiteral(" ") + cells[0].back())) << figures.toStdString();

    // The parameter stepper reads its field's value, not a count of its own, and the parameter's
    // range; it is named apart from its field.
    bool sawStepper = false;
    walk(QAccessible::queryAccessibleInterface(w), {}, [&](QAccessibleInterface* i, const QString&) {
        if (i->role() != QAccessible::SpinBox || i->text(QAccessible::Name) != QStringLiteral("Step entry_level")) return;
        sawStepper = true;
        // Its field: the editable text of the same name in the same row.
        QString fieldText;
        for (int k = 0; i->parent() && k < i->parent()->childCount(); ++k) {
            QAccessibleInterface* sibling = i->parent()->child(k);
            if (sibling->role() == QAccessible::EditableText && sibling->text(QAccessible::Name) == QStringLiteral("entry_level"))
                fieldText = sibling->text(QAccessible::Value);
        }
        EXPECT_FALSE(fieldText.isEmpty());
        EXPECT_EQ(i->text(QAccessible::Value), fieldText);
        QAccessibleValueInterface* value = i->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toDouble(), fieldText.toDouble());
        EXPECT_LT(value->minimumValue().toDouble(), value->maximumValue().toDouble());
        EXPECT_LE(value->minimumValue().toDouble(), value->currentValue().toDouble());
        EXPECT_GE(value->maximumValue().toDouble(), value->currentValue().toDouble());
    });
    EXPECT_TRUE(sawStepper);
    w->close();
}

TEST_F(AccessibilityWindowTest, NamesReadAsShownWithoutIsolationMarksAndEachRunButtonSaysWhereItIs) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    const auto marked = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    };
    for (kit::RunTab tab : {kit::RunTab::overview, kit::RunTab::trades}) {
        m.tabs().setRunTab(tab);
        ASSERT_TRUE(test::spinUntil([&] { return paneShows(w); }, 60000));
        test::spinFor(200);
        QStringList withMarks, runButtons;
        walk(QAccessible::queryAccessibleInterface(w), {}, [&](QAccessibleInterface* i, const QString& path) {
            for (auto t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
                if (marked(i->text(t))) withMarks << path + QStringLiteral(" = ") + i->text(t);
            if (i->role() == QAccessible::Button && i->text(QAccessible::Name).startsWith(QStringLiteral("Run")))
                runButtons << i->text(QAccessible::Name);
        });
        EXPECT_TRUE(withMarks.isEmpty()) << withMarks.join('\n').toStdString();
        EXPECT_TRUE(runButtons.contains(QStringLiteral("Run (toolbar)"))) << runButtons.join(", ").toStdString();
        EXPECT_FALSE(runButtons.contains(QStringLiteral("Run")));
        EXPECT_EQ(runButtons.removeDuplicates(), 0) << runButtons.join(", ").toStdString();
    }
    // The status line names the script as drawn, with the marks kept where it is drawn.
    w->close();
}

TEST_F(AccessibilityWindowTest, TheRunsTablesPaintedCellsReadAsWords) {
    ProjectWindow* w = windowWithRun();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    m.tabs().showNavigator(kit::NavigatorTab::runs);
    RunTable* table = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        table = w->findChild<RunTable*>();
        return table && table->isVisible() && !table->shownIds().empty();
    }, 60000));
    const std::string run = table->shownIds().front();
    m.runsView().toggleFlag({run});
    ASSERT_TRUE(test::spinUntil([&] { return table->indexOf(run).data(Qt::AccessibleTextRole) == QStringLiteral("Flagged"); }, 10000));
    const QModelIndex at = table->indexOf(run);
    const auto said = [&](const char* column) {
        const int c = table->column(column);
        EXPECT_GE(c, 0) << column;
        return c < 0 ? QString() : at.siblingAtColumn(c).data(Qt::AccessibleTextRole).toString();
    };
    EXPECT_EQ(said("flag"), QStringLiteral("Flagged"));
    const QString equity = said("equity");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Equity (rose|fell) [0-9.,]+%$")).match(equity).hasMatch()) << equity.toStdString();
    const QString data = said("data");
    // The data goes by its library entry's name, never by its fingerprint.
    EXPECT_EQ(data, QStringLiteral("Data: Sample"));
    m.runsView().toggleFlag({run});
    ASSERT_TRUE(test::spinUntil([&] { return table->indexOf(run).data(Qt::AccessibleTextRole) == QStringLiteral("Not flagged"); }, 10000));
    w->close();
}
