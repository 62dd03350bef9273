#pragma once
// The sheets a project window shows while its models hold the sheets' models: a wrong-result report,
// Trade Live and a broker import's report. Closing a sheet clears what the model held. Also the
// open panel that chooses broker files for the selected live account.
#include <memory>

class QFileDialog;
class QWidget;

namespace qm::kit {
class EngineClient;
class ProjectFolders;
class ProjectLive;
class ProjectRepro;
}

namespace qm::app {

struct ProjectSheets {
    // Follows the repro checks' wrong-result report and the live accounts' sheets for as long as
    // `window` lives; a report names its run by the folders' run numbers and checks with `engine`.
    static void follow(kit::ProjectRepro& reproChecks, kit::ProjectLive& liveAccounts, const kit::ProjectFolders& folders,
                       kit::EngineClient& engine, QWidget* window);
    // Asks for broker files and imports them into the selected live account; nothing without one
    // or when the user cancels.
    static void chooseBrokerFiles(kit::ProjectLive& live, QWidget* window);
    // That panel: "Import Broker Files", its message shown under its fields, several files, no
    // folders, comma-separated and plain text.
    static std::unique_ptr<QFileDialog> brokerFilesPanel(QWidget* window);
    static constexpr const char* brokerFilesMessage =
        "Choose an Interactive Brokers Flex Query export, or Quillmar\u2019s fills or statement CSV.";
};

}  // namespace qm::app
