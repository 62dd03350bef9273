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
class ProjectModel;
}

namespace qm::app {

class TradeGroups;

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

    // `project` gives the runs' notes and opens trades on the Chart; without it neither shows.
    explicit WhatChangedSection(kit::ProjectModel* project, QWidget* parent = nullptr);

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

    kit::ProjectModel* project_;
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
