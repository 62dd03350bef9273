/*
 * Gets a finished support zip out of the application, either copied over a file the user picked or
 * attached to a draft in the desktop's mail program. Failures come back as sentences to show, or
 * as false for the mail program. The save dialog only answers a path; the caller makes the zip
 * afterwards and passes both to the copying step.
 */
#include "app/Support/SupportDelivery.h"
#include "app/Support/Desktop.h"

#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
#include <system_error>

#include "kit/App/BuildInfo.h"

namespace qm::app {

namespace fs = std::filesystem;

// For a target `a.zip` the copy goes to `.a.zip.partial` in the same folder, which keeps the
// rename on one file system, where it replaces the old file in a single step.
std::optional<std::string> SupportDelivery::saveOver(const fs::path& zip, const fs::path& target) {
    std::error_code ec;
    const fs::path partial = target.parent_path() / ('.' + target.filename().string() + ".partial");
    fs::copy_file(zip, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, target, ec);
    if (!ec) return std::nullopt;
    // A second error code, so that removing the partial copy doesn't overwrite the message in `ec`
    // that the sentence below needs.
    std::error_code ignored;
    fs::remove(partial, ignored);
    return "Couldn\u2019t save \u201C" + target.filename().string() + "\u201D: " + ec.message();
}

// The zip's whole parent folder goes, after a failed save too, so `zip` must lie in a working
// folder that holds nothing else of value.
std::optional<std::string> ReportHandOff::saveAndClear(const fs::path& zip, const fs::path& target) {
    const auto failed = SupportDelivery::saveOver(zip, target);
    std::error_code ec;
    fs::remove_all(zip.parent_path(), ec);
    return failed;
}

std::string ReportHandOff::notMailed(const fs::path& zip) const {
    // The zip is shown so that it can be attached by hand.
    if (showInFiles) showInFiles(zip);
    return "No mail program took the report. It\u2019s shown in Files: attach \u201C" + zip.filename().string() +
           "\u201D to an email instead.";
}

bool SupportDelivery::mailWithXdg(const QString& to, const QString& subject, const QString& body,
                                  const fs::path& attachment) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) return false;
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--body"), body,
                     QStringLiteral("--attach"), QString::fromStdString(attachment.string())};
    // xdg-email takes the recipient as a plain argument after the options; without one the draft
    // opens unaddressed.
    if (!to.isEmpty()) args << to;
    QProcess p;
    p.start(program, args);
    // False also when the program couldn't be started. The wait blocks the caller for up to ten
    // seconds.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::optional<fs::path> SupportDelivery::askWhereToSave(QWidget* parent, const QString& title, const QString& message,
                                                        const QString& proposed, const QString& prompt) {
    QFileDialog dialog(parent, title, Desktop::panelFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setNameFilter(QStringLiteral("Zip archives (*.zip)"));
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    dialog.selectFile(proposed);
    // The desktop's save dialogs have no message line: the message goes into the title.
    dialog.setWindowTitle(title + QStringLiteral(" \u2014 ") + message);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    Desktop::notePanelChoice(dialog.selectedFiles().front());
    return fs::path(dialog.selectedFiles().front().toStdString());
}

QString SupportDelivery::supportAddress() {
    return QString::fromStdString(kit::BuildInfo::value(kit::BuildInfo::supportEmailKey).value_or(""));
}

}  // namespace qm::app
