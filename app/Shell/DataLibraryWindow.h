#pragma once
// The data library window: the home folder's data entries in a list beside the selected entry's
// detail, the toolbar's Import, Generate Sample Data, Update, Export Diagnostics… and Delete, each
// row's context menu, the bar under the list while a flow runs, the "No Data Yet" and "Select
// Data" states, drops of folders and price files, the question before an entry goes to the Trash,
// and the "Data Library" alert. It shows and drives the application's one data library model.
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <functional>
#include <filesystem>
#include <optional>
#include <vector>

#include "kit/Model/DataEntry.h"

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace qm::kit {
class DataLibraryModel;
}

namespace qm::app {

class QuillmarApp;
class DataEntryDetail;
class Unavailable;
class ImportReportSheet;
class ConvertSheet;
class UpdateSheet;
class NoticeBar;

class DataLibraryWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* title = "Data Library";

    // What the commands ask of the desktop; tests answer in place of the panels.
    struct Panels {
        // An open panel: one folder, or (for per-symbol files) folders and files, several at once.
        std::function<std::vector<std::filesystem::path>(const QString& title, const QString& message,
                                                         const QString& prompt, bool filesToo)>
            open;
        // The update panel with its checkbox: the folder and whether the box was ticked.
        std::function<std::optional<std::pair<std::filesystem::path, bool>>(const kit::DataEntry& entry)> update;
        std::function<void(const std::filesystem::path&)> showInFiles;
    };

    explicit DataLibraryWindow(QuillmarApp& app, QWidget* parent = nullptr);
    void setPanels(Panels panels) { panels_ = std::move(panels); }

    // Reads the library again.
    void reload();
    // Shows a failure in the "Data Library" alert; empty dismisses it.
    void setFailure(const QString& message);
    // The alert's message while it is up, else empty.
    QString failure() const;
    // A folder handed over for importing: starts its flow, or shows why it can't start now.
    void offer(const std::filesystem::path& item);
    // Dropped items, as either drop target takes them; false when refused (the alert says why).
    bool drop(const std::vector<std::filesystem::path>& items);

    // The commands of the toolbar, the context menu and the empty state.
    void importFolder();
    void convertFolder();
    void convertFutures();
    void importSharadar();
    void saveNorgateScript();
    void generateSample();
    void update(const kit::DataEntry& entry, bool choosing);
    void newProject(const kit::DataEntry& entry);
    // Raises the delete question for the entry (none: no question).
    void confirmDelete(const std::optional<kit::DataEntry>& entry);

    QListWidget* entries() const { return entries_; }
    // The folders whose description can't be read, shown under the entries while there are any.
    QWidget* damagedEntries() const { return damaged_; }
    DataEntryDetail* detail() const { return detail_; }
    QLabel* busyLabel() const { return busy_; }
    // The bar under the list while a flow runs.
    QWidget* busyBar() const { return busyRow_; }
    // "No Data Yet" (with its three buttons) and "Select Data".
    QWidget* emptyState() const { return empty_; }
    Unavailable* emptyView() const { return emptyView_; }
    Unavailable* selectState() const { return select_; }
    QStackedWidget* detailColumn() const { return pages_; }
    QWidget* sidebar() const { return sidebar_; }
    QToolBar* toolbar() const { return toolbar_; }
    QToolButton* importButton() const { return import_; }
    QToolButton* sampleButton() const { return sample_; }
    QToolButton* updateButton() const { return update_; }
    QToolButton* diagnosticsButton() const { return exportDiagnostics_; }
    QToolButton* deleteButton() const { return delete_; }
    // The row's context menu for an entry (made afresh each time).
    QMenu* contextMenu(const kit::DataEntry& entry, QWidget* parent);
    // The delete question while it is up.
    QMessageBox* deleteQuestion() const { return question_; }
    const std::optional<kit::DataEntry>& confirmingDelete() const { return confirmingDelete_; }
    // The report sheet of the model's outcome, while it is up.
    ImportReportSheet* reportSheet() const { return report_; }
    // The convert sheet of the model's pending conversion, while it is up.
    ConvertSheet* convertSheet() const { return convert_; }
    // The update sheet of the model's staged update, while it is up.
    UpdateSheet* updateSheet() const { return updateSheet_; }
    // The band above the columns that says the engine stopped and offers Restart; null while the
    // engine is well.
    NoticeBar* engineNotice() const { return engineBar_; }

    static constexpr const char* convertOneFolder =
        "The convert sheet takes one folder at a time. Choose one folder, or the CSV files in them to convert together.";

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    kit::DataLibraryModel& model() const;
    void showEntries();
    void showSelection();
    void showDamaged();
    void showBusy();
    void showFailure();
    void showOutcome();
    void showEngine();
    void restartEngine();
    void exportDiagnostics();
    std::vector<std::filesystem::path> askOpen(const QString& title, const QString& message, const QString& prompt,
                                               bool filesToo);

    QuillmarApp& app_;
    Panels panels_;
    QToolBar* toolbar_ = nullptr;
    QSplitter* split_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QListWidget* entries_ = nullptr;
    QWidget* damaged_ = nullptr;
    DataEntryDetail* detail_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* empty_ = nullptr;
    Unavailable* emptyView_ = nullptr;
    Unavailable* select_ = nullptr;
    QLabel* busy_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* busyRow_ = nullptr;
    QMessageBox* alert_ = nullptr;
    QMessageBox* question_ = nullptr;
    QToolButton* import_ = nullptr;
    QToolButton* sample_ = nullptr;
    QToolButton* update_ = nullptr;
    QToolButton* exportDiagnostics_ = nullptr;
    QToolButton* delete_ = nullptr;
    ImportReportSheet* report_ = nullptr;
    ConvertSheet* convert_ = nullptr;
    UpdateSheet* updateSheet_ = nullptr;
    std::optional<kit::DataEntry> confirmingDelete_;
    bool showingEntries_ = false;
    QWidget* engineBox_ = nullptr;
    NoticeBar* engineBar_ = nullptr;
    bool restarting_ = false;
};

}  // namespace qm::app
