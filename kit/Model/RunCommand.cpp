/*
 * Picks one of three kinds of run from the selection and hands it to the part that carries it out.
 * runSelection and canRunSelection test portfolio, scan and script in the same order; a change to
 * one needs the same change in the other.
 */
#include "kit/Model/RunCommand.h"

#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectPortfolios.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"

namespace qm::kit {

bool RunCommand::selectsScan() {
    auto script = selection_.selectedScript();
    return script && checks_.kind(*script) == core::ScriptKind::scan;
}

void RunCommand::runSelection() {
    if (portfolios_.portfolioTarget()) {
        portfolios_.runPortfolio();
        return;
    }
    if (selectsScan()) {
        scans_.scanSelectedScript();
        return;
    }
    if (!running_.canRun()) return;
    auto target = running_.runTarget();
    // A run needs a target as well as canRun().
    if (!target) return;
    running_.runCurrent(*target, contents_.file().run);
}

bool RunCommand::canRunSelection() {
    if (portfolios_.portfolioTarget()) return portfolios_.canRunPortfolio();
    if (selectsScan()) return scans_.canScan();
    return running_.canRun();
}

}  // namespace qm::kit
