#pragma once
// The small line of a security's closes over its whole history: thinned to about one point per
// point of width, scaled between the smallest and the largest close of all of them (their natural
// logarithms on a logarithmic scale), with no axes.
#include <QPointF>
#include <vector>

#include "core/messages/Bars.h"

namespace qm::kit {

struct CloseLine {
    // The least close a logarithmic scale takes.
    static constexpr double logFloor = 1e-9;

    // The closes of the history as prices.
    static std::vector<double> closes(const core::Bars& bars);
    // The path's points in a width × height canvas, left to right; nothing unless there are two
    // values or more and they are not all equal.
    static std::vector<QPointF> points(const std::vector<double>& closes, bool log, double width, double height);
};

}  // namespace qm::kit
