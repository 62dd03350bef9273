/*
 * Splits script text into coloured tokens, finds the uses of a param or binding, and builds the
 * edit that renames it. scanTokens() cuts the text into raw pieces, tokensOf() gives them their
 * kinds, and scanNamesOf() walks the text again, using those tokens to step over strings and
 * comments. symbolIn(), refusalIn() and rename() then answer from that scan. The last tokens and
 * the last scan are kept per thread, so repeated questions about one text cost no new pass.
 * Positions count UTF-16 units throughout, and half-typed text still gives a result, because
 * nothing here parses the language.
 */
#include "kit/Editor/ScriptSyntax.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
    // Reached only by a value outside the kinds listed above.
    return "";
}

// A range beyond the text is clipped instead of failing: in "abc", location 2 with length 5
// replaces just "c", and location 9 appends. The end is never put before the start, so a negative
// length inserts.
QString applied(const QString& text, const LineEdit& edit) {
    qsizetype s = std::clamp<qsizetype>(edit.range.location, 0, text.size());
    qsizetype e = std::clamp<qsizetype>(edit.range.end(), s, text.size());
    QString out = text;
    out.replace(s, e - s, edit.replacement);
    return out;
}

namespace ScriptSyntax {

namespace {

// Only ASCII counts in these three tests, so an accented letter ends a word. Both scans and the
// check of a new name share them and so agree on what a word is.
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

// The three lists feed the public sets and wordClasses() alike. A word added to one of them
// changes its colour and can no longer be chosen as a new name; a keyword also stops counting as a
// binding at the start of a line.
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

namespace {

// The scanning pass, words without their text (the range without a trailing "%" is `wordLength`).
struct ScanToken {
    RawKind kind;
    TextRange range;
    // Zero for tokens that are not words. For "close%" the range has length 6 and this is 5.
    qsizetype wordLength;
};

// One pass from left to right in which each branch moves `p` on by at least one, so it ends on any
// text. Tokens come out in text order without overlap; blanks, brackets, commas and other
// characters without a branch leave none.
std::vector<ScanToken> scanTokens(const QString& text) {
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    std::vector<ScanToken> out;
    out.reserve(static_cast<size_t>(n / 4));
    auto push = [&](RawKind k, qsizetype s, qsizetype e) { out.push_back({k, {s, e - s}, 0}); };
    auto digitsFrom = [&](qsizetype j) {
        while (j < n && synDigit(u[j])) ++j;
        return j;
    };
    // A dot belongs to a number only when a digit follows it. So "20..200" splits into 20, ".."
    // and 200, while "0.95" stays whole.
    auto dotDigitAt = [&](qsizetype j) { return j + 1 < n && u[j] == u'.' && synDigit(u[j + 1]); };
    qsizetype p = 0;
    while (p < n) {
        char16_t c = u[p];
        if (c == u'"') {
            // An unclosed string stops before the line break, so a missing quote changes the
            // colours of its own line only. Being taken whole here, a string may contain "//"
            // without starting a comment.
            qsizetype q = p + 1;
            while (q < n && u[q] != u'"' && u[q] != u'\n') ++q;
            if (q < n && u[q] == u'"') ++q;
            push(RawKind::string, p, q);
            p = q;
        } else if (c == u'$') {
            // "$5.50" is one number; a "$" without a digit after it is passed over.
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
                // The line break stays outside the comment.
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
            // A colon followed by a digit carries the number on: in "9:30" the first digits end at
            // 1 and the second at 4, giving one token. In "9:" the colon is left out.
            if (q + 1 < n && u[q] == u':' && synDigit(u[q + 1])) {
                q = digitsFrom(q + 1);
                if (dotDigitAt(q)) q = digitsFrom(q + 1);
            }
            push(RawKind::number, p, q);
            p = q;
        } else if (synLetter(c) || c == u'_') {
            qsizetype q = p;
            while (q < n && synWordUnit(u[q])) ++q;
            ScanToken t{RawKind::word, {p, q - p}, q - p};
            // A "%" directly after a word widens the token's range but not `wordLength`, so
            // look-ups still see the bare word.
            if (q < n && u[q] == u'%') {
                ++q;
                t.range.length = q - p;
            }
            out.push_back(t);
            p = q;
        } else if (c == u'+' || c == u'-' || c == u'*') {
            push(RawKind::operator_, p, p + 1);
            ++p;
        } else if (c == u'<' || c == u'=' || c == u'>') {
            // Takes "<=", ">=" and "==" as one token, and otherwise the single character.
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

// Bits, since a word can stand in more than one list: "max" is both keyword and function and gets
// 3.
enum WordClass : uint8_t { inKeywords = 1, inFunctions = 2, inSeries = 4 };

// The three tables in one map over views of static text, for look-ups without copying words.
const std::unordered_map<std::u16string_view, uint8_t>& wordClasses() {
    // The map's keys are views into the strings of `store`, so those strings must stay where they
    // are once added.
    static const auto* table = [] {
        static std::vector<std::u16string> store;
        auto* m = new std::unordered_map<std::u16string_view, uint8_t>();
        // Room for all words of the three lists up front. Without it a growing `store` would move
        // its strings and leave earlier keys pointing at freed memory.
        store.reserve(keywordList().size() + functionList().size() + seriesList().size());
        auto add = [&](const std::vector<QString>& words, uint8_t flag) {
            for (const QString& w : words) {
                std::u16string key(reinterpret_cast<const char16_t*>(w.utf16()), static_cast<size_t>(w.size()));
                // A word already stored is reused, and its new flag is added to the ones it has.
                auto it = std::find(store.begin(), store.end(), key);
                if (it == store.end()) {
                    store.push_back(key);
                    it = store.end() - 1;
                }
                (*m)[std::u16string_view(*it)] |= flag;
            }
        };
        add(keywordList(), inKeywords);
        add(functionList(), inFunctions);
        add(seriesList(), inSeries);
        return m;
    }();
    return *table;
}

// Borrows the characters: the view is good only while the text's data lives unchanged. The caller
// keeps `at` and `length` inside the text.
std::u16string_view syntaxView(const QString& text, qsizetype at, qsizetype length) {
    return {reinterpret_cast<const char16_t*>(text.utf16()) + at, static_cast<size_t>(length)};
}

}  // namespace

// Only words carry their text, and without a trailing "%", though the range still covers it.
std::vector<RawToken> rawTokens(const QString& text) {
    std::vector<RawToken> out;
    for (const ScanToken& t : scanTokens(text))
        out.push_back({t.kind, t.range, t.kind == RawKind::word ? text.mid(t.range.location, t.wordLength) : QString()});
    return out;
}

namespace {

// The answer for the last text asked about on this thread. The held copy shares the text's data,
// so that data cannot change in place: the same data pointer means the same text.
template <class T>
struct LastAnswer {
    QString text;
    std::shared_ptr<const T> value;
    // `value` is tested first, because a fresh holder has an empty text that would otherwise match
    // an empty script. Equal text in another buffer is found by the full comparison at the end.
    bool holds(const QString& t) const {
        return value && text.size() == t.size() && (text.constData() == t.constData() || text == t);
    }
};

std::vector<SyntaxToken> tokensOf(const QString& text);

// The tokens of the text; the highlighter's and the occurrence scan's of one edit are made once.
const std::vector<SyntaxToken>& lastTokens(const QString& text) {
    // The returned reference lasts until this thread asks about a different text, which is why
    // tokens() hands out a copy.
    thread_local LastAnswer<std::vector<SyntaxToken>> last;
    if (!last.holds(text)) {
        // Dropped before the text changes: if tokensOf() throws, the old tokens are not left
        // paired with the new text.
        last.value.reset();
        last.text = text;
        last.value = std::make_shared<const std::vector<SyntaxToken>>(tokensOf(text));
    }
    return *last.value;
}

}  // namespace

std::vector<SyntaxToken> tokens(const QString& text) { return lastTokens(text); }

namespace {

// Runs over the raw tokens twice. Params are collected first because a script may use one above
// its declaration, as the new-script template does with `lookback`.
std::vector<SyntaxToken> tokensOf(const QString& text) {
    const std::vector<ScanToken> raw = scanTokens(text);
    std::unordered_set<std::u16string_view> params;
    const std::u16string_view paramWord = u"param";
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].kind == RawKind::word && syntaxView(text, raw[i].range.location, raw[i].wordLength) == paramWord &&
            i + 1 < raw.size()) {
            if (raw[i + 1].kind == RawKind::word)
                params.insert(syntaxView(text, raw[i + 1].range.location, raw[i + 1].wordLength));
            // Steps over the token after "param" whatever it is, so in "param param" the second
            // word is the declared name and does not start another declaration.
            ++i;
        }
    }
    const auto& classes = wordClasses();
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    std::vector<SyntaxToken> out;
    out.reserve(raw.size());
    for (const ScanToken& t : raw) {
        switch (t.kind) {
        case RawKind::number: out.push_back({SyntaxKind::number, t.range}); continue;
        case RawKind::string: out.push_back({SyntaxKind::string, t.range}); continue;
        case RawKind::comment: out.push_back({SyntaxKind::comment, t.range}); continue;
        case RawKind::operator_: out.push_back({SyntaxKind::operator_, t.range}); continue;
        case RawKind::word: break;
        }
        const std::u16string_view word = syntaxView(text, t.range.location, t.wordLength);
        auto found = classes.find(word);
        const uint8_t cls = found == classes.end() ? 0 : found->second;
        // Starts behind the token and skips blanks, so "sma (close, 20)" is still seen as a call.
        qsizetype q = t.range.end();
        while (q < n && (u[q] == u' ' || u[q] == u'\t')) ++q;
        // The order settles words with several meanings: "max(a, b)" is a function, while "max 10
        // positions" fails this test and becomes a keyword. A function name without a bracket can
        // still be a param. A word that passes no test, such as a binding, gets no token.
        if ((cls & inFunctions) && q < n && u[q] == u'(')
            out.push_back({SyntaxKind::function, t.range});
        else if (cls & inKeywords)
            out.push_back({SyntaxKind::keyword, t.range});
        else if (cls & inSeries)
            out.push_back({SyntaxKind::series, t.range});
        else if (params.contains(word))
            out.push_back({SyntaxKind::param, t.range});
    }
    return out;
}

// What one walk over the text found. `uses` and `useTexts` have the same length, and entry i of
// one belongs to entry i of the other; `uses` is in text order, which symbolIn() needs for its
// binary search.
struct NameScan {
    QString source;  // the scanned text, held so the views below stay valid
    std::vector<TextRange> uses;
    std::vector<std::u16string_view> useTexts;  // views into the scanned text
    std::unordered_set<std::u16string_view> params;
    std::unordered_set<std::u16string_view> bindings;
};

NameScan scanNamesOf(const QString& text) {
    NameScan s;
    // The copy shares its characters with `text`, so views made from either stay good as long as
    // the scan is held, even after it is moved.
    s.source = text;
    std::vector<TextRange> skipped;
    std::vector<bool> skippedIsString;
    for (const SyntaxToken& t : lastTokens(text)) {
        // The range may include a "%", which is cut off so that the name matches its other uses.
        if (t.kind == SyntaxKind::param)
            s.params.insert(syntaxView(text, t.range.location, t.range.length - (text.at(t.range.end() - 1) == u'%' ? 1 : 0)));
        if (t.kind == SyntaxKind::string || t.kind == SyntaxKind::comment) {
            skipped.push_back(t.range);
            skippedIsString.push_back(t.kind == SyntaxKind::string);
        }
    }
    const auto& classes = wordClasses();
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // True from the start of a line until something other than blanks, brackets or a comment is
    // met. Together with a depth of 0 it marks the place where a binding's name can stand.
    bool statementStart = true;
    int depth = 0;
    size_t next = 0;
    qsizetype j = 0;
    while (j < n) {
        while (next < skipped.size() && skipped[next].end() <= j) ++next;
        if (next < skipped.size() && skipped[next].location <= j) {
            // A string counts as content of the statement; a comment does not.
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
            // Held at 0, so a stray closing bracket cannot upset the depth of the lines after it.
            depth = std::max(0, depth - 1);
        } else if ((synLetter(c) || c == u'_') && (j == 0 || !synWordUnit(u[j - 1]))) {
            // A word starts only where no word character precedes it, so the "abc" of "20abc" is
            // not taken for a name.
            qsizetype e = j;
            while (e < n && synWordUnit(u[e])) ++e;
            qsizetype q = e;
            while (q < n && (u[q] == u' ' || u[q] == u'\t')) ++q;
            // A word before "(" is a call and not a use. From "trend  sma(close, lookback)" the
            // uses are trend, close and lookback, and the binding is trend.
            if (q >= n || u[q] != u'(') {
                const std::u16string_view name = syntaxView(text, j, e - j);
                s.uses.push_back({j, e - j});
                if (statementStart && depth == 0) {
                    // Lines such as "universe all" begin with a keyword and bind nothing. The word
                    // is still listed as a use.
                    auto found = classes.find(name);
                    if (found == classes.end() || !(found->second & inKeywords)) s.bindings.insert(name);
                }
                s.useTexts.push_back(name);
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

// The names of the text, scanned once per text: moving the caret does not scan again.
std::shared_ptr<const NameScan> scanNames(const QString& text) {
    // Hands out shared ownership, so a caller can go on reading its scan after a later call has
    // replaced the kept one.
    thread_local LastAnswer<NameScan> last;
    if (!last.holds(text)) {
        last.value.reset();
        last.text = text;
        last.value = std::make_shared<const NameScan>(scanNamesOf(last.text));
    }
    return last.value;
}

// Copies the characters, so a symbol given to a caller does not depend on the scan.
QString qstringOf(std::u16string_view v) { return QString(reinterpret_cast<const QChar*>(v.data()), static_cast<qsizetype>(v.size())); }

std::optional<ScriptSymbol> symbolIn(const NameScan& s, qsizetype position, qsizetype textLength) {
    if (position < 0 || position > textLength) return std::nullopt;
    // Finds the first use that ends at or after the position. Both edges count as on the name: in
    // "a+b" position 1 finds a and position 2 finds b. Two uses never touch, so at most one fits.
    auto first = std::lower_bound(s.uses.begin(), s.uses.end(), position,
                                  [](const TextRange& r, qsizetype p) { return r.end() < p; });
    if (first == s.uses.end() || first->location > position) return std::nullopt;
    const std::u16string_view name = s.useTexts[static_cast<size_t>(first - s.uses.begin())];
    // A name both declared and bound counts as a param.
    const bool isParam = s.params.contains(name);
    if (!isParam && !s.bindings.contains(name)) return std::nullopt;
    // A line that begins with a series word puts it among the bindings, so it is turned away here:
    // the language's own series cannot be renamed.
    if (auto found = wordClasses().find(name); found != wordClasses().end() && (found->second & inSeries))
        return std::nullopt;
    ScriptSymbol sym{qstringOf(name), {}, isParam};
    for (size_t k = 0; k < s.uses.size(); ++k)
        if (s.useTexts[k] == name) sym.uses.push_back(s.uses[k]);
    return sym;
}

QString quoted(const QString& name, const char* rest) {
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D") + QString::fromUtf8(rest);
}

// No answer means the name may be used. Form is checked first, then the language's words, then the
// names in the script, so the user reads the most basic reason. Comparison is by exact case:
// "Close" is not the series "close".
std::optional<QString> refusalIn(const NameScan& scan, const QString& name) {
    bool wellFormed = !name.isEmpty() && (synLetter(name.at(0).unicode()) || name.at(0) == u'_');
    for (QChar c : name) wellFormed = wellFormed && synWordUnit(c.unicode());
    if (!wellFormed)
        return quoted(name, " isn\u2019t a name: it starts with a letter or _, then has only letters, digits and _.");
    // `scan` is reserved too: the engine refuses a script that binds it.
    if (keywords().contains(name) || series().contains(name) || functions().contains(name) || name == u"scan")
        return quoted(name, " is one of the language\u2019s own words.");
    const std::u16string_view view(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<size_t>(name.size()));
    // Looks through all uses and not just params and bindings, so an otherwise unknown word in the
    // script also blocks the name. Words in strings and comments do not.
    if (std::find(scan.useTexts.begin(), scan.useTexts.end(), view) != scan.useTexts.end())
        return quoted(name, " is already a name in this script.");
    return std::nullopt;
}

}  // namespace

std::optional<ScriptSymbol> symbol(qsizetype position, const QString& text) {
    return symbolIn(*scanNames(text), position, text.size());
}

std::vector<TextRange> occurrences(qsizetype position, const QString& text) {
    auto sym = symbol(position, text);
    // A name used once gives nothing, as there is no other place to show.
    if (!sym || sym->uses.size() < 2) return {};
    return sym->uses;
}

std::optional<QString> refusal(const QString& name, const QString& text) { return refusalIn(*scanNames(text), name); }

// Gives a refusal with its sentence, nothing when the name stays the same, or the finished edit.
// The text itself is not changed here.
RenameResult rename(qsizetype position, const QString& text, const QString& newName) {
    // Held to the end of the function, since `scan` refers into it.
    const std::shared_ptr<const NameScan> held = scanNames(text);
    const NameScan& scan = *held;
    auto sym = symbolIn(scan, position, text.size());
    if (!sym) return RenameRefusal{QStringLiteral("Put the insertion point on a param or a binding to rename it.")};
    // Must come before the refusal check, which would find the old name in the script and call it
    // taken.
    if (newName == sym->name) return std::nullopt;
    if (auto why = refusalIn(scan, newName)) return RenameRefusal{*why};

    // One edit spans the first use to the last, so a single replacement renames them all. In "a +
    // b + a", renaming a to xy replaces 0 to 9 with "xy + b + xy". A found symbol has at least the
    // use at the position, so front() and back() exist.
    const qsizetype first = sym->uses.front().location, last = sym->uses.back().end();
    QString replacement;
    replacement.reserve(last - first + static_cast<qsizetype>(sym->uses.size()) * (newName.size() + 1));
    qsizetype at = first;
    for (const TextRange& r : sym->uses) {
        // Carries over the text between two uses unchanged.
        replacement.append(QStringView(text).mid(at, r.location - at));
        replacement.append(newName);
        at = r.end();
    }
    // How far each renamed use shifts the text after it; negative for a shorter name.
    const qsizetype delta = newName.size() - sym->name.size();
    qsizetype caret = position;
    for (size_t i = 0; i < sym->uses.size(); ++i) {
        const TextRange& r = sym->uses[i];
        auto k = static_cast<qsizetype>(i);
        if (position >= r.location && position <= r.end()) {
            // A caret at a use's end stays at the end of the new name.
            qsizetype into = position == r.end() ? newName.size() : std::min(position - r.location, newName.size());
            // Use k has k renamed uses before it. In the example above a caret at 9 gives 8 + 1 *
            // 1 + 2 = 11, the end of the new text. A caret inside the name keeps its offset, cut
            // to the new length: 3 into "trend" becomes 1 when the new name is "t".
            caret = r.location + k * delta + into;
            break;
        }
        if (position < r.location) {
            caret = position + k * delta;
            break;
        }
        if (i + 1 == sym->uses.size()) caret = position + (k + 1) * delta;
    }
    // The range is in the old text and the caret in the new one, with nothing selected.
    return RenameDone{sym->name, LineEdit{{first, last - first}, replacement, {caret, 0}}};
}

}  // namespace ScriptSyntax

}  // namespace qm::kit
