#pragma once
// The editable state behind the evening routine sheet of one project window: a working copy of
// the project's routine, the last run's result, the live accounts and scan scripts the sheet
// offers, the schedule's switch and time of day, the notification permission and the problem of
// the last failed Save. Nothing is written while the user edits: "routine.json" and the schedule's
// units change only on Save, and Run Now saves first. Main thread only.
#include <QFuture>
#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/EveningAgent.h"
#include "kit/Model/EveningResult.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/LiveAccount.h"

namespace qm::kit {

class ProjectEvening;

class EveningSheetModel : public QObject {
    Q_OBJECT
public:
    enum class Permission { notAsked, allowed, denied };
    // The "Its files" picker: as the data's last update, only the newest days, the whole export.
    enum class Files { asLastUpdate = 0, newestDays = 1, wholeExport = 2 };

    static constexpr EveningRoutine::TimeOfDay defaultTime{17, 30};
    static constexpr const char* defaultAccountFolder = "~/Downloads";
    static constexpr const char* defaultPattern = "*.csv";
    static constexpr const char* defaultOrdersFolder = "~/Documents";

    // `scans` are the project's scan scripts; scans the routine names beyond them follow in the
    // routine's order. The schedule reads on when the project's units are in `agentFolder`.
    EveningSheetModel(EveningRoutine routine, std::optional<EveningResult> result, std::vector<LiveAccountEntry> accounts,
                      std::vector<std::string> scans, EveningAgent agent,
                      std::filesystem::path agentFolder = EveningAgent::defaultFolder(), QObject* parent = nullptr);

    const EveningRoutine& routine() const { return routine_; }
    const std::optional<EveningResult>& result() const { return result_; }
    void setResult(std::optional<EveningResult> result);
    const std::vector<LiveAccountEntry>& accounts() const { return accounts_; }
    const std::vector<std::string>& scans() const { return scans_; }
    const EveningAgent& agent() const { return agent_; }
    const std::filesystem::path& agentFolder() const { return agentFolder_; }
    const std::optional<std::string>& problem() const { return problem_; }
    // The project's "routine.json" is there but can't be read: the sheet starts from an empty
    // routine, says so (`sentence`, then what Save does) and leaves the file alone; the first
    // Save sets it aside (EveningRoutine::setAsideDamaged) before writing the sheet's routine.
    void startOverDamaged(const std::string& sentence);
    bool overDamaged() const { return damaged_; }
    bool scheduleOn() const { return scheduleOn_; }
    void setScheduleOn(bool on);
    const EveningRoutine::TimeOfDay& time() const { return time_; }
    void setTime(EveningRoutine::TimeOfDay time);
    const std::optional<Permission>& notifications() const { return notifications_; }
    void setNotifications(std::optional<Permission> permission);

    // ---- Edits of the routine ----
    // The account's first step, matched by its folder name.
    std::optional<EveningRoutine::Account> line(const LiveAccountEntry& account) const;
    // On: the account's steps go and one with the default folder and pattern is appended. Off: they go.
    void setIncluded(bool on, const LiveAccountEntry& account);
    bool isScanned(const std::string& script) const;
    // On: the script's scans go and one is appended at the end. Off: they go.
    void setScanned(bool on, const std::string& script);
    // Changes the account's first step in place; nothing when it has none.
    void update(const LiveAccountEntry& account, const std::function<void(EveningRoutine::Account&)>& change);
    void setDataSource(std::optional<std::string> folder);
    Files files() const;
    void setFiles(Files files);
    // On: "~/Documents" as a list. Off: no orders step.
    void setOrdersOn(bool on);
    void setOrdersFolder(const std::string& folder);
    // Option 1 is the Interactive Brokers basket; option 0 any other template, chosen as the list.
    bool writesBasket() const;
    void setWritesBasket(bool basket);
    void setDays(EveningRoutine::Days days);

    // ---- Save and Run Now ----
    // Writes "routine.json" (with the time only while the schedule is on), then installs or
    // removes the schedule's units. False after setting `problem` to the failure's sentence.
    bool save(const std::filesystem::path& project, const EveningAgent::Systemctl& systemctl = EveningAgent::runSystemctl);
    // Saves, then runs the routine in the window; the result shows once the run ends. Nothing runs
    // when "routine.json" can't be written; a schedule that can't be set (no systemd user session)
    // is said in `problem` and the routine runs all the same. A window already running its routine
    // keeps the result shown.
    QFuture<void> runNow(ProjectEvening& project,
                         const EveningAgent::Systemctl& systemctl = EveningAgent::runSystemctl);

    // A stored path as the sheet shows it: "~" expanded, then the home folder written as "~".
    static std::string shownPath(const std::string& stored);

signals:
    void changed(const QString& member);

private:
    // How far a Save got: nothing written, the routine written but the schedule not set, or both.
    enum class Saved { nothing, routine, all };
    Saved store(const std::filesystem::path& project, const EveningAgent::Systemctl& systemctl);
    void setRoutine(EveningRoutine routine);
    void setProblem(std::optional<std::string> problem);

    EveningRoutine routine_;
    std::optional<EveningResult> result_;
    const std::vector<LiveAccountEntry> accounts_;
    std::vector<std::string> scans_;
    const EveningAgent agent_;
    const std::filesystem::path agentFolder_;
    std::optional<std::string> problem_;
    bool damaged_ = false;
    bool scheduleOn_ = false;
    EveningRoutine::TimeOfDay time_ = defaultTime;
    std::optional<Permission> notifications_;
};

}  // namespace qm::kit
