#pragma once
// The warnings of the run a project window shows, as the navigator's Issues tab lists them under
// the script's sections: read from the run's folder through the window's cache whenever the shown
// run changes, the earlier run's warnings kept until the new ones arrive, none when the folder
// can't be read. A click on one of them turns the results to the run's Assumptions tab.
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/run/RunWarning.h"

namespace qm::kit {

class ProjectFolders;
class ProjectSelection;
class ProjectTabs;

class RunWarningsLoad : public QObject {
    Q_OBJECT
public:
    // The most warnings the tab shows, whatever the run holds.
    static constexpr size_t shownAtMost = 50;

    // The shown run is the selection's; its folder is read through the window's folders.
    RunWarningsLoad(const ProjectSelection& selection, ProjectFolders& folders, QObject* parent = nullptr);

    // Reads the shown run's warnings when the shown run is not the one last read; with no shown
    // run the list empties at once.
    void follow();
    // The warnings as last read, whole.
    const std::vector<core::RunWarning>& warnings() const { return warnings_; }
    // The section's title, the shown run's script and " run"; none when there is nothing to show
    // (no shown run now, or no warnings).
    std::optional<std::string> header() const;
    // The messages of the rows: the first 50 warnings, in the order of the run's warnings file.
    std::vector<std::string> rows() const;

    // A row's identity, "run#" and its index; and the index back from an identity ("run#3" → 3),
    // none for any other text.
    static std::string identity(size_t index);
    static std::optional<size_t> index(const std::string& identity);
    // What a click on a run warning does: the results area turns to the Assumptions tab.
    static void open(ProjectTabs& tabs);

signals:
    void loaded();

private:
    const ProjectSelection& selection_;
    ProjectFolders& folders_;
    std::optional<std::string> key_;  // the folder name of the run last asked for
    uint64_t asks_ = 0;
    std::vector<core::RunWarning> warnings_;
};

}  // namespace qm::kit
