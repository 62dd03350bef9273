// Notices about finished jobs, posted to a stand-in notification server on a private bus, and
// clicks on them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>

#include "PrivateBus.h"
#include "app/Support/Desktop.h"
#include "app/Support/Notices.h"
#include "support/SpinUntil.h"

using namespace qm;
using namespace qm::app;

using qm::test::spinUntil;

namespace {

// Posts a notice through Notices to a server on a private bus and sends action signals back,
// following a job from its notice to the target of a click. The server lives on its own thread,
// because a post that waits for its answer blocks the test's thread.
kit::JobNotice searchNotice() {
    kit::JobNotice n;
    n.title = "Alpha";
    // The angle brackets and the ampersand are here to show that the body is escaped on its way to
    // the server.
    n.body = "momentum's search <grid> finished: 120 trials & 3 kept.";
    n.project = "/work/Alpha";
    n.job = "/work/Alpha/searches/momentum-1";
    n.kind = kit::JobKind::search;
    return n;
}

TEST(Notices, WithoutAServerNothingIsPosted) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    Notices notices(bus.connect("client-without-server"));
    EXPECT_EQ(notices.permission(), Notices::Permission::denied);
    EXPECT_FALSE(notices.post(searchNotice()));
}

TEST(Notices, APostReachesTheServerAndAClickComesBackWithItsTarget) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QThread serverThread;
    serverThread.start();
    // It has no parent, since moveToThread refuses an object that has one; the test deletes it at
    // the end.
    auto* server = new test::FakeNotificationServer;
    server->moveToThread(&serverThread);
    QDBusConnection serverBus = bus.connect("server");
    ASSERT_TRUE(serverBus.registerService(Notices::service));
    ASSERT_TRUE(serverBus.registerObject(Notices::path, server, QDBusConnection::ExportAllSlots));

    Notices notices(bus.connect("client"));
    std::vector<kit::NoticeTarget> clicked;
    QObject::connect(&notices, &Notices::clicked, [&](const kit::NoticeTarget& t) { clicked.push_back(t); });
    EXPECT_EQ(notices.permission(), Notices::Permission::allowed);
    ASSERT_TRUE(notices.post(searchNotice()));

    // This is a copy taken under the server's mutex, as Notify fills the list on the other thread.
    auto posted = server->posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].app, "Quillmar");
    EXPECT_EQ(posted[0].icon, "quillmar");
    EXPECT_EQ(posted[0].summary, "Alpha");
    EXPECT_EQ(posted[0].body, "momentum's search &lt;grid&gt; finished: 120 trials &amp; 3 kept.");
    EXPECT_EQ(posted[0].actions.value(0), "default");
    EXPECT_EQ(posted[0].hints.value("desktop-entry").toString(), "quillmar");

    auto emitAction = [&](uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(Notices::path, Notices::service, "ActionInvoked");
        signal << id << action;
        serverBus.send(signal);
    };
    // The two signals to be ignored go first, so they have been delivered by the time the third
    // one registers as a click.
    emitAction(posted[0].id, "other");
    emitAction(posted[0].id + 100, "default");  // not ours
    emitAction(posted[0].id, "default");
    ASSERT_TRUE(spinUntil([&] { return !clicked.empty(); }, 3000));
    spinUntil([] { return false; }, 100);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].project, std::filesystem::path("/work/Alpha"));
    EXPECT_EQ(clicked[0].job, std::optional<std::filesystem::path>("/work/Alpha/searches/momentum-1"));
    EXPECT_EQ(clicked[0].kind, std::optional<std::string>("search"));

    // The order matters: no new call can reach the object, then its thread ends, and only then is
    // it deleted.
    serverBus.unregisterObject(Notices::path);
    serverThread.quit();
    serverThread.wait();
    delete server;
}

TEST(Notices, OnlyJobsOfTenSecondsInTheBackgroundAreWorthANotice) {
    // Ten seconds exactly is enough. With true as the first argument even a minute is not.
    EXPECT_TRUE(Desktop::worthNotifying(false, 10.0));
    EXPECT_FALSE(Desktop::worthNotifying(false, 9.9));
    EXPECT_FALSE(Desktop::worthNotifying(true, 60.0));
    EXPECT_TRUE(Desktop::worthNotifying(false, std::nullopt)) << "the evening routine gives no duration";
    EXPECT_FALSE(Desktop::worthNotifying(true, std::nullopt));
}

}  // namespace
