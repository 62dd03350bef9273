/*
 * Turns typed search text into a structured filter, writes a filter back as chip text and judges a
 * run by it. token() tries the flagged mark, the prefixes and then the comparisons; matches() uses
 * the result with a run's entry, digest and marks. CAGR and drawdown are held as fractions in
 * between, so token() divides by 100 and label() multiplies by 100. Names and tags are compared in
 * lower case.
 */
#include "kit/History/RunFilter.h"

#include <QLocale>
#include <QString>
#include <cmath>
#include <charconv>
#include <vector>

namespace qm::kit {

namespace {

std::string filterLowered(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toLower().toStdString();
}

// Spaces and tabs off both ends (line breaks stay).
std::string_view trimmedBlank(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Gives one piece more than there are separators, empty ones included: "a>b" split at ">" gives
// two, a text without the separator gives itself. token() relies on this count.
std::vector<std::string_view> splitAll(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (size_t at; (at = s.find(sep, from)) != std::string_view::npos; from = at + sep.size())
        pieces.push_back(s.substr(from, at - from));
    pieces.push_back(s.substr(from));
    return pieces;
}

// The whole text as a number in the C locale; none when anything is left over.
std::optional<double> cNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // std::from_chars takes a minus sign but no plus, so "+5" would be refused without this.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Refuses leftovers such as "10x" or "1,5", and numbers too large for a double.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool fractionFigure(RunFilter::Figure f) { return f == RunFilter::Figure::cagr || f == RunFilter::Figure::drawdown; }

std::string labelNumber(double v) {
    // Twelve significant digits hide the noise of a value scaled by 100 (0.1 × 100 reads 10).
    const double rounded = std::stod(QString::number(v, 'g', 12).toStdString());
    QLocale locale;
    // Ten fixed decimals, then the zeros go from the end, and the decimal mark too when nothing is
    // left behind it: 1.5000000000 becomes 1.5, 10.0000000000 becomes 10.
    QString s = locale.toString(rounded, 'f', 10);
    const QString point = locale.decimalPoint();
    if (s.contains(point)) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(point)) s.chop(point.size());
    }
    return s.toStdString();
}

}  // namespace

std::optional<RunFilter::Figure> RunFilter::named(std::string_view name) {
    const std::string n = filterLowered(name);
    if (n == "cagr" || n == "return") return Figure::cagr;
    if (n == "sharpe") return Figure::sharpe;
    if (n == "sortino") return Figure::sortino;
    // "max dd" is the lower-cased title() of the figure, so the chip's own wording can be typed.
    if (n == "dd" || n == "drawdown" || n == "maxdd" || n == "max dd") return Figure::drawdown;
    if (n == "trades") return Figure::trades;
    return std::nullopt;
}

std::string RunFilter::title(Figure f) {
    switch (f) {
        case Figure::cagr: return "CAGR";
        case Figure::sharpe: return "Sharpe";
        case Figure::sortino: return "Sortino";
        case Figure::drawdown: return "Max DD";
        case Figure::trades: return "Trades";
    }
    return {};
}

std::optional<RunFilter> RunFilter::token(std::string_view typed) {
    const std::string_view t = trimmedBlank(typed);
    const std::string low = filterLowered(t);
    if (low == "flagged") return flagged();
    // Tried before the comparisons, so "tag:a>b" is a tag named "a>b". The prefix is found in the
    // lowered text but the name is cut from the typed one: "TAG: Keep" gives "Keep".
    for (auto [prefix, kind] : {std::pair{std::string_view("tag:"), Kind::tag}, {std::string_view("script:"), Kind::script}}) {
        if (low.rfind(prefix, 0) != 0) continue;
        // The prefix is ASCII, so its length in bytes is the same in the typed text.
        const std::string_view rest = trimmedBlank(t.substr(prefix.size()));
        if (rest.empty()) return std::nullopt;
        return RunFilter{kind, std::string(rest)};
    }
    // The two-character signs come first: split at ">", "sharpe >= 1.5" would leave "= 1.5", which
    // is no number.
    for (std::string_view op : {">=", "<=", ">", "<"}) {
        const auto pieces = splitAll(t, op);
        if (pieces.size() != 2) continue;
        const auto figure = named(trimmedBlank(pieces[0]));
        // An unknown name lets the next sign have a try, while a known figure with a bad number
        // ends the parse below.
        if (!figure) continue;
        std::string_view right = trimmedBlank(pieces[1]);
        bool percent = false;
        if (!right.empty() && right.back() == '%') {
            percent = true;
            right = trimmedBlank(right.substr(0, right.size() - 1));
        }
        const auto number = cNumber(right);
        if (!number) return std::nullopt;
        double value = *number;
        // Divided once, with or without the sign: "cagr > 10" and "cagr > 10%" both give 0.1.
        // Other figures are scaled only when the sign was typed, so "sharpe > 50%" gives 0.5.
        if (percent || fractionFigure(*figure)) value /= 100;
        return compare(*figure, *comparisonNamed(op), value);
    }
    return std::nullopt;
}

std::string RunFilter::label() const {
    switch (kind) {
        case Kind::text: return text;
        case Kind::script: return "Script: " + text;
        case Kind::tag: return "Tag: " + text;
        case Kind::flagged: return "Flagged";
        case Kind::figure: {
            std::string s = title(figure) + " " + std::string(rawValue(comparison)) + " ";
            if (fractionFigure(figure)) return s + labelNumber(number * 100) + "%";
            return s + labelNumber(number);
        }
    }
    return text;
}

bool RunFilter::matches(const RunEntry& run, const RunDigest* digest, const RunLibrary::Marks& marks) const {
    switch (kind) {
        case Kind::text: {
            // Without a digest only the script's name and the note can be searched.
            const std::string haystack =
                filterLowered(run.script + " " + (digest ? digest->paramsText() : std::string()) + " " + marks.note.value_or(""));
            for (std::string_view word : splitAll(filterLowered(text), " ")) {
                if (word.empty()) continue;
                if (haystack.find(word) == std::string::npos) return false;
            }
            return true;
        }
        // The whole name has to be equal apart from case; a part of it is not enough.
        case Kind::script: return filterLowered(run.script) == filterLowered(text);
        case Kind::tag: {
            const std::string want = filterLowered(text);
            for (const auto& t : marks.tags)
                if (filterLowered(t) == want) return true;
            return false;
        }
        case Kind::flagged: return marks.flagged;
        case Kind::figure: {
            // A run without figures fails each comparison, "dd < 20" as well, instead of counting
            // as zero.
            if (!digest || !digest->metrics) return false;
            const core::Metrics& m = *digest->metrics;
            std::optional<double> x;
            switch (figure) {
                case Figure::cagr: x = m.cagr; break;
                case Figure::sharpe: x = m.sharpe; break;
                case Figure::sortino: x = m.sortino; break;
                // The size of the drawdown, whatever its sign: "dd > 20" compares 0.25 with 0.2
                // for a stored -0.25 just as for 0.25.
                case Figure::drawdown: x = std::fabs(m.maxDrawdown); break;
                // Open trades count too, as in RunDigest::trades().
                case Figure::trades: x = double(m.closedTrades + m.openTrades); break;
            }
            if (!x || std::isnan(*x) || std::isnan(number)) return false;
            return holds(comparison, *x, number);
        }
    }
    return false;
}

}  // namespace qm::kit
