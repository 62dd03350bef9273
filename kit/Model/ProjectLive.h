#pragma once
// A project window's live accounts: the accounts listed in the project's "live" folder, why a run
// can't trade live or an account can't be replayed, making an account from a run, importing broker
// files, replays as engine jobs (also of accounts made on other data), removing and restoring
// fills, deleting an account, and writing a run's next-session orders.
#include <QFuture>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "core/results/NextOrders.h"
#include "core/results/OrderTemplate.h"
#include "kit/Model/LiveAccount.h"
#include "kit/Model/LiveState.h"
#include "kit/Model/Observed.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/SidebarItem.h"

namespace qm::core {
struct RunFolder;
}

namespace qm::kit {

class EngineClient;

class ProjectLive : public ObservedModel {
    Q_OBJECT
public:
    // What the live accounts read of the project: its file, selection, open data and portfolio
    // runs as they are at each call.
    struct Reads {
        const ProjectFile& file;
        const std::optional<SidebarItem>& selection;
        const std::optional<core::OpenInfo>& openData;
        const std::set<std::string>& portfolioRunIDs;
    };
    // What they ask of it.
    struct Asks {
        std::function<std::optional<RunEntry>()> selectedRun;
        std::function<bool(const RunEntry&)> isPreview;
        // The run's folder when the window has read it; never loads it.
        std::function<std::shared_ptr<const core::RunFolder>(const std::string& folderName)> loadedRunFolder;
        // The project's lockbox is sealed.
        std::function<bool()> lockboxSealed;
        // The evening routine runs (it replays the accounts itself).
        std::function<bool()> eveningRunning;
        std::function<void(std::optional<SidebarItem>)> setSelection;
        // Where the selection goes when a selected account goes.
        std::function<std::optional<SidebarItem>()> lastScriptSelection;
    };

    // `engine` outlives the accounts.
    ProjectLive(std::filesystem::path folder, EngineClient& engine, const Reads& reads, Asks asks,
                QObject* parent = nullptr);

    // The accounts the project's "live" folder holds; set on every listing (notifies "liveAccounts").
    QM_OBSERVED(std::vector<LiveAccountEntry>, liveAccounts, setLiveAccounts);

public:
    LiveState& liveState() { return *liveState_; }
    std::optional<LiveAccountEntry> selectedLive() const;
    // Why a run can't start a live account; none when it can.
    std::optional<std::string> tradeLiveBlocker(const std::optional<RunEntry>& run) const;
    std::optional<std::string> liveUpdateBlocker(const LiveAccountEntry& account) const;
    // Opens the Trade Live sheet (LiveState::tradeLive) for the selected run.
    void startTradeLive();
    // Makes the account the sheet describes, selects it and replays it; a failure lands in the
    // sheet's problem.
    QFuture<void> createLiveAccount(TradeLiveModel* model);
    QFuture<void> importBrokerFiles(const std::vector<std::filesystem::path>& files, const LiveAccountEntry& account);
    // Replays an account: false when its blocker stopped it, true once the replay ended.
    QFuture<bool> updateLive(const LiveAccountEntry& account);
    // Replays, one after the other, every account whose replay was made on other data.
    void updateStaleLiveAccounts(const std::set<std::string>& except);
    // The accounts whose replay manifest names other data than `fingerprint` (or none reads).
    static std::vector<LiveAccountEntry> staleLiveAccounts(const std::vector<LiveAccountEntry>& accounts,
                                                           const std::string& fingerprint,
                                                           const std::set<std::string>& except);
    QFuture<void> removeLiveFills(std::vector<int64_t> fills, const LiveAccountEntry& account);
    QFuture<void> restoreLiveFills(std::vector<int64_t> fills, const LiveAccountEntry& account);
    // Hands the account's folder to `remover` (throws when it can't) and moves the selection on;
    // throws ProjectError while the account updates, touching nothing.
    void deleteLiveAccount(const LiveAccountEntry& account, const std::function<void(const std::filesystem::path&)>& remover);
    // Writes the run folder's next-session orders to `out` with the template, through the engine,
    // which writes the file atomically; the engine's answer and error come back unchanged.
    QFuture<core::NextOrders> writeOrders(const std::filesystem::path& run, const core::OrderTemplate& orderTemplate,
                                          const std::filesystem::path& out);
    // Other data is open: the refusals made on earlier data no longer hold, and their problems go.
    void dropRefusalsOnOtherData();

private:
    QFuture<void> changeLiveFills(const LiveAccountEntry& account, std::function<QFuture<void>()> change);
    // The accounts listed in the folder now.
    std::vector<LiveAccountEntry> listAccounts() const;

    const std::filesystem::path folder_;
    EngineClient& engine_;
    const ProjectFile& file_;
    const std::optional<SidebarItem>& selection_;
    const std::optional<core::OpenInfo>& openData_;
    const std::set<std::string>& portfolioRunIDs_;
    const Asks asks_;
    LiveState* liveState_ = new LiveState(this);
    // The accounts whose problem is a replay the engine refused, with the fingerprint of the data
    // it was refused on.
    std::map<std::string, std::string> refusedReplays_;
};

}  // namespace qm::kit
