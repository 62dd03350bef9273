/*
 * Each export follows one path: ask for a place through choose_, start the engine on the result's
 * folder and that place, then wait for its future without blocking. Success opens or reveals what
 * was written and emits finished; failure goes to alert_ with the exception's text. A cancelled
 * panel ends the export in silence. The constructor puts the desktop's own action in for each
 * callable left empty.
 */
#include "app/Results/RunExports.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QUrl>

#include "app/Design/Alert.h"
#include "app/Support/Desktop.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Results/RunExportName.h"

namespace qm::app {

namespace {

// The watcher belongs to `owner`, which is also the connection's context, so neither callback runs
// once the owner is gone. A future that was cancelled without an exception, or holds no result,
// ends without either callback.
template <class T, class Done>
void exportsAwait(QObject* owner, QFuture<T> future, Done done,
                  std::function<void(const QString&)> fail) {
    auto* w = new QFutureWatcher<T>(owner);
    QObject::connect(w, &QFutureWatcherBase::finished, owner, [w, future, done, fail] {
        w->deleteLater();
        try {
            // The copy shares the same result and can be waited on, which the captured const one
            // can't. The wait comes before the cancel test because it rethrows a stored exception:
            // Qt also marks such a future as cancelled, so testing first would swallow the
            // failure.
            QFuture<T> f = future;
            f.waitForFinished();
            if (f.isCanceled() || f.resultCount() == 0) return;
            done(f.result());
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        }
    });
    // Set after connecting, so a future that has already finished is still reported.
    w->setFuture(future);
}

std::optional<QString> exportsDialog(QWidget* window, const RunExports::Panel& p) {
    QFileDialog dialog(window, p.title, Desktop::panelFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    // A folder is named in the same save dialog, but without the filter and suffix, so no ".html"
    // is added to its name.
    if (p.folder) {
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Folder:"));
    } else {
        dialog.setNameFilter(QStringLiteral("HTML (*.html)"));
        dialog.setDefaultSuffix(QStringLiteral("html"));
    }
    // Qt asks before replacing an existing HTML file; for a folder that question is turned off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, p.folder);
    dialog.selectFile(p.proposed);
    dialog.setToolTip(p.message);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    Desktop::notePanelChoice(dialog.selectedFiles().front());
    return dialog.selectedFiles().front();
}

}  // namespace

// The window is the parent, so this object and its waiting callbacks end with it. The engine is
// only borrowed and may be null, in which case each export returns before asking anything.
RunExports::RunExports(QWidget* window, kit::EngineClient* engine, Choose choose, Reveal reveal, Open open, Alert alert)
    : QObject(window), window_(window), engine_(engine), choose_(std::move(choose)), reveal_(std::move(reveal)),
      open_(std::move(open)), alert_(std::move(alert)) {
    if (!choose_) choose_ = [this](const Panel& p) { return exportsDialog(window_, p); };
    if (!reveal_) reveal_ = &RunExports::showInFiles;
    if (!open_) open_ = [](const QString& f) { QDesktopServices::openUrl(QUrl::fromLocalFile(f)); };
    if (!alert_)
        alert_ = [this](const QString& title, const QString& text) { app::Alert::showWarning(title, text, window_); };
}

// For example "no prices for two days" becomes "No prices for two days."; a sentence that already
// ends in a full stop gets no second one.
QString RunExports::presentable(const std::string& sentence) {
    QString s = QString::fromStdString(sentence);
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    if (!s.endsWith('.')) s += '.';
    return s;
}

void RunExports::showInFiles(const QString& file) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // Blocks for at most two seconds (2000 ms). An error or a timeout comes back as a message of
    // another type, and the folder holding the file is opened instead.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

void RunExports::exportReport(const kit::RunEntry& run, std::optional<core::TriesRef> tries,
                              const std::map<std::string, std::string>& dataNames) {
    if (!engine_) return;
    auto to = choose_({QStringLiteral("Export Report"),
                       QStringLiteral("One page to read in a browser or print to PDF. It needs nothing else to open."),
                       QString::fromStdString(kit::RunExportName::report(run)), false});
    if (!to) return;
    const QString file = *to;
    exportsAwait(
        this,
        engine_->report(QString::fromStdString(run.url.string()), file, std::move(tries),
                        kit::RunExportName::dataName(run.url, dataNames), kit::RunExportName::scriptName(run)),
        [this, file](const core::ReportWritten&) {
            open_(file);
            emit finished();
        },
        [this](const QString& e) { alert_(QStringLiteral("The report can\u2019t be exported"), e); });
}

void RunExports::exportReport(const kit::SearchEntry& study) {
    if (!engine_) return;
    std::error_code ec;
    // With an error code the test doesn't throw: a folder that can't be read counts as a plain
    // search. The answer picks both the panel's message and the proposed name.
    const bool walkForward = std::filesystem::exists(study.url / "folds.csv", ec);
    auto to = choose_({QStringLiteral("Export Report"),
                       walkForward ? QStringLiteral("The walk-forward on one page: did it hold up, its folds and its joined run.")
                                   : QStringLiteral("The search on one page: is the result luck, with every input, the best "
                                                    "setting and the stability map."),
                       QString::fromStdString(kit::RunExportName::report(study, walkForward)), false});
    if (!to) return;
    const QString file = *to;
    // A study passes neither tries nor a data name, the two arguments a run's report can fill.
    exportsAwait(
        this,
        engine_->report(QString::fromStdString(study.url.string()), file, std::nullopt, std::nullopt,
                        kit::RunExportName::scriptName(study)),
        [this, file](const core::ReportWritten&) {
            open_(file);
            emit finished();
        },
        [this](const QString& e) { alert_(QStringLiteral("The report can\u2019t be exported"), e); });
}

void RunExports::exportTables(const kit::RunEntry& run) {
    if (!engine_) return;
    auto to = choose_({QStringLiteral("Export Trades and Equity"),
                       QStringLiteral("A folder with trades.csv and equity.csv, for a spreadsheet."),
                       QString::fromStdString(kit::RunExportName::tables(run)), true});
    if (!to) return;
    const QString folder = *to;
    exportsAwait(
        this, engine_->exportTables(QString::fromStdString(run.url.string()), folder),
        [this, folder](const core::TablesWritten&) {
            // Points at a file inside the folder, so the file manager shows the folder's contents
            // rather than the folder among its neighbours.
            reveal_(QDir(folder).filePath(QStringLiteral("trades.csv")));
            emit finished();
        },
        [this](const QString& e) { alert_(QStringLiteral("The trades can\u2019t be exported"), e); });
}

void RunExports::exportForPython(const kit::RunEntry& run) {
    if (!engine_) return;
    auto to = choose_({QStringLiteral("Export for Python"),
                       QStringLiteral("A folder with the daily returns, every fill and the daily positions, for "
                                      "pandas, quantstats and pyfolio."),
                       QString::fromStdString(kit::RunExportName::python(run)), true});
    if (!to) return;
    const QString folder = *to;
    exportsAwait(
        this, engine_->exportForPython(QString::fromStdString(run.url.string()), folder),
        [this, folder](const core::TablesWritten& written) {
            // Skipped positions don't make the export fail: the engine's sentence is shown, then
            // the folder is still revealed and `finished` emitted.
            if (written.positionsSkipped)
                alert_(QStringLiteral("Exported without positions"), presentable(*written.positionsSkipped));
            reveal_(QDir(folder).filePath(QStringLiteral("returns.csv")));
            emit finished();
        },
        [this](const QString& e) { alert_(QStringLiteral("The run can\u2019t be exported"), e); });
}

}  // namespace qm::app
