// A notice on the desktop (a real notification server, dunst, drawing on the test's X server)
// about a finished run of a project that is gone by the time it is clicked: when the project can't
// be found any more the click only brings the application forward; when it goes while its window
// is being opened, an alert says the project couldn't be opened and why, and the run is not kept
// waiting for it.
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/App/AppDelegate.h"
#include "app/Shell/GoneProject.h"
#include "app/Shell/WelcomeWindow.h"
#include "app/Support/Notices.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

// An alert as it was on the screen.
struct ShownAlert {
    QString text, informative;
    QStringList buttons;
};

class NoticeOfGoneProject : public DriveTest {
protected:
    NotificationServer desktop;
    QString connection;
    fs::path alpha;

    void SetUp() override {
        DriveTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(desktop.start()) << desktop.failure();
        connection = QStringLiteral("quillmar-drive-gone");
        app->useBus(QDBusConnection::connectToBus(desktop.busAddress(), connection));
        // The welcome window in front; the project's own window is not open.
        ASSERT_TRUE(activate(app->showWelcome())) << "the welcome window never became the active window";
        alpha = test::ShellTest::project("Alpha");
    }
    void TearDown() override {
        DriveTest::TearDown();
        QDBusConnection::disconnectFromBus(connection);
        desktop.stop();
    }

    // A finished run's notice for the project, on the desktop; where it shows.
    std::optional<QRect> posted() {
        kit::JobNotice notice{"Alpha", "rsi2_pullback finished.", alpha, alpha / "runs" / "rsi2_pullback 2026-12-25 09.00.00",
                              kit::JobKind::run};
        if (!app->notices().post(notice)) return std::nullopt;
        std::vector<QRect> shown;
        if (!waitUntil([&] { return !(shown = desktop.notices()).empty(); }, 30000)) return std::nullopt;
        return shown.front();
    }
    // Records the next alert once it is on the screen, then clicks its OK.
    static void readAndDismiss(std::optional<ShownAlert>& seen) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
            timer->stop();
            timer->deleteLater();
            ShownAlert alert{box->text(), box->informativeText(), {}};
            QAbstractButton* ok = nullptr;
            for (auto* b : box->buttons()) {
                alert.buttons << b->text().remove(QLatin1Char('&'));
                if (alert.buttons.back() == QStringLiteral("OK")) ok = b;
            }
            seen = alert;
            settle(100);
            if (ok) clickAt(ok->mapToGlobal(ok->rect().center()));
        });
        timer->start();
    }
};

TEST_F(NoticeOfGoneProject, AClickOnTheNoticeOfAProjectThatIsGoneOnlyBringsTheApplicationForward) {
    const auto notice = posted();
    ASSERT_TRUE(notice) << "no notice showed on the desktop";
    // The person goes to another application, and the project goes away meanwhile.
    OtherWindow other(QRect(40, 120, 520, 360));
    ASSERT_TRUE(other.show()) << "the other application's window never showed";
    clickAt(other.rect().center());
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 10000))
        << "the application stayed active after a click on another application's window";
    fs::remove(alpha / kit::ProjectFile::fileName);
    app::QuillmarApp::askHook() = nullptr;  // an alert would be a real one
    clickAt(notice->center());
    EXPECT_TRUE(waitUntil([&] { return desktop.notices().empty(); }, 10000)) << "the clicked notice stayed";
    EXPECT_TRUE(waitUntil([&] { return app->welcomeWindow()->isActiveWindow(); }, 10000))
        << "the application did not come to the front";
    settle(1000);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the click put something in front";
    EXPECT_TRUE(app->projectWindows().empty());
    EXPECT_FALSE(app->model().takeShowRequest(alpha)) << "a run was queued for a project that isn't there";
    EXPECT_TRUE(app->model().recents().empty());
}

TEST_F(NoticeOfGoneProject, AProjectGoneWhileItsWindowOpensIsSaidInAnAlert) {
    const auto notice = posted();
    ASSERT_TRUE(notice) << "no notice showed on the desktop";
    // The project file goes between finding the project and opening its window.
    test::GoneOnSecondFind gone{alpha};
    app->delegate().projectFolder = gone.finder();
    app::QuillmarApp::askHook() = nullptr;
    std::optional<ShownAlert> alert;
    readAndDismiss(alert);
    clickAt(notice->center());
    ASSERT_TRUE(waitUntil([&] { return alert.has_value(); }, 20000)) << "no alert showed";
    EXPECT_EQ(alert->text.toStdString(), "Couldn\u2019t open the project");
    EXPECT_EQ(alert->informative.toStdString(), gone.reason);
    EXPECT_EQ(alert->buttons.join(",").toStdString(), "OK");
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000)) << "OK left the alert open";
    EXPECT_TRUE(app->projectWindows().empty());
    EXPECT_FALSE(app->model().takeShowRequest(alpha)) << "the run stayed queued for a window that never opened";
    EXPECT_TRUE(app->model().recents().empty());
}

}  // namespace
}  // namespace qm::drive
