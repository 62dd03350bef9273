#pragma once
// The three notice bars the results area stacks under its tab bar: an action that can be undone,
// the last job's failure, and a run panel change that was not saved. Each shows nothing while the
// model property it reads is empty, so a host places all three unconditionally.
#include <QWidget>

class QUndoStack;

namespace qm::kit {
class EngineClient;
class ProjectJobs;
class ProjectSelection;
class ProjectTabs;
class ProjectUndo;
class RunPanelMemory;
}  // namespace qm::kit

namespace qm::app {

class NoticeBar;

// Shows or hides one NoticeBar as its model property comes and goes.
class ModelNotice : public QWidget {
    Q_OBJECT
public:
    explicit ModelNotice(QWidget* parent = nullptr);
    NoticeBar* bar() const { return bar_; }
    virtual void refresh() = 0;

protected:
    void showBar(NoticeBar* bar);
    bool event(QEvent* event) override;
    NoticeBar* bar_ = nullptr;
};

class UndoNoticeBar : public ModelNotice {
    Q_OBJECT
public:
    // `notice`: the window's undo, whose notice the bar shows; `undo`: the window's undo stack, none
    // meaning nothing can be undone from the notice.
    UndoNoticeBar(kit::ProjectUndo& notice, QUndoStack* undo = nullptr, QWidget* parent = nullptr);
    void refresh() override;
    // Undoes the change the notice names, if it is the next undo; clears the notice in every case.
    void undoFromNotice();
    void setUndoStack(QUndoStack* undo) { undo_ = undo; }

private:
    kit::ProjectUndo& notice_;
    QUndoStack* undo_;
};

class RunFailureNotice : public ModelNotice {
    Q_OBJECT
public:
    // "Show Issues" selects the failed script and shows the navigator's issues.
    RunFailureNotice(kit::ProjectJobs& jobs, kit::RunPanelMemory& memory, kit::ProjectSelection& selection,
                     kit::ProjectTabs& tabs, QWidget* parent = nullptr);
    void refresh() override;

private:
    kit::ProjectJobs& jobs_;
    kit::RunPanelMemory& memory_;
    kit::ProjectSelection& selection_;
    kit::ProjectTabs& tabs_;
};

class SettingsProblemNotice : public ModelNotice {
    Q_OBJECT
public:
    explicit SettingsProblemNotice(kit::RunPanelMemory& memory, QWidget* parent = nullptr);
    void refresh() override;

private:
    kit::RunPanelMemory& memory_;
};

// The engine works without its log (a full or read-only home folder): said once, until dismissed.
class EngineLogNotice : public ModelNotice {
    Q_OBJECT
public:
    explicit EngineLogNotice(kit::EngineClient& engine, QWidget* parent = nullptr);
    void refresh() override;

private:
    kit::EngineClient& engine_;
    bool dismissed_ = false;
};

}  // namespace qm::app
