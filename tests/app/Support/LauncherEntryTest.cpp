// The launcher entry's progress and count, sent over the session bus when they change.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QElapsedTimer>

#include "PrivateBus.h"
#include "app/Support/ProgressShow.h"
#include "kit/Support/DockProgress.h"
#include "support/SpinUntil.h"

using namespace qm;
using namespace qm::app;

using qm::test::spinUntil;

namespace {

// Reports a job to the shared DockProgress and listens on a second connection of a private bus for
// the signals ProgressShow sends in answer. The listener is connected before ProgressShow is
// built, so the first update can't be missed. Signals arrive through the event loop, hence the
// spinning before each look at the list.
QVariantMap propertiesOf(const QVariantList& arguments) {
    // The nested map arrives as a QDBusArgument, which qdbus_cast unpacks; an absent argument
    // gives an empty map.
    return qdbus_cast<QVariantMap>(arguments.value(1));
}

TEST(LauncherEntry, ProgressAndCountAreSentOnChange) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection listening = bus.connect("listener");
    test::SignalListener listener;
    ASSERT_TRUE(listening.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &listener,
                                  SLOT(update(QDBusMessage))));
    ProgressShow show(nullptr, nullptr, bus.connect("application"));

    auto& dock = kit::DockProgress::shared();
    auto started = std::chrono::system_clock::now() - std::chrono::seconds(5);
    dock.report("/p/Alpha/searches/s", started, core::RunProgress{core::RunPhase::trials, 42, 100});
    dock.report("/p/Alpha/searches/s", started, core::RunProgress{core::RunPhase::trials, 42, 100});
    ASSERT_TRUE(spinUntil([&] { return listener.updates.size() >= 2; }, 3000));
    // The condition is never met, so this waits the full 200 ms: a surplus update would arrive now
    // and break the count below.
    spinUntil([] { return false; }, 200);
    // The job's arrival (count 1, no fraction yet shown) and its first fraction; the repeat sends nothing.
    ASSERT_EQ(listener.updates.size(), 2u);
    EXPECT_EQ(listener.updates[1].value(0).toString(), "application://quillmar.desktop");
    QVariantMap last = propertiesOf(listener.updates[1]);
    EXPECT_DOUBLE_EQ(last.value("progress").toDouble(), 0.42);
    EXPECT_TRUE(last.value("progress-visible").toBool());
    EXPECT_EQ(last.value("count").toLongLong(), 1);

    // The same path that was reported names the job to end; it was the one job, so the count falls
    // from 1 to 0.
    dock.finish("/p/Alpha/searches/s");
    ASSERT_TRUE(spinUntil([&] { return listener.updates.size() >= 3; }, 3000));
    spinUntil([] { return false; }, 200);
    QVariantMap ended = propertiesOf(listener.updates.back());
    EXPECT_FALSE(ended.value("progress-visible").toBool());
    EXPECT_EQ(ended.value("count").toLongLong(), 0);
    EXPECT_FALSE(ended.value("count-visible").toBool());
    EXPECT_LE(show.launcherUpdates(), 4);
}

}  // namespace
