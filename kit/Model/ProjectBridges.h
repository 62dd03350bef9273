#pragma once
// The project window as the scans, the evening routine, the repro checks and the lockbox see it:
// each made a child of the model, living as long as it.
namespace qm::kit {

class ProjectModel;
class ScanWindow;
class EveningWindow;
class ReproWindow;
class LockboxWindow;

ScanWindow& scanWindowOf(ProjectModel& model);
EveningWindow& eveningWindowOf(ProjectModel& model);
ReproWindow& reproWindowOf(ProjectModel& model);
LockboxWindow& lockboxWindowOf(ProjectModel& model);

}  // namespace qm::kit
