/*
 * Runs an export in three steps: ask where the file goes, have the project write it in the
 * background, then show the file or raise an alert. Each step that touches the desktop goes
 * through a replaceable function, filled in by the constructor when the caller gives none. The
 * call returns once the write has started; its outcome arrives later in the watcher's handler,
 * which ends in either written() or failed(). A cancelled dialog ends the export silently, with
 * neither signal.
 */
#include "app/Orders/OrderExports.h"

#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

#include "app/Design/Alert.h"
#include "app/Results/RunExports.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectLive.h"

namespace qm::app {

namespace {

QString oxq(const std::string& s) { return QString::fromStdString(s); }

std::optional<QString> orderSaveDialog(QWidget* window, const kit::OrderExport::SavePanel& p) {
    QFileDialog dialog(window, oxq(p.title), Desktop::panelFolder());
    // The desktop's own dialog can't show the panel's message; this one can, below its fields.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, oxq(p.prompt));
    dialog.setNameFilter(QStringLiteral("Comma-separated text (*.csv)"));
    // A name typed without an extension gets this one: "orders" is saved as "orders.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(oxq(p.fileName));
    // The message is added only when the dialog is laid out as a grid, as Qt's own is. With
    // another layout the dialog still works, without the message.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* message = new QLabel(oxq(p.message), &dialog);
        message->setWordWrap(true);
        // rowCount() is the index of the first unused row, so the message lands below the existing
        // fields and spans their columns.
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // Reached only after an accepted choice, so a cancelled dialog leaves no note of a folder.
    Desktop::notePanelChoice(dialog.selectedFiles().front());
    return dialog.selectedFiles().front();
}

std::optional<QString> orderTemplateDialog(QWidget* window) {
    QFileDialog dialog(window, QString::fromUtf8(kit::OrderExport::templateTitle), Desktop::panelFolder());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The template has to exist already, unlike the name in the save dialog above.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8(kit::OrderExport::templatePrompt));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* message = new QLabel(QString::fromUtf8(kit::OrderExport::templateMessage), &dialog);
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    Desktop::notePanelChoice(dialog.selectedFiles().front());
    return dialog.selectedFiles().front();
}

}  // namespace

OrderExports::OrderExports(QObject* owner, QWidget* window, kit::ProjectLive& live, Choose choose,
                           ChooseTemplate chooseTemplate, Reveal reveal, Alert alert)
    : QObject(owner), window_(window), live_(live), choose_(std::move(choose)),
      chooseTemplate_(std::move(chooseTemplate)), reveal_(std::move(reveal)), alert_(std::move(alert)) {
    // The defaults capture `this`, which holds them, and read window_ when they are called.
    if (!choose_) choose_ = [this](const kit::OrderExport::SavePanel& p) { return orderSaveDialog(window_, p); };
    if (!chooseTemplate_) chooseTemplate_ = [this] { return orderTemplateDialog(window_); };
    if (!reveal_) reveal_ = &RunExports::showInFiles;
    // Inside the class, Alert names the function type, so the design's alert needs its namespace
    // spelled out.
    if (!alert_)
        alert_ = [this](const QString& title, const QString& text) { app::Alert::showWarning(title, text, window_); };
}

void OrderExports::exportOrders(const std::filesystem::path& run, const std::string& script, const std::string& after,
                                const core::OrderTemplate& orderTemplate, const kit::OrderExport::LeftOut& counts) {
    const auto to = choose_(kit::OrderExport::savePanel(script, after, orderTemplate, counts));
    if (!to || to->isEmpty()) return;
    const QString file = *to;
    // A child of this object, so a tab that closes meanwhile doesn't take the watcher with it.
    auto* watcher = new QFutureWatcher<core::NextOrders>(this);
    QFuture<core::NextOrders> future = live_.writeOrders(run, orderTemplate, std::filesystem::path(file.toStdString()));
    // Connected before setFuture() below, so that a write that finishes at once is still noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, future, file] {
        // Deleted later, not here, because the watcher is still sending the signal that runs this
        // handler.
        watcher->deleteLater();
        try {
            QFuture<core::NextOrders> f = future;
            // The future is finished by now; the call is made because it throws again whatever
            // exception the write ended with.
            f.waitForFinished();
            // A write that ended with no exception but also no result is turned into one, so both
            // kinds of failure take the same path below.
            if (f.isCanceled() || f.resultCount() == 0) throw std::runtime_error("The engine didn\u2019t write the orders.");
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            alert_(QStringLiteral("The orders can\u2019t be exported"), text);
            emit failed(text);
            return;
        }
        reveal_(file);
        emit written(file);
    });
    watcher->setFuture(future);
}

void OrderExports::exportOrdersWithTemplateFile(const std::filesystem::path& run, const std::string& script,
                                                const std::string& after) {
    const auto chosen = chooseTemplate_();
    if (!chosen || chosen->isEmpty()) return;
    // With the user's own template no counts of left-out orders are given to the save panel.
    exportOrders(run, script, after, core::OrderTemplate::fromFile(chosen->toStdString()), {});
}

}  // namespace qm::app
