// A project whose run's daily rows were replaced by a named pipe: the window opens, the run's
// results say why it can't be read, and in the application's own process, with its Runs pane
// reading the run, Ctrl+Q ends the process.
#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextDocument>
#include <filesystem>

#include "drive/DriveFixture.h"
#include "support/PipeInPlace.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

// The plain texts of the window's shown labels, joined by line feeds.
QString pipeRunShownText(QWidget* root) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>())
        if (l->isVisible()) {
            QTextDocument d;
            d.setHtml(l->text());
            out << d.toPlainText();
        }
    return out.join(u'\n');
}

// What xdotool prints for these arguments, trimmed; empty when it fails.
QString pipeRunXdotool(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class PipeInRun : public DriveTest {};

TEST_F(PipeInRun, ItsResultsSayWhyAndCtrlQEndsTheApplication) {
    ASSERT_TRUE(sampleWithRun());
    const auto run = project().selectedRun();
    ASSERT_TRUE(run.has_value());
    const fs::path folder = window->folder();
    const std::string id = run->id();
    for (auto* w : app->projectWindows()) w->closeForQuit();
    window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return app->projectWindows().empty(); }, 30000));
    ASSERT_TRUE(test::putPipe(run->url / "daily.csv"));

    // The project opens again and the run's results say why they can't be shown.
    ASSERT_TRUE(onScreen(folder));
    project().setSelection(kit::SidebarItem::run(id));
    const QString why = QStringLiteral("daily.csv: it is not a regular file");
    EXPECT_TRUE(waitUntil([&] { return pipeRunShownText(window).contains(why); }, 60000))
        << "the results show: " << pipeRunShownText(window).toStdString();
    for (auto* w : app->projectWindows()) w->closeForQuit();
    window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return app->projectWindows().empty(); }, 30000));

    // The application itself, on the same home folder, opens the project and shows its runs, whose
    // listing reads every run's daily rows for its line; then Ctrl+Q.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/quillmar");
    ASSERT_TRUE(fs::exists(program.toStdString())) << program.toStdString();
    QProcess quillmar;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMAR_HOME"), QString::fromStdString(home().string()));
    quillmar.setProcessEnvironment(environment);
    quillmar.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quillmar.start(program, {QString::fromStdString(folder.string())});
    ASSERT_TRUE(quillmar.waitForStarted(20000));
    const QString pid = QString::number(quillmar.processId());
    QString shown;
    ASSERT_TRUE(waitUntil(
        [&] {
            shown = pipeRunXdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                                    QStringLiteral("--name"), QString::fromStdString(folder.filename().string())})
                        .section(u'\n', 0, 0);
            return !shown.isEmpty();
        },
        120000))
        << "the application showed no window of the project";
    pipeRunXdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), shown});
    settle(2000);
    pipeRunXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+2")});
    settle(3000);
    pipeRunXdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), shown});
    pipeRunXdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    const bool ended = waitUntil([&] { return quillmar.state() == QProcess::NotRunning; }, 90000);
    if (!ended) {
        quillmar.kill();
        quillmar.waitForFinished(10000);
    }
    EXPECT_TRUE(ended) << "the application's process was still there after Ctrl+Q";
}

}  // namespace
}  // namespace qm::drive
