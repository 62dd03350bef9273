#pragma once
// What each strategy of a saved run chose at one close, the last day of the run's inspection range
// ("run.choices" for that date), and the run's whole funnel from candidates to orders. The day's
// choices follow the picked day; the funnel follows the run and the open data's fingerprint. A run
// made from a signals folder keeps no signals, so nothing is asked of the engine for it.
#include <QLocale>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/run/RunFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Results/ChoicesLoad.h"
#include "kit/Results/FunnelLoad.h"
#include "kit/Results/LiveLoaded.h"

namespace qm::kit {

class EngineClient;
class ProjectFolders;

class DayChoicesInspection : public QObject {
    Q_OBJECT
public:
    // Reads the run's folder through `folders` and asks `engine` about it.
    DayChoicesInspection(ProjectFolders& folders, EngineClient& engine, RunEntry run, QObject* parent = nullptr);

    // The day index (into the run's daily rows) whose close is asked about; asks again only when
    // it changes.
    void setIndex(int64_t index);
    // The fingerprint of the project's open data (none while none is open); a change asks for the
    // funnel again.
    void setData(std::optional<std::string> fingerprint);

    const RunEntry& run() const { return run_; }
    const std::optional<core::Day>& day() const { return day_; }
    bool madeFromSignals() const { return madeFromSignals_; }
    const ChoicesLoad& choices() const { return choices_; }
    const FunnelLoad& funnel() const { return funnel_; }
    // Why neither the day's choices nor the funnel can be asked: an unreadable folder, or a day
    // outside the run.
    const std::optional<std::string>& failure() const { return failure_; }
    // Whether the funnel part shows: not for a signals run, nor when it failed exactly as the
    // day's choices did.
    bool showsFunnel() const;

    // A run folder with neither a script nor a portfolio was made from a signals folder.
    static bool fromSignals(const core::RunFolder& folder);
    static std::string note(const std::optional<core::Day>& day, const QLocale& locale = QLocale());

    static constexpr const char* noCandidates = "The strategy had no candidates at this close.";
    static constexpr const char* signalsText =
        "A run made from a signals folder doesn’t keep its signals, so its candidates can’t be listed.";
    static constexpr const char* outsideRun = "This range holds no day of the run.";

signals:
    void changed();

private:
    void withFolder(std::function<void()> next, uint64_t ticket, LoadTickets& tickets);
    void askChoices(uint64_t ticket);
    void askFunnel(uint64_t ticket);

    ProjectFolders& folders_;
    EngineClient& engine_;
    RunEntry run_;
    ChoicesLoad choices_;
    FunnelLoad funnel_;
    LoadTickets dayTickets_;
    LoadTickets funnelTickets_;
    std::optional<int64_t> index_;
    std::optional<std::optional<std::string>> data_;
    std::shared_ptr<const core::RunFolder> folder_;
    std::optional<core::Day> day_;
    bool madeFromSignals_ = false;
    std::optional<std::string> failure_;
};

}  // namespace qm::kit
