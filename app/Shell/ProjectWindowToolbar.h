#pragma once
// The project window's toolbar: Run and Stop, the activity strip in the middle (the owner and data
// on its left, the window's most urgent state on its right, the selected script's issue counts),
// the Run Automatically switch and the inspector button. Everything follows the project model.
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

// A running job's phase, bar and time (left, else elapsed), on a one-second timer.
class RunProgressView : public QWidget {
    Q_OBJECT
public:
    explicit RunProgressView(kit::ProjectModel& model, QWidget* parent = nullptr);
    void refresh();
    QLabel* phaseLabel() const { return phase_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* timeLabel() const { return time_; }

private:
    kit::ProjectModel& model_;
    QLabel* phase_;
    QProgressBar* bar_;
    QLabel* time_;
    QTimer tick_;
};

class ActivityView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityView(kit::ProjectModel& model, QWidget* parent = nullptr);
    void refresh();

    // For tests and pictures.
    QLabel* ownerLabel() const { return owner_; }
    QLabel* dataLabel() const { return data_; }
    QLabel* statusLabel() const { return status_; }
    QToolButton* actionButton() const { return action_; }
    QToolButton* finishedButton() const { return finished_; }
    QToolButton* issuesButton() const { return issues_; }
    // The button's two groups: the error symbol and count, the warning symbol and count.
    QWidget* errorCounts() const { return errorGroup_; }
    QWidget* warningCounts() const { return warningGroup_; }
    RunProgressView* progress() const { return progress_; }
    // The status as shown: the line, or the progress view's phase while a job runs.
    QString statusText() const;

private:
    void act();
    kit::ProjectModel& model_;
    QLabel* ownerIcon_;
    QLabel* owner_;
    QLabel* chevron_;
    QLabel* dataIcon_;
    QLabel* data_;
    QProgressBar* spinner_;
    QLabel* statusIcon_;
    QLabel* status_;
    QToolButton* action_;
    QToolButton* finished_;
    RunProgressView* progress_;
    QToolButton* issues_;
    QWidget* errorGroup_;
    QLabel* errorIcon_;
    QLabel* errorCount_;
    QWidget* warningGroup_;
    QLabel* warningIcon_;
    QLabel* warningCount_;
    bool restarting_ = false;
};

class ProjectToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit ProjectToolbar(kit::ProjectModel& model, QWidget* parent = nullptr);
    void refresh();

    QToolButton* runButton() const { return run_; }
    QToolButton* stopButton() const { return stop_; }
    QToolButton* runAutomaticallyButton() const { return auto_; }
    QToolButton* inspectorButton() const { return inspector_; }
    ActivityView* activity() const { return activity_; }
    // The place for the shown page's search field (the runs history's), before Run Automatically.
    QWidget* searchPlace() const { return searchPlace_; }

private:
    kit::ProjectModel& model_;
    QToolButton* run_;
    QToolButton* stop_;
    QToolButton* auto_;
    QToolButton* inspector_;
    ActivityView* activity_;
    QWidget* searchPlace_;
};

}  // namespace qm::app
