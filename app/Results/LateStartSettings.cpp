// The late-start callout's run settings as a project window holds them: the start of the project
// file's run period, moving it, and the project's contents, which announce the file.
#include <QPointer>

#include "app/Results/LateStartCallout.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Results/LateStart.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::app {

LateStartCallout::Settings LateStartCallout::Settings::of(kit::ProjectContents& contents, kit::ProjectParams& params,
                                                          kit::RunPanelMemory& runPanel) {
    Settings s;
    // The window's parts go with it; a callout that outlives them offers nothing.
    QPointer<kit::ProjectContents> file(&contents);
    QPointer<kit::ProjectParams> actions(&params);
    QPointer<kit::RunPanelMemory> panel(&runPanel);
    s.start = [file]() -> std::optional<core::Day> {
        if (!file) return std::nullopt;
        return file->file().run.start;
    };
    s.startOn = [file, actions, panel](core::Day day) {
        if (file && actions && panel) kit::LateStart::startOn(*file, *actions, *panel, day);
    };
    s.follows = &contents;
    return s;
}

}  // namespace qm::app
