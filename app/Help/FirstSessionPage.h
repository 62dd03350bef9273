#pragma once
// The first-session guide as a page of the help window: a title, a short introduction and the
// seven steps as rows, each with its done mark (or number), title, text, a link into Getting
// Started and a Show Me button that does the step in the sample project's window. The rows follow
// the steps noted, the open projects and the data library as they change.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "kit/Model/FirstSessionStep.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::kit {
class FirstSessionModel;
class HelpModel;
}

namespace qm::app {

class ProjectWindow;
class QuillmarApp;

// What a row shows.
struct StepRow {
    int number = 0;
    kit::FirstSessionStep step = kit::FirstSessionStep::sample;
    bool done = false;
    bool next = false;
    bool available = false;  // Show Me can act now

    // "Step 2: Run a script, done"
    QString accessibleName() const;
    static std::vector<StepRow> rows(QuillmarApp& app, const kit::FirstSessionModel& session);
    friend bool operator==(const StepRow&, const StepRow&) = default;
};

class FirstSessionPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* title = "Your first session";
    static constexpr const char* introduction =
        "The sample project holds ten years of synthetic prices, so nothing here is real money or real data. "
        "Each Show Me does the step in the project window.";
    static constexpr const char* finished =
        "That\u2019s the whole session. Getting started and the rest of Help have the details.";

    // The page over the application's steps done, or over another record of them.
    explicit FirstSessionPage(QuillmarApp& app, QWidget* parent = nullptr);
    FirstSessionPage(QuillmarApp& app, kit::FirstSessionModel& session, QWidget* parent = nullptr);

    const std::vector<StepRow>& rows() const { return rows_; }
    QPushButton* showMeButton(kit::FirstSessionStep step) const;
    QPushButton* moreButton(kit::FirstSessionStep step) const;
    const std::optional<QString>& failure() const { return failure_; }
    bool showsFinished() const;
    // Does the step for the user; a failure's sentence shows under the steps.
    void showMe(kit::FirstSessionStep step);
    // Rebuilds the rows when what they show changed.
    void refresh();

    // Opens the help window on this page and puts it beside the sample project's window (hiding
    // the help's sidebar when the space beside is too narrow for it).
    static void open(QuillmarApp& app);
    // The visible window of the sample project, or null.
    static ProjectWindow* sampleWindow(QuillmarApp& app);
    // Puts the two windows side by side in the area, hiding the help's sidebar when the right
    // frame is too narrow for it; false (nothing moved) when the area cannot hold both.
    static bool arrange(QWidget& project, QWidget& help, kit::HelpModel& model, const QRect& area);

private:
    void setFailure(const QString& message);
    void watchProjects();
    void openSample();

    QuillmarApp& app_;
    kit::FirstSessionModel& session_;
    std::vector<StepRow> rows_;
    std::optional<QString> failure_;
    QVBoxLayout* list_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> failureCallout_;
    QPointer<QWidget> finishedCallout_;
    std::vector<QMetaObject::Connection> projectWatches_;
    bool refreshQueued_ = false;
};

}  // namespace qm::app
