#pragma once
// One close of a run's day choices: its heading (strategy, free slots, ranked count), the ranked
// candidates in a grid ("#", "Ticker", "Side" when a short one is there, "Score" unless compact,
// "What happened") and a line summing up the candidates dropped before the ranking. The compact
// form, for the narrow inspector, lists at most 25 candidates and leaves out the score.
#include <QLabel>
#include <QWidget>

#include "core/results/ChoicesFunnel.h"
#include "core/results/DayChoices.h"
#include "app/Design/LineLimitedLabel.h"

namespace qm::app {

class ChoicesCloseView : public QWidget {
    Q_OBJECT
public:
    ChoicesCloseView(const core::DayChoices::Close& close, int64_t strategies, bool compact, QWidget* parent = nullptr);

    // At most this many ranked candidates are listed; a line counts the rest.
    static int rowLimit(bool compact) { return compact ? 25 : 200; }
    // The ranked candidates shown as rows.
    int shownRows() const { return shownRows_; }

private:
    int shownRows_ = 0;
};

// A run's funnel from candidates to orders: candidates, dropped before ranking (by outcome),
// ranked, ordered, not ordered (by outcome) and the orders by status.
class ChoicesFunnelView : public QWidget {
    Q_OBJECT
public:
    explicit ChoicesFunnelView(const core::ChoicesFunnel& funnel, QWidget* parent = nullptr);
};

}  // namespace qm::app
