#pragma once
// The user's first session: which of its steps are done, kept in the user settings under
// "FirstSessionNoted" (step names in code-point order; names this version does not know are
// dropped), which step comes next and which open project is the sample project. A step counts as
// done when it was noted, or while the sample project (or, for data, the library) shows it.
#include <QObject>
#include <QSettings>
#include <optional>
#include <set>
#include <string_view>

#include "kit/Model/FirstSessionStep.h"

namespace qm::kit {

class AppModel;
class ProjectModel;
struct DataEntry;

class FirstSessionModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* settingsKey = "FirstSessionNoted";
    // The sample project's first script and the script tuned too far.
    static constexpr const char* firstScript = "rsi2_pullback";
    static constexpr const char* overtunedScript = "down_days_overtuned";

    explicit FirstSessionModel(QSettings& settings, QObject* parent = nullptr);

    // Marks the step done, once, and saves the steps noted.
    void note(FirstSessionStep step);
    const std::set<FirstSessionStep>& noted() const { return noted_; }
    bool isNoted(FirstSessionStep step) const { return noted_.contains(step); }

    // Noted, or shown by the sample project or the data library now.
    bool isDone(FirstSessionStep step, AppModel& app) const;
    // The first step not done; nothing once all are.
    std::optional<FirstSessionStep> next(AppModel& app) const;
    // The most recently opened project window on the sample data, with its model.
    static ProjectModel* sampleProject(const AppModel& app);
    // What the live conditions say, given the sample project (or none) and the library's entries.
    static bool shows(FirstSessionStep step, const ProjectModel* sample, const std::vector<DataEntry>& library);

    static std::string_view name(FirstSessionStep step) { return stepName(step); }
    static std::optional<FirstSessionStep> named(std::string_view name);

signals:
    void notedChanged();

private:
    QSettings& settings_;
    std::set<FirstSessionStep> noted_;
};

}  // namespace qm::kit
