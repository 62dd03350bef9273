// The late-start callout's run settings as a project window's model holds them: the start of the
// project file's run period, moving it, and the project's contents, which announce the file.
#include <QPointer>

#include "app/Results/LateStartCallout.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Results/LateStart.h"

namespace qm::app {

LateStartCallout::Settings LateStartCallout::Settings::of(kit::ProjectModel& project) {
    Settings s;
    QPointer<kit::ProjectModel> guarded(&project);
    s.start = [guarded]() -> std::optional<core::Day> {
        if (!guarded) return std::nullopt;
        return guarded->file().run.start;
    };
    s.startOn = [guarded](core::Day day) {
        if (guarded) kit::LateStart::startOn(*guarded, day);
    };
    s.follows = &project.contents();
    return s;
}

}  // namespace qm::app
