/*
 * Computes the luck map's geometry without painting anything. The dot is placed first, and the
 * rest gives way to it: axis marks too near it are dropped, and the "Can't tell" name takes the
 * spot farthest from it. Heights go through one stretched scale, so marks, dot and arrow target
 * agree.
 */
#include "kit/Search/LuckMapLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/Design/Format.h"
#include "kit/Results/Glance.h"

namespace qm::kit {

namespace {

std::string luckMarkLabel(double v, const QLocale& locale) { return v == 0 ? "0" : Format::percent(v, 0, locale); }

// The dot's Deflated Sharpe, a chance that never rounds to a certainty, as the luck bar and the
// findings say it: 0.999 reads 99.9%, and "more than 99.9%" shortens to ">99.9%" beside the axis.
std::string luckChanceLabel(double v, const QLocale& locale) {
    if (v == 0) return "0";
    std::string text = Format::chance(v, 0, locale);
    for (const auto& [words, mark] : {std::pair<std::string, std::string>{"more than ", ">"}, {"less than ", "<"}})
        if (text.rfind(words, 0) == 0) text = mark + text.substr(words.size());
    return text;
}

// Left squared because the distances are only compared with each other.
double squaredDistance(QPointF a, QPointF b) {
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

}  // namespace

double LuckMapLayout::height(double dsr) { return ProbabilityScale::position(dsr); }

LuckMapLayout LuckMapLayout::make(double dsr, double pbo, core::LuckVerdict verdict, const QLocale& locale) {
    using T = core::LuckThresholds;
    LuckMapLayout m;
    m.dsr = dsr;
    m.pbo = pbo;
    m.verdict = verdict;
    const double x = std::isfinite(pbo) ? std::clamp(pbo, 0.0, 1.0) : 0.0;
    const double y = height(dsr);
    m.dot = QPointF(x, y);

    m.across.push_back({x, luckMarkLabel(pbo, locale), true});
    // Fixed marks that would crowd the dot's own label are left out, and the one at 1 needs double
    // the room. With the dot at 0.8, the mark at 1 is 0.2 away and goes.
    for (double v : {0.0, T::lowPBO, T::highPBO, 1.0})
        if (std::fabs(v - x) > (v == 1.0 ? 0.26 : 0.13)) m.across.push_back({v, luckMarkLabel(v, locale), false});

    m.up.push_back({y, luckChanceLabel(dsr, locale), true});
    for (double p : {0.0, 0.5, 0.9, 0.95, 0.99}) {
        const double h = height(p);
        if (std::fabs(h - y) > 0.06) m.up.push_back({h, luckMarkLabel(p, locale), false});
    }

    // With the dot at (0.34, 0.72), the squared distances are 0 for high, 0.176 for low and 0.106
    // for aside, so low wins.
    const QPointF low(0.34, 0.3), high(0.34, 0.72), aside(0.1, 0.5);
    QPointF spot = squaredDistance(high, m.dot) > squaredDistance(low, m.dot) ? high : low;
    if (squaredDistance(aside, m.dot) > squaredDistance(spot, m.dot)) spot = aside;
    m.cantTellSpot = spot;

    m.notLuckNameAtBottom = verdict == core::LuckVerdict::probablyNotLuck && dsr > 0.98;
    // Each coordinate moves only if it lies outside the region, so a dot that misses on one axis
    // gets an arrow straight along the other.
    if (verdict != core::LuckVerdict::probablyNotLuck)
        m.arrowTarget = QPointF(std::min(x, T::lowPBO), std::max(y, height(0.95)));
    return m;
}

std::vector<LuckMapLayout::Stroke> LuckMapLayout::arrow(QPointF from, QPointF to, double clearing) {
    const QPointF d = to - from;
    // The floor of 1 keeps the divisions below defined when both ends coincide.
    const double l = std::max(std::hypot(d.x(), d.y()), 1.0);
    // More than 6 points of shaft must remain: at the default clearing, a distance of 14 draws
    // nothing.
    if (!(l > clearing + 6)) return {};
    std::vector<Stroke> out;
    out.push_back({from + d * (clearing / l), to});
    // The head: two strokes back along the shaft, turned either way by π/7.
    const QPointF back = -d / l;
    for (double turn : {std::numbers::pi / 7, -std::numbers::pi / 7}) {
        const double c = std::cos(turn), s = std::sin(turn);
        const QPointF dir(back.x() * c - back.y() * s, back.x() * s + back.y() * c);
        out.push_back({to, to + dir * 7.0});
    }
    return out;
}

}  // namespace qm::kit
