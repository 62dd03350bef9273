#pragma once
// A project window's Data page: the library entry the project runs on with its detail, the
// lockbox section and, while the data is open in the window's engine, the security look-up; a
// "Data" menu to choose another entry or open the data library; and, without an entry, why.
#include <QFuture>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/messages/LockboxStamp.h"

class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qm::kit {
struct DataLibrary;
class EngineClient;
class ProjectContents;
class ProjectData;
class ProjectFigureLinks;
class ProjectJobs;
class ProjectLockbox;
class ProjectScriptChecks;
}

namespace qm::app {

class DataEntryDetail;
class LockboxSection;
class SecurityLookup;

// The window's models the Data page reads and hands to its sections.
struct ProjectDataModels {
    const kit::DataLibrary& library;           // the entries the "Data" menu offers
    kit::EngineClient& engine;                 // the window's engine, which reads the entry's detail
    kit::ProjectContents& contents;            // the project's file, which names its data
    kit::ProjectData& data;                    // the entry in use, the open data, and choosing another
    kit::ProjectLockbox& lockbox;              // the lockbox section's log and actions
    const kit::ProjectJobs& jobs;              // the job running, which holds the lockbox's actions back
    const kit::ProjectScriptChecks& scriptChecks;  // the scripts' checks the lockbox's embargo follows
    kit::ProjectFigureLinks& figureLinks;      // the look-up's way to a run's Chart tab
};

class ProjectDataView : public QWidget {
    Q_OBJECT
public:
    // `openDataLibrary` opens (or brings forward) the data library window.
    ProjectDataView(ProjectDataModels project, std::function<void()> openDataLibrary, QWidget* parent = nullptr);

    QToolButton* dataButton() const { return dataButton_; }
    // The "Data" menu, filled afresh from the library each time it is about to show.
    QMenu* dataMenu() const { return menu_; }
    void fillMenu();
    // Uses the entry, as turning its unchecked menu item on does.
    void choose(const std::string& name);
    const QFuture<void>& lastChoice() const { return lastChoice_; }

    // The content shown now (null when not shown).
    DataEntryDetail* detail() const { return detail_; }
    LockboxSection* lockbox() const { return lockbox_; }
    SecurityLookup* lookup() const { return lookup_; }
    QWidget* emptyState() const { return empty_; }
    QLabel* emptyText() const { return emptyText_; }
    QPushButton* openLibraryButton() const { return openLibrary_; }

    const std::optional<std::string>& failure() const { return failure_; }
    QMessageBox* failureAlert() const { return alert_; }

private:
    void projectChanged(const QString& member);
    void present();
    void buildDetail();
    void placeLookup();

    ProjectDataModels project_;
    std::function<void()> openDataLibrary_;
    std::optional<std::string> failure_;
    QFuture<void> lastChoice_;
    // The lockbox stamp of the open data the detail was built for.
    std::optional<std::optional<core::LockboxStamp>> builtFor_;

    QToolButton* dataButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QPushButton* openLibrary_ = nullptr;
    DataEntryDetail* detail_ = nullptr;
    QWidget* accessory_ = nullptr;
    QVBoxLayout* accessoryColumn_ = nullptr;
    LockboxSection* lockbox_ = nullptr;
    SecurityLookup* lookup_ = nullptr;
    QMessageBox* alert_ = nullptr;
};

}  // namespace qm::app
