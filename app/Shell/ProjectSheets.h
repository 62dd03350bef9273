#pragma once
// The sheets a project window shows while its model holds their models: a wrong-result report,
// Trade Live and a broker import's report. Closing a sheet clears what the model held. Also the
// open panel that chooses broker files for the selected live account.
class QWidget;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

struct ProjectSheets {
    // Follows the model for as long as `window` lives.
    static void follow(kit::ProjectModel& model, QWidget* window);
    // Asks for broker files and imports them into the selected live account; nothing without one
    // or when the user cancels.
    static void chooseBrokerFiles(kit::ProjectModel& model, QWidget* window);
};

}  // namespace qm::app
