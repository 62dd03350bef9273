/*
 * Makes the texts of a run comparison: headlines, setting values, group summaries and the cells of
 * the trade table. Most methods are plain functions of their arguments and a locale. The trade
 * cells share changeCell, which picks between one value and an "old → new" pair, and JSON values
 * share one writer that settingValue falls back on for arrays and objects.
 */
#include "kit/History/ChangeWords.h"

#include <charconv>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"

namespace qm::kit {

namespace {

using Change = core::RunChanges::Trade::Change;

std::string changeCount(int64_t n, const QLocale& locale) { return locale.toString(qlonglong(n)).toStdString(); }

// The replace handler turns invalid UTF-8 into the replacement character, where the default
// handler would throw. Non-ASCII text is left unescaped.
std::string changeQuoted(const std::string& text) {
    return core::Json(text).dump(-1, ' ', false, core::Json::error_handler_t::replace);
}

// Appends to out and returns false on a value it can't write. By then out may hold half a value,
// so a caller must discard it, as compactJson does.
bool changeWriteJson(const core::Json& v, std::string& out) {
    if (v.is_null()) {
        out += "null";
    } else if (v.is_boolean()) {
        out += v.get<bool>() ? "true" : "false";
    } else if (v.is_number()) {
        const double d = v.get<double>();
        // JSON has no form for infinity or NaN.
        if (!std::isfinite(d)) return false;
        // Whole numbers lose their fraction, 3.0 giving "3". The 1e15 limit keeps the cast well
        // inside int64_t; larger values take the shortest form below.
        if (d == std::floor(d) && std::fabs(d) < 1e15) {
            out += std::to_string(int64_t(d));
        } else {
            // The shortest text that reads back as the same double, with a point whatever the
            // process's locale (JSON's own number form).
            char buf[40];
            const auto end = std::to_chars(buf, buf + sizeof buf, d).ptr;
            out.append(buf, end);
        }
    } else if (v.is_string()) {
        // JSON string escapes, with "/" left as it is.
        out += changeQuoted(v.get<std::string>());
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ',';
            first = false;
            if (!changeWriteJson(e, out)) return false;
        }
        out += ']';
    } else if (v.is_object()) {
        // Sorting by key makes the text independent of the order of the members. The map holds
        // pointers into v, which outlives it.
        std::map<std::string, const core::Json*> sorted;
        for (auto it = v.begin(); it != v.end(); ++it) sorted[it.key()] = &it.value();
        out += '{';
        bool first = true;
        for (const auto& [key, value] : sorted) {
            if (!first) out += ',';
            first = false;
            out += changeQuoted(key) + ':';
            if (!changeWriteJson(*value, out)) return false;
        }
        out += '}';
    } else {
        return false;
    }
    return true;
}

// The first flag marks a change between the two sides, the second a value present on both and
// unchanged. A trade on one side only has neither flag, and one with no side gives a default cell.
ChangeWords::Cell changeCell(const ChangeWords::Trade& t, Change kind,
                             const std::function<std::string(const ChangeWords::Side&)>& text) {
    if (t.a && t.b) {
        const bool changed = std::find(t.changed.begin(), t.changed.end(), kind) != t.changed.end();
        if (changed) return {text(*t.a) + " \u2192 " + text(*t.b), true, false};
        return {text(*t.b), false, true};
    }
    if (t.a) return {text(*t.a), false, false};
    if (t.b) return {text(*t.b), false, false};
    return {};
}

}  // namespace

std::string ChangeWords::scriptName(const core::RunChanges::Script& s) {
    // Strategies count from zero in the data and from one on screen; a script without a strategy
    // is shown as Strategy 1.
    const int64_t number = s.strategy.value_or(0) + 1;
    std::vector<std::string> names;
    if (s.a) names.push_back(*s.a);
    if (s.b) names.push_back(*s.b);
    std::string part;
    if (names.size() == 2 && names[0] == names[1])
        part = names[0];
    else if (names.size() == 1)
        part = names[0];
    else if (names.size() == 2)
        part = names[0] + ", then " + names[1];
    return "Strategy " + std::to_string(number) + ": " + part;
}

std::string ChangeWords::headline(const core::RunChanges& changes, const QLocale& locale) {
    return Format::groupedCounts(Format::currencyAmounts(changes.headline, locale), locale);
}

std::string ChangeWords::folded(int64_t count, const QLocale& locale) {
    if (count == 1) return "1 unchanged line";
    return changeCount(count, locale) + " unchanged lines";
}

std::string ChangeWords::lineNumber(const std::optional<int64_t>& number) {
    return number ? std::to_string(*number) : std::string();
}

std::string ChangeWords::paramValue(const std::optional<double>& value, const QLocale& locale) {
    return value ? Format::paramValue(*value, locale) : std::string(Format::dash);
}

// Gives nothing if any nested value can't be written, never a partial text.
std::optional<std::string> ChangeWords::compactJson(const core::Json& value) {
    std::string out;
    if (!changeWriteJson(value, out)) return std::nullopt;
    return out;
}

std::string ChangeWords::settingValue(const core::Json& v, const QLocale& locale) {
    if (v.is_null()) return Format::dash;
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return {};
        // A copy of the locale, so that dropping the group separators does not affect the
        // caller's.
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        // Six decimals, then trailing zeros go: 0.25 gives "0.250000" and then "0.25", while 3
        // gives "3.000000", "3." and then "3". Zeros are cut only after a decimal point, so 100
        // keeps its own.
        QString text = plain.toString(d, 'f', 6);
        const QString point = plain.decimalPoint();
        if (text.contains(point)) {
            while (text.endsWith('0')) text.chop(1);
            if (text.endsWith(point)) text.chop(point.size());
        }
        // A tiny negative value can round to zero and keep its sign.
        if (text == "-0") text = "0";
        return text.toStdString();
    }
    return compactJson(v).value_or(std::string());
}

std::string ChangeWords::groupTitle(TradeGroup group) {
    switch (group) {
        case TradeGroup::both: return "In both runs";
        case TradeGroup::onlyFirst: return "Only in the first run";
        case TradeGroup::onlySecond: return "Only in the second run";
    }
    return {};
}

std::string ChangeWords::groupDetail(TradeGroup group, const core::RunChanges::Group& g,
                                     const core::Currency& currency, const QLocale& locale) {
    std::string out = g.trades == 1 ? std::string("1 trade") : changeCount(g.trades, locale) + " trades";
    auto money = [&](core::Money m) { return Format::money(m, currency, true, locale); };
    if (group == TradeGroup::both) {
        out += ", " + changeCount(g.trades - g.unchanged, locale) + " changed";
        // The profit pair appears only if at least one side has a closed trade.
        if (g.a && g.b && g.a->closed + g.b->closed >= 1)
            out += " \u00b7 " + money(g.a->closedPnL) + " \u2192 " + money(g.b->closedPnL) + " on closed trades";
        return out;
    }
    // A one-sided group has its tally on the side it belongs to, so whichever is present is used.
    const auto& tally = g.a ? g.a : g.b;
    if (!tally) return out;
    if (tally->closed >= 1) out += " \u00b7 " + money(tally->closedPnL) + " on closed trades";
    if (tally->open >= 1) out += " \u00b7 " + changeCount(tally->open, locale) + " open";
    return out;
}

std::string ChangeWords::emptyGroup(TradeGroup group) {
    return group == TradeGroup::both ? "No shared trade changed." : "None.";
}

std::string ChangeWords::truncated(size_t rows, const QLocale& locale) {
    return "The " + changeCount(int64_t(rows), locale) + " that moved most are listed.";
}

// Prefers the second run's names. The reference points into c, so it must not be kept longer than
// the comparison.
const std::optional<std::vector<std::string>>& ChangeWords::strategyNames(const core::RunChanges& c) {
    return c.b.strategies ? c.b.strategies : c.a.strategies;
}

std::string ChangeWords::strategy(const Trade& t, const std::optional<std::vector<std::string>>& names) {
    if (!t.strategy) return {};
    // A missing list or an index outside it falls back to the number, index 2 giving "Strategy 3".
    if (!names || *t.strategy < 0 || *t.strategy >= int64_t(names->size()))
        return "Strategy " + std::to_string(*t.strategy + 1);
    return (*names)[size_t(*t.strategy)];
}

ChangeWords::Cell ChangeWords::exitCell(const Trade& t, const QLocale& locale) {
    return changeCell(t, Change::exit, [&](const Side& s) {
        // A side without an exit date is shown as "Open", so a trade closed in just one run can
        // read as "Open" beside a date.
        return s.exit ? DateText::compact(*s.exit, locale) : std::string("Open");
    });
}

ChangeWords::Cell ChangeWords::quantityCell(const Trade& t, const QLocale& locale) {
    // The separators are read once here and captured by reference, which works because changeCell
    // calls the lambda before this method returns.
    const std::string group = locale.groupSeparator().toStdString();
    const std::string point = locale.decimalPoint().toStdString();
    return changeCell(t, Change::quantity, [&](const Side& s) { return t.quantity(s).formatted(group, point); });
}

ChangeWords::Cell ChangeWords::pnlCell(const Trade& t, const core::Currency& currency, const QLocale& locale) {
    return changeCell(t, Change::pnl, [&](const Side& s) { return Format::signedMoney(s.pnl, currency, locale); });
}

std::string ChangeWords::sideText(core::Direction side) { return side == core::Direction::long_ ? "Long" : "Short"; }

}  // namespace qm::kit
