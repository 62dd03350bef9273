#pragma once
// The Run command of a project window: the selected portfolio's run when a portfolio is the
// target, else the selected scan script's scan, else the script target's run with the project's
// run settings.
namespace qm::kit {

class ProjectContents;
class ProjectPortfolios;
class ProjectRunning;
class ProjectScans;
class ProjectScriptChecks;
class ProjectSelection;

class RunCommand {
public:
    RunCommand(const ProjectContents& contents, const ProjectSelection& selection, ProjectScriptChecks& checks,
               ProjectPortfolios& portfolios, ProjectScans& scans, ProjectRunning& running)
        : contents_(contents), selection_(selection), checks_(checks), portfolios_(portfolios), scans_(scans), running_(running) {}

    // Runs what the command runs now; nothing while it can't.
    void runSelection();
    // Whether the command can run now.
    bool canRunSelection();

private:
    // Whether the selection is a script checked as a scan.
    bool selectsScan();

    const ProjectContents& contents_;
    const ProjectSelection& selection_;
    ProjectScriptChecks& checks_;
    ProjectPortfolios& portfolios_;
    ProjectScans& scans_;
    ProjectRunning& running_;
};

}  // namespace qm::kit
