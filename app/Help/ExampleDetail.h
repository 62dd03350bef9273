#pragma once
// One example script in the help window: its title, file name and summary, the button that adds
// it to the project window opened last (or a line asking for a project), what was added or why
// it failed, and its source in colour.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "kit/Editor/ExampleScript.h"

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace qm::app {

class QuillmarApp;

class ExampleDetail : public QWidget {
    Q_OBJECT
public:
    ExampleDetail(QuillmarApp& app, kit::ExampleScript example, QWidget* parent = nullptr);

    const kit::ExampleScript& example() const { return example_; }
    QPushButton* addButton() const { return add_; }  // null without an open project
    QLabel* addedLabel() const { return addedLabel_; }
    const std::optional<QString>& added() const { return added_; }
    const std::optional<QString>& failure() const { return failure_; }
    // Adds the example to the project window opened last, under a free file name, and selects it.
    void addToTarget();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildActions();
    void showFailure();

    QuillmarApp& app_;
    kit::ExampleScript example_;
    std::optional<QString> added_;
    std::optional<QString> failure_;
    QHBoxLayout* actions_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* addedLabel_ = nullptr;
    QPointer<QWidget> failureCallout_;
};

}  // namespace qm::app
