#pragma once
// What changed between the two compared runs, below the comparison's chart and metrics: a header
// naming the runs from the older to the newer in their colours, with their notes; then "Matching
// the trades…" while the engine works, the reason it could not, or its headline with the Script,
// Settings and Trades blocks. The section holds nothing of its own: it shows the history model's
// state and the run marks as they are.
#include <QWidget>
#include <optional>

#include "kit/History/HistoryModel.h"

class QLabel;
class QVBoxLayout;

namespace qm::kit {
class ProjectFigureLinks;
class RunsViewState;
}

namespace qm::app {

class TradeGroups;

// What the section reads and asks of the window: the run marks, for the runs' notes, and the
// links from a figure to where it shows, for opening a trade on the Chart.
struct WhatChangedModels {
    const kit::RunsViewState& runsView;
    kit::ProjectFigureLinks& figureLinks;
};

// "From ■ run to ■ run": each run's colour key and header (cut in the middle, its full label in
// the tooltip).
class FromTo : public QWidget {
    Q_OBJECT
public:
    FromTo(const kit::ComparedRun& first, const kit::ComparedRun& second, QWidget* parent = nullptr);
    QLabel* header(int which) const { return which == 0 ? first_ : second_; }

private:
    QWidget* run(const kit::ComparedRun& run, QLabel*& header);
    QLabel* first_ = nullptr;
    QLabel* second_ = nullptr;
};

class WhatChangedSection : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, failed, loaded };

    // `models` give the runs' notes and open trades on the Chart; without them neither shows.
    explicit WhatChangedSection(std::optional<WhatChangedModels> models, QWidget* parent = nullptr);

    // Shows this state; the same runs and answer again keep what is on screen (open groups too).
    void setState(const kit::ComparedChanges& state);
    const std::optional<kit::ComparedChanges>& state() const { return state_; }
    Shown shown() const;

    FromTo* fromTo() const { return fromTo_; }
    // The note lines shown, in order (first run, then second).
    QStringList notes() const;
    QLabel* headline() const { return headline_; }
    QLabel* failureLabel() const { return failure_; }
    TradeGroups* trades() const { return trades_; }

private:
    void rebuild();
    void rebuildNotes();
    QWidget* noteLine(const kit::ComparedRun& run);

    const std::optional<WhatChangedModels> models_;
    std::optional<kit::ComparedChanges> state_;
    QVBoxLayout* header_ = nullptr;
    QVBoxLayout* notes_ = nullptr;
    QWidget* body_ = nullptr;
    FromTo* fromTo_ = nullptr;
    QLabel* headline_ = nullptr;
    QLabel* failure_ = nullptr;
    TradeGroups* trades_ = nullptr;
    QStringList noteTexts_;
};

}  // namespace qm::app
