#pragma once
// Where everything on the luck map goes, in chart units (PBO across, 0 to 1; the stretched
// Deflated Sharpe scale up, 0 to 1): the search's dot, the axis marks with their labels, the spot of
// the "Can’t tell" name, the corner of the "Probably not luck" name and the arrow's target; and the
// arrow's strokes in points. The view only paints what this says.
#include <QLocale>
#include <QPointF>
#include <optional>
#include <string>
#include <vector>

#include "core/records/LuckVerdict.h"

namespace qm::kit {

struct LuckMapLayout {
    struct Mark {
        double at = 0;       // position on its axis, 0 to 1
        std::string label;   // "0" or a percent
        bool isDot = false;  // the search's own number, drawn bold in the verdict's ink
        friend bool operator==(const Mark&, const Mark&) = default;
    };

    double dsr = 0;
    double pbo = 0;
    core::LuckVerdict verdict = core::LuckVerdict::notEnough;

    QPointF dot;  // (clamped PBO, s(dsr))
    std::vector<Mark> across;
    std::vector<Mark> up;
    QPointF cantTellSpot;
    // The "Probably not luck" name sits at its region's bottom corner instead of its top one, so that
    // it does not cover the dot.
    bool notLuckNameAtBottom = false;
    // Where the arrow points: the nearest point of the "Probably not luck" region; none when the
    // search is already there.
    std::optional<QPointF> arrowTarget;

    static LuckMapLayout make(double dsr, double pbo, core::LuckVerdict verdict, const QLocale& locale = QLocale());

    // The stretched height of a Deflated Sharpe probability.
    static double height(double dsr);

    // An arrow's strokes from `from` to `to` in points: the shaft from `clearing` past `from`, then
    // the two strokes of the head; empty when the two ends are too close for it.
    struct Stroke {
        QPointF a, b;
        friend bool operator==(const Stroke&, const Stroke&) = default;
    };
    static std::vector<Stroke> arrow(QPointF from, QPointF to, double clearing = 8);
};

}  // namespace qm::kit
