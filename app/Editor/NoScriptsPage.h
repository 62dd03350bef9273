#pragma once
// The page of a project without scripts, portfolios or runs: what a script is, and three ways to
// start: "New Script" (the template), "Start from an Example" (the examples installed with the
// application, fitted to the project's data before they are added) and "Open Help".
#include <functional>
#include <vector>

#include "app/Design/Unavailable.h"
#include "kit/Editor/ExampleScript.h"

class QMenu;
class QPushButton;
class QToolButton;

namespace qm::kit {
class ProjectScripts;
}

namespace qm::app {

class NoScriptsPage : public Unavailable {
    Q_OBJECT
public:
    NoScriptsPage(kit::ProjectScripts& scripts, std::vector<kit::ExampleScript> examples, std::function<void()> openHelp,
                  QWidget* parent = nullptr);

    QPushButton* newScriptButton() const { return newScript_; }
    // A menu button, drawn with its arrow in room of its own after the text.
    QToolButton* exampleButton() const { return examples_; }
    QMenu* exampleMenu() const { return menu_; }
    QPushButton* helpButton() const { return help_; }

private:
    QPushButton* newScript_;
    QToolButton* examples_;
    QMenu* menu_;
    QPushButton* help_;
};

}  // namespace qm::app
