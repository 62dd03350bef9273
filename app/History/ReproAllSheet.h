#pragma once
// The "Check Runs Reproduce" sheet: progress with Stop while the engine runs every run folder of
// the project again, then the headline, the counts by verdict and one row per folder, those that
// differ first with their first differing file and "Show in Runs". Escape stops a running check;
// the sheet closes only through Done once the check has ended.
#include "app/Support/CheckSheet.h"
#include "app/Support/ReportSheetParts.h"
#include <functional>
#include <memory>
#include <optional>

#include "kit/History/ReproAllModel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qm::kit {
class ProjectContents;
class ProjectRepro;
class ProjectRuns;
}

namespace qm::app {

// The finished check: header with the headline and the counts, then the folders in list order.
class ReproAllList : public QWidget {
    Q_OBJECT
public:
    // `reveal` gets the run folder's name of a differing run the project lists.
    ReproAllList(const core::ReproAllResult& result, const kit::ProjectContents& contents,
                 std::function<void(const std::string&)> reveal, QWidget* parent = nullptr);

    // The header symbol's name for these counts.
    static QString symbol(const core::ReproAllResult::Counts& counts);
    // The rows' visible names, in order.
    QStringList rowNames() const { return names_; }

private:
    QStringList names_;
};

class ReproAllSheet : public CheckSheet {
    Q_OBJECT
public:
    // `contents` give the project's folder and runs; "Show in Runs" reveals a run in `runLibrary`.
    ReproAllSheet(std::shared_ptr<kit::ReproAllModel> model, const kit::ProjectContents& contents,
                  kit::ProjectRuns& runLibrary, QWidget* parent = nullptr);

    kit::ReproAllModel& model() const { return *model_; }
    QPushButton* button() const { return check_.button(); }
    QProgressBar* progressBar() const { return check_.bar(); }
    ReproAllList* list() const { return list_; }

    // "3 of 10 checked"; empty while the bar is indefinite.
    static QString progressLabel(const kit::ReproAllModel& model);

    // Shows the sheet on `window` whenever `checks` hold a check of all runs, and clears the check
    // when the sheet is done.
    static void follow(kit::ProjectRepro& checks, const kit::ProjectContents& contents, kit::ProjectRuns& runLibrary,
                       QWidget* window);

protected:
    bool checkRunning() const override;
    void stopCheck() override;

private:
    void refresh();
    void rebuildBody();

    std::shared_ptr<kit::ReproAllModel> model_;
    const kit::ProjectContents& contents_;
    kit::ProjectRuns& runLibrary_;
    CheckSheetBody check_;
    ReproAllList* list_ = nullptr;
};

}  // namespace qm::app
