#pragma once
// What the support sheets share: a head with the sheet's title, plain secondary text, and a foot
// with the place of the problem's callout above a row of buttons that starts with a busy bar shown
// while the report is being made.
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

class QProgressBar;

namespace qm::app {

class Callout;

// A sheet's column (24-point margins, fixed to its content) whose first item is the header holding
// the title; lines under the title go in the header.
struct SheetHead {
    QVBoxLayout* column;
    QVBoxLayout* header;
};
SheetHead sheetHead(QDialog* sheet, const QString& title);

// Plain text in the secondary colour.
QLabel* secondaryText(const QString& text, QWidget* parent, bool wrap);

// The single button at the foot of a check's sheet: it stops the check while `running` says so,
// and closes the sheet after. The caller sets its title.
QPushButton* checkSheetButton(QDialog* sheet, QVBoxLayout* column, std::function<bool()> running,
                              std::function<void()> cancel);

// The check's button for its state: "Stop" while it runs; "Done", the sheet's default, after.
void showCheckButtonState(QPushButton* button, bool running);

// The check's bar and the label under it: moving without a label while nothing is counted yet
// (`text` empty), else filled to `fraction` (0 to 1) with `text` shown.
void showCheckProgress(QProgressBar* bar, QLabel* label, const QString& text, double fraction);

// Takes the body's old content out (deleted later) and returns the new content's column, `width`
// wide, 16 points between its parts.
QVBoxLayout* freshSheetBody(QVBoxLayout* body, QWidget*& content, int width, QWidget* parent);

// The body of a check's sheet with the button under it, drawn again each time the check's state
// changes: while the check runs a headline, the bar with its label and a note; after it, what the
// sheet makes of the result, that it was stopped, or the problem's callout.
class CheckSheetBody {
public:
    // Adds the body's place and the button (checkSheetButton) to `column`.
    void build(QDialog* sheet, QVBoxLayout* column, std::function<bool()> running, std::function<void()> cancel);

    // Takes the old content out and returns the new content's column (freshSheetBody), without a bar
    // until `addRunning`; `add…` and `finish` then fill it.
    QVBoxLayout* fresh(int width, QWidget* sheet);
    // The content's widget, the parent of what goes in its column.
    QWidget* content() const { return content_; }
    // The running check: `heading` ("running-heading"), the bar ("progress") with its label
    // ("progress-label"), and `note` in the secondary colour.
    void addRunning(QVBoxLayout* column, const QString& heading, const QString& note);
    // The check stopped before it finished ("stopped").
    void addStopped(QVBoxLayout* column, const QString& text);
    // The problem's callout ("problem").
    void addProblem(QVBoxLayout* column, const QString& problem);
    // Puts the content in the body.
    void finish();

    // Shows `model`'s check: on a change of state (running, result, stopped, failed) the content
    // through `rebuild` and the button's words, then the bar's count by `progressLabel` and whether
    // the button can be pressed. The caller fits the sheet's height after.
    template <class Model, class Rebuild, class Label>
    void show(const Model& model, Rebuild&& rebuild, Label&& progressLabel) {
        const int state = model.running() ? 0 : model.result() ? 1 : model.cancelled() ? 2 : 3;
        if (state != shownState_) {
            shownState_ = state;
            rebuild();
            showCheckButtonState(button_, model.running());
        }
        if (bar_) {
            const QString label = progressLabel(model);
            showCheckProgress(bar_, barLabel_, label, label.isEmpty() ? 0.0 : model.progress()->fraction());
        }
        button_->setEnabled(!model.running() || model.canCancel());
    }

    QPushButton* button() const { return button_; }
    QProgressBar* bar() const { return bar_; }

private:
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* barLabel_ = nullptr;
    QPushButton* button_ = nullptr;
    int shownState_ = -1;
};

class ReportSheetFoot {
public:
    // Adds the problem's place and the button row to `column`; the caller adds its buttons to the
    // row returned. Callouts are `width` wide.
    QHBoxLayout* build(QVBoxLayout* column, QWidget* owner, int width);
    // Shows the problem (or none) and the busy bar, and disables the buttons while working.
    void show(const std::optional<std::string>& problem, bool working, std::initializer_list<QPushButton*> buttons);

private:
    QWidget* owner_ = nullptr;
    int width_ = 0;
    QVBoxLayout* problemBox_ = nullptr;
    Callout* problem_ = nullptr;
    QProgressBar* busy_ = nullptr;
};

}  // namespace qm::app
