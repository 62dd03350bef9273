#pragma once
// The warning that some of the data a run or study uses begins after the start of its period: the
// day from which it has all its data, the late-start messages (or a pointer to the warnings below)
// and the button that moves the start of the project's run period to that day. Once the run
// settings start there, the button gives way to a line saying so, and comes back when the start
// is changed elsewhere.
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/run/RunWarning.h"
#include "kit/Results/LateStart.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::kit {
class ObservedModel;
class ProjectContents;
class ProjectParams;
class RunPanelMemory;
}

namespace qm::app {

class LateStartCallout : public QWidget {
    Q_OBJECT
public:
    // The run settings' start, and moving it; without `startOn` no button is offered.
    struct Settings {
        std::function<std::optional<core::Day>()> start;
        std::function<void(core::Day)> startOn;
        // The model that announces the project's file ("file"), when there is one: a change of the
        // file redraws the action part; none: the callout redraws on its own press only.
        kit::ObservedModel* follows = nullptr;
        // Those of a project window: the start of its project file's run period, moved through its
        // parameter actions, a failure told in its run panel (app/Results/LateStartSettings.cpp).
        static Settings of(kit::ProjectContents& contents, kit::ProjectParams& params, kit::RunPanelMemory& runPanel);
    };

    // Null when no warning is a dated late start.
    static LateStartCallout* make(const std::vector<core::RunWarning>& warnings, bool showsMessages,
                                  Settings settings, QWidget* parent = nullptr);

    QString title() const;
    // The "Start on …" button while the settings start elsewhere; null otherwise.
    QPushButton* button() const { return button_; }
    // "Run Settings now start on …" once they do; empty otherwise.
    QString settledText() const;
    // Redraws the action part from the settings' start now.
    void refresh();

private:
    LateStartCallout(const std::vector<core::RunWarning>& warnings, bool showsMessages, Settings settings,
                     QWidget* parent);
    std::vector<core::RunWarning> warnings_;
    Settings settings_;
    QString title_;
    QVBoxLayout* action_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* settled_ = nullptr;
};

}  // namespace qm::app
