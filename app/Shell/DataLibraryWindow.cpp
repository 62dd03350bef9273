#include "app/Support/SupportDelivery.h"
#include "kit/Support/DiagnosticsExport.h"
#include "app/Shell/DataLibraryWindow.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Data/ConvertSheet.h"
#include "app/Data/DataEntryDetail.h"
#include "app/Data/ImportReportSheet.h"
#include "app/Data/UpdateSheet.h"
#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Shell/MenuBar.h"
#include "app/Support/Desktop.h"
#include "kit/App/AppModel.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/DroppedData.h"

namespace qm::app {

namespace {

QString libraryText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DataLibraryWindow::DataLibraryWindow(QuillmarApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
    setWindowTitle(QString::fromUtf8(title));
    setObjectName(QStringLiteral("data-library"));
    resize(1100, 720);
    auto& m = model();
    kit::DataLibraryModel::Desktop desktop;
    desktop.moveToTrash = [](const std::filesystem::path& folder) { Desktop::moveToTrash(folder); };
    desktop.chooseScriptDestination = [this](const std::string& proposed) -> std::optional<std::filesystem::path> {
        QFileDialog panel(this, QStringLiteral("Save Norgate Export Script"));
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
        panel.setNameFilter(QStringLiteral("Python scripts (*.py)"));
        panel.selectFile(libraryText(proposed));
        panel.setToolTip(QStringLiteral("Save it where Windows can open it, such as a folder your virtual machine "
                                        "shares, and run it there while Norgate Data Updater runs."));
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(panel.selectedFiles().front().toStdString());
    };
    m.setDesktop(desktop);

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Toolbar.
    auto* bar = new QWidget(body);
    auto* tools = new QHBoxLayout(bar);
    tools->setContentsMargins(12, 8, 12, 8);
    import_ = new QToolButton(bar);
    import_->setText(QStringLiteral("Import"));
    import_->setToolTip(QStringLiteral("Import a folder in the Quillmar CSV format, convert one with a file per ticker "
                                       "or per futures contract, or get the Norgate export script"));
    import_->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(import_);
    connect(menu->addAction(QStringLiteral("CSV Folder\u2026")), &QAction::triggered, this, [this] { chooseFolder(false); });
    connect(menu->addAction(QStringLiteral("Per-Symbol Files\u2026")), &QAction::triggered, this,
            [this] { choosePerSymbol(false); });
    connect(menu->addAction(QStringLiteral("Futures Contracts\u2026")), &QAction::triggered, this,
            [this] { choosePerSymbol(true); });
    connect(menu->addAction(QStringLiteral("Sharadar Tables\u2026")), &QAction::triggered, this, [this] { chooseFolder(true); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Norgate Export Script\u2026")), &QAction::triggered, this, [this] {
        if (auto saved = model().saveNorgateScript()) Desktop::showInFiles(*saved);
    });
    import_->setMenu(menu);
    connect(import_, &QToolButton::clicked, this, [this] { chooseFolder(false); });
    sample_ = new QPushButton(QStringLiteral("Generate Sample Data"), bar);
    connect(sample_, &QPushButton::clicked, this, [this] { model().generateSample(); });
    updateFolder_ = new QPushButton(QStringLiteral("Update from Folder\u2026"), bar);
    connect(updateFolder_, &QPushButton::clicked, this, [this] { chooseUpdateFolder(); });
    delete_ = new QPushButton(QStringLiteral("Delete\u2026"), bar);
    connect(delete_, &QPushButton::clicked, this, [this] { confirmDelete(); });
    tools->addWidget(import_);
    tools->addWidget(sample_);
    tools->addStretch(1);
    exportDiagnostics_ = new QPushButton(QStringLiteral("Export Diagnostics\u2026"), bar);
    exportDiagnostics_->setToolTip(QStringLiteral("Save what support needs about a problem with this data; it holds no prices"));
    connect(exportDiagnostics_, &QPushButton::clicked, this, [this] { exportDiagnostics(); });
    tools->addWidget(updateFolder_);
    tools->addWidget(exportDiagnostics_);
    tools->addWidget(delete_);
    layout->addWidget(bar);

    failure_ = new NoticeBar(kit::NoticeKind::error, {}, body);
    failure_->setObjectName(QStringLiteral("failure"));
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), failure_);
    connect(dismiss, &QPushButton::clicked, this, [this] { model().setFailure(std::nullopt); });
    failure_->addAction(dismiss);
    failure_->hide();
    layout->addWidget(failure_);

    busyRow_ = new QWidget(body);
    auto* busyLayout = new QHBoxLayout(busyRow_);
    busyLayout->setContentsMargins(12, 4, 12, 4);
    progress_ = new QProgressBar(busyRow_);
    progress_->setRange(0, 0);
    progress_->setMaximumWidth(160);
    busy_ = new QLabel(busyRow_);
    busy_->setObjectName(QStringLiteral("busy"));
    busyLayout->addWidget(progress_);
    busyLayout->addWidget(busy_, 1);
    busyRow_->hide();
    layout->addWidget(busyRow_);

    pages_ = new QStackedWidget(body);
    empty_ = new QLabel(pages_);
    empty_->setObjectName(QStringLiteral("no-data"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setText(QStringLiteral("<h2>No Data Yet</h2><p>Import a folder of CSV files, drop one here, or generate "
                                   "sample data to try Quillmar.</p>"));
    pages_->addWidget(empty_);
    auto* split = new QSplitter(Qt::Horizontal, pages_);
    entries_ = new QListWidget(split);
    entries_->setObjectName(QStringLiteral("entries"));
    entries_->setMinimumWidth(200);
    detail_ = new DataEntryDetail(app_.model().library(), app_.model().engine(), split);
    split->addWidget(entries_);
    split->addWidget(detail_);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 860});
    pages_->addWidget(split);
    layout->addWidget(pages_, 1);
    setCentralWidget(body);

    connect(entries_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (showingEntries_ || row < 0 || row >= int(model().entries().size())) return;
        model().setSelection(model().entries()[std::size_t(row)].name);
    });
    connect(&m, &kit::DataLibraryModel::entriesChanged, this, [this] { showEntries(); });
    connect(&m, &kit::DataLibraryModel::selectionChanged, this, [this] { showSelection(); });
    connect(&m, &kit::DataLibraryModel::busyChanged, this, [this] { showBusy(); });
    connect(&m, &kit::DataLibraryModel::conversionChanged, this, [this] {
        showBusy();
        if (model().conversion() && !convert_) {
            convert_ = new ConvertSheet(model(), this);
            connect(convert_, &QDialog::finished, this, [this] {
                convert_->deleteLater();
                convert_ = nullptr;
                model().setConversion(std::nullopt);
            });
            convert_->open();
        }
    });
    connect(&m, &kit::DataLibraryModel::pendingUpdateChanged, this, [this] {
        showBusy();
        if (model().pendingUpdate() && !update_) {
            update_ = new UpdateSheet(model(), *model().pendingUpdate(), this);
            connect(update_, &QDialog::finished, this, [this] {
                update_->deleteLater();
                update_ = nullptr;
            });
            update_->open();
        }
    });
    connect(&m, &kit::DataLibraryModel::failureChanged, this, [this] { showFailure(); });
    connect(&m, &kit::DataLibraryModel::outcomeChanged, this, [this] { showOutcome(); });

    MenuBar::install(*this, app_);
    reload();
    showBusy();
    showFailure();
}

kit::DataLibraryModel& DataLibraryWindow::model() const { return app_.model().dataLibraryModel(); }

void DataLibraryWindow::reload() {
    model().reload();
    showEntries();
}

void DataLibraryWindow::showEntries() {
    showingEntries_ = true;
    entries_->clear();
    for (const auto& entry : model().entries())
        entries_->addItem(libraryText(kit::AppModel::dataChoiceTitle(entry)));
    showingEntries_ = false;
    pages_->setCurrentIndex(model().entries().empty() ? 0 : 1);
    showSelection();
}

void DataLibraryWindow::showSelection() {
    const auto& entries = model().entries();
    int row = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (model().selection() == entries[i].name) row = int(i);
    showingEntries_ = true;
    entries_->setCurrentRow(row);
    showingEntries_ = false;
    if (row >= 0) {
        // Generated data has no source to read again.
        if (entries[std::size_t(row)].source.isSynthetic())
            detail_->setOnUpdate(nullptr);
        else
            detail_->setOnUpdate([this] {
                if (auto entry = model().selectedEntry()) model().beginUpdate(*entry, std::nullopt, std::nullopt);
            });
        detail_->show(entries[std::size_t(row)]);
    }
    showBusy();
}

void DataLibraryWindow::showBusy() {
    const auto& busy = model().busy();
    busyRow_->setVisible(busy.has_value());
    busy_->setText(busy ? libraryText(*busy) : QString());
    const bool idle = !busy && !model().conversion() && !model().pendingUpdate();
    const bool selected = model().selectedEntry().has_value();
    import_->setEnabled(idle);
    sample_->setEnabled(idle);
    updateFolder_->setEnabled(idle && selected);
    delete_->setEnabled(idle && selected);
    exportDiagnostics_->setEnabled(selected);
}

void DataLibraryWindow::exportDiagnostics() {
    const auto entry = model().selectedEntry();
    if (!entry) return;
    auto to = SupportDelivery::askWhereToSave(this, QStringLiteral("Export Diagnostics"),
                                              QStringLiteral("For support, about a data problem. It holds no prices."),
                                              QString::fromStdString(kit::DiagnosticsExport::zipName(*entry)));
    if (!to) return;
    auto written = kit::DiagnosticsExport::write(model(), *entry, *to, kit::SupportPlatform::current());
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, target = *to] {
        QFuture<void> f = watcher->future();
        watcher->deleteLater();
        try {
            f.waitForFinished();
            Desktop::showInFiles(target);
        } catch (const std::exception& e) {
            QMessageBox::warning(this, QStringLiteral("Export Diagnostics"), QString::fromStdString(e.what()));
        }
    });
    watcher->setFuture(written);
}

void DataLibraryWindow::showOutcome() {
    const auto& outcome = model().outcome();
    if (!outcome || (report_ && report_->property("outcome").toString() == libraryText(outcome->id))) return;
    if (report_) report_->deleteLater();
    report_ = new ImportReportSheet(*outcome, [this](kit::ImportRetry retry) { model().setRetryAfterReport(std::move(retry)); }, this);
    report_->setProperty("outcome", libraryText(outcome->id));
    connect(report_, &QDialog::finished, this, [this] {
        report_->deleteLater();
        report_ = nullptr;
        model().setOutcome(std::nullopt);
        // A retry picked in the sheet starts once the sheet has gone, and only once.
        if (auto retry = model().retryAfterReport()) {
            auto taken = *retry;
            model().setRetryAfterReport(std::nullopt);
            model().importAgain(taken);
        }
    });
    report_->open();
}

void DataLibraryWindow::showFailure() {
    const auto& failure = model().failure();
    failure_->messageLabel()->setText(failure ? libraryText(*failure) : QString());
    failure_->setVisible(failure.has_value());
}

void DataLibraryWindow::setFailure(const QString& message) {
    model().setFailure(message.isEmpty() ? std::nullopt : std::optional(message.toStdString()));
}

QString DataLibraryWindow::failure() const { return failure_->isVisible() ? failure_->messageLabel()->text() : QString(); }

void DataLibraryWindow::offer(const std::filesystem::path& item) {
    auto kind = kit::DroppedFolderKind::of(item);
    if (!kind || *kind == kit::DroppedFolder::project) kind = kit::DroppedFolder::perSymbol;
    if (auto refusal = model().take(item, *kind)) setFailure(libraryText(*refusal));
}

void DataLibraryWindow::chooseFolder(bool sharadar) {
    const QString folder = QFileDialog::getExistingDirectory(
        this, sharadar ? QStringLiteral("Choose a Folder of Sharadar Tables") : QStringLiteral("Choose a CSV Folder"));
    if (folder.isEmpty()) return;
    const std::filesystem::path path(folder.toStdString());
    if (auto refusal = model().take(path, sharadar ? kit::DroppedFolder::sharadar : kit::DroppedFolder::importFormat))
        setFailure(libraryText(*refusal));
}

void DataLibraryWindow::choosePerSymbol(bool futures) {
    const QString folder = QFileDialog::getExistingDirectory(
        this, futures ? QStringLiteral("Choose a Folder of Futures Contracts")
                      : QStringLiteral("Choose a Folder of Per-Symbol Files"));
    if (folder.isEmpty()) return;
    model().beginConversion(std::filesystem::path(folder.toStdString()), futures);
}

void DataLibraryWindow::chooseUpdateFolder() {
    auto entry = model().selectedEntry();
    if (!entry) return;
    // Qt's own dialog, so that it can carry the partial-update choice under its file list.
    QFileDialog panel(this, QStringLiteral("Update \u201C%1\u201D from a Folder").arg(libraryText(entry->name)));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    auto* partial = new QCheckBox(QStringLiteral("It holds only the newest days"), &panel);
    partial->setChecked(entry->partialUpdates.value_or(false));
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) grid->addWidget(partial, grid->rowCount(), 0, 1, -1);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    model().beginUpdate(*entry, std::filesystem::path(panel.selectedFiles().front().toStdString()), partial->isChecked());
}

void DataLibraryWindow::confirmDelete() {
    auto entry = model().selectedEntry();
    if (!entry) return;
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("Move \u201C%1\u201D to the Trash?").arg(libraryText(entry->name)),
                    QStringLiteral("Move \u201C%1\u201D to the Trash?").arg(libraryText(entry->name)),
                    QMessageBox::Cancel, this);
    ask.setInformativeText(QStringLiteral("Projects that use it can\u2019t open their data until you choose other data."));
    auto* move = ask.addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    ask.exec();
    if (ask.clickedButton() == move) model().deleteEntry(*entry);
}

}  // namespace qm::app
