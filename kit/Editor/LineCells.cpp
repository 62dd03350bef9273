/*
 * Builds the figures shown beside script lines after a run, and reads from the script the single
 * bound set on each name. The run's statements each get a figure, which a LineMap carries to the
 * current text, with one cell kept per line. Cells with values also get a bound, found by scanning
 * the current text: a quick pass handles lines without comparisons, and the others are cut into
 * tokens and matched as operand, comparison, operand. Names in that scan are views into the text,
 * which has to stay alive and unchanged until the result is copied out.
 */
#include "kit/Editor/LineCells.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "kit/Editor/LineMap.h"

namespace qm::kit::LineCells {

namespace {

// Only words and numbers can be operands of a bound; other holds one character, such as a bracket
// or an operator.
enum class CutKind { word, number, comparison, other };
struct CutToken {
    CutKind kind;
    QStringView text;  // a view into the scanned line
};

// A lone surrogate comes back as its own code unit, an empty cluster as 0.
char32_t firstScalar(QStringView cluster) {
    if (cluster.size() >= 2 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return cluster.isEmpty() ? 0 : cluster[0].unicode();
}

// The line's user-perceived characters.
std::vector<QStringView> clustersOf(QStringView line) {
    std::vector<QStringView> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.data(), line.size());
    qsizetype start = 0;
    while (start < line.size()) {
        finder.setPosition(start);
        qsizetype next = finder.toNextBoundary();
        // toNextBoundary gives -1 when there is no further boundary; stepping one unit then keeps
        // the loop moving.
        if (next <= start) next = start + 1;
        out.push_back(line.mid(start, next - start));
        start = next;
    }
    return out;
}

// The same cut for a line below U+0300 (no combining marks, no surrogates), where every unit is a
// character of its own.
void cutSimpleLine(QStringView line, std::vector<CutToken>& out) {
    const char16_t* u = reinterpret_cast<const char16_t*>(line.utf16());
    const qsizetype n = line.size();
    // This test and the letter test are false past the end, so the loops below can look ahead
    // without running over the line.
    auto num = [&](qsizetype i) { return i < n && (u[i] < 0x80 ? (u[i] >= u'0' && u[i] <= u'9') : QChar::isNumber(u[i])); };
    auto letter = [&](qsizetype i) {
        // Setting bit 0x20 folds ASCII capitals onto small letters: 'A' is 0x41 and becomes 0x61.
        return i < n && (u[i] < 0x80 ? ((u[i] | 0x20) >= u'a' && (u[i] | 0x20) <= u'z') : QChar::isLetter(u[i]));
    };
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        CutKind kind;
        const char16_t c = u[i];
        if (c == u' ' || c == u'\t' || (c >= 0x80 && QChar::isSpace(c)) || (c < 0x20 && QChar::isSpace(c))) {
            ++i;
            continue;
        }
        if (letter(i) || c == u'_') {
            kind = CutKind::word;
            while (letter(i) || num(i) || (i < n && u[i] == u'_')) ++i;
        } else if (num(i)) {
            kind = CutKind::number;
            while (num(i)) ++i;
            // A point joins the number only when a digit follows: 1.5 is one token, while 1.x
            // gives 1, the point and x.
            if (i + 1 < n && u[i] == u'.' && num(i + 1)) {
                ++i;
                while (num(i)) ++i;
            }
        } else if (c == u'<' || c == u'>') {
            kind = CutKind::comparison;
            ++i;
            if (i < n && u[i] == u'=') ++i;
        } else {
            kind = CutKind::other;
            ++i;
        }
        out.push_back({kind, line.mid(start, i - start)});
    }
}

// The line's tokens into `out` (cleared first), so a scan of many lines reuses one buffer.
void cutLine(QStringView line, std::vector<CutToken>& out) {
    out.clear();
    const bool simple = std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x300; });
    if (simple) {
        cutSimpleLine(line, out);
        return;
    }
    std::vector<QStringView> clusters;
    if (!simple) clusters = clustersOf(line);
    const size_t count = simple ? static_cast<size_t>(line.size()) : clusters.size();
    auto at = [&](size_t i) { return simple ? line.mid(static_cast<qsizetype>(i), 1) : clusters[i]; };
    auto scalarAt = [&](size_t i) -> char32_t { return simple ? line[static_cast<qsizetype>(i)].unicode() : firstScalar(clusters[i]); };
    auto isNum = [&](size_t i) { return i < count && QChar::isNumber(scalarAt(i)); };
    auto isLetter = [&](size_t i) { return i < count && QChar::isLetter(scalarAt(i)); };
    auto is = [&](size_t i, char16_t c) { return i < count && at(i).size() == 1 && at(i)[0] == c; };
    size_t i = 0;
    while (i < count) {
        const size_t start = i;
        CutKind kind;
        if (QChar::isSpace(scalarAt(i))) {
            ++i;
            continue;
        }
        if (isLetter(i) || is(i, u'_')) {
            kind = CutKind::word;
            while (isLetter(i) || isNum(i) || is(i, u'_')) ++i;
        } else if (isNum(i)) {
            kind = CutKind::number;
            while (isNum(i)) ++i;
            if (is(i, u'.') && isNum(i + 1)) {
                ++i;
                while (isNum(i)) ++i;
            }
        } else if (is(i, u'<') || is(i, u'>')) {
            kind = CutKind::comparison;
            ++i;
            if (is(i, u'=')) ++i;
        } else {
            kind = CutKind::other;
            ++i;
        }
        // Clusters are views into the line, so pointer differences give the token's offsets in it,
        // however many units each cluster takes.
        const qsizetype from = at(start).data() - line.data();
        const qsizetype to = at(i - 1).data() + at(i - 1).size() - line.data();
        out.push_back({kind, line.mid(from, to - from)});
    }
}

// The whole text as a double, read without the user's locale; "inf", "infinity" and "nan" too.
std::optional<double> wholeNumber(QStringView text) {
    char ascii[64] = {};
    std::string wide;
    const char* s = ascii;
    size_t n = static_cast<size_t>(text.size());
    // Up to 63 ASCII units are narrowed on the stack; longer or other text goes through UTF-8,
    // where from_chars takes no digits outside ASCII.
    if (n < sizeof ascii && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        for (size_t i = 0; i < n; ++i) ascii[i] = static_cast<char>(text[static_cast<qsizetype>(i)].unicode());
    } else {
        wide = text.toString().toStdString();
        s = wide.data();
        n = wide.size();
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s, s + n, v);
    // The number must use up all the text: 12 passes, 12x does not, and neither does a value
    // outside the range of a double.
    if (ec != std::errc() || end != s + n || n == 0) return std::nullopt;
    return v;
}

// Where the line's first "//" starts, else its length.
qsizetype commentStart(QStringView line) {
    const QChar* d = line.data();
    for (qsizetype i = 0; i + 1 < line.size(); ++i)
        if (d[i] == u'/' && d[i + 1] == u'/') return i;
    return line.size();
}

// Side and kind of bound must agree, so a name and a number never match. NaN differs from itself,
// so a repeated comparison with nan counts as a conflict.
bool sameBound(const Threshold& a, const Threshold& b) {
    if (a.side != b.side || a.bound.index() != b.bound.index()) return false;
    if (const double* x = std::get_if<double>(&a.bound)) return *x == std::get<double>(b.bound);
    return std::get<Threshold::Param>(a.bound) == std::get<Threshold::Param>(b.bound);
}

// Names as views into the scanned text, which outlives the table; a cheap hash, as the names
// are short and many comparisons name the same few.
struct NameHash {
    size_t operator()(std::u16string_view v) const noexcept {
        size_t h = 1469598103934665603ull;
        for (char16_t c : v) h = (h ^ c) * 1099511628211ull;
        return h;
    }
};
using Table = std::unordered_map<std::u16string_view, std::optional<Threshold>, NameHash>;

// The first bound creates the entry and an equal one changes nothing. A different one empties it,
// and the empty entry stays as a mark, so later bounds cannot bring the name back: after x < 5 and
// x > 2, another x < 5 still leaves x without a bound.
void enter(Table& table, QStringView name, const Threshold& t) {
    const std::u16string_view key(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<size_t>(name.size()));
    auto [it, made] = table.try_emplace(key, t);
    if (!made && it->second && !sameBound(*it->second, t)) it->second = std::nullopt;
}

// Words such as inf parse as numbers too; an operand that does not parse becomes a named bound.
Threshold thresholdOf(Threshold::Side side, const CutToken& operand) {
    if (auto v = wholeNumber(operand.text)) return {side, *v};
    return {side, Threshold::Param{operand.text.toString()}};
}

bool isOneOf(QStringView t, std::initializer_list<const char16_t*> set) {
    for (const char16_t* s : set)
        if (t == QStringView(s)) return true;
    return false;
}

// A one-character token that is one of `units`.
bool isUnitOf(QStringView t, std::u16string_view units) {
    return t.size() == 1 && units.find(t[0].unicode()) != std::u16string_view::npos;
}

// What a line without comparisons gives the scan, read without cutting it into tokens: whether
// its first token is a gating word and how much it opens brackets. Nothing for a line that has a
// comparison or a character from U+0300 on, which the token cut must see.
struct PlainLine {
    bool gates = false;
    // A net count, so it can be negative: a line with just one closing bracket gives -1.
    int opened = 0;
};

std::optional<PlainLine> plainLine(QStringView line) {
    const char16_t* u = reinterpret_cast<const char16_t*>(line.utf16());
    const qsizetype n = line.size();
    PlainLine out;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        // Leaves before the counts are complete; the caller then cuts the line and counts the
        // brackets itself.
        if (c == u'<' || c == u'>' || c >= 0x300) return std::nullopt;
        if (c == u'(' || c == u'[') ++out.opened;
        else if (c == u')' || c == u']') --out.opened;
    }
    // The first token as cutSimpleLine makes it: blanks skipped, then a word when it starts one.
    auto letter = [&](qsizetype i) {
        return i < n && (u[i] < 0x80 ? ((u[i] | 0x20) >= u'a' && (u[i] | 0x20) <= u'z') : QChar::isLetter(u[i]));
    };
    auto num = [&](qsizetype i) { return i < n && (u[i] < 0x80 ? (u[i] >= u'0' && u[i] <= u'9') : QChar::isNumber(u[i])); };
    qsizetype i = 0;
    while (i < n && (u[i] == u' ' || u[i] == u'\t' || ((u[i] >= 0x80 || u[i] < 0x20) && QChar::isSpace(u[i])))) ++i;
    if (i < n && (letter(i) || u[i] == u'_')) {
        const qsizetype start = i;
        while (letter(i) || num(i) || (i < n && u[i] == u'_')) ++i;
        // Must list the same words as the token path in thresholds, or a line would be judged
        // differently depending on whether it holds a comparison.
        out.gates = isOneOf(line.mid(start, i - start), {u"enter", u"add", u"filter"});
    }
    return out;
}

}  // namespace

// Bounds from statements that start with enter, add or filter are collected apart from the rest
// and win over them at the end.
QHash<QString, Threshold> thresholds(const QString& text) {
    Table gated, plain;
    int depth = 0;
    bool gate = false;
    std::vector<CutToken> ts;
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        line = line.left(commentStart(line));
        if (const auto quick = plainLine(line)) {
            // Judged only outside brackets, so continuation lines keep the gate of the line that
            // opened them: after an enter line that leaves a bracket open, a next line x < 5)
            // still counts as gated.
            if (depth == 0) gate = quick->gates;
            depth += quick->opened;
            // A surplus closing bracket must not carry over: with depth at -1 the next line would
            // not be judged for its gate.
            if (depth < 0) depth = 0;
            continue;
        }
        cutLine(line, ts);
        if (depth == 0) gate = !ts.empty() && isOneOf(ts.front().text, {u"enter", u"add", u"filter"});
        for (const CutToken& t : ts) {
            if (t.kind != CutKind::other) continue;
            if (isUnitOf(t.text, u"([")) ++depth;
            else if (isUnitOf(t.text, u")]")) --depth;
        }
        Table& into = gate ? gated : plain;
        auto operand = [](const CutToken& t) { return t.kind == CutKind::word || t.kind == CutKind::number; };
        for (size_t i = 0; i + 2 < ts.size(); ++i) {
            const CutToken &l = ts[i], &op = ts[i + 1], &r = ts[i + 2];
            // Three neighbouring tokens make a bound. A signed number as in x < -5 does not match,
            // as the minus is a token of its own.
            if (op.kind != CutKind::comparison || !operand(l) || !operand(r)) continue;
            // An operand inside a longer expression is no bound on the name alone: in a * x < 5
            // the comparison is about the product.
            if (i > 0 && isUnitOf(ts[i - 1].text, u".*/+-%")) continue;
            // The same on the right, where an opening bracket also means that the word is not the
            // whole operand: x < f(3) does not bound x by f.
            if (i + 3 < ts.size() && isUnitOf(ts[i + 3].text, u".*/+-%([")) continue;
            // Each word gets the bound as seen from its own side: 5 < x puts x above 5, and a < b
            // puts a below b and b above a.
            const bool less = op.text.startsWith(u'<');
            if (l.kind == CutKind::word)
                enter(into, l.text, thresholdOf(less ? Threshold::Side::below : Threshold::Side::above, r));
            if (r.kind == CutKind::word)
                enter(into, r.text, thresholdOf(less ? Threshold::Side::above : Threshold::Side::below, l));
        }
        if (depth < 0) depth = 0;
    }
    // Emptied entries overwrite too, so a name with conflicting gated bounds gets none, even when
    // the plain lines agree on one.
    for (const auto& [name, bound] : gated) plain.insert_or_assign(name, bound);
    QHash<QString, Threshold> out;
    // The keys point into the text, so the names are copied before they leave.
    for (const auto& [name, bound] : plain)
        if (bound) out.insert(QString(reinterpret_cast<const QChar*>(name.data()), static_cast<qsizetype>(name.size())), *bound);
    return out;
}

// Scans the whole text on each call; to look up several names, call thresholds once and keep its
// result.
std::optional<Threshold> threshold(const QString& name, const QString& text) {
    auto all = thresholds(text);
    auto it = all.find(name);
    if (it == all.end()) return std::nullopt;
    return *it;
}

namespace {

using S = core::LineResults::Statement;

// Finds the first late-symbol warning whose ticker stands in the statement's own lines. The ticker
// is cut from the message, between the fixed prefix and the next comma: "the script reads ABC,
// ..." gives ABC.
std::optional<LineFigures::LateTicker> lateTickerOf(const core::LineResults::Line& l, const core::RunFolder& run,
                                                     const QStringList& scriptLines) {
    // Statement lines are one-based. The range is cut to the script's lines, and nothing is
    // searched when that leaves it empty.
    const int64_t first = std::max<int64_t>(1, l.line);
    const int64_t last = std::min<int64_t>(l.lastLine, scriptLines.size());
    if (first > last) return std::nullopt;
    const QString statement = scriptLines.mid(first - 1, last - first + 1).join(u'\n');
    static constexpr std::string_view prefix = "the script reads ";
    for (const core::RunWarning& w : run.warnings) {
        if (w.code != "SYMBOL_STARTS_LATE" && w.code != "SYMBOL_NOT_IN_DATA") continue;
        if (!w.message.starts_with(prefix)) continue;
        const size_t comma = w.message.find(',', prefix.size());
        if (comma == std::string::npos) continue;
        const std::string ticker = w.message.substr(prefix.size(), comma - prefix.size());
        // The quotes are part of the search, so ABC is not found in "ABCD".
        if (statement.contains(u'"' + QString::fromStdString(ticker) + u'"')) return LineFigures::LateTicker{ticker, w.date};
    }
    return std::nullopt;
}

// Exit statements are tallied from the run's trades, rebalances and scale-outs are counted from
// its fills, and the others take what the line already holds, apart from the check for late
// tickers. Without the needed value there is no figure, and so no cell.
std::optional<LineFigure> figureOf(const core::LineResults::Line& l, const core::RunFolder& run,
                                   const std::set<S>& statements, const QStringList& scriptLines) {
    using core::FillReason;
    // With a direction given, only that side's trades go into the tally, so a long exit is not
    // measured against short trades.
    auto tally = [&](std::vector<FillReason> reasons, std::optional<core::Direction> only) -> LineFigure {
        if (!only) return LineFigures::Exits{ExitTally(std::move(reasons), run.trades)};
        std::vector<core::TradeRow> some;
        for (const core::TradeRow& t : run.trades)
            if (t.direction == *only) some.push_back(t);
        return LineFigures::Exits{ExitTally(std::move(reasons), some)};
    };
    // A maxBars statement tallies the time exits in its own cell, so exit statements then leave
    // that reason to it; without one, they take it in.
    const std::vector<FillReason> exitReasons = statements.contains(S::maxBars)
                                                    ? std::vector<FillReason>{FillReason::exitSignal}
                                                    : std::vector<FillReason>{FillReason::exitSignal, FillReason::timeExit};
    switch (l.statement) {
    case S::universe:
        if (l.members && l.securities) return LineFigures::Members{*l.members, *l.securities};
        return std::nullopt;
    case S::filter:
        if (l.share) return LineFigures::Share{*l.share};
        return std::nullopt;
    case S::binding:
        // A late ticker takes the place of the other figures, even when the line has them.
        if (auto late = lateTickerOf(l, run, scriptLines)) return *late;
        if (l.share) return LineFigures::Share{*l.share};
        if (l.values) return LineFigures::Values{*l.values};
        return std::nullopt;
    case S::stop: return tally({FillReason::stop}, std::nullopt);
    case S::trail: return tally({FillReason::trailingStop}, std::nullopt);
    case S::target: return tally({FillReason::target}, std::nullopt);
    case S::maxBars: return tally({FillReason::timeExit}, std::nullopt);
    case S::flatAtClose: return tally({FillReason::sessionClose}, std::nullopt);
    case S::exit: return tally(exitReasons, std::nullopt);
    case S::exitLong: return tally(exitReasons, core::Direction::long_);
    case S::exitShort: return tally(exitReasons, core::Direction::short_);
    case S::add:
    case S::enterLong:
    case S::enterShort:
        if (auto late = lateTickerOf(l, run, scriptLines)) return *late;
        if (l.entrySignals) return LineFigures::Signals{*l.entrySignals, l.days};
        return std::nullopt;
    case S::rank:
        if (l.crowdedDays) return LineFigures::Crowded{*l.crowdedDays};
        return std::nullopt;
    case S::size:
    case S::maxPositions:
        if (l.positions) return LineFigures::Positions{*l.positions};
        return std::nullopt;
    case S::fill:
        if (l.gap) return LineFigures::FillGap{*l.gap};
        return std::nullopt;
    case S::rebalance: {
        // A set, since one day can hold several fills: five rebalance fills on two days count as
        // 2.
        std::set<core::Day> days;
        for (const core::FillRow& f : run.fills)
            if (f.reason == FillReason::rebalance) days.insert(f.moment.day);
        return LineFigures::Rebalances{static_cast<int64_t>(days.size())};
    }
    case S::scaleOut: {
        // Counts fills, so a trade scaled out twice adds 2.
        int64_t n = 0;
        for (const core::FillRow& f : run.fills)
            if (f.reason == FillReason::scaleOut || f.reason == FillReason::partialTarget) ++n;
        return LineFigures::ScaleOuts{n};
    }
    case S::entry:
    case S::param:
    case S::maxPosition:
    case S::sameBar:
    case S::maxAdds:
    case S::maxScaleOuts: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::vector<LineCell> make(const core::RunFolder& run, const QString& text) {
    if (!run.lines || !run.script) return {};
    const QString script = QString::fromStdString(*run.script);
    const LineMap map(script, text);
    // The statements' own lines are read only for late tickers, which need such a warning.
    const bool anyLate = std::any_of(run.warnings.begin(), run.warnings.end(), [](const core::RunWarning& w) {
        return w.code == "SYMBOL_STARTS_LATE" || w.code == "SYMBOL_NOT_IN_DATA";
    });
    const QStringList scriptLines = anyLate ? script.split(u'\n') : QStringList();
    // Filled from all lines before the first figure is made, because figureOf chooses the exit
    // reasons by whether maxBars occurs anywhere in the script.
    std::set<S> statements;
    bool anyValues = false;
    for (const auto& l : run.lines->lines) {
        statements.insert(l.statement);
        anyValues = anyValues || l.values.has_value();
    }
    // Read from the current text and not from the run's script, so a bound edited after the run
    // shows its new value. Only cells with values carry a bound, so the scan is left out when
    // there are none.
    const QHash<QString, Threshold> bounds = anyValues ? thresholds(text) : QHash<QString, Threshold>{};
    // Keyed by the line in the current text, so the cells come out in that order even when
    // statements have moved.
    std::map<int64_t, LineCell> cells;
    for (const auto& l : run.lines->lines) {
        auto figure = figureOf(l, run, statements, scriptLines);
        if (!figure || l.lastLine < l.line) continue;
        auto place = map.place(l.line, l.lastLine);
        // When several statements land on one line, the first that has a figure keeps it and the
        // later ones are dropped.
        if (!place || cells.contains(place->line)) continue;
        std::optional<Threshold> bound;
        if (std::holds_alternative<LineFigures::Values>(*figure) && l.name) {
            auto it = bounds.find(QString::fromStdString(*l.name));
            if (it != bounds.end()) bound = *it;
        }
        cells.emplace(place->line, LineCell{place->line, l.statement, l.name, std::move(*figure), place->changed,
                                            l.byPeriod, bound});
    }
    std::vector<LineCell> out;
    out.reserve(cells.size());
    for (auto& [line, cell] : cells) out.push_back(std::move(cell));
    return out;
}

}  // namespace qm::kit::LineCells
