// A run's Orders tab chosen after the project's data entry was moved away in a file manager, and the
// folder put back: the tab says in the project's words that the data is not in the library, never
// the engine's words about store files, and once the folder is back it lists the run's orders on
// the data again.
#include <QLabel>

#include "app/Orders/OrdersTab.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectData.h"

namespace qm::drive {
namespace {

class OrdersDataAway : public DriveTest {
protected:
    app::OrdersTab* ordersShown() { return shown<app::OrdersTab>(); }
    // The texts of the visible labels under `root`.
    static QStringList labelTexts(QWidget* root) {
        QStringList out;
        for (auto* l : root->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty()) out << l->text();
        return out;
    }
};

TEST_F(OrdersDataAway, TheTabSaysTheDataIsGoneAndListsTheOrdersOnceItIsBack) {
    ASSERT_TRUE(sampleWithRun());
    kit::ProjectModel& m = project();
    ASSERT_TRUE(m.file().data);
    const std::string name = *m.file().data;
    // The folder goes while the run's Summary shows; then the Orders tab is chosen.
    press("Ctrl+1");
    settle(300);
    const auto folder = app->model().dataLibraryModel().library().entryFolder(name);
    const auto away = scratch / "moved away";
    std::filesystem::rename(folder, away);
    press("Ctrl+8");
    app::OrdersTab* orders = nullptr;
    // The tab says so in the project's words: where it lists the orders it could (unpriced), in the
    // note on them; where it could list none, in their place.
    const QString said = QString::fromStdString("The data \u201c" + name + "\u201d is not in the data library.");
    QString text;
    ASSERT_TRUE(waitUntil(
        [&] {
            orders = ordersShown();
            if (!orders || !m.engine().isIdle()) return false;
            text = labelTexts(orders).join(QLatin1Char(' '));
            return text.contains(said);
        },
        60000))
        << "the Orders tab says: " << text.toStdString();
    settle(300);
    text = labelTexts(orders).join(QLatin1Char(' '));
    EXPECT_TRUE(text.contains(said)) << text.toStdString();
    for (const char* engineWords : {"store.json", "changed on disk", "store file", "/store"})
        EXPECT_FALSE(text.contains(QLatin1String(engineWords))) << text.toStdString();

    // Coming back to the window after the move says the same.
    ASSERT_TRUE(awayWhile([] {}));
    EXPECT_TRUE(waitUntil(
        [&] {
            orders = ordersShown();
            text = orders ? labelTexts(orders).join(QLatin1Char(' ')) : QString();
            return m.engine().isIdle() && text.contains(said);
        },
        60000))
        << text.toStdString();

    // Back in its place: the data opens again and the tab lists the orders on it.
    ASSERT_TRUE(awayWhile([&] { std::filesystem::rename(away, folder); }));
    ASSERT_TRUE(waitUntil([&] { return m.projectData().openData().has_value(); }, 60000))
        << "the data did not open again";
    EXPECT_TRUE(waitUntil(
        [&] {
            orders = ordersShown();
            return orders && orders->orders() && orders->orders()->status == core::OrdersStatus::current;
        },
        60000))
        << "the orders were not listed again: "
        << (orders && orders->failure() ? *orders->failure() : std::string("no answer"));
}

}  // namespace
}  // namespace qm::drive
