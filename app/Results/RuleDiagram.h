#pragma once
// A tiny drawing of one simulation rule in place of its symbol: when an order fills against the
// bar that triggered it, which of a stop and a target wins on one bar, what a delisted holding
// loses per exchange, and how much of an order a volume cap lets through. Drawn at fixed points in
// a 124 × 58 frame; hidden from accessibility (the row around it says it).
#include <QWidget>
#include <optional>

#include "kit/Results/AssumptionList.h"

namespace qm::app {

class RuleDiagram : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameWidth = 124;
    static constexpr int frameHeight = 58;

    explicit RuleDiagram(const kit::Assumption& rule, QWidget* parent = nullptr);

    // The height of a haircut row and the centre of row `i` of `n` in a frame `height` tall.
    static double haircutRowHeight(double height, size_t n);
    static double haircutRowCentre(double height, size_t n, size_t i);
    // The width of a haircut's bar (1 to 64) and the offset of its value past x 44 (0 to 64).
    static double haircutBarWidth(double cut);
    static double haircutValueOffset(double cut);
    // "all" at 1 or more, "—" when not finite, else a whole percent.
    static QString haircutText(double cut);
    // The height of the part of an order a cap lets through (the part cut away is 18 less this).
    static double volumeFill(double cap);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::Assumption rule_;
};

}  // namespace qm::app
