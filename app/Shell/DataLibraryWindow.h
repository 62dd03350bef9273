#pragma once
// The data library window: the home folder's data entries beside the selected entry's detail,
// the commands that import, convert, generate, update and delete entries, the busy line of the
// flow under way and its failure. It shows and drives the application's one data library model.
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <filesystem>

class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qm::kit {
class DataLibraryModel;
}

namespace qm::app {

class QuillmarApp;
class DataEntryDetail;
class NoticeBar;
class ImportReportSheet;
class ConvertSheet;
class UpdateSheet;

class DataLibraryWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* title = "Data Library";

    explicit DataLibraryWindow(QuillmarApp& app, QWidget* parent = nullptr);
    // Reads the library again.
    void reload();
    // Shows a failure sentence until dismissed; empty dismisses it.
    void setFailure(const QString& message);
    QString failure() const;
    // A folder handed over for importing: starts its flow, or shows why it can't start now.
    void offer(const std::filesystem::path& item);

    QListWidget* entries() const { return entries_; }
    DataEntryDetail* detail() const { return detail_; }
    QLabel* busyLabel() const { return busy_; }
    QLabel* emptyState() const { return empty_; }
    QToolButton* importButton() const { return import_; }
    QPushButton* sampleButton() const { return sample_; }
    QPushButton* deleteButton() const { return delete_; }
    // The report sheet of the model's outcome, while it is up.
    ImportReportSheet* reportSheet() const { return report_; }
    // The convert sheet of the model's pending conversion, while it is up.
    ConvertSheet* convertSheet() const { return convert_; }
    // The update sheet of the model's staged update, while it is up.
    UpdateSheet* updateSheet() const { return update_; }

private:
    kit::DataLibraryModel& model() const;
    void showEntries();
    void showSelection();
    void showBusy();
    void showFailure();
    void showOutcome();
    void chooseFolder(bool sharadar);
    void choosePerSymbol(bool futures);
    void chooseUpdateFolder();
    void confirmDelete();

    QuillmarApp& app_;
    QListWidget* entries_ = nullptr;
    DataEntryDetail* detail_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* busy_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* busyRow_ = nullptr;
    NoticeBar* failure_ = nullptr;
    QToolButton* import_ = nullptr;
    QPushButton* sample_ = nullptr;
    QPushButton* updateFolder_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* exportDiagnostics_ = nullptr;
    void exportDiagnostics();
    ImportReportSheet* report_ = nullptr;
    ConvertSheet* convert_ = nullptr;
    UpdateSheet* update_ = nullptr;
    bool showingEntries_ = false;
};

}  // namespace qm::app
