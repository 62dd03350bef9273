#pragma once
// The model behind a project window's Runs pane: the digests, sparklines and read failures of the
// project's runs (filled off the GUI thread through the shared digest cache), the runs table's rows
// and sort order, the optional figure columns' texts, and the warning about runs made by another
// engine version. Lives on the GUI thread.
#include <QObject>
#include <functional>
#include <variant>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/results/RunChanges.h"
#include "kit/History/RunComparison.h"
#include "kit/History/RunDigest.h"
#include "kit/History/RunLibrary.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

// The optional figure columns of the runs table, in their order.
enum class RunColumnFigure { totalReturn, sortino, mar, ulcerIndex, exposure, turnover, winRate, endEquity };

struct RunColumnFigures {
    static const std::vector<RunColumnFigure>& all();
    // The case's name: "totalReturn", "sortino", …
    static std::string rawValue(RunColumnFigure f);
    // "Total Return", "Sortino", "MAR", "Ulcer Index", "Exposure", "Turnover", "Win Rate", "End Equity".
    static std::string title(RunColumnFigure f);
    // The cell's text; "—" without a digest or figures.
    static std::string text(RunColumnFigure f, const RunDigest* digest);
    static std::string text(RunColumnFigure f, const std::optional<RunDigest>& digest) {
        return text(f, digest ? &*digest : nullptr);
    }
};

// A run's digest as the rows hold it: shared, so that copying or sorting rows never copies a
// digest. Reads like an optional digest.
class SharedDigest {
public:
    SharedDigest() = default;
    SharedDigest(RunDigest digest) : digest_(std::make_shared<const RunDigest>(std::move(digest))) {}
    SharedDigest(std::shared_ptr<const RunDigest> digest) : digest_(std::move(digest)) {}
    explicit operator bool() const { return bool(digest_); }
    bool has_value() const { return bool(digest_); }
    const RunDigest& operator*() const { return *digest_; }
    const RunDigest* operator->() const { return digest_.get(); }
    const RunDigest* get() const { return digest_.get(); }
    friend bool operator==(const SharedDigest& a, const SharedDigest& b) {
        return a.digest_ == b.digest_ || (a.digest_ && b.digest_ && *a.digest_ == *b.digest_);
    }

private:
    std::shared_ptr<const RunDigest> digest_;
};

// One run of the runs table.
struct HistoryRow {
    RunEntry entry;
    SharedDigest digest;
    std::optional<std::string> failure;
    RunLibrary::Marks marks;

    std::string id() const { return entry.id(); }
    // The run's moment; the distant past without one.
    TimePoint created() const;
    const std::string& script() const { return entry.script; }
    // The digest's params text; "" without a digest.
    std::string params() const;
    // Figures; minus infinity when missing.
    double cagr() const;
    double sharpe() const;
    double maxDrawdown() const;
    double param(const std::string& name) const;
    double figure(RunColumnFigure f) const;
    // Closed and open trades; -1 without figures.
    int64_t trades() const;
    // The manifest's data fingerprint; "" without a digest.
    std::string fingerprint() const;
    friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

// One key of the runs table's sort; later keys break the ties of earlier ones.
struct RunSortKey {
    enum class Column { created, script, params, cagr, sharpe, maxDrawdown, trades, fingerprint, param, figure };
    Column column = Column::created;
    bool reverse = false;
    std::string param{};                                  // for `param`
    RunColumnFigure figure = RunColumnFigure::totalReturn;  // for `figure`
    // Negative, zero or positive as a sorts before, with or after b in forward order.
    int compare(const HistoryRow& a, const HistoryRow& b) const;
    friend bool operator==(const RunSortKey&, const RunSortKey&) = default;
};

// One run of a comparison: its digest, growth curve, colour slot, its full label (with the
// script) and its column header (with the script only when the compared runs come from more
// than one script, or when it is compared alone).
struct ComparedRun {
    RunEntry entry;
    RunDigest digest;
    std::vector<GrowthPoint> curve;
    int slot = 0;
    std::string label;
    std::string header;
};

struct Comparison {
    std::vector<ComparedRun> runs;
    RunComparison runComparison;
    // How many runs are selected, compared or not.
    size_t selectedCount = 0;
    // Why the comparison could not be made; the runs are empty then.
    std::optional<std::string> failure;
};

// What changed between the two compared runs: the older one first (the engine's side "a"), the
// engine's answer once it is there, or why the engine could not tell.
struct ComparedChanges {
    ComparedRun first;
    ComparedRun second;
    std::optional<core::RunChanges> changes;
    std::optional<std::string> failure;

    bool loading() const { return !changes && !failure; }
};

class EngineClient;

class HistoryModel : public QObject {
    Q_OBJECT
public:
    // Outcomes are applied in batches of this many.
    static constexpr size_t batch = 32;
    static constexpr int sparklinePoints = 48;

    explicit HistoryModel(QObject* parent = nullptr);

    const std::map<std::string, SharedDigest>& digests() const { return digests_; }
    // The run's digest; null when it has none (yet).
    const RunDigest* digest(const std::string& run) const;
    const std::map<std::string, std::vector<double>>& sparklines() const { return sparklines_; }
    const std::map<std::string, std::string>& failures() const { return failures_; }
    const std::vector<RunSortKey>& sortOrder() const { return sortOrder_; }
    void setSortOrder(std::vector<RunSortKey> order);

    using MarksOf = std::function<RunLibrary::Marks(const std::string&)>;
    // The rows of these runs with their digests, failures and marks, stably sorted by `sortOrder`.
    std::vector<HistoryRow> rows(const std::vector<RunEntry>& runs, const MarksOf& marks = {}) const;

    // Brings digests, failures and then sparklines up to date for these runs: cached ones at once,
    // the rest read away from the GUI thread in batches (newest runs first), each batch applied in
    // one go; a run that failed once, or is being read, is not read again. A digest held whose
    // folder's stamped files no longer have their sizes is read again. `loaded` fires after each
    // batch of digests, `sparklinesLoaded` after each batch of sparklines.
    void load(const std::vector<RunEntry>& runs);
    // Whether a load still waits for digests.
    bool isLoading() const { return pending_ > 0; }

    // "A run was made by engine 0.9.1; this is 0.9.2. …", over the runs not in `checked` whose
    // digest is loaded; none when every such run was made by `engine`.
    std::optional<std::string> engineNotice(const std::vector<RunEntry>& runs, const std::string& engine,
                                            const std::set<std::string>& checked) const;

    // The selected runs side by side (at most eight, keeping their colours while selected), read
    // away from the GUI thread; a later call supersedes an earlier one, whose result is dropped.
    // `dataNames`: the data library's entry of each fingerprint it knows.
    void compare(const std::set<std::string>& selected, const std::vector<RunEntry>& order,
                 const std::set<std::string>& updates, std::map<std::string, std::string> dataNames = {},
                 std::map<std::string, core::Day> dataLastDays = {});
    const std::optional<Comparison>& comparison() const { return comparison_; }
    bool isComparing() const { return comparing_; }
    bool logScale() const { return logScale_; }
    void setLogScale(bool on);

    // The engine asked what changed between two compared runs; without one nothing is asked.
    void setEngine(EngineClient* engine) { engine_ = engine; }
    // What changed, while exactly two runs are compared. The same two runs compared again keep
    // the answer shown until the new one arrives.
    const std::optional<ComparedChanges>& changes() const { return changes_; }
    // The two runs in the order the engine compares them: older first, undated runs before dated
    // ones, equal times by folder name.
    static std::vector<ComparedRun> byCreation(std::vector<ComparedRun> runs);

signals:
    void comparisonChanged();
    void changesChanged();
    void loaded();
    void sparklinesLoaded();
    void sortOrderChanged();

private:
    using Outcome = std::pair<std::string, std::variant<std::shared_ptr<const RunDigest>, std::string>>;
    struct Sparkline {
        std::string run;
        std::shared_ptr<const std::vector<double>> line;
        std::optional<std::string> damage;  // "daily.csv" is not what the run wrote
    };
    void apply(const std::vector<Outcome>& outcomes);
    void loadSparklines(const std::vector<RunEntry>& runs);
    void loadChanges(const std::vector<ComparedRun>& runs, uint64_t generation);
    void setChanges(std::optional<ComparedChanges> changes);

    std::map<std::string, SharedDigest> digests_;
    std::set<std::string> digestsAsked_;
    std::map<std::string, std::vector<double>> sparklines_;
    std::map<std::string, std::string> failures_;
    std::set<std::string> sparklinesAsked_;
    std::vector<RunSortKey> sortOrder_{RunSortKey{RunSortKey::Column::created, true}};
    int pending_ = 0;
    std::optional<Comparison> comparison_;
    bool comparing_ = false;
    bool logScale_ = false;
    uint64_t compareGeneration_ = 0;
    SeriesSlots slots_{8};
    std::optional<ComparedChanges> changes_;
    EngineClient* engine_ = nullptr;
};

}  // namespace qm::kit
