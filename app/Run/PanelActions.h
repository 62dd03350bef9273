#pragma once
// The foot bar of the run panel: one action, a button with a note beside it that says what it
// will do or why it cannot. The Run, Scan, Optimize and Walk Forward actions compute their title,
// enabled state, tooltip and note from the project's parts each time the bar is refreshed.
#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

class QPushButton;
class QTimer;

namespace qm::kit {
class ProjectContents;
class ProjectData;
class ProjectParams;
class ProjectRunning;
class ProjectScans;
class ProjectScriptChecks;
class ProjectSelection;
class ProjectStudies;
}  // namespace qm::kit

namespace qm::app {

struct PanelAction {
    QString title;
    QString systemImage;
    bool enabled = false;
    QString help;
    QString note;
    std::function<void()> action;
};

// What the Run and Scan actions read and start: the selected script and its check, the scan, the
// script a Run runs with the project's run settings, the open data and the saved values.
struct RunActionModels {
    kit::ProjectSelection& selection;
    kit::ProjectScriptChecks& checks;
    kit::ProjectScans& scans;
    kit::ProjectRunning& running;
    kit::ProjectContents& contents;
    kit::ProjectData& data;
    kit::ProjectParams& params;
};

// The Run action, or the Scan action for a scan script. The action's press uses the parts, which
// outlive it.
PanelAction runAction(const RunActionModels& project);
// The Optimize action: disabled while there is no search plan, as Walk Forward is.
PanelAction searchAction(kit::ProjectStudies& studies, const kit::ProjectData& data);
PanelAction walkForwardAction(kit::ProjectStudies& studies, const kit::ProjectData& data);

// The note beside a panel's button: wrapped to at most three lines, the last cut at its end with
// an ellipsis; the whole note stays its text and its tooltip.
class ActionNote : public QLabel {
public:
    static constexpr int maxLines = 3;
    explicit ActionNote(QWidget* parent = nullptr);
    // The lines as drawn at the current width, joined with line feeds.
    QString shownText() const;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QString> linesFor(int width) const;
};

class PanelActionBar : public QWidget {
    Q_OBJECT
public:
    explicit PanelActionBar(QWidget* parent = nullptr);
    void setAction(PanelAction action);
    // Where the bar stands ("run panel"), said in its button's name after the title, so the
    // window's several Run buttons are told apart.
    void setPlace(const QString& place);
    QPushButton* button() const { return button_; }
    QLabel* noteLabel() const { return note_; }
    const PanelAction& action() const { return action_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelAction action_;
    QString place_;
    QPushButton* button_;
    ActionNote* note_;
};

// Where the keyboard focus stands in a panel that is about to be made anew: the focused control,
// told by its kind, its accessible name and its place among the panel's controls alike, so that the
// same control of the new panel takes the focus back and Tab goes on from where it was.
class PanelFocus {
public:
    static PanelFocus of(QWidget* panel);
    // Whether the focus is in a field of the panel whose typed text isn't committed yet: the panel
    // is not made anew under it.
    static bool typingIn(QWidget* panel);
    // Before a panel is made anew: stops its pending redraw and, while typingIn(panel), starts
    // `redraw` again 200 ms on and answers true (the panel waits for the field to commit).
    static bool redrawsLater(QWidget* panel, QTimer& redraw);
    // Gives the focus back to the control's twin in the new panel.
    void restore(QWidget* panel) const;

private:
    QByteArray kind_;
    QString name_;
    int index_ = -1;
};

}  // namespace qm::app
