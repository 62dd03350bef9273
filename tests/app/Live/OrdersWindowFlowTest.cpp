// The Orders tab of a run made in a project window on the sample project, with the real engine:
// the next session's orders with their totals, what can't be ordered, the candidates of the last
// close, Copy as CSV, the three exports shown in Files, and a script flat at every close that has
// no next-session orders.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "app/Orders/CandidatesSection.h"
#include "app/Orders/OrderExports.h"
#include "app/Orders/OrderGrid.h"
#include "app/Orders/OrdersTab.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/ResultsPane.h"
#include "app/Shell/MenuBar.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Shell/ShellFixture.h"
#include "core/io/Files.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectTabs.h"
#include "support/EmptyStateLook.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool showsVisible(QWidget* in, const QString& text) {
    for (auto* l : in->findChildren<QLabel*>())
        if (l->text() == text && l->isVisibleTo(in)) return true;
    return false;
}

class OrdersWindowFlow : public test::ShellTest {
protected:
    void TearDown() override {
        for (auto* w : app->projectWindows()) w->close();
        test::ShellTest::TearDown();
    }
    // The project's window, laid out off screen, once its data is open; null when it never opens.
    ProjectWindow* windowWithData(const fs::path& project) {
        ProjectWindow* w = app->showProject(project);
        if (!w) return nullptr;
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->resize(1400, 900);
        w->show();
        kit::ProjectModel& m = *w->session()->model();
        const bool open = test::spinUntil([&] { return m.projectData().openData().has_value(); }, 120000);
        EXPECT_TRUE(open) << "the project's data never opened";
        return open ? w : nullptr;
    }
    // The sample project's window, made in the home's Projects folder, once its data is open.
    ProjectWindow* sampleWindow() {
        auto made = app->model().createSampleProject(home() / "Projects" / "Sample");
        EXPECT_TRUE(test::spinUntil([&] { return made.isFinished(); }, 300000));
        return made.isFinished() ? windowWithData(made.result()) : nullptr;
    }
    // Runs the script through the Run command and shows the new run's Orders tab once it has an answer.
    OrdersTab* ordersOfNewRun(ProjectWindow* w, const std::string& script) {
        kit::ProjectModel& m = *w->session()->model();
        m.setSelection(kit::SidebarItem::script(script));
        MenuBar* menus = MenuBar::of(*w);
        EXPECT_TRUE(test::spinUntil([&] { return m.canRunSelection(); }, 60000)) << script;
        menus->refresh();
        const size_t before = m.runs().size();
        menus->action(kit::Command::run)->trigger();
        EXPECT_TRUE(m.jobs().activeRun()) << script;
        EXPECT_TRUE(test::spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
        EXPECT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
        EXPECT_TRUE(test::spinUntil([&] { return m.runs().size() > before && runPicked(m); }, 30000));
        m.tabs().setRunTab(kit::RunTab::orders);
        OrdersTab* tab = nullptr;
        EXPECT_TRUE(test::spinUntil([&] {
            tab = qobject_cast<OrdersTab*>(w->view()->pane()->results()->pane()->tabWidget());
            return tab && (tab->orders() || tab->failure());
        }, 120000));
        // The answer's page is shown by the layout a moment after it is made: wait for its title.
        EXPECT_TRUE(test::spinUntil([&] {
            return tab && (showsVisible(tab, "Next session") || showsVisible(tab, "No Next-Session Orders") ||
                           showsVisible(tab, QString::fromUtf8("Can\u2019t List the Orders")));
        }, 30000));
        return tab;
    }
};

TEST_F(OrdersWindowFlow, ARunsOrdersAreListedCopiedAndExportedAndAFlatScriptHasNone) {
    const fs::path folder = home() / "Projects" / "Sample";
    auto made = app->model().createSampleProject(folder);
    ASSERT_TRUE(test::spinUntil([&] { return made.isFinished(); }, 300000));
    // A script flat at every close: rsi2_pullback that never holds overnight.
    std::string flat = core::readFile(made.result() / "rsi2_pullback.qlm");
    const auto end = flat.rfind('}');
    ASSERT_NE(end, std::string::npos);
    flat.insert(end, "  flat at close\n");
    flat.replace(flat.find("RSI(2) pullback"), 15, "RSI(2) day trade");
    std::ofstream(made.result() / "rsi2_day_trade.qlm") << flat;

    ProjectWindow* w = windowWithData(made.result());
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = *w->session()->model();

    OrdersTab* tab = ordersOfNewRun(w, "rsi2_pullback.qlm");
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tab->orders()) << *tab->failure();
    const core::NextOrders orders = *tab->orders();
    EXPECT_FALSE(orders.live.value_or(false));
    ASSERT_FALSE(orders.orders.empty()) << "the sample's last close gives rsi2_pullback orders";
    EXPECT_TRUE(showsVisible(tab, "Next session"));
    EXPECT_TRUE(showsVisible(tab, "Orders"));
    EXPECT_TRUE(showsVisible(tab, "Market buys"));
    EXPECT_TRUE(showsVisible(tab, "Stops and limits"));
    EXPECT_EQ(showsVisible(tab, "Not ordered"), !orders.excluded.empty());
    ASSERT_NE(tab->candidates(), nullptr) << "a backtest lists its candidates at the last close";
    EXPECT_TRUE(showsVisible(tab, QString::fromUtf8("Hypothetical results, based on hindsight, not actual trading. Orders come "
                                             "from your script and your data. Verify before placing.")));

    // The order list ends where its pane ends, as every table does: the grid runs from the card's
    // leading edge to the trailing edge of the Export button above it, its Reason column takes the
    // width to spare, and its rule and a chosen row are drawn out to that edge.
    {
        auto* grid = tab->findChild<OrderGrid*>();
        ASSERT_NE(grid, nullptr);
        QWidget* pane = tab->exportButton();
        const int gridRight = grid->mapTo(tab, QPoint(grid->width(), 0)).x();
        const int paneRight = pane->mapTo(tab, QPoint(pane->width(), 0)).x();
        EXPECT_NEAR(gridRight, paneRight, 3);
        const int reason = grid->columnCount() - 1;
        EXPECT_EQ(grid->headers().at(reason), QStringLiteral("Reason"));
        const QRect reasonCell = grid->cellRect(0, reason);
        EXPECT_NEAR(reasonCell.right() + 1, grid->width(), 1);
        EXPECT_GT(reasonCell.width(), grid->sizeHint().width() - reasonCell.left() - 8 + 40)
            << "a pane wider than the orders leaves its spare width to the reasons";
        ASSERT_GE(grid->rowCount(), 2);
        grid->selectRow(0);
        const QImage drawn = grid->grab().toImage();
        grid->clearSelection();
        const int edge = drawn.width() - 3 * int(drawn.devicePixelRatio());
        const QRgb ground = drawn.pixel(edge, 1);
        bool rule = false;
        for (int y = 0; y < grid->cellRect(0, 0).top() * drawn.devicePixelRatio(); ++y) rule = rule || drawn.pixel(edge, y) != ground;
        EXPECT_TRUE(rule) << "the rule under the titles reaches the pane's edge";
        const qreal ratio = drawn.devicePixelRatio();
        const QRgb chosen = drawn.pixel(edge, int(grid->cellRect(0, reason).center().y() * ratio));
        const QRgb plain = drawn.pixel(edge, int(grid->cellRect(1, reason).center().y() * ratio));
        EXPECT_NE(chosen, plain) << "a chosen row is shaded out to the pane's edge";
    }

    // In the least window the grid still shows every column inside the page, nothing scrolled out
    // of view: the names under the tickers are cut and the reasons wrap, the tickers, the figures
    // and every word of the reasons drawn, and the Export button in view.
    {
        w->resize(ProjectWindow::minimumWindowWidth, ProjectWindow::minimumWindowHeight);
        auto* grid = tab->findChild<OrderGrid*>();
        ASSERT_NE(grid, nullptr);
        QWidget* viewport = grid->parentWidget();
        ASSERT_TRUE(test::spinUntil([&] { return w->width() == ProjectWindow::minimumWindowWidth && grid->width() < 600; }, 5000))
            << grid->width();
        QCoreApplication::processEvents();
        EXPECT_LE(grid->width(), viewport->width()) << "the grid scrolls sideways in the least window";
        const int reason = grid->columnCount() - 1;
        for (int r = 0; r < grid->rowCount(); ++r) {
            EXPECT_LE(grid->cellRect(r, reason).right(), viewport->width() - 1) << "row " << r;
            EXPECT_EQ(grid->shownLines(r, 0).front(), grid->cellTexts(r).at(0).split('\n').front()) << "row " << r;
            EXPECT_EQ(grid->shownLines(r, reason).join(' '), grid->cellTexts(r).at(reason)) << "row " << r;
        }
        QWidget* exportButton = tab->exportButton();
        EXPECT_LE(exportButton->mapTo(tab, QPoint(exportButton->width(), 0)).x(), tab->width()) << "the Export button is out of view";
        w->resize(1400, 900);
        ASSERT_TRUE(test::spinUntil([&] { return w->width() == 1400 && grid->width() > 800; }, 5000));
    }

    // Copy as CSV: the engine's order list on the clipboard.
    QApplication::clipboard()->setText("before");
    bool copied = false;
    QObject::connect(tab, &OrdersTab::copied, [&] { copied = true; });
    tab->copyButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return copied; }, 60000));
    const QString list = QApplication::clipboard()->text();
    EXPECT_TRUE(list.startsWith("strategy,")) << list.toStdString();
    EXPECT_EQ(list.trimmed().count('\n'), qsizetype(orders.orders.size()));

    // Export: the order list, the basket and a template of the user's own, each written by the
    // engine where the user chose and shown in Files.
    const fs::path out = scratch / "exports";
    fs::create_directories(out);
    { std::ofstream(out / "mine.tmpl") << "after {{after}}\n{{#orders}}\n{{ticker}}\n{{/orders}}\n"; }
    std::optional<QString> chosen;
    std::vector<std::string> proposed, revealed, alerts;
    auto* exports = new OrderExports(
        w, w, m.live(),
        [&](const kit::OrderExport::SavePanel& p) {
            proposed.push_back(p.fileName);
            return chosen;
        },
        [&] { return std::optional(QString::fromStdString((out / "mine.tmpl").string())); },
        [&](const QString& f) { revealed.push_back(f.toStdString()); },
        [&](const QString&, const QString& text) { alerts.push_back(text.toStdString()); });
    tab->setExports(exports);
    auto exportWith = [&](const QString& item, const fs::path& file) {
        chosen = QString::fromStdString(file.string());
        bool over = false;
        auto a = QObject::connect(exports, &OrderExports::written, [&] { over = true; });
        auto b = QObject::connect(exports, &OrderExports::failed, [&] { over = true; });
        QAction* action = nullptr;
        for (QAction* x : tab->exportButton()->menu()->actions())
            if (x->text() == item) action = x;
        EXPECT_NE(action, nullptr) << item.toStdString();
        if (action) action->trigger();
        EXPECT_TRUE(test::spinUntil([&] { return over; }, 60000)) << item.toStdString();
        QObject::disconnect(a);
        QObject::disconnect(b);
    };
    ASSERT_TRUE(tab->exportButton()->isEnabled());
    exportWith(QString::fromUtf8("Order List (CSV)\u2026"), out / "list.csv");
    exportWith(QString::fromUtf8("Interactive Brokers Basket\u2026"), out / "basket.csv");
    exportWith(QString::fromUtf8("Choose Template File\u2026"), out / "mine.txt");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(proposed, (std::vector<std::string>{"rsi2_pullback orders " + orders.after + ".csv",
                                                  "rsi2_pullback basket " + orders.after + ".csv",
                                                  "rsi2_pullback orders " + orders.after + ".csv"}));
    EXPECT_EQ(revealed, (std::vector<std::string>{(out / "list.csv").string(), (out / "basket.csv").string(),
                                                  (out / "mine.txt").string()}));
    EXPECT_EQ(readText(out / "list.csv"), list.toStdString());
    EXPECT_EQ(readText(out / "basket.csv").substr(0, 15), "Action,Quantity");
    EXPECT_EQ(readText(out / "mine.txt").substr(0, 6 + orders.after.size()), "after " + orders.after);

    // The script renamed while its run's orders show: the files proposed next carry its new name.
    const auto script = std::find_if(m.scripts().begin(), m.scripts().end(),
                                     [](const kit::ScriptFile& s) { return s.relativePath == "rsi2_pullback.qlm"; });
    ASSERT_NE(script, m.scripts().end());
    m.scriptActions().renameScript(*script, "rsi_dip");
    ASSERT_EQ(qobject_cast<OrdersTab*>(w->view()->pane()->results()->pane()->tabWidget()), tab)
        << "the rename showed another Orders tab";
    exportWith(QString::fromUtf8("Order List (CSV)\u2026"), out / "renamed.csv");
    exportWith(QString::fromUtf8("Interactive Brokers Basket\u2026"), out / "renamed-basket.csv");
    ASSERT_EQ(proposed.size(), 5u);
    EXPECT_EQ(proposed[3], "rsi_dip orders " + orders.after + ".csv");
    EXPECT_EQ(proposed[4], "rsi_dip basket " + orders.after + ".csv");
    EXPECT_EQ(readText(out / "renamed.csv"), list.toStdString());

    // A script flat at every close has nothing to place in the next session.
    OrdersTab* none = ordersOfNewRun(w, "rsi2_day_trade.qlm");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->orders());
    EXPECT_TRUE(none->noOrders()) << none->failure().value_or("no failure");
    EXPECT_TRUE(showsVisible(none, "No Next-Session Orders"));
    EXPECT_EQ(test::shownSymbol(none, "No Next-Session Orders"), "clock");
}

// The run's data leaves the library (its folder moved in a file manager) while its Orders tab
// shows: the tab says what the window says of the data instead of the engine's words about a store
// it can no longer open, and lists the orders again once the folder is back.
TEST_F(OrdersWindowFlow, TheOrdersSayWhyWhileTheProjectsDataIsAway) {
    ProjectWindow* w = sampleWindow();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = *w->session()->model();
    OrdersTab* tab = ordersOfNewRun(w, "rsi2_pullback.qlm");
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tab->orders()) << *tab->failure();

    auto& library = app->model().dataLibraryModel();
    ASSERT_TRUE(m.file().data);
    const fs::path entry = library.library().entryFolder(*m.file().data);
    const fs::path away = home() / "away";
    fs::rename(entry, away);
    // As the application does when the person comes back to it: the library is read again and the
    // window hears that its entries changed.
    library.reload();
    m.projectData().dataLibraryChanged();
    const std::string sentence = "The data \u201c" + *m.file().data + "\u201d is not in the data library.";
    EXPECT_TRUE(test::spinUntil([&] { return !tab->orders() && tab->failure() == std::optional(sentence); }, 60000))
        << tab->failure().value_or("(no failure)");
    EXPECT_TRUE(test::spinUntil([&] { return showsVisible(tab, QString::fromStdString(sentence)); }, 10000));

    fs::rename(away, entry);
    library.reload();
    m.projectData().dataLibraryChanged();
    EXPECT_TRUE(test::spinUntil([&] { return tab->orders().has_value(); }, 120000)) << tab->failure().value_or("");
    EXPECT_TRUE(test::spinUntil([&] { return showsVisible(tab, "Next session"); }, 30000));
}

// A run of a script renamed since is the renamed script's: its orders are proposed under the
// script's name now, not under the old name its folder still carries.
TEST_F(OrdersWindowFlow, ARenamedScriptsRunProposesItsOrdersUnderTheNewName) {
    ProjectWindow* w = sampleWindow();
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = *w->session()->model();
    QPointer<OrdersTab> before = ordersOfNewRun(w, "rsi2_pullback.qlm");
    ASSERT_TRUE(before && before->orders()) << (before ? before->failure().value_or("") : "no tab");
    const std::string run = m.selectedRun()->id();
    const std::string after = before->orders()->after;

    const fs::path mine = home() / "mine.tmpl";
    { std::ofstream(mine) << "{{#orders}}\n{{ticker}}\n{{/orders}}\n"; }
    std::vector<std::string> proposed;
    auto* exports = new OrderExports(
        w, w, m.live(),
        [&](const kit::OrderExport::SavePanel& p) -> std::optional<QString> {
            proposed.push_back(p.fileName);
            return std::nullopt;  // cancelled: nothing is written
        },
        [&] { return std::optional(QString::fromStdString(mine.string())); });
    const auto proposals = [&](OrdersTab* tab) {
        proposed.clear();
        tab->setExports(exports);
        for (QAction* x : tab->exportButton()->menu()->actions())
            if (!x->isSeparator()) x->trigger();
        return proposed;
    };

    const auto script = std::find_if(m.scripts().begin(), m.scripts().end(),
                                     [](const kit::ScriptFile& s) { return s.relativePath == "rsi2_pullback.qlm"; });
    ASSERT_NE(script, m.scripts().end());
    ASSERT_EQ(m.scriptActions().renameScript(*script, "pullback_two").name(), "pullback_two");
    ASSERT_EQ(m.runEntry(run)->script, "pullback_two");
    const std::vector<std::string> renamed{"pullback_two orders " + after + ".csv", "pullback_two basket " + after + ".csv",
                                           "pullback_two orders " + after + ".csv"};
    // The tab shown for the run as the script was renamed.
    ASSERT_TRUE(before) << "the run's Orders tab went with the rename";
    EXPECT_EQ(proposals(before), renamed);
    // Shown again from the project's page, the run's tab proposes the same.
    m.setSelection(kit::SidebarItem::script("pullback_two.qlm"));
    m.setSelection(kit::SidebarItem::run(run));
    m.tabs().setRunTab(kit::RunTab::orders);
    OrdersTab* tab = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        tab = qobject_cast<OrdersTab*>(w->view()->pane()->results()->pane()->tabWidget());
        return tab && tab->orders();
    }, 120000));
    EXPECT_EQ(proposals(tab), renamed);
}

}  // namespace
