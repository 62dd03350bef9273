/*
 * Supplies the base class's defaults for retiring tries and keeping a recovery copy, and works out
 * which sidebar item and tab show a finished job.
 */
#include "kit/App/OpenProject.h"

#include <QPromise>
#include <stdexcept>

namespace qm::kit {

QFuture<void> OpenProject::retirePendingTries() {
    QPromise<void> done;
    done.start();
    done.finish();
    return done.future();
}

std::filesystem::path OpenProject::keepRecoveryCopy(const std::string& relativePath) {
    throw std::runtime_error("No unsaved text of \u201c" + relativePath + "\u201d is held.");
}

ShowSelection ShowSelection::of(const FinishedJob& job) {
    ShowSelection s;
    auto folder = job.folder;
    // A path ending in a separator has an empty filename: "runs/a/" first becomes "runs/a", giving
    // the name "a".
    if (!folder.has_filename()) folder = folder.parent_path();
    s.name = folder.filename().string();
    switch (job.kind) {
        case JobKind::random:
        case JobKind::stress:
        case JobKind::capacity: s.robustnessTab = true; [[fallthrough]];
        case JobKind::run: s.item = Item::run; break;
        case JobKind::search:
        case JobKind::walkForward: s.item = Item::search; break;
    }
    return s;
}

}  // namespace qm::kit
