#pragma once
// The Assumptions tab of a run's results: the rules the simulation followed, the engine's warnings
// grouped by code, what produced the run (engine, data, configuration, script, parameters, folder)
// and the script exactly as it was run.
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "app/Results/LateStartCallout.h"
#include "kit/Results/AssumptionList.h"
#include "kit/Results/DataMismatch.h"
#include "kit/Results/RunAnalysis.h"

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace qm::kit {
struct DataLibrary;
}

namespace qm::app {

struct AssumptionsInputs {
    std::filesystem::path folder;
    std::shared_ptr<const core::RunFolder> run;
    std::shared_ptr<const kit::RunAnalysis> analysis;
    // How the run's data differs from the project's, when it does.
    std::optional<kit::DataMismatch> mismatch;
    std::optional<std::string> openFingerprint;
    // Shows the run folder in the file manager.
    std::function<void(const std::filesystem::path&)> showInFiles;
    // The run settings' start and moving it, for the late-start callout heading the warnings; the
    // model announcing the project's file, when given, is followed for a new start.
    LateStartCallout::Settings lateStart;
    // The data library, whose names the provenance gives the run's data; none: it names none.
    const kit::DataLibrary* library = nullptr;
};

class AssumptionsTab : public QWidget {
    Q_OBJECT
public:
    explicit AssumptionsTab(QWidget* parent = nullptr);
    void setInputs(AssumptionsInputs inputs);

    // Folds shared by every run's tab while the application runs.
    static bool& showsScript();
    static std::set<std::string>& openGroups();

    // For tests.
    QStringList ruleTitles() const;
    QString warningsSubtitle() const;
    QStringList provenanceTexts() const;
    QToolButton* scriptButton() const { return scriptButton_; }
    QPlainTextEdit* scriptView() const { return script_; }
    QToolButton* showInFilesButton() const { return showInFiles_; }
    // The copy button of the provenance row for `what` ("config hash").
    QToolButton* copyButton(const QString& what) const;
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The number of rule columns and each rule's width at the tab's width.
    std::pair<int, int> ruleLayout() const;

private:
    int columns_ = 0;
    int ruleWidth_ = 0;
    AssumptionsInputs inputs_;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    QToolButton* scriptButton_ = nullptr;
    QPlainTextEdit* script_ = nullptr;
    QToolButton* showInFiles_ = nullptr;
    QLabel* warningsSubtitle_ = nullptr;
};

}  // namespace qm::app
