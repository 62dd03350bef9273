#include "kit/Editor/ScriptSyntax.h"

#include <algorithm>

namespace qm::kit {

std::string_view syntaxKindName(SyntaxKind k) {
    switch (k) {
    case SyntaxKind::keyword: return "keyword";
    case SyntaxKind::function: return "function";
    case SyntaxKind::series: return "series";
    case SyntaxKind::param: return "param";
    case SyntaxKind::number: return "number";
    case SyntaxKind::string: return "string";
    case SyntaxKind::comment: return "comment";
    case SyntaxKind::operator_: return "operator";
    }
    return "";
}

QString applied(const QString& text, const LineEdit& edit) {
    qsizetype s = std::clamp<qsizetype>(edit.range.location, 0, text.size());
    qsizetype e = std::clamp<qsizetype>(edit.range.end(), s, text.size());
    QString out = text;
    out.replace(s, e - s, edit.replacement);
    return out;
}

namespace ScriptSyntax {

namespace {

bool synDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool synLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool synWordUnit(char16_t c) { return synLetter(c) || synDigit(c) || c == u'_'; }

std::vector<QString> listOf(std::initializer_list<const char*> words) {
    std::vector<QString> out;
    for (const char* w : words) out.push_back(QString::fromLatin1(w));
    return out;
}

QSet<QString> setOf(const std::vector<QString>& v) { return QSet<QString>(v.begin(), v.end()); }

}  // namespace

const std::vector<QString>& keywordList() {
    static const std::vector<QString> v = listOf(
        {"language", "strategy", "universe", "filter", "enter", "exit", "stop", "target", "trail", "max", "rank",
         "size", "fill", "entry", "param", "and", "or", "not", "except", "when", "by", "of", "in", "step", "long",
         "short", "per", "with", "all", "stocks", "etfs", "crypto", "futures", "forex", "members", "symbols",
         "sector", "industry", "same_bar", "flat", "rebalance", "add", "scale"});
    return v;
}

const std::vector<QString>& functionList() {
    static const std::vector<QString> v = listOf(
        {"sma", "ema", "wma", "rsi", "roc", "true_range", "atr", "stdev", "highest", "lowest", "macd_line",
         "macd_signal", "macd_hist", "zscore", "bollinger_upper", "bollinger_lower", "donchian_high",
         "donchian_low", "adv", "volatility", "ibs", "percent_rank", "rsi_composite", "stoch_k", "stoch_d", "cci",
         "mfi", "adx", "plus_di", "minus_di", "aroon_up", "aroon_down", "keltner_upper", "keltner_lower", "vwma",
         "dema", "slope", "r_squared", "efficiency_ratio", "tema", "hma", "kama", "williams_r", "ppo", "trix",
         "cmo", "stoch_rsi", "cmf", "force_index", "supertrend", "linreg", "median", "skew", "ulcer",
         "max_drawdown", "correl", "beta", "sum", "count", "lag", "change", "crosses_above", "crosses_below",
         "daily", "weekly", "monthly", "rank_pct", "cs_zscore", "bucket", "abs", "min", "max", "series"});
    return v;
}

const std::vector<QString>& seriesList() {
    static const std::vector<QString> v = listOf(
        {"open", "high", "low", "close", "volume", "dollar_volume", "vwap", "time", "bar_of_day", "bars_held"});
    return v;
}

const QSet<QString>& keywords() {
    static const QSet<QString> s = setOf(keywordList());
    return s;
}
const QSet<QString>& functions() {
    static const QSet<QString> s = setOf(functionList());
    return s;
}
const QSet<QString>& series() {
    static const QSet<QString> s = setOf(seriesList());
    return s;
}

std::vector<RawToken> rawTokens(const QString& text) {
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    std::vector<RawToken> out;
    auto push = [&](RawKind k, qsizetype s, qsizetype e) { out.push_back({k, {s, e - s}, {}}); };
    auto digitsFrom = [&](qsizetype j) {
        while (j < n && synDigit(u[j])) ++j;
        return j;
    };
    auto dotDigitAt = [&](qsizetype j) { return j + 1 < n && u[j] == u'.' && synDigit(u[j + 1]); };
    qsizetype p = 0;
    while (p < n) {
        char16_t c = u[p];
        if (c == u'"') {
            qsizetype q = p + 1;
            while (q < n && u[q] != u'"' && u[q] != u'\n') ++q;
            if (q < n && u[q] == u'"') ++q;
            push(RawKind::string, p, q);
            p = q;
        } else if (c == u'$') {
            if (p + 1 < n && synDigit(u[p + 1])) {
                qsizetype q = digitsFrom(p + 1);
                if (dotDigitAt(q)) q = digitsFrom(q + 1);
                push(RawKind::number, p, q);
                p = q;
            } else {
                ++p;
            }
        } else if (c == u'/') {
            if (p + 1 < n && u[p + 1] == u'/') {
                qsizetype q = p + 2;
                while (q < n && u[q] != u'\n') ++q;
                push(RawKind::comment, p, q);
                p = q;
            } else {
                push(RawKind::operator_, p, p + 1);
                ++p;
            }
        } else if (synDigit(c)) {
            qsizetype q = digitsFrom(p);
            if (dotDigitAt(q)) q = digitsFrom(q + 1);
            if (q < n && u[q] == u'%') ++q;
            if (q + 1 < n && u[q] == u':' && synDigit(u[q + 1])) {
                q = digitsFrom(q + 1);
                if (dotDigitAt(q)) q = digitsFrom(q + 1);
            }
            push(RawKind::number, p, q);
            p = q;
        } else if (synLetter(c) || c == u'_') {
            qsizetype q = p;
            while (q < n && synWordUnit(u[q])) ++q;
            RawToken t{RawKind::word, {p, q - p}, text.mid(p, q - p)};
            if (q < n && u[q] == u'%') {
                ++q;
                t.range.length = q - p;
            }
            out.push_back(std::move(t));
            p = q;
        } else if (c == u'+' || c == u'-' || c == u'*') {
            push(RawKind::operator_, p, p + 1);
            ++p;
        } else if (c == u'<' || c == u'=' || c == u'>') {
            qsizetype len = (p + 1 < n && u[p + 1] == u'=') ? 2 : 1;
            push(RawKind::operator_, p, p + len);
            p += len;
        } else if ((c == u'!' && p + 1 < n && u[p + 1] == u'=') || (c == u'.' && p + 1 < n && u[p + 1] == u'.')) {
            push(RawKind::operator_, p, p + 2);
            p += 2;
        } else {
            ++p;
        }
    }
    return out;
}

std::vector<SyntaxToken> tokens(const QString& text) {
    std::vector<RawToken> raw = rawTokens(text);
    QSet<QString> params;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].kind == RawKind::word && raw[i].word == u"param" && i + 1 < raw.size()) {
            if (raw[i + 1].kind == RawKind::word) params.insert(raw[i + 1].word);
            ++i;
        }
    }
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    std::vector<SyntaxToken> out;
    out.reserve(raw.size());
    for (const RawToken& t : raw) {
        switch (t.kind) {
        case RawKind::number: out.push_back({SyntaxKind::number, t.range}); continue;
        case RawKind::string: out.push_back({SyntaxKind::string, t.range}); continue;
        case RawKind::comment: out.push_back({SyntaxKind::comment, t.range}); continue;
        case RawKind::operator_: out.push_back({SyntaxKind::operator_, t.range}); continue;
        case RawKind::word: break;
        }
        qsizetype q = t.range.end();
        while (q < n && (u[q] == u' ' || u[q] == u'\t')) ++q;
        if (functions().contains(t.word) && q < n && u[q] == u'(')
            out.push_back({SyntaxKind::function, t.range});
        else if (keywords().contains(t.word))
            out.push_back({SyntaxKind::keyword, t.range});
        else if (series().contains(t.word))
            out.push_back({SyntaxKind::series, t.range});
        else if (params.contains(t.word))
            out.push_back({SyntaxKind::param, t.range});
    }
    return out;
}

namespace {

struct NameScan {
    std::vector<TextRange> uses;
    QStringList useTexts;
    QSet<QString> params;
    QSet<QString> bindings;
};

NameScan scanNames(const QString& text) {
    NameScan s;
    std::vector<TextRange> skipped;
    std::vector<bool> skippedIsString;
    for (const SyntaxToken& t : tokens(text)) {
        if (t.kind == SyntaxKind::param)
            s.params.insert(text.mid(t.range.location, t.range.length).chopped(
                text.at(t.range.end() - 1) == u'%' ? 1 : 0));
        if (t.kind == SyntaxKind::string || t.kind == SyntaxKind::comment) {
            skipped.push_back(t.range);
            skippedIsString.push_back(t.kind == SyntaxKind::string);
        }
    }
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    bool statementStart = true;
    int depth = 0;
    size_t next = 0;
    qsizetype j = 0;
    while (j < n) {
        while (next < skipped.size() && skipped[next].end() <= j) ++next;
        if (next < skipped.size() && skipped[next].location <= j) {
            if (skippedIsString[next]) statementStart = false;
            j = std::max(j + 1, skipped[next].end());
            continue;
        }
        char16_t c = u[j];
        if (c == u'\t' || c == u'\r' || c == u' ') {
        } else if (c == u'\n') {
            statementStart = true;
        } else if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            depth = std::max(0, depth - 1);
        } else if ((synLetter(c) || c == u'_') && (j == 0 || !synWordUnit(u[j - 1]))) {
            qsizetype e = j;
            while (e < n && synWordUnit(u[e])) ++e;
            qsizetype q = e;
            while (q < n && (u[q] == u' ' || u[q] == u'\t')) ++q;
            if (q >= n || u[q] != u'(') {
                QString name = text.mid(j, e - j);
                s.uses.push_back({j, e - j});
                if (statementStart && depth == 0 && !keywords().contains(name)) s.bindings.insert(name);
                s.useTexts.push_back(std::move(name));
            }
            statementStart = false;
            j = e;
            continue;
        } else {
            statementStart = false;
        }
        ++j;
    }
    return s;
}

std::optional<ScriptSymbol> symbolIn(const NameScan& s, qsizetype position, qsizetype textLength) {
    if (position < 0 || position > textLength) return std::nullopt;
    for (size_t i = 0; i < s.uses.size(); ++i) {
        const TextRange& r = s.uses[i];
        if (r.location > position) break;
        if (position > r.end()) continue;
        const QString& name = s.useTexts[static_cast<qsizetype>(i)];
        if (!s.params.contains(name) && !s.bindings.contains(name)) return std::nullopt;
        if (series().contains(name)) return std::nullopt;
        ScriptSymbol sym{name, {}, s.params.contains(name)};
        for (size_t k = 0; k < s.uses.size(); ++k)
            if (s.useTexts[static_cast<qsizetype>(k)] == name) sym.uses.push_back(s.uses[k]);
        return sym;
    }
    return std::nullopt;
}

QString quoted(const QString& name, const char* rest) {
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D") + QString::fromUtf8(rest);
}

}  // namespace

std::optional<ScriptSymbol> symbol(qsizetype position, const QString& text) {
    return symbolIn(scanNames(text), position, text.size());
}

std::vector<TextRange> occurrences(qsizetype position, const QString& text) {
    auto sym = symbol(position, text);
    if (!sym || sym->uses.size() < 2) return {};
    return sym->uses;
}

std::optional<QString> refusal(const QString& name, const QString& text) {
    bool wellFormed = !name.isEmpty() && (synLetter(name.at(0).unicode()) || name.at(0) == u'_');
    for (QChar c : name) wellFormed = wellFormed && synWordUnit(c.unicode());
    if (!wellFormed)
        return quoted(name, " isn\u2019t a name: it starts with a letter or _, then has only letters, digits and _.");
    // `scan` is reserved too: the engine refuses a script that binds it.
    if (keywords().contains(name) || series().contains(name) || functions().contains(name) || name == u"scan")
        return quoted(name, " is one of the language\u2019s own words.");
    if (scanNames(text).useTexts.contains(name)) return quoted(name, " is already a name in this script.");
    return std::nullopt;
}

RenameResult rename(qsizetype position, const QString& text, const QString& newName) {
    NameScan scan = scanNames(text);
    auto sym = symbolIn(scan, position, text.size());
    if (!sym) return RenameRefusal{QStringLiteral("Put the insertion point on a param or a binding to rename it.")};
    if (newName == sym->name) return std::nullopt;
    if (auto why = refusal(newName, text)) return RenameRefusal{*why};

    const qsizetype first = sym->uses.front().location, last = sym->uses.back().end();
    QString replacement;
    replacement.reserve(last - first + static_cast<qsizetype>(sym->uses.size()) * (newName.size() + 1));
    qsizetype at = first;
    for (const TextRange& r : sym->uses) {
        replacement.append(QStringView(text).mid(at, r.location - at));
        replacement.append(newName);
        at = r.end();
    }
    const qsizetype delta = newName.size() - sym->name.size();
    qsizetype caret = position;
    for (size_t i = 0; i < sym->uses.size(); ++i) {
        const TextRange& r = sym->uses[i];
        auto k = static_cast<qsizetype>(i);
        if (position >= r.location && position <= r.end()) {
            // A caret at a use's end stays at the end of the new name.
            qsizetype into = position == r.end() ? newName.size() : std::min(position - r.location, newName.size());
            caret = r.location + k * delta + into;
            break;
        }
        if (position < r.location) {
            caret = position + k * delta;
            break;
        }
        if (i + 1 == sym->uses.size()) caret = position + (k + 1) * delta;
    }
    return RenameDone{sym->name, LineEdit{{first, last - first}, replacement, {caret, 0}}};
}

}  // namespace ScriptSyntax

}  // namespace qm::kit
