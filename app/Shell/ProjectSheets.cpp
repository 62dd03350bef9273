/*
 * Keeps up to three sheets in step with the models: a `changed` signal names the member that
 * changed, and the handler compares its new value with the sheet on screen, closes a stale sheet
 * and opens one for the new value. Each sheet stands in a shared slot that the handlers capture,
 * so the slot outlives `follow` and reads null once its sheet is destroyed. A slot is emptied
 * before the model's side closes a sheet, which is how the end of a sheet is told from the user
 * closing it. Choosing broker files is separate: a modal panel whose paths go to the live
 * accounts.
 */
#include "app/Shell/ProjectSheets.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <memory>

#include "app/Live/LiveSheets.h"
#include "app/Support/WrongResultSheet.h"
#include "app/Support/Desktop.h"
#include "kit/History/RunTableText.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/LiveState.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectRepro.h"

namespace qm::app {

namespace {

// Shows `make()`'s sheet as a window-modal dialog, remembered in `held`; `done` runs when the user
// closes it (not when the model takes it away first).
template <class Sheet, class Make, class Done>
void showSheet(const std::shared_ptr<QPointer<Sheet>>& held, Make make, Done done) {
    Sheet* sheet = make();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    *held = sheet;
    QPointer<Sheet> guard = sheet;
    // The handler keeps its own pointer to this sheet, because by the time the sheet finishes the
    // slot may be empty or hold a newer one. In both cases `done` is skipped, as it would clear a
    // value the model has since replaced.
    QObject::connect(sheet, &QDialog::finished, sheet, [held, guard, done] {
        if (*held != guard) return;
        *held = nullptr;
        // The slot is already null here, so if `done` makes the model signal again, the handler
        // finds no sheet to close.
        done();
    });
    sheet->open();
}

template <class Sheet>
void closeSheet(const std::shared_ptr<QPointer<Sheet>>& held) {
    if (!*held) return;
    // The slot must be emptied before close(), which can emit `finished` at once; the handler in
    // showSheet then sees that this wasn't the user's doing.
    Sheet* old = *held;
    *held = nullptr;
    old->close();
}

}  // namespace

void ProjectSheets::follow(kit::ProjectRepro& reproChecks, kit::ProjectLive& liveAccounts,
                           const kit::ProjectFolders& folders, kit::EngineClient& engine, QWidget* window) {
    QPointer<QWidget> parent = window;
    kit::ProjectRepro* repro = &reproChecks;
    const kit::ProjectFolders* numbers = &folders;
    kit::EngineClient* client = &engine;
    kit::ProjectLive* accounts = &liveAccounts;

    auto wrong = std::make_shared<QPointer<WrongResultSheet>>();
    // `window` is the context object, so the connection ends with it. The folders and the engine
    // are captured as plain pointers and must live as long as the connection does.
    QObject::connect(repro, &kit::ProjectRepro::changed, window, [repro, numbers, client, parent, wrong](const QString& member) {
        if (member != QStringLiteral("wrongResult")) return;
        const auto& target = repro->wrongResult();
        // A repeated signal for the same run and the same live setting leaves the open report, and
        // whatever was entered in it, alone.
        if (*wrong && target && (*wrong)->model().run() == target->run && (*wrong)->model().live() == target->live) return;
        closeSheet(wrong);
        if (!target) return;
        showSheet(
            wrong,
            [&] {
                auto report = std::make_shared<WrongResultModel>(target->run, *client, target->live);
                report->name = target->live ? target->run.script
                                            : kit::RunTableText::runName(target->run, numbers->runNumber(target->run));
                return new WrongResultSheet(report, parent);
            },
            [repro] { repro->setWrongResult(std::nullopt); });
    });

    kit::LiveState* live = &accounts->liveState();
    auto trade = std::make_shared<QPointer<TradeLiveSheet>>();
    auto imported = std::make_shared<QPointer<LiveImportSheet>>();
    QObject::connect(live, &kit::LiveState::changed, window, [accounts, live, parent, trade, imported](const QString& member) {
        if (member == QStringLiteral("tradeLive")) {
            kit::TradeLiveModel* sheetModel = live->tradeLive();
            if (*trade && sheetModel && &(*trade)->model() == sheetModel) return;
            closeSheet(trade);
            if (!sheetModel) return;
            // Guarded, since the sheet's model may be gone when the sheet finishes. The live state
            // is cleared only if it still holds this same model.
            QPointer<kit::TradeLiveModel> shown = sheetModel;
            showSheet(
                trade, [&] { return new TradeLiveSheet(*accounts, *sheetModel, parent); },
                [live, shown] {
                    if (shown && live->tradeLive() == shown.data()) live->setTradeLive(nullptr);
                });
        } else if (member == QStringLiteral("importOutcome")) {
            // No comparison here: each signal replaces the report shown, even if the outcome is
            // equal to the last one.
            closeSheet(imported);
            if (!live->importOutcome()) return;
            showSheet(
                imported, [&] { return new LiveImportSheet(*live->importOutcome(), parent); },
                [live] { live->setImportOutcome(std::nullopt); });
        }
    });
}

std::unique_ptr<QFileDialog> ProjectSheets::brokerFilesPanel(QWidget* window) {
    auto dialog = std::make_unique<QFileDialog>(window, QStringLiteral("Import Broker Files"), Desktop::panelFolder());
    // The desktop's own dialog can't show the panel's message; this one can, below its fields.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters({QStringLiteral("Comma-separated or plain text (*.csv *.txt *.tsv)")});
    const QString message = QString::fromUtf8(brokerFilesMessage);
    dialog->setToolTip(message);
    // The layout is a grid only because the dialog isn't native. Were it another layout, the
    // message would still be there as the tooltip.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* note = new QLabel(message, dialog.get());
        note->setObjectName(QStringLiteral("panelMessage"));
        note->setWordWrap(true);
        // Rows count from 0, so rowCount() is the first free row: with 4 rows the note goes in row
        // 4, across all columns.
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    }
    return dialog;
}

void ProjectSheets::chooseBrokerFiles(kit::ProjectLive& live, QWidget* window) {
    // Read before the panel runs, so the files go to the account selected when the panel opened,
    // even if the selection changes meanwhile.
    auto account = live.selectedLive();
    if (!account) return;
    auto panel = brokerFilesPanel(window);
    QFileDialog& dialog = *panel;
    if (dialog.exec() != QDialog::Accepted) return;
    if (!dialog.selectedFiles().isEmpty()) Desktop::notePanelChoice(dialog.selectedFiles().front());
    std::vector<std::filesystem::path> files;
    for (const auto& file : dialog.selectedFiles()) files.emplace_back(file.toStdString());
    if (files.empty()) return;
    live.importBrokerFiles(files, *account);
}

}  // namespace qm::app
