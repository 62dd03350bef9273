/*
 * Parses the trade list's search text into terms once, then tests items against them. The
 * constructor joins comparisons typed with spaces, splits at whitespace and lets tradeQueryTerm
 * classify each piece, falling back to a plain word. It keeps terms_ and folded_ in step, one
 * entry each per piece, and matches reads both by the same index. Folding the needles up front
 * leaves only the trade's own texts to be handled per item.
 */
#include "kit/Trades/TradeQuery.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "kit/Design/IcuText.h"

namespace qm::kit {
namespace {

bool tradeQueryAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Case-insensitive text for containment tests: ASCII lowered cheaply, anything else case-folded.
std::string tradeQueryFold(std::string_view s) {
    if (tradeQueryAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    return IcuText::folded(s);
}

// The needle must already be folded by tradeQueryFold; only the haystack's case is handled here.
// When both are ASCII, the search compares in place without building a lowered copy.
bool tradeQueryContains(std::string_view haystack, const std::string& foldedNeedle) {
    if (foldedNeedle.empty()) return true;
    if (tradeQueryAscii(haystack) && tradeQueryAscii(foldedNeedle)) {
        auto it = std::search(haystack.begin(), haystack.end(), foldedNeedle.begin(), foldedNeedle.end(), [](char a, char b) {
            if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
            return a == b;
        });
        return it != haystack.end();
    }
    return tradeQueryFold(haystack).find(foldedNeedle) != std::string::npos;
}

// A base-10 integer with an optional sign, the whole text.
std::optional<long long> tradeQueryInteger(std::string_view s) {
    // std::from_chars takes a minus sign but no plus, so one leading plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Requiring the parse to end at the last character rejects "12x"; a value too large for the
    // type is reported through ec.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// A floating-point number with optional sign, decimal point and exponent, the whole text.
std::optional<double> tradeQueryNumber(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// The separator must not be empty, or the loop would never advance. With dropEmpty false, ">5"
// split at ">" gives an empty part and "5"; with it true, only "5".
std::vector<std::string> tradeQuerySplit(const std::string& s, const std::string& sep, bool dropEmpty) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        std::string part = s.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!(dropEmpty && part.empty())) parts.push_back(part);
        if (at == std::string::npos) break;
        start = at + sep.size();
    }
    return parts;
}

// Tries the most specific forms first and returns at the first that fits. A form that almost fits
// falls through to a word instead of failing, so a ticker that merely resembles one can still be
// searched.
TradeQuery::Term tradeQueryTerm(const std::string& piece) {
    using Term = TradeQuery::Term;
    using Kind = TradeQuery::Kind;
    const std::string lower = QString::fromStdString(piece).toLower().toStdString();
    if (lower == "open") return Term::keyword(Kind::open);
    if (lower == "flagged") return Term::keyword(Kind::flagged);
    if (lower == "doubtful") return Term::keyword(Kind::doubtful);
    // At least one character must follow the colon; a bare "exit:" becomes a word. The reason is
    // cut from the piece as typed, not from the lowered copy.
    if (lower.rfind("exit:", 0) == 0 && QString::fromStdString(lower).size() >= 6) return Term::exitTerm(piece.substr(5));

    // "2024-03" and "2024-3" both give March 2024. "2024-13" has no such month and "2024-03-15"
    // has three parts, so both end up as words.
    const auto dashParts = tradeQuerySplit(lower, "-", true);
    if (dashParts.size() == 2 && dashParts[0].size() == 4) {
        auto y = tradeQueryInteger(dashParts[0]);
        auto m = tradeQueryInteger(dashParts[1]);
        if (y && m && *m >= 1 && *m <= 12) return Term::monthTerm(int(*y), int(*m));
    }
    if (dashParts.size() == 1 && lower.size() == 4) {
        auto y = tradeQueryInteger(lower);
        // The range keeps other four-digit numbers searchable: "2024" is a year, "1850" a word.
        if (y && *y >= 1900 && *y <= 2200) return Term::yearTerm(int(*y));
    }
    static const std::pair<const char*, RunFilter::Comparison> operators[] = {
        {">=", RunFilter::Comparison::atLeast},
        {"<=", RunFilter::Comparison::atMost},
        {">", RunFilter::Comparison::above},
        {"<", RunFilter::Comparison::below},
    };
    // For "pnl>1,000.50" the two-character operators don't split the text; ">" gives "pnl" and
    // "1,000.50", which becomes 1000.5 once its comma is removed. Text with a second occurrence of
    // the operator, or without a number after it, is passed over.
    for (const auto& [op, comparison] : operators) {
        const auto parts = tradeQuerySplit(lower, op, false);
        if (parts.size() != 2) continue;
        std::string number = parts[1];
        number.erase(std::remove(number.begin(), number.end(), ','), number.end());
        auto n = tradeQueryNumber(number);
        if (!n) continue;
        if (parts[0] == "held" || parts[0] == "bars") return Term::compare(Kind::held, comparison, *n);
        if (parts[0] == "pnl" || parts[0] == "p&l" || parts[0] == "profit") return Term::compare(Kind::pnl, comparison, *n);
    }
    // Also reached by a comparison whose left side is not a known figure, such as "foo>5".
    return Term::words(piece);
}

std::string tradeQueryCodeWords(core::FillReason reason) {
    // The table is indexed by the enum's number, so its entries have to stand in the enum's order.
    std::string code(core::EnumText<core::FillReason>::values[static_cast<size_t>(reason)].second);
    std::replace(code.begin(), code.end(), '_', ' ');
    return code;
}

}  // namespace

TradeQuery::TradeQuery(const std::string& text) {
    // The longer operators come first in the pattern; otherwise ">" would match alone in ">= 5"
    // and leave the space after "=" in place.
    static const QRegularExpression spacedOperator(QStringLiteral("\\s*(>=|<=|>|<)\\s*"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString joined = QString::fromStdString(text);
    // Has to happen before the split: "pnl > 100" becomes "pnl>100", one piece, where it would
    // otherwise fall into three words.
    joined.replace(spacedOperator, QStringLiteral("\\1"));
    const QStringList pieces = joined.split(whitespace, Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        terms_.push_back(tradeQueryTerm(piece.toStdString()));
        // Added for terms without text too, as an empty string, because matches relies on equal
        // indices in both vectors.
        folded_.push_back(tradeQueryFold(terms_.back().text));
    }
}

bool TradeQuery::hasKeyword(Kind k) const {
    return std::any_of(terms_.begin(), terms_.end(), [&](const Term& t) { return t.kind == k; });
}

// Stops at the first term that fails. A query without terms matches every trade.
bool TradeQuery::matches(const TradeItem& item, bool doubtful) const {
    const core::TradeRow& t = item.trade;
    for (size_t i = 0; i < terms_.size(); ++i) {
        const Term& term = terms_[i];
        bool holds = false;
        switch (term.kind) {
            case Kind::words:
                holds = tradeQueryContains(item.ticker, folded_[i]) || (item.name && tradeQueryContains(*item.name, folded_[i]));
                break;
            case Kind::year: holds = t.entry.day.year == term.year; break;
            case Kind::month: holds = t.entry.day.year == term.year && t.entry.day.month == term.month; break;
            case Kind::held: holds = RunFilter::holds(term.comparison, double(t.barsHeld), term.number); break;
            // P&L is converted from micros to currency units, the scale in which the number was
            // typed.
            case Kind::pnl: holds = RunFilter::holds(term.comparison, double(t.pnl.micros) / 1'000'000.0, term.number); break;
            case Kind::exit:
                // A trade without an exit reason fails every exit term. Otherwise either the plain
                // words or the reason's code may contain the text.
                holds = t.exitReason && (tradeQueryContains(exitWords(*t.exitReason), folded_[i]) ||
                                         tradeQueryContains(tradeQueryCodeWords(*t.exitReason), folded_[i]));
                break;
            case Kind::open: holds = t.isOpen(); break;
            case Kind::flagged: holds = !item.flags.empty(); break;
            // The item doesn't carry this verdict; the caller has to supply it for each item.
            case Kind::doubtful: holds = doubtful; break;
        }
        if (!holds) return false;
    }
    return true;
}

}  // namespace qm::kit
