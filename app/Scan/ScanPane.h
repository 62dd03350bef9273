#pragma once
// What the results area shows for a scan script (or a strategy whose chosen results are its scan):
// the scan controls, the notices that qualify the rows, and the rows or a placeholder saying why
// there are none. It scans once when it first shows a script without a result, and again whenever
// the days to scan or Every Member change: a change made while a scan runs is scanned when that
// scan ends, so the rows always end up answering the days the fields show.
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "kit/Model/ScriptFile.h"
#include "kit/Model/ScanState.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace qm::kit {
class ProjectContents;
class ProjectData;
class ProjectLockbox;
class ProjectScans;
class ProjectScriptChecks;
class ProjectSelection;
class UnsavedEdits;
}

namespace qm::app {

class ScanControls;
class ScanTableView;

// The parts of a project window a scan pane shows and acts through.
struct ScanPaneModels {
    kit::ProjectScans& scans;                  // the script's scan state and the scans sent
    const kit::ProjectSelection& selection;    // whether the window shows the pane's script
    kit::ProjectScriptChecks& scriptChecks;    // the check a first scan waits for
    const kit::UnsavedEdits& unsaved;          // the script's text now, against the rows' source
    const kit::ProjectData& data;              // the open data, or why there is none
    const kit::ProjectLockbox& lockbox;        // the lockbox's log
    const kit::ProjectContents& contents;      // the project's file, with the lockbox's setting
};

class ScanPane : public QWidget {
    Q_OBJECT
public:
    ScanPane(kit::ScriptFile script, ScanPaneModels models, QWidget* parent = nullptr);

    // The sentence under the no-rows placeholder.
    static std::string emptyText(const core::ScanResult& result);
    // The notice texts shown now, in order (failure, sealed lockbox, script changed).
    std::vector<std::string> noticeTexts() const;
    // The placeholder's title and text, or empty while rows show.
    std::pair<QString, QString> placeholder() const;

    ScanControls* controls() const { return controls_; }
    // Shows a bar under the controls (the warning that the data lies behind today); the pane owns it.
    void setDataBehindBar(QWidget* bar);
    QWidget* dataBehindBar() const { return dataBehindBar_; }
    ScanTableView* table() const { return table_; }
    // Whether the rows are dimmed (an earlier scan's, shown while the next one runs).
    bool rowsDimmed() const;
    const std::shared_ptr<kit::ScanState>& state() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void queryChanged();
    // Whether this pane's script is the one the window shows (the one a scan would be sent for).
    bool showsItsScript() const;
    // Scans a script left without rows (dropped when the data changed), as its first showing does.
    void scanIfEmpty();

    kit::ScriptFile script_;
    ScanPaneModels models_;
    std::shared_ptr<kit::ScanState> state_;
    core::ScanDays lastDays_;
    bool lastEvery_ = false;
    ScanControls* controls_;
    QWidget* dataBehindBar_ = nullptr;
    QWidget* notices_;
    QVBoxLayout* noticeRows_;
    QStackedLayout* content_;
    ScanTableView* table_;
    QWidget* veil_;
    QWidget* placeholder_;
    QLabel* placeholderIcon_;
    QLabel* placeholderTitle_;
    QLabel* placeholderText_;
    QWidget* scanning_;
    QWidget* blank_;
};

// The selected row's every value, titled by column; a note when no row is selected.
class ScanRowSection : public QWidget {
    Q_OBJECT
public:
    ScanRowSection(std::shared_ptr<kit::ScanState> state, QWidget* parent = nullptr);

private:
    void refresh();
    std::shared_ptr<kit::ScanState> state_;
    QVBoxLayout* rows_;
    // The fraction digits of each column of the table last shown, as the table's rows show them.
    std::weak_ptr<const kit::ScanTable> digitsOf_;
    std::vector<std::optional<int>> digits_;
};

}  // namespace qm::app
