// Quillmar's entry: one application per home folder; a later launch hands its arguments over.
#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include "app/App/AppIcon.h"
#include "app/App/QuillmarApp.h"
#include "app/App/QuitDeadline.h"
#include "app/App/QuitSignals.h"
#include "app/App/SingleInstance.h"
#include "app/Design/DesignStyle.h"
#include "app/Shell/WelcomeWindow.h"
#include "app/Support/CrashLog.h"
#include "kit/App/AppModel.h"
#include "kit/Model/ProjectModel.h"
#include "core/io/HomeFolder.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Support/SupportFolders.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmar"));
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setDesktopFileName(QStringLiteral("quillmar"));
    QApplication::setWindowIcon(qm::app::AppIcon::icon());
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new qm::app::DesignStyle);

    auto environment = qm::core::processEnvironment();
    QStringList arguments = application.arguments().mid(1);
    // "--sample" opens the home folder's sample project, made first when it is missing, as the
    // welcome window's "Create Sample Project" makes it.
    const bool sample = arguments.removeAll(QStringLiteral("--sample")) > 0;
    arguments = qm::app::SingleInstance::absoluteArguments(arguments, QDir::currentPath());

    qm::app::SingleInstance instance(qm::app::SingleInstance::socketPath(qm::core::homeFolderOrRoot(environment)));
    if (instance.handOver(arguments)) return 0;
    instance.listen();
    // A crash of this instance is recorded in the home's "Logs/app.log" and offered at the next start.
    qm::app::CrashLog::install(qm::core::homeFolderOrRoot(environment));
    // Off the GUI thread: working folders of support reports older than a day (a mailed zip lives
    // until then), and scan outputs left by a window that ended without closing.
    (void)QtConcurrent::run([home = qm::core::homeFolderOrRoot(environment)] {
        qm::kit::SupportFolders::removeOld();
        qm::kit::ProjectScans::removeStaleScanOutputs(home);
    });

    QSettings settings;
    qm::app::QuillmarApp app({environment, std::nullopt, std::nullopt}, settings);
    app.takeLaterLaunches(instance);
    // A logout, `kill` or Ctrl+C in a terminal quits in order: typed text saved or kept, engines stopped.
    qm::app::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &qm::app::QuitSignals::received, &app, [&app](int signal) { app.quitForSignal(signal); });
    QObject::connect(&application, &QApplication::lastWindowClosed, &app, [&app] { app.requestQuit(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &app,
                     [&app](QSessionManager&) { app.requestQuit(); });

    app.launch(arguments, sample);
    const int code = application.exec();
    qm::app::QuitDeadline::start(code);
    return code;
}
