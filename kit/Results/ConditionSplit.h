#pragma once
// The split of a run's days and trades by a condition the user writes in the strategy language:
// the key that says which split is shown, the table's header and row cells, the note under it,
// and one load of the split from the engine ("run.analyze" with "when").
#include <QFuture>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "core/values/Currency.h"
#include "kit/Design/Tone.h"
#include "kit/Results/LiveLoaded.h"

namespace qm::kit {

class EngineClient;
class ProjectData;
class ProjectTabs;

// What a split asks of its project window: the engine, the open data's fingerprint, and the
// condition in force (one per window, kept in memory only). `tabs` and `data`, when set, tell of
// changes to the condition ("splitCondition") and to the open data ("openData").
struct ConditionSplitHost {
    EngineClient* engine = nullptr;
    std::function<std::optional<std::string>()> dataFingerprint;
    std::function<std::string()> condition;
    std::function<void(std::string)> setCondition;
    ProjectTabs* tabs = nullptr;
    ProjectData* data = nullptr;

    // Bound to a window: its engine, its open data's `openData` and its tabs' `splitCondition`.
    static ConditionSplitHost of(EngineClient& engine, ProjectData& data, ProjectTabs& tabs);
};

// Which split is shown: the run folder, the open data's fingerprint (none without data) and the
// condition in force. A new key starts a new load.
struct SplitKey {
    std::string run;
    std::optional<std::string> data;
    std::string condition;
    friend bool operator==(const SplitKey&, const SplitKey&) = default;
};

namespace ConditionSplitTable {

struct Cell {
    std::string text;
    std::string tooltip;
    Tone tone = Tone::neutral;
    bool secondary = false;  // the benchmark's figure, in the secondary colour
    bool signedValue = false;  // toned by its sign, at medium weight
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The condition with blanks (spaces and tabs, not line breaks) trimmed from both ends.
std::string trimmed(std::string_view text);
std::string label(core::ConditionState kind);
std::string tooltip(core::ConditionState kind);
// The header row: "Condition", then the day columns and the trade columns as asked; the
// benchmark's column only with a benchmark name.
std::vector<Cell> header(const std::optional<std::string>& benchmark, bool days, bool trades);
// A state's row, cell for cell with `header`.
std::vector<Cell> row(const core::RunBreakdown::ConditionSplit::State& state, const std::optional<std::string>& benchmark,
                      const core::Currency& currency, bool days, bool trades);
// The engine's note followed by how trades and P&L are counted.
std::string note(const core::RunBreakdown::ConditionSplit& split);
// A signed figure's tone: missing when none or not finite, else by its sign.
Tone tone(std::optional<double> value);

}  // namespace ConditionSplitTable

// One load of a split: cleared when a load starts; a newer load drops an older one's late answer;
// a cancelled request stores nothing. A dropped request still waiting for the engine is taken out
// of its queue.
class ConditionSplitLoad : public QObject {
    Q_OBJECT
public:
    static constexpr const char* noData = "Open this run\u2019s data to split it by a condition.";

    explicit ConditionSplitLoad(QObject* parent = nullptr) : QObject(parent) {}

    // Without a condition nothing is asked; without open data the failure is `noData` and nothing
    // is asked; else the engine computes the split of the key's run by its condition.
    void load(const SplitKey& key, EngineClient* engine);
    // Drops the answer of a load under way (the section went away).
    void cancel();

    const std::optional<core::RunBreakdown::ConditionSplit>& split() const { return split_; }
    const std::optional<std::string>& failure() const { return failure_; }
    bool loading() const { return loading_; }
    // How many requests went to the engine (each load that got past its checks).
    int requests() const { return requests_; }

signals:
    void changed();

private:
    LoadTickets tickets_;
    QFuture<core::RunBreakdown> pending_;  // taken out of the engine's queue when dropped
    std::optional<core::RunBreakdown::ConditionSplit> split_;
    std::optional<std::string> failure_;
    bool loading_ = false;
    int requests_ = 0;
};

}  // namespace qm::kit
