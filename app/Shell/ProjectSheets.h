#pragma once
// The sheets a project window shows while its model holds their models: a wrong-result report,
// Trade Live and a broker import's report. Closing a sheet clears what the model held. Also the
// open panel that chooses broker files for the selected live account.
#include <memory>

class QFileDialog;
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
    // That panel: "Import Broker Files", its message shown under its fields, several files, no
    // folders, comma-separated and plain text.
    static std::unique_ptr<QFileDialog> brokerFilesPanel(QWidget* window);
    static constexpr const char* brokerFilesMessage =
        "Choose an Interactive Brokers Flex Query export, or Quillmar\u2019s fills or statement CSV.";
};

}  // namespace qm::app
