#pragma once
// One close of a run's day choices: its heading, the ranked candidates in a grid ("#", "Ticker",
// "Side" when any is short, "Score", "What happened") and a line summing up the candidates
// dropped before the ranking. The compact form leaves out the heading's free slots.
#include <QWidget>

#include "core/results/DayChoices.h"

namespace qm::app {

class ChoicesCloseView : public QWidget {
    Q_OBJECT
public:
    ChoicesCloseView(const core::DayChoices::Close& close, int64_t strategies, bool compact, QWidget* parent = nullptr);

    // At most this many ranked candidates are listed; a line counts the rest.
    static constexpr int maxRows = 100;
    // "3 held already, 2 no price": the unranked candidates by outcome, most first; "" when none.
    static std::string droppedWords(const core::DayChoices::Close& close);
};

}  // namespace qm::app
