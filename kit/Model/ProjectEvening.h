#pragma once
// A project window's evening routine: the data update, each live account's newest broker file,
// its replay and its orders, then the scans of the data's last day, one step after the other; the
// scheduled run with its notice; and the routine's sheet.
#include <QFuture>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "core/messages/ScriptKind.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/EveningAgent.h"
#include "kit/Model/EveningResult.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/LiveAccount.h"
#include "kit/Model/Observed.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Support/JobNotice.h"

namespace qm::kit {

class EngineClient;
class EveningSheetModel;
class LiveState;

// What the evening routine needs of the project window. The references it answers stay valid
// for as long as the window lives.
class EveningWindow {
public:
    virtual ~EveningWindow() = default;
    virtual EngineClient& engine() = 0;
    virtual const DataLibrary& library() const = 0;
    virtual const ProjectFile& file() const = 0;
    virtual const std::optional<core::OpenInfo>& openData() const = 0;
    // Opens the project's data again, as the library has it now.
    virtual QFuture<void> openProjectData() = 0;
    // The routine's update committed the library entry of that name.
    virtual void dataCommitted(const std::string& entry) = 0;
    virtual const std::vector<ScriptFile>& scripts() const = 0;
    virtual std::optional<core::ScriptKind> kind(const ScriptFile& script) = 0;
    virtual std::map<std::string, double> savedParams(const ScriptFile& script) const = 0;
    // The live accounts, their replays and problems, and replaying one.
    virtual const std::vector<LiveAccountEntry>& liveAccounts() const = 0;
    virtual LiveState& liveState() = 0;
    virtual std::optional<std::string> liveUpdateBlocker(const LiveAccountEntry& account) const = 0;
    virtual QFuture<bool> updateLive(const LiveAccountEntry& account) = 0;
    virtual void updateStaleLiveAccounts(const std::set<std::string>& except) = 0;
    // Whether the application is in front, and posting a desktop notice.
    virtual bool isApplicationActive() const = 0;
    virtual void postNotice(const JobNotice& notice) = 0;
};

class ProjectEvening : public ObservedModel {
    Q_OBJECT
public:
    // `window` outlives the routine.
    ProjectEvening(const std::filesystem::path& folder, EveningWindow& window, QObject* parent = nullptr);
    ~ProjectEvening() override;

    const std::filesystem::path& folder() const { return folder_; }

    // Runs the routine's steps one after the other and writes the result as the project's last;
    // none (and nothing runs) while this window already runs its routine.
    QFuture<std::optional<EveningResult>> runEvening(const EveningRoutine& routine);
    // The run the schedule starts: the routine of "routine.json", a notice when the application is
    // in the background, the sheet on a stopped result, and quitting when `quitting` says so.
    QFuture<void> runScheduledEvening(bool quitting);
    // Opens the evening sheet on the project's routine (an empty one without "routine.json").
    void showEvening();
    // Opens the sheet on the last result when it stopped and was not seen yet, and marks it seen.
    void showUnseenEvening();
    // The desktop notice of a finished routine of the project in `folder`.
    static JobNotice notice(const EveningResult& result, const std::filesystem::path& folder);
    // The relative paths of the project's scan scripts, in the project's order.
    std::vector<std::string> scanPaths();
    // The sheet on screen; the window shows it while this is set and clears it on Close.
    QM_OBSERVED(std::shared_ptr<EveningSheetModel>, eveningSheet, setEveningSheet);
    QM_OBSERVED(bool, eveningRunning, setEveningRunning) = false;

public:
    // Where the schedule's units live.
    std::filesystem::path eveningAgentFolder = EveningAgent::defaultFolder();
    // Ends the application through its quit steps (set by the application).
    std::function<void()> quitApplication;

private:
    struct EveningPass;
    struct OrdersFailure {
        std::string sentence;
    };
    using OrdersAnswer = std::variant<std::string, OrdersFailure>;
    QFuture<EveningResult> performEvening(const EveningRoutine& routine);
    QFuture<EveningResult::Step> eveningData(const EveningRoutine& routine);
    void eveningAccount(std::shared_ptr<EveningPass> pass);
    void eveningReplay(std::shared_ptr<EveningPass> pass, const LiveAccountEntry& account);
    void eveningScans(std::shared_ptr<EveningPass> pass);
    void finishEvening(std::shared_ptr<EveningPass> pass);
    QFuture<OrdersAnswer> writeEveningOrders(const LiveAccountEntry& account, const EveningRoutine::Orders& orders);
    QFuture<EveningResult::Step> eveningScan(const EveningRoutine::Scan& scan);
    // Runs `then` once the account's running replay (if any) has ended.
    void afterReplayOf(const std::string& key, std::function<void()> then);

    const std::filesystem::path folder_;
    EveningWindow& window_;
    // What the window holds for as long as it lives, as the window holds it now.
    EngineClient& engine_;
    const DataLibrary& library_;
    const ProjectFile& file_;
    const std::optional<core::OpenInfo>& openData_;
    const std::vector<ScriptFile>& scripts_;
    const std::vector<LiveAccountEntry>& liveAccounts_;
    LiveState* liveState_;
};

}  // namespace qm::kit
