// The Orders tab's export menu on a run the real engine made: the basket's panel, the written file
// shown in the file manager, a cancelled panel that writes nothing, and a bad template's alert.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "PageModels.h"
#include "app/Orders/OrderExports.h"
#include "app/Orders/OrdersTab.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "RunProjectTest.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

class OrderExportsTest : public test::RunProjectTest {
protected:
    static void SetUpTestSuite() { makeRun("order-exports"); }
    void SetUp() override {
        RunProjectTest::SetUp();
        exports_ = new app::OrderExports(
            model_.get(), nullptr, model_->live(),
            [this](const kit::OrderExport::SavePanel& p) {
                panels_.push_back(p);
                return chosen_;
            },
            [this] { return template_; }, [this](const QString& f) { revealed_.push_back(f.toStdString()); },
            [this](const QString&, const QString& text) { alerts_.push_back(text.toStdString()); });
        tab_ = std::make_unique<app::OrdersTab>(test::ordersTabModels(*model_), dir_->path() / "run", core::Currency::usd());
        tab_->setExports(exports_);
        tab_->load();
        ASSERT_TRUE(test::spinFor([this] { return tab_->orders() || tab_->failure(); }));
        ASSERT_TRUE(tab_->orders()) << *tab_->failure();
    }
    void TearDown() override {
        tab_.reset();
        RunProjectTest::TearDown();
    }
    QAction* item(const QString& text) {
        for (QAction* a : tab_->exportButton()->menu()->actions())
            if (a->text() == text) return a;
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }
    // Triggers a menu item and waits until the export has been written or has failed.
    void exportWith(const QString& text) {
        bool over = false;
        auto a = QObject::connect(exports_, &app::OrderExports::written, [&] { over = true; });
        auto b = QObject::connect(exports_, &app::OrderExports::failed, [&] { over = true; });
        item(text)->trigger();
        if (chosen_) { EXPECT_TRUE(test::spinFor([&] { return over; })); }
        QObject::disconnect(a);
        QObject::disconnect(b);
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    app::OrderExports* exports_ = nullptr;
    std::unique_ptr<app::OrdersTab> tab_;
    std::optional<QString> chosen_;
    std::optional<QString> template_;
    std::vector<kit::OrderExport::SavePanel> panels_;
    std::vector<std::string> revealed_, alerts_;
};

}  // namespace

TEST_F(OrderExportsTest, TheMenuWritesABasketAndShowsIt) {
    const auto& n = *tab_->orders();
    ASSERT_FALSE(n.orders.empty());
    ASSERT_TRUE(n.isDue());
    QStringList items;
    for (QAction* a : tab_->exportButton()->menu()->actions()) items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"Order List (CSV)\u2026", "Interactive Brokers Basket\u2026", "-", "Choose Template File\u2026"}));
    EXPECT_TRUE(tab_->exportButton()->isEnabled());
    EXPECT_EQ(tab_->exportButton()->toolTip(), "Write these orders for your broker");

    const fs::path out = folder_ / "basket.csv";
    chosen_ = QString::fromStdString(out.string());
    exportWith("Interactive Brokers Basket\u2026");
    ASSERT_EQ(panels_.size(), 1u);
    EXPECT_EQ(panels_[0].title, "Export Interactive Brokers Basket");
    EXPECT_EQ(panels_[0].fileName, "run basket " + n.after + ".csv");  // the folder's name, not a run name
    EXPECT_TRUE(alerts_.empty()) << alerts_.front();
    EXPECT_EQ(revealed_, std::vector<std::string>{out.string()});
    EXPECT_EQ(read(out).substr(0, 15), "Action,Quantity");

    // The order list, named after the name the tab is given.
    tab_->setScript("My: account");
    const fs::path list = folder_ / "list.csv";
    chosen_ = QString::fromStdString(list.string());
    exportWith("Order List (CSV)\u2026");
    ASSERT_EQ(panels_.size(), 2u);
    EXPECT_EQ(panels_[1].title, "Export Orders");
    EXPECT_EQ(panels_[1].fileName, "My- account orders " + n.after + ".csv");
    EXPECT_EQ(read(list).substr(0, 9), "strategy,");
    EXPECT_EQ(revealed_.size(), 2u);
}

TEST_F(OrderExportsTest, CancelledPanelsWriteNothingAndABadTemplateShowsAnAlert) {
    // The template chosen, the save panel cancelled: nothing written, nothing shown.
    const fs::path tmpl = folder_ / "template.txt";
    { std::ofstream(tmpl) << "{{#orders}}{{ticker\n"; }
    template_ = QString::fromStdString(tmpl.string());
    exportWith("Choose Template File\u2026");
    ASSERT_EQ(panels_.size(), 1u);
    EXPECT_EQ(panels_[0].title, "Export Orders");  // a template file exports as the list does
    EXPECT_EQ(panels_[0].message, "Orders for the next session. Check each one before you place it.");
    EXPECT_TRUE(revealed_.empty());
    EXPECT_TRUE(alerts_.empty());

    // No template chosen: no save panel at all.
    template_.reset();
    exportWith("Choose Template File\u2026");
    EXPECT_EQ(panels_.size(), 1u);

    // The bad template with a place to write: the engine's sentence in an alert, nothing shown.
    template_ = QString::fromStdString(tmpl.string());
    const fs::path out = folder_ / "mine.csv";
    chosen_ = QString::fromStdString(out.string());
    exportWith("Choose Template File\u2026");
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_NE(alerts_[0].find("can’t be used"), std::string::npos) << alerts_[0];
    EXPECT_TRUE(revealed_.empty());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(OrderExportsTest, CopyPutsTheEnginesListOnTheClipboardAndAFailureLeavesItAlone) {
    QApplication::clipboard()->setText("before");
    bool copied = false;
    QObject::connect(tab_.get(), &app::OrdersTab::copied, [&] { copied = true; });
    tab_->copyButton()->click();
    ASSERT_TRUE(test::spinFor([&] { return copied; }));
    const QString list = QApplication::clipboard()->text();
    EXPECT_TRUE(list.startsWith("strategy,")) << list.toStdString();
    // One line per order after the header.
    EXPECT_EQ(list.trimmed().count('\n'), qsizetype(tab_->orders()->orders.size()));
    EXPECT_EQ(tab_->copyButton()->text(), "Copied");

    // A run folder the engine can't read: the alert, and the clipboard as it was.
    app::OrdersTab gone(test::ordersTabModels(*model_), dir_->path() / "no-such-run", core::Currency::usd());
    QString why;
    QObject::connect(&gone, &app::OrdersTab::copyFailed, [&](const QString& w) { why = w; });
    gone.copy();
    ASSERT_TRUE(test::spinFor([&] { return !why.isEmpty(); }));
    EXPECT_EQ(QApplication::clipboard()->text(), list);
    EXPECT_NE(gone.findChild<QMessageBox*>("copy-failed"), nullptr);
}

TEST_F(OrderExportsTest, TheTabLoadsAgainOnlyForOtherDataAndForgetsAFailureWhileLoading) {
    int loads = 0;
    QObject::connect(tab_.get(), &app::OrdersTab::loadShown, [&] { ++loads; });
    auto opened = [](const std::string& fingerprint, core::Day last, int64_t securities) {
        core::OpenInfo info;
        info.fingerprint = fingerprint;
        info.lastDate = last;
        info.securities = securities;
        return info;
    };
    // Data opened where none was: the orders are asked for again.
    model_->projectData().setOpenData(opened("aaaa", core::Day{2024, 3, 1}, 5));
    ASSERT_TRUE(test::spinFor([&] { return loads == 1; }));
    // The same data opened again (only what the tab doesn't key on differs): nothing is asked.
    model_->projectData().setOpenData(opened("aaaa", core::Day{2024, 3, 1}, 6));
    test::spinFor([] { return false; }, 300);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(tab_->orders());
    // Data that now ends on another day, and other data: each asks again.
    model_->projectData().setOpenData(opened("aaaa", core::Day{2024, 3, 4}, 6));
    ASSERT_TRUE(test::spinFor([&] { return loads == 2; }));
    model_->projectData().setOpenData(opened("bbbb", core::Day{2024, 3, 4}, 6));
    ASSERT_TRUE(test::spinFor([&] { return loads == 3; }));

    // A failed load's sentence goes as soon as the next load starts.
    app::OrdersTab gone(test::ordersTabModels(*model_), dir_->path() / "no-such-run", core::Currency::usd());
    gone.load();
    ASSERT_TRUE(test::spinFor([&] { return gone.failure().has_value(); }));
    gone.load();
    EXPECT_FALSE(gone.failure());
    EXPECT_FALSE(gone.noOrders());
    ASSERT_TRUE(test::spinFor([&] { return gone.failure().has_value(); }));
}

// The page's title and the line under it read as one heading, however tall the buttons beside them:
// the drawn subtitle starts a few pixels under the drawn title.
TEST_F(OrderExportsTest, TheSubtitleSitsUnderTheTitleBesideTheButtons) {
    tab_->setAttribute(Qt::WA_DontShowOnScreen);
    tab_->resize(1280, 800);
    tab_->show();
    QApplication::processEvents();
    QLabel *title = nullptr, *subtitle = nullptr;
    for (auto* l : tab_->findChildren<QLabel*>()) {
        if (l->text() == "Next session") title = l;
        if (l->text().startsWith("For the session")) subtitle = l;
    }
    ASSERT_NE(title, nullptr);
    ASSERT_NE(subtitle, nullptr);
    const QImage image = tab_->grab().toImage();
    const QPoint from = title->mapTo(tab_.get(), QPoint(0, 0));
    const int bottom = subtitle->mapTo(tab_.get(), QPoint(0, subtitle->height())).y();
    const QColor ground = image.pixelColor(from.x() + title->width() - 1, from.y());
    // Rows with ink under the title's left part, from the title's top to the subtitle's bottom.
    std::vector<bool> inked;
    for (int y = from.y(); y < std::min(bottom, image.height()); ++y) {
        bool any = false;
        for (int x = from.x(); x < from.x() + 80 && !any; ++x)
            any = std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 40;
        inked.push_back(any);
    }
    // The blank rows between the title's ink and the subtitle's.
    size_t i = 0;
    while (i < inked.size() && !inked[i]) ++i;
    while (i < inked.size() && inked[i]) ++i;
    const size_t gapStart = i;
    while (i < inked.size() && !inked[i]) ++i;
    ASSERT_LT(i, inked.size()) << "no subtitle drawn under the title";
    EXPECT_LE(int(i - gapStart), 8) << "rows between the title and its subtitle";
}

