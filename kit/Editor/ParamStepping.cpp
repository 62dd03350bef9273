/*
 * Works out the next value of a param on its grid, saves it through a callback and registers the
 * way back. The ParamStepping functions only compute; ParamStepper chains them and reports the
 * outcome of each save.
 */
#include "kit/Editor/ParamStepping.h"

#include <algorithm>
#include <cmath>

namespace qm::kit {

namespace ParamStepping {

namespace {

double clampedFor(const core::ParamInfo& info, double v) {
    // std::clamp needs ordered limits, so lo and hi are sorted first.
    double out = std::clamp(v, std::min(info.lo, info.hi), std::max(info.lo, info.hi));
    if (auto whole = info.wholeRange()) {
        // Rounding can carry the value past a limit, so the whole-number limits are applied after
        // it.
        out = std::round(out);
        out = std::clamp(out, static_cast<double>(whole->first), static_cast<double>(whole->second));
    }
    return out;
}

}  // namespace

double currentValue(const core::ParamInfo& info, std::optional<double> saved) {
    if (!saved || !std::isfinite(*saved)) return info.defaultValue;
    double v = info.wholeRange() ? std::round(*saved) : *saved;
    // A saved value out of range gives the default, not the nearest limit.
    if (v < std::min(info.lo, info.hi) || v > std::max(info.lo, info.hi)) return info.defaultValue;
    return v;
}

double stepped(const core::ParamInfo& info, double value, int steps) {
    // Written as a negation so that a NaN step is also treated as no step.
    if (!(info.step > 0) || steps == 0) return clampedFor(info, value);
    const double k = (value - info.lo) / info.step;
    constexpr double tolerance = 1e-9;
    double onGrid = std::round(k);
    double index;
    // The tolerance is in steps and absorbs division error. With lo 0 and step 5, the value 12 is
    // at 2.4: one step up gives 15, one down gives 10.
    if (std::fabs(k - onGrid) <= tolerance) index = onGrid + steps;
    else index = steps > 0 ? std::floor(k) + steps : std::ceil(k) + steps;
    double v = info.lo + index * info.step;
    v = std::round(v * 1e9) / 1e9;
    return clampedFor(info, v);
}

QString valueText(double value, const core::ParamInfo& info, const QLocale& locale) {
    if (info.wholeRange()) return locale.toString(value, 'f', 0);
    QString s = locale.toString(value, 'f', 6);
    const QString point = locale.decimalPoint();
    // Zeros go before the point, so 1.500000 becomes 1.5 and 2.000000 becomes 2.
    if (s.contains(point)) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(point)) s.chop(point.size());
    }
    return s;
}

}  // namespace ParamStepping

ParamStepper::ParamStepper(SaveParam save, ReportProblem report, RegisterUndo undo)
    : save_(std::move(save)), report_(std::move(report)), undo_(std::move(undo)) {}

std::optional<ParamStepper::Stepped> ParamStepper::step(const core::ParamInfo& info, std::optional<double> saved,
                                                        int steps, const QLocale& locale) {
    const double from = ParamStepping::currentValue(info, saved);
    const double to = ParamStepping::stepped(info, from, steps);
    if (to == from) return std::nullopt;
    Stepped out{from, to, {}, false};
    // Undo gets the saved value, not `from`, so a param without one returns to having none.
    out.saved = setParam(info.name, to, saved);
    out.note = QString::fromStdString(info.name) + u' ' + ParamStepping::valueText(from, info, locale) +
               QStringLiteral(" \u2192 ") + ParamStepping::valueText(to, info, locale);
    return out;
}

bool ParamStepper::setParam(const std::string& name, std::optional<double> value, std::optional<double> undoing) {
    try {
        save_(name, value);
    } catch (const std::exception& e) {
        // Nothing was stored, so there is nothing for Undo to restore.
        if (report_) report_(std::string(e.what()));
        return false;
    }
    if (report_) report_(std::nullopt);
    // The action captures this, so the stepper must outlive the undo steps it registered.
    if (undo_)
        undo_(QStringLiteral("Change ") + QString::fromStdString(name),
              [this, name, value, undoing] { setParam(name, undoing, value); });
    return true;
}

}  // namespace qm::kit
