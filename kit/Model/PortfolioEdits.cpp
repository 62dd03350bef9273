/*
 * Turns the portfolio editor's typed text and picks into portfolio values, and those values back
 * into text. Weights and bands are whole parts per million: 1% is 10,000 and the whole is
 * 1,000,000. A typed percent goes through number and then partsPerMillion, after which weight and
 * withBand apply their own limits; an empty result on the way means the entry is refused. No state
 * is kept: rebalance, withDays and withBand return a new value, while move and choose change the
 * given portfolio in place.
 */
#include "kit/Model/PortfolioEdits.h"

#include <QString>
#include <cmath>
#include <limits>

#include "kit/Design/Format.h"
#include "kit/Model/PortfolioReadiness.h"
#include "kit/Run/ParamSheet.h"

namespace qm::kit {

using Rebalance = core::PortfolioSpec::Rebalance;

std::optional<double> PortfolioEdits::number(const std::string& text, const QLocale& locale) {
    // Percent signs go wherever they stand, and the second trim takes the space left over from
    // "12.5 %".
    const QString typed = QString::fromStdString(text).trimmed().remove(QChar('%')).trimmed();
    if (typed.isEmpty()) return std::nullopt;
    bool ok = false;
    double value = locale.toDouble(typed, &ok);
    // The plain form is tried only after the given locale fails, so text that both can read keeps
    // the locale's meaning: in German "1.234" is 1234.
    if (!ok) value = QLocale::c().toDouble(typed, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A percent times 10,000 gives parts per million: 12.34567 becomes 123,456.7 and rounds to
// 123,457.
std::optional<int64_t> PortfolioEdits::partsPerMillion(double percent) {
    const double scaled = std::round(percent * 10'000.0);  // std::round rounds half away from zero
    // 2^63 is exact as a double; anything at or past it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The upper test includes the limit because the largest int64_t is 2^63 - 1, while -2^63
    // itself fits. Casting a double outside that range would be undefined behaviour.
    if (!std::isfinite(scaled) || scaled >= limit || scaled < -limit) return std::nullopt;
    return static_cast<int64_t>(scaled);
}

std::optional<int64_t> PortfolioEdits::weight(const std::string& text, const QLocale& locale) {
    auto typed = number(text, locale);
    if (!typed) return std::nullopt;
    auto ppm = partsPerMillion(*typed);
    if (!ppm) return std::nullopt;
    // A weight of 0 is accepted here; PortfolioReadiness::problems is where it gets reported.
    return std::max<int64_t>(0, *ppm);
}

int64_t PortfolioEdits::steppedWeight(int64_t weight, bool up) {
    constexpr int64_t step = 50'000;
    // Comparing with the maximum less one step, before adding, keeps the signed sum from
    // overflowing.
    if (up) return weight > std::numeric_limits<int64_t>::max() - step ? std::numeric_limits<int64_t>::max() : weight + step;
    // A weight of 30,000 (3%) steps down to 0, not to -20,000.
    return weight < step ? 0 : weight - step;
}

std::string PortfolioEdits::fieldText(int64_t partsPerMillion, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(double(partsPerMillion) / 10'000.0, 'f', 2);
    const QString point = plain.decimalPoint();
    // Zeros are trimmed only when there is a decimal point, or "100" would shrink to "1". So
    // 125,000 goes from "12.50" to "12.5", and 1,000,000 from "100.00" through "100." to "100".
    if (text.contains(point)) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text.toStdString();
}

PortfolioEdits::Choice PortfolioEdits::choice(const std::optional<Rebalance>& rebalance) {
    if (!rebalance) return Choice::never;
    switch (rebalance->every.kind) {
        case core::RebalancePeriod::Kind::week: return Choice::week;
        case core::RebalancePeriod::Kind::month: return Choice::month;
        case core::RebalancePeriod::Kind::quarter: return Choice::quarter;
        case core::RebalancePeriod::Kind::days: return Choice::days;
    }
    return Choice::never;
}

std::optional<Rebalance> PortfolioEdits::rebalance(Choice choice, const std::optional<Rebalance>& now) {
    if (choice == Choice::never) return std::nullopt;
    Rebalance out;
    // Band and sell carry over when the period changes. Choosing never returns nothing above, so a
    // later choice made from that empty value starts with the default band and sell.
    if (now) {
        out.band = now->band;
        out.sell = now->sell;
    }
    switch (choice) {
        case Choice::week: out.every = core::RebalancePeriod::week(); break;
        case Choice::month: out.every = core::RebalancePeriod::month(); break;
        case Choice::quarter: out.every = core::RebalancePeriod::quarter(); break;
        case Choice::days:
            // Picking days again keeps the count already set; coming from another period, or from
            // none, starts at 21.
            out.every = now && now->every.kind == core::RebalancePeriod::Kind::days ? now->every
                                                                                     : core::RebalancePeriod::days(21);
            break;
        case Choice::never: break;
    }
    return out;
}

std::optional<Rebalance> PortfolioEdits::withDays(const Rebalance& now, const std::string& text, const QLocale& locale) {
    const QString typed = QString::fromStdString(text).trimmed();
    bool ok = false;
    qlonglong n = locale.toLongLong(typed, &ok);
    // toLongLong fails on a fraction or an out-of-range number, so such entries are refused rather
    // than cut to fit.
    if (!ok) n = QLocale::c().toLongLong(typed, &ok);
    if (!ok) return std::nullopt;
    Rebalance out = now;
    out.every = core::RebalancePeriod::days(std::max<int64_t>(1, n));
    return out;
}

std::optional<Rebalance> PortfolioEdits::withBand(const Rebalance& now, const std::string& text, const QLocale& locale) {
    auto typed = number(text, locale);
    if (!typed) return std::nullopt;
    auto ppm = partsPerMillion(*typed);
    if (!ppm) return std::nullopt;
    Rebalance out = now;
    // A typed 150 is stored as 1,000,000 and a typed -5 as 0.
    out.band = std::clamp<int64_t>(*ppm, 0, 1'000'000);
    return out;
}

core::PortfolioSpec::Strategy PortfolioEdits::added(const core::PortfolioSpec& spec, std::string scriptPath) {
    core::PortfolioSpec::Strategy s;
    s.script = std::move(scriptPath);
    const int64_t total = spec.totalWeight();
    // totalWeight is held at the 64-bit ends, so the difference cannot overflow for totals >= 0.
    const int64_t rest = total < 0 ? 1'000'000 : 1'000'000 - total;
    // With 700,000 taken the new strategy gets 300,000. With 1,000,000 or more taken, or a
    // negative total, it gets 100,000, which can bring the sum above 100%.
    s.weight = rest >= 1 && total >= 0 ? rest : 100'000;
    return s;
}

core::PortfolioSpec PortfolioEdits::fresh(const std::vector<ScriptFile>& scripts) {
    core::PortfolioSpec spec;
    // A single script gives one strategy at 50%, and no scripts give a portfolio without
    // strategies.
    for (size_t i = 0; i < scripts.size() && i < 2; ++i) {
        core::PortfolioSpec::Strategy s;
        s.script = scripts[i].relativePath;
        s.weight = 500'000;
        spec.strategies.push_back(std::move(s));
    }
    return spec;
}

void PortfolioEdits::move(core::PortfolioSpec& spec, size_t index, int offset) {
    if (offset == 0) return;
    // Signed arithmetic lets index 0 with offset -1 become -1 and be turned away below; in size_t
    // it would wrap to a huge index.
    const auto other = int64_t(index) + offset;
    if (index >= spec.strategies.size() || other < 0 || other >= int64_t(spec.strategies.size())) return;
    std::swap(spec.strategies[index], spec.strategies[size_t(other)]);
}

void PortfolioEdits::choose(core::PortfolioSpec& spec, size_t index, const std::string& scriptPath) {
    if (index >= spec.strategies.size()) return;
    auto& s = spec.strategies[index];
    // Must run before the assignment below, which would make the two paths equal. Picking the same
    // script again keeps its overrides.
    if (s.script != scriptPath) s.params.clear();
    s.script = scriptPath;
}

std::string PortfolioEdits::summary(const core::PortfolioSpec& spec, const QLocale& locale) {
    const size_t n = spec.strategies.size();
    const std::string count = n == 1 ? "1 strategy" : locale.toString(qulonglong(n)).toStdString() + " strategies";
    return count + " \u00b7 " + PortfolioReadiness::percent(spec.totalWeight(), locale) + " invested";
}

std::string PortfolioEdits::totalText(int64_t total, const QLocale& locale) {
    if (total > 1'000'000) return PortfolioReadiness::percent(total, locale) + " in all";
    if (total == 1'000'000) return "100% in all";
    // A negative total counts as 0. A total of 750,000 leaves 250,000, which reads as 25%.
    return PortfolioReadiness::percent(1'000'000 - std::max<int64_t>(total, 0), locale) + " left in cash";
}

std::string PortfolioEdits::modeLine(const core::PortfolioSpec& spec) {
    // Tested first because the shared text doesn't depend on whether a rebalance is set.
    if (spec.mode == core::PortfolioMode::shared)
        return "One account. A stock belongs to one strategy at a time; each strategy sizes from its share of the "
               "equity, and when cash runs short the first in line is funded first.";
    if (!spec.rebalance)
        return "One account per strategy, each starting with its share of the cash. Nothing moves between them; any "
               "cash left over stays idle.";
    return "One account per strategy, each starting with its share of the cash. On each rebalance day, spare cash "
           "moves between them towards their weights.";
}

std::string PortfolioEdits::rebalanceExplanation(const std::optional<Rebalance>& rebalance) {
    if (!rebalance) return "Each sleeve keeps what it makes, so a winning sleeve\u2019s share of the portfolio grows.";
    const std::string start =
        "On each rebalance day but the first, sleeves above their weight\u2019s share of the whole pass spare cash to "
        "those below. ";
    if (!rebalance->sell) return start + "Only cash moves: nothing is sold to rebalance.";
    return start +
           "A sleeve without enough cash sells part of each of its longs, in proportion, at the next session, and "
           "the cash moves the day after.";
}

std::string PortfolioEdits::paramsSummary(const std::vector<core::ParamInfo>& declared,
                                          const std::map<std::string, double>& overrides, const QLocale& locale) {
    std::string out;
    // The loop's range is a data member of the temporary ParamSheet, which keeps the whole
    // temporary alive until the loop ends.
    for (const auto& row : ParamSheet(declared, overrides).rows) {
        if (!out.empty()) out += " \u00b7 ";
        out += row.info.name + " " + Format::paramValue(row.value, locale);
    }
    return out;
}

}  // namespace qm::kit
