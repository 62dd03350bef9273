#pragma once
// What a saved run held at the close of one day: the day picked on its Timeline, or the run's last
// day when none is picked. The run folder gives the day, the engine ("run.holdings") the positions
// and the account. A new day or run starts again; only the newest load writes, and a cancelled
// request writes nothing. Also the texts the holdings inspector lays out.
#include <QLocale>
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/results/Holdings.h"
#include "core/run/DailyRow.h"
#include "core/run/RunFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Results/LiveLoaded.h"

namespace qm::kit {

class EngineClient;
class ProjectFolders;

class HoldingsInspection : public QObject {
    Q_OBJECT
public:
    // Reads the run's folder through `folders` and asks `engine` about it.
    HoldingsInspection(ProjectFolders& folders, EngineClient& engine, RunEntry run, QObject* parent = nullptr);

    // Starts again for the picked day index (none: the run's last day) unless it is the one asked.
    void setIndex(std::optional<int64_t> index);
    bool started() const { return started_; }

    const RunEntry& run() const { return run_; }
    const std::optional<int64_t>& index() const { return index_; }
    const std::optional<core::Day>& day() const { return day_; }
    const std::optional<core::Holdings>& holdings() const { return holdings_; }
    const std::optional<std::string>& failure() const { return failure_; }

    // The daily row a pick shows: the picked one when it is a row of the run, else the last; none
    // when the run has no rows.
    static std::optional<size_t> chosenRow(size_t rows, std::optional<int64_t> index);
    // The header's note for the shown day (none yet) and whether a day was picked.
    static std::string note(const std::optional<core::Day>& day, bool picked, const QLocale& locale = QLocale());

    // The positions of one strategy, in the engine's order.
    struct Group {
        std::string title;  // "1. Trend" or "Positions"
        std::vector<core::Holdings::Position> positions;
    };
    // Grouped by strategy index (none counts as 0), in ascending index.
    static std::vector<Group> groups(const core::Holdings& holdings);

    // "share"/"shares", "coin"/"coins", "contract"/"contracts", "unit"/"units".
    static std::string units(const core::Holdings::Position& p);
    // "1 day", "12 days" for daily bars; "1 bar", "12 bars" for intraday ones.
    static std::string held(const core::Holdings::Position& p);
    // The tooltip: the name, the contract with its point value, and what cost and P&L mean.
    static std::string details(const core::Holdings::Position& p, const QLocale& locale = QLocale());
    // "150 shares at $101.25".
    static std::string size(const core::Holdings::Position& p, const QLocale& locale = QLocale());

    struct Row {
        std::string label;
        std::string value;
        friend bool operator==(const Row&, const Row&) = default;
    };
    // Positions, cash, short proceeds (left out at zero), equity and the two exposures.
    static std::vector<Row> account(const core::Holdings& holdings, const QLocale& locale = QLocale());
    // Whether any position settles at every close (futures, forex pairs).
    static bool anySettled(const core::Holdings& holdings);

    static constexpr const char* nothingHeld = "Nothing was held at this close.";
    static constexpr const char* settledNote =
        "Futures and forex pairs settle at every close, so their gains are in cash already: they count in "
        "exposure at their full value, not in equity.";

signals:
    void changed();

private:
    void ask(uint64_t ticket);

    ProjectFolders& folders_;
    EngineClient& engine_;
    RunEntry run_;
    LoadTickets tickets_;
    bool started_ = false;
    std::optional<int64_t> index_;
    std::shared_ptr<const core::RunFolder> folder_;
    std::optional<core::Day> day_;
    std::optional<core::Holdings> holdings_;
    std::optional<std::string> failure_;
};

}  // namespace qm::kit
