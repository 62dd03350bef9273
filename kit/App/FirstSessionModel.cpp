/*
 * Keeps a set of finished first-session steps and combines it with what the open projects and data
 * library show at the moment. The constructor reads the set from the settings, and note() grows it
 * and writes it back before signalling. isDone() looks in the set first and then at the live
 * conditions, and next() asks it for each step in turn until one is open.
 */
#include "kit/App/FirstSessionModel.h"

#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "kit/App/AppModel.h"
#include "kit/App/ProjectLink.h"
#include "kit/Model/DataEntry.h"
#ifdef QM_HAS_PROJECT_MODEL
#include "kit/Model/LockboxStatus.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/SampleProject.h"
#endif

namespace qm::kit {

std::optional<FirstSessionStep> FirstSessionModel::named(std::string_view name) {
    for (auto step : allFirstSessionSteps)
        if (stepName(step) == name) return step;
    return std::nullopt;
}

FirstSessionModel::FirstSessionModel(QSettings& settings, QObject* parent) : QObject(parent), settings_(settings) {
    const QVariant stored = settings_.value(settingsKey);
    if (!stored.canConvert<QStringList>()) return;
    // An unknown name is skipped, so the next save leaves it out of the settings too.
    for (const QString& name : stored.toStringList())
        if (auto step = named(name.toStdString())) noted_.insert(*step);
}

void FirstSessionModel::note(FirstSessionStep step) {
    // A repeated step stops here, with no write and no signal.
    if (!noted_.insert(step).second) return;
    std::vector<std::string> names;
    for (auto s : noted_) names.emplace_back(stepName(s));
    std::sort(names.begin(), names.end());  // bytewise: code-point order for these names
    QStringList stored;
    for (const auto& n : names) stored << QString::fromStdString(n);
    settings_.setValue(settingsKey, stored);
    emit notedChanged();
}

ProjectModel* FirstSessionModel::sampleProject(const AppModel& app) {
#ifdef QM_HAS_PROJECT_MODEL
    const auto& open = app.openProjects();
    // Walked from the back, so the latest opened match wins; entries that are not project links
    // are passed over.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        auto* link = dynamic_cast<ProjectLink*>(*it);
        if (!link) continue;
        const auto& data = link->model().file().data;
        if (data && *data == SampleProject::dataName) return &link->model();
    }
#else
    (void)app;
#endif
    return nullptr;
}

bool FirstSessionModel::shows(FirstSessionStep step, const ProjectModel* sample, const std::vector<DataEntry>& library) {
    // Answered before the check for a sample project, since this step needs only the library: an
    // entry other than the synthetic sample preset is enough.
    if (step == FirstSessionStep::data) {
        return std::any_of(library.begin(), library.end(), [](const DataEntry& e) {
            return !(e.source.isSynthetic() && e.source.preset == core::SynthPreset::sample);
        });
    }
#ifdef QM_HAS_PROJECT_MODEL
    if (!sample) return false;
    switch (step) {
    case FirstSessionStep::sample: return true;
    case FirstSessionStep::run: return !sample->runs().empty();
    case FirstSessionStep::search:
        return std::any_of(sample->searches().begin(), sample->searches().end(),
                           [](const SearchEntry& s) { return s.script == overtunedScript; });
    case FirstSessionStep::lockbox:
        return LockboxStatus::of(sample->file().lockbox, sample->lockbox().lockboxLog()).has_value();
    // Trading and reproducing have no live condition, so only note() completes them.
    case FirstSessionStep::trade:
    case FirstSessionStep::reproduce:
    case FirstSessionStep::data: return false;
    }
#else
    (void)sample;
#endif
    return false;
}

bool FirstSessionModel::isDone(FirstSessionStep step, AppModel& app) const {
    // A noted step stays done even after the sample project closes.
    if (isNoted(step)) return true;
    return shows(step, sampleProject(app), app.dataLibraryModel().entries());
}

std::optional<FirstSessionStep> FirstSessionModel::next(AppModel& app) const {
    for (auto step : allFirstSessionSteps)
        if (!isDone(step, app)) return step;
    return std::nullopt;
}

}  // namespace qm::kit
