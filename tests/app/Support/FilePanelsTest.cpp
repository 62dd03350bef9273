// Open and save panels start in the folder the last panel chose, else in the home folder, never in
// the folder the program happened to be started from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>

#include "app/Support/Desktop.h"
#include "app/Support/SupportDelivery.h"
#include "support/ScratchDir.h"

using qm::app::Desktop;
using qm::app::SupportDelivery;
namespace fs = std::filesystem;

namespace {

struct Seen {
    QString folder;
    QString name;
};

// Shows the support save panel, notes the folder and name it opened with, and either types `choose`
// into it and saves or cancels it.
Seen showSavePanel(const QString& choose = {}) {
    Seen seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel) return;
        poll.stop();
        seen.folder = panel->directory().absolutePath();
        if (auto* field = panel->findChild<QLineEdit*>()) seen.name = field->text();
        if (choose.isEmpty()) {
            panel->reject();
        } else {
            panel->selectFile(choose);
            QMetaObject::invokeMethod(panel, "accept");
        }
    });
    poll.start(20);
    SupportDelivery::askWhereToSave(nullptr, QStringLiteral("Save Support File"), QStringLiteral("For support."),
                                    QStringLiteral("Quillmar Support.zip"));
    return seen;
}

}  // namespace

TEST(FilePanels, APanelStartsWhereTheLastOneChoseElseAtHome) {
    qm::test::ScratchDir scratch("file-panels");
    const fs::path home = scratch.path() / "home", elsewhere = scratch.path() / "started-here",
                   exports = scratch.path() / "home" / "Exports";
    fs::create_directories(exports);
    fs::create_directories(elsewhere);
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    const QString previousCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(elsewhere.string()));
    const auto q = [](const fs::path& p) { return QString::fromStdString(p.string()); };
    const auto s = [](const QString& t) { return t.toStdString(); };

    const Seen first = showSavePanel();
    EXPECT_EQ(s(first.folder), home.string()) << "the first panel starts at home, not in the program's folder";
    EXPECT_EQ(s(first.name), "Quillmar Support.zip");

    showSavePanel(q(exports / "mine.zip"));
    const Seen next = showSavePanel();
    EXPECT_EQ(s(next.folder), exports.string()) << "the next panel starts where the last one saved";
    EXPECT_EQ(s(next.name), "Quillmar Support.zip") << "with its own proposed name";

    Desktop::notePanelChoice(q(exports / "Run 1 tables"));  // a folder an export makes there
    EXPECT_EQ(s(Desktop::panelFolder()), exports.string());
    fs::remove_all(exports);
    EXPECT_EQ(s(Desktop::panelFolder()), home.string()) << "a folder gone since falls back to home";

    QDir::setCurrent(previousCwd);
    qputenv("HOME", previousHome);
}
