/*
 * Answers two questions an editor asks about a place in a script: what could be typed there, and
 * what the word there means. Both answers first bring the byte offset onto the start of a
 * character, then find their way by the script's tokens, with the analysis supplying bindings and
 * params. Completion picks its candidates from the statement's words before the caret, then
 * filters and sorts them by the prefix; help looks the word up in the language's tables and
 * separately walks back to the enclosing call. Ranges in the answers are byte offsets into the
 * text passed in, so they hold for that exact text. Nothing is remembered between calls except a
 * constant list of statement starters.
 */
#include "engine/lang/Assist.h"

#include <algorithm>
#include <cctype>

#include "engine/lang/Checker.h"
#include "engine/lang/Docs.h"
#include "engine/lang/NumberText.h"
#include "engine/lang/Lexer.h"
#include "engine/lang/Parser.h"
#include "engine/lang/Words.h"

namespace qm::engine::lang {

// Lower-cases the word and turns underscores and spaces into hyphens: "function" with "Same_Bar"
// gives "function-same-bar". Two words that differ just in case, or in underscore against space,
// therefore share an anchor.
std::string anchorId(std::string_view prefix, std::string_view word) {
    std::string s(prefix);
    s += '-';
    for (char c : word) s += (c == '_' || c == ' ') ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

namespace {

using core::CompletionItem;
using core::CompletionKind;

// The rank of a kind in a completion list, lower first. The kinds used for names inside quotes
// fall to the default, which does no harm as that list is sorted by label.
int kindOrder(CompletionKind k) {
    switch (k) {
    case CompletionKind::binding: return 0;
    case CompletionKind::param: return 1;
    case CompletionKind::series: return 2;
    case CompletionKind::function: return 3;
    case CompletionKind::word: return 4;
    case CompletionKind::statement: return 5;
    case CompletionKind::operator_: return 6;
    default: return 7;
    }
}

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII text can be where char is signed.
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// An empty prefix matches everything, so a caret after a space lists all that fits there.
bool startsWithCI(std::string_view s, std::string_view p) { return lower(s).rfind(lower(p), 0) == 0; }

CompletionItem item(std::string label, CompletionKind k, std::string detail, std::string insert, std::string doc = "") {
    return CompletionItem{std::move(label), k, std::move(detail), std::move(insert), std::move(doc)};
}

std::string unitText(Unit u) { return std::string(unitName(u)); }

// Adds what can stand where a value is expected: the script's own bindings and params first, then
// the built-in series and functions. The order here doesn't reach the user, since complete sorts
// the list afterwards.
void expressionItems(const Analysis& a, std::vector<CompletionItem>& out) {
    for (const auto& [name, si] : a.bindings) {
        const Stmt& st = a.script.stmts[static_cast<size_t>(si)];
        // A statement may have no expression, or one without an analysed entry, as can happen
        // while a line is half typed. The unit is then left empty instead of reading past the end
        // of `info`.
        std::string unit = st.expr >= 0 && static_cast<size_t>(st.expr) < a.info.size() ? unitText(a.info[static_cast<size_t>(st.expr)].unit) : "";
        out.push_back(item(name, CompletionKind::binding, unit + " · line " + std::to_string(st.line), name));
    }
    for (const auto& d : a.params) {
        // Compares with all that is in the list so far, the caller's words included, so that one
        // name doesn't appear twice.
        if (std::any_of(out.begin(), out.end(), [&](const CompletionItem& i) { return i.label == d.name; })) continue;
        out.push_back(item(d.name, CompletionKind::param,
                           formatNumber(d.def) + " · " + formatNumber(d.lo) + "…" + formatNumber(d.hi) + " step " + formatNumber(d.step),
                           d.name));
    }
    for (const auto& s : seriesWords())
        out.push_back(item(std::string(s.name), CompletionKind::series, unitText(s.unit), std::string(s.name), std::string(s.help)));
    // The inserted text ends with the opening bracket while the label is the bare name, so
    // accepting a function leaves the caret at its first argument.
    for (const auto& f : functions())
        out.push_back(item(std::string(f.name), CompletionKind::function, f.usage(true) + " → " + std::string(f.unitText),
                           std::string(f.name) + "(", std::string(f.help)));
}

// Each pair is a label and the text it inserts. A trailing space in the second leads straight on
// to the next word of the statement.
void words(std::vector<CompletionItem>& out, std::initializer_list<std::pair<const char*, const char*>> ws) {
    for (auto [label, insert] : ws) out.push_back(item(label, CompletionKind::word, "", insert));
}

}  // namespace

// The place asked about, inside the text and on the first byte of a character: an offset in the
// middle of one stands for the character it falls in.
static uint32_t placeIn(std::string_view source, int64_t offset) {
    // An offset below 0 becomes 0 and one past the end becomes the text's length. In a text
    // starting with "é", two bytes in UTF-8, offset 1 moves back to 0, so later cuts don't split
    // the character.
    auto at = static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(source.size())));
    while (at > 0 && at < source.size() && (static_cast<unsigned char>(source[at]) & 0xC0) == 0x80) --at;
    return static_cast<uint32_t>(at);
}

// Takes one of three ways: inside a comment there is nothing to offer, inside quotes the names of
// the data are offered, and elsewhere the words that fit the statement so far. `data` may be null;
// inside quotes the answer then has a prefix and range but no items.
core::ScriptCompletion complete(std::string_view source, int64_t offset64, const AssistData* data) {
    core::ScriptCompletion r;
    uint32_t offset = placeIn(source, offset64);
    r.replace = {offset, offset};
    Lexed lx = lex(source);
    const auto& toks = lx.tokens;
    // The token holding the caret.
    for (const auto& t : toks) {
        // The caret just after a comment's last character still counts as inside it, while the one
        // just before its first does not.
        if (t.kind == Tok::Comment && offset > t.start && offset <= t.end) return r;
        // A closed string ends before its closing quote, so a caret after the quote is outside; an
        // unclosed one still holds a caret at its very end. In `close("SP` with the caret at
        // offset 9, the quote is at 6, the prefix is "SP" and the range to replace is 7 to 9.
        if (t.kind == Tok::String && offset > t.start && (offset < t.end || (!t.closed && offset <= t.end))) {
            r.prefix = std::string(source.substr(t.start + 1, offset - t.start - 1));
            r.replace = {t.start + 1, offset};
            // The innermost unclosed `(` before the string and the word before it.
            int depth = 0;
            std::string fn;
            int argIndex = 0;
            // Walks back from the string, with `depth` counting brackets closed on the way, so
            // that commas of an inner, finished call aren't taken for this call's. What remains in
            // `argIndex` is the zero-based position of the string among the arguments.
            for (size_t i = static_cast<size_t>(&t - toks.data()); i-- > 0;) {
                const Token& u = toks[i];
                if (u.kind == Tok::Newline && depth == 0) break;
                if (u.kind == Tok::RParen) ++depth;
                else if (u.kind == Tok::Comma && depth == 0) ++argIndex;
                else if (u.kind == Tok::LParen) {
                    if (depth == 0) {
                        if (i > 0 && toks[i - 1].kind == Tok::Word) fn = std::string(wordText(source, toks[i - 1]));
                        break;
                    }
                    --depth;
                }
            }
            // The prefix and range are set by now, so they reach the caller even when there are no
            // names to offer.
            if (!data) return r;
            const std::vector<AssistData::Named>* list = nullptr;
            CompletionKind kind = CompletionKind::ticker;
            // The call's name decides which list fits. `series` appears twice: its second argument
            // takes a ticker, and its other places fall through to the names of the user's series.
            // A name that isn't listed gets no items.
            if (fn == "members") { list = &data->indexes; kind = CompletionKind::index; }
            else if (fn == "open" || fn == "high" || fn == "low" || fn == "close" || fn == "volume" || fn == "symbols" ||
                     (fn == "series" && argIndex == 1)) { list = &data->tickers; kind = CompletionKind::ticker; }
            else if (fn == "sector") { list = &data->sectors; kind = CompletionKind::sector; }
            else if (fn == "industry") { list = &data->industries; kind = CompletionKind::industry; }
            else if (fn == "exchange") { list = &data->exchanges; kind = CompletionKind::exchange; }
            else if (fn == "series") { list = &data->series; kind = CompletionKind::userSeries; }
            if (!list) return r;
            std::vector<CompletionItem> items;
            for (const auto& n : *list)
                if (startsWithCI(n.name, r.prefix))
                    items.push_back(item(n.name, kind, n.detail, n.name + (t.closed ? "" : "\"")));
            // A full match, ignoring case, comes first; the rest go by label in byte order.
            std::stable_sort(items.begin(), items.end(), [&](const CompletionItem& x, const CompletionItem& y) {
                bool ex = lower(x.label) == lower(r.prefix), ey = lower(y.label) == lower(r.prefix);
                if (ex != ey) return ex;
                return x.label < y.label;
            });
            // Cut after sorting, so the fifty kept are the best placed ones.
            if (items.size() > 50) items.resize(50);
            r.items = std::move(items);
            return r;
        }
    }
    // The word being typed.
    uint32_t ps = offset;
    while (ps > 0 && (std::isalnum(static_cast<unsigned char>(source[ps - 1])) || source[ps - 1] == '_')) --ps;
    // The prefix ends at the caret, not at the end of the word. With the caret after "clo" in
    // "close", the prefix is "clo" and the "se" behind it stays outside the range to replace.
    r.prefix = std::string(source.substr(ps, offset - ps));
    r.replace = {ps, offset};
    // The statement's tokens before the prefix.
    std::vector<const Token*> before;
    bool inBlock = false, closed = false;
    int depth = 0;
    for (const auto& t : toks) {
        if (t.start >= ps) break;
        if (t.kind == Tok::Comment) continue;
        // Braces start afresh, so the header of a script doesn't count as part of the first
        // statement in its block.
        if (t.kind == Tok::LBrace) { inBlock = true; before.clear(); continue; }
        if (t.kind == Tok::RBrace) { closed = true; before.clear(); continue; }
        if (t.kind == Tok::LParen || t.kind == Tok::LBracket) ++depth;
        // Held at zero, because a stray closing bracket would otherwise make the depth negative
        // and the next newline would no longer end the statement.
        if (t.kind == Tok::RParen || t.kind == Tok::RBracket) depth = std::max(0, depth - 1);
        if (t.kind == Tok::Newline) {
            // A newline inside brackets doesn't end the statement; its earlier words still decide
            // what fits.
            if (depth == 0) before.clear();
            continue;
        }
        before.push_back(&t);
    }
    if (closed) inBlock = false;
    Analysis a = analyse(source);
    std::vector<CompletionItem> items;
    // Gives an empty string for a position past the end or a token that isn't a word, so the
    // comparisons below simply fail without a bounds check of their own.
    auto w = [&](size_t i) -> std::string {
        return i < before.size() && before[i]->kind == Tok::Word ? std::string(wordText(source, *before[i])) : std::string();
    };
    const std::string first = w(0);
    const std::string last = before.empty() ? "" : w(before.size() - 1);
    const Tok lastKind = before.empty() ? Tok::End : before.back()->kind;
    // The order of these branches matters: fixed forms of particular statements come first, then
    // the operators that can follow a finished value, and last, for whatever is left, the start of
    // a value.
    if (before.empty()) {
        if (!inBlock) {
            items.push_back(item("language 1", CompletionKind::statement, "the language version", "language 1"));
            items.push_back(item("strategy \"\" {", CompletionKind::statement, "a strategy script", "strategy \"\" {"));
            items.push_back(item("scan \"\" {", CompletionKind::statement, "a scan script", "scan \"\" {"));
        } else {
            static const std::vector<std::pair<const char*, const char*>> starters = {
                {"universe", "universe "}, {"filter", "filter "}, {"enter long when", "enter long when "},
                {"enter short when", "enter short when "}, {"exit when", "exit when "}, {"exit long when", "exit long when "},
                {"exit short when", "exit short when "}, {"exit after", "exit after "}, {"rank by", "rank by "}, {"size", "size "},
                {"fill", "fill "}, {"entry", "entry "}, {"stop", "stop "}, {"target", "target "}, {"trail", "trail "},
                {"max bars", "max bars "}, {"max positions", "max positions "}, {"max position", "max position "},
                {"max adds", "max adds "}, {"max scale outs", "max scale outs "}, {"flat at close", "flat at close"},
                {"same_bar", "same_bar "}, {"scale out", "scale out "}, {"add when", "add when "},
                {"rebalance every", "rebalance every "}, {"param", "param "}};
            for (auto [label, insert] : starters) {
                std::string_view l(label);
                // The statement's documentation is looked up by its first word and the rest: "exit
                // long when" is split into "exit" and "long when". A starter without documentation
                // is still offered, with an empty detail.
                auto sp = l.find(' ');
                const StatementDoc* d = statementDoc(l.substr(0, sp), sp == std::string_view::npos ? "" : l.substr(sp + 1));
                items.push_back(item(label, CompletionKind::statement, d ? std::string(d->summary) : "", insert));
            }
        }
    } else if (before.size() == 1 && first == "fill") {
        words(items, {{"next_open", "next_open"}, {"next_close", "next_close"}, {"same_close_approx", "same_close_approx"}});
    } else if (before.size() == 1 && first == "same_bar") {
        words(items, {{"stop_first", "stop_first"}, {"target_first", "target_first"}});
    } else if (first == "universe" && (last == "universe" || lastKind == Tok::Comma || last == "with" || last == "except")) {
        // These words fit after `universe` itself and again after a comma, `with` or `except`.
        // Those that take a name insert the opening quote as well, so the next request lands in
        // the string branch above and gets the names.
        words(items, {{"all", "all"}, {"stocks", "stocks"}, {"etfs", "etfs"}, {"crypto", "crypto"}, {"futures", "futures"},
                      {"forex", "forex"}, {"members(\"", "members(\""}, {"symbols(\"", "symbols(\""}, {"sector(\"", "sector(\""},
                      {"industry(\"", "industry(\""}, {"exchange(\"", "exchange(\""}});
    } else if (before.size() == 1 && first == "rebalance") {
        words(items, {{"every", "every "}});
    } else if (first == "rebalance" && last == "every") {
        words(items, {{"week", "week"}, {"month", "month"}, {"quarter", "quarter"}});
    } else if (before.size() == 1 && (first == "enter" || first == "exit" || first == "add")) {
        words(items, {{"long", "long "}, {"short", "short "}, {"when", "when "}});
        // `exit` alone among the three can also go by time, hence the extra word.
        if (first == "exit") words(items, {{"after", "after "}});
    } else if (before.size() == 2 && (first == "enter" || first == "exit" || first == "add") && (last == "long" || last == "short")) {
        words(items, {{"when", "when "}});
        if (first == "exit") words(items, {{"after", "after "}});
    } else if (first == "entry" && (before.size() == 1 || last == "long" || last == "short")) {
        words(items, {{"long", "long "}, {"short", "short "}, {"market", "market"}, {"limit", "limit "}, {"stop", "stop "}});
    } else if (before.size() == 1 && first == "max") {
        words(items, {{"bars", "bars "}, {"positions", "positions "}, {"position", "position "}, {"adds", "adds "}, {"scale outs", "scale outs "}});
    } else if (lastKind == Tok::Number || lastKind == Tok::Percent || lastKind == Tok::Money || lastKind == Tok::Time ||
               lastKind == Tok::RParen || lastKind == Tok::RBracket ||
               (lastKind == Tok::Word && !isKeyword(last) && !isContextualWord(last) && before.size() > 1)) {
        // Reached when the last token completes a value. After `rebalance every 5 ` the last token
        // is a number and not the word `every`, so the branch for week, month and quarter is
        // passed over and "days" is added to the operators here.
        items.push_back(item("and", CompletionKind::operator_, "both hold", "and "));
        items.push_back(item("or", CompletionKind::operator_, "either holds", "or "));
        items.push_back(item("in", CompletionKind::operator_, "a range test", "in "));
        // The statement's first word decides which further words may follow the value; after `size
        // 10% ` these include "of equity".
        if (first == "size" || first == "add" || first == "max") words(items, {{"of equity", "of equity"}, {"shares", "shares"}});
        if (first == "exit") words(items, {{"bars", "bars"}});
        if (first == "rebalance") words(items, {{"days", "days"}});
        if (first == "scale") words(items, {{"at", "at "}, {"when", "when "}});
        if (first == "trail") words(items, {{"of high", "of high"}, {"of low", "of low"}, {"of close", "of close"}});
        if (first == "size" || first == "max") words(items, {{"per", "per "}, {"positions", "positions"}});
    } else {
        // A value is expected here. Some statements also have a worded form at this point, which
        // is offered beside the expressions.
        if (before.size() == 1 && first == "size") words(items, {{"equal weight", "equal weight"}, {"risk", "risk "}});
        if (before.size() == 1 && (first == "stop" || first == "target")) words(items, {{"at", "at "}});
        expressionItems(a, items);
    }
    // Filter and order.
    std::vector<CompletionItem> kept;
    for (auto& i : items)
        if (startsWithCI(i.label, r.prefix)) kept.push_back(std::move(i));
    // A match in the typed case outranks the kind. After `size r`, the word "risk" comes before a
    // binding named "Rise", although bindings rank ahead of words otherwise.
    std::stable_sort(kept.begin(), kept.end(), [&](const CompletionItem& x, const CompletionItem& y) {
        bool cx = x.label.rfind(r.prefix, 0) == 0, cy = y.label.rfind(r.prefix, 0) == 0;
        if (cx != cy) return cx;
        if (kindOrder(x.kind) != kindOrder(y.kind)) return kindOrder(x.kind) < kindOrder(y.kind);
        return x.label < y.label;
    });
    if (kept.size() > 200) kept.resize(200);
    r.items = std::move(kept);
    return r;
}

namespace {

// Builds the help card of a built-in function from its specification. Its heading and anchor also
// serve as the definition that info returns, so both point to the same place.
core::QuickHelp functionHelp(const FunctionSpec& f) {
    core::QuickHelp h;
    h.kind = "function";
    h.title = f.usage(true);
    h.summary = std::string(f.help);
    h.facts.push_back({"Returns", std::string(f.unitText)});
    std::string span(f.spanText);
    // Fits the unit to the text of the span: "1" becomes "1 bar", a text that mentions days stays
    // as it is, "timeframe" is put into words, and anything else gets " bars" added.
    h.facts.push_back({"Looks back", span == "timeframe" ? "the bars of its timeframe" : span + (span == "1" ? " bar" : (span.find("days") != std::string::npos ? "" : " bars"))});
    if (f.ownBars) h.facts.push_back({"Reads", "its own bars"});
    h.rows.push_back({f.usage(true), std::string(f.definition)});
    // The second row is left out when both forms of the usage are the same text, which would just
    // repeat the first.
    if (f.usage(false) != f.usage(true)) h.rows.push_back({f.usage(false), "every argument given"});
    h.heading = std::string(f.name);
    h.anchor = anchorId("function", f.name);
    return h;
}

// Has no default case, so a compiler that warns about unhandled enum values can point here when a
// kind is added. The empty text at the end covers values outside the enum.
std::string accepts(ArgKind k) {
    switch (k) {
    case ArgKind::Series: return "a series: prices, volumes or any value per bar";
    case ArgKind::Cond: return "a condition";
    case ArgKind::Window: return "a whole number of bars, at least 1";
    case ArgKind::Const: return "a number";
    case ArgKind::Name: return "a name in double quotes";
    }
    return "";
}

}  // namespace

// Fills two independent parts: help for the word at the place, and a call tip for the call around
// it. Either can be missing, as between two words inside a call, where there is a tip but no word.
core::ScriptInfo info(std::string_view source, int64_t offset64) {
    core::ScriptInfo out;
    uint32_t offset = placeIn(source, offset64);
    Analysis a = analyse(source);
    const auto& toks = a.script.tokens;
    // The token at the place: one that holds it, else one that ends at it.
    const Token* at = nullptr;
    size_t atIndex = 0;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind == Tok::End || t.kind == Tok::Newline || t.kind == Tok::Comment) continue;
        if (t.start <= offset && offset < t.end) { at = &t; atIndex = i; break; }
        // No break here: this token merely ends at the place, and a following one that holds the
        // place must still be able to replace it.
        if (t.end == offset && (t.kind == Tok::Word || t.kind == Tok::Number || t.kind == Tok::Percent || t.kind == Tok::Money ||
                                t.kind == Tok::Time || t.kind == Tok::String)) { at = &t; atIndex = i; }
    }
    LineIndex li(source);
    if (at && (at->kind == Tok::Word || at->kind == Tok::Number || at->kind == Tok::Percent || at->kind == Tok::Money ||
               at->kind == Tok::Time || at->kind == Tok::String)) {
        out.word = core::ByteRange{at->start, at->end - (at->pct ? 1 : 0)};
        std::string w(at->kind == Tok::Word ? wordText(source, *at) : tokenText(source, *at));
        // Looks at the next token and not the next byte, so spaces before the bracket don't
        // matter.
        bool call = atIndex + 1 < toks.size() && toks[atIndex + 1].kind == Tok::LParen;
        // First word of its line?
        bool lineStart = true;
        // Comments are passed over, and reaching the start of the text counts as the start of a
        // line.
        for (size_t i = atIndex; i-- > 0;) {
            if (toks[i].kind == Tok::Newline) break;
            if (toks[i].kind != Tok::Comment) { lineStart = false; break; }
        }
        core::QuickHelp h;
        bool have = false;
        if (at->kind == Tok::Word) {
            // Functions are looked up first. A word that is a function as well as a keyword is
            // taken for the function when a bracket follows, and otherwise goes on to the
            // statement and keyword tables.
            if (const FunctionSpec* f = findFunction(w); f && (call || !isKeyword(w))) {
                h = functionHelp(*f);
                have = true;
                // Built-in words are defined in the documentation, so the definition has a heading
                // and anchor but no place in the source. Params and bindings below fill in the
                // opposite half.
                out.definition = core::Definition{std::nullopt, std::nullopt, std::nullopt, h.heading, h.anchor};
            } else if (const StatementDoc* d = lineStart ? statementDoc(w, atIndex + 1 < toks.size() && toks[atIndex + 1].kind == Tok::Word
                                                                              ? wordText(source, toks[atIndex + 1]) : "") : nullptr;
                       d && isKeyword(w)) {
                // Reached for a keyword that begins its line. The lookup was also given the
                // following word, which is what can tell `max bars` from `max adds`.
                h.kind = "statement";
                h.title = std::string(d->title);
                h.summary = std::string(d->summary);
                h.facts = {{"Line results", std::string(d->lineResults)}, {"Default", std::string(d->defaultText)}};
                for (const auto& f : d->forms) h.rows.push_back({std::string(f.form), std::string(f.what)});
                h.heading = std::string(d->heading);
                h.anchor = anchorId("statement", d->key);
                have = true;
                out.definition = core::Definition{std::nullopt, std::nullopt, std::nullopt, h.heading, h.anchor};
            } else if (const KeywordDoc* k = keywordDoc(w)) {
                // Takes the keywords that the statement table didn't answer for, such as one in
                // the middle of a line.
                h.kind = "keyword";
                h.title = std::string(k->title);
                h.summary = std::string(k->summary);
                for (const auto& f : k->forms) h.rows.push_back({std::string(f.form), std::string(f.what)});
                h.heading = w;
                h.anchor = anchorId("keyword", w);
                have = true;
                out.definition = core::Definition{std::nullopt, std::nullopt, std::nullopt, h.heading, h.anchor};
            } else if (const SeriesSpec* s = findSeries(w)) {
                h.kind = "series";
                h.title = s->tickerArg ? w + "(\"TICKER\")" : w;
                h.summary = std::string(s->help);
                h.facts = {{"Unit", std::string(unitName(s->unit))}, {"Ticker", s->tickerArg ? "optional" : "none"}};
                h.rows.push_back({w, "the evaluated security's"});
                if (s->tickerArg) h.rows.push_back({w + "(\"SPY\")", "a named ticker's, joined as of each bar"});
                h.heading = w;
                h.anchor = anchorId("series", w);
                have = true;
                out.definition = core::Definition{std::nullopt, std::nullopt, std::nullopt, h.heading, h.anchor};
            } else if (auto pit = a.paramIndex.find(w); pit != a.paramIndex.end()) {
                const ParamDecl& d = a.params[static_cast<size_t>(pit->second)];
                const Stmt& st = a.script.stmts[static_cast<size_t>(d.stmt)];
                h.kind = "param";
                // The title is the declaration as it stands in the script, so it shows the
                // author's own spelling and spacing.
                h.title = std::string(source.substr(st.start, st.end - st.start));
                h.summary = "A param: a constant a run or a search sets.";
                h.facts = {{"Default", formatNumber(d.def)}, {"Range", formatNumber(d.lo) + "…" + formatNumber(d.hi)},
                           {"Step", formatNumber(d.step)}, {"Whole", d.whole ? "yes" : "no"}};
                // Lists the statements whose setting comes from this param, joined by commas; the
                // row is left out when there are none.
                if (a.check.settingParams) {
                    std::string sets;
                    for (const auto& sp : *a.check.settingParams)
                        if (sp.param == w) sets += (sets.empty() ? "" : ", ") + sp.statement;
                    if (!sets.empty()) h.facts.push_back({"Sets", sets});
                }
                have = true;
                // Carries the range of the whole declaration, the range of the name in it and the
                // line, so an editor can jump there and mark the name.
                out.definition = core::Definition{core::ByteRange{st.start, st.end}, core::ByteRange{st.name.start, st.name.end},
                                                  st.line, std::nullopt, std::nullopt};
            } else if (auto bit = a.bindings.find(w); bit != a.bindings.end()) {
                const Stmt& st = a.script.stmts[static_cast<size_t>(bit->second)];
                h.kind = "binding";
                h.title = std::string(source.substr(st.start, st.end - st.start));
                h.summary = "A binding: a value per security per bar.";
                // Without an expression there is no analysed entry to index, so the card shows the
                // title and summary alone.
                if (st.expr >= 0) {
                    const ExprInfo& ei = a.info[static_cast<size_t>(st.expr)];
                    h.facts = {{"Unit", std::string(unitName(ei.unit))}, {"Looks back", std::to_string(ei.lb.daily) + " bars"},
                               {"Market-level", (ei.ticker && !ei.own) ? "yes" : "no"}};
                }
                have = true;
                out.definition = core::Definition{core::ByteRange{st.start, st.end}, core::ByteRange{st.name.start, st.name.end},
                                                  st.line, std::nullopt, std::nullopt};
            } else if (isContextualWord(w)) {
                // Has help but no definition: there is nowhere to jump to for such a word.
                h.kind = "word";
                h.title = w;
                h.summary = "A word of a statement's form.";
                have = true;
            }
        } else if (at->kind == Tok::String) {
            h.kind = "ticker";
            h.title = std::string(stringText(source, *at));
            h.summary = "A quoted name of the data.";
            have = true;
        } else {
            h.kind = "number";
            h.title = w;
            std::string what = at->kind == Tok::Percent ? "a Percent" : at->kind == Tok::Money ? "a money amount"
                             : at->kind == Tok::Time ? "a Time" : "a Number";
            h.summary = "A literal.";
            // A Time's value is given in minutes: a value of 570 reads "570 minutes, a Time",
            // where a plain 5 reads "5, a Number".
            h.facts = {{"Value", formatNumber(at->value) + (at->kind == Tok::Time ? " minutes, " : ", ") + what}};
            have = true;
        }
        if (have) out.help = h;
    }
    // The call tip of the innermost unclosed call before the place.
    int depth = 0, active = 0;
    // Walks back from the place to the bracket that encloses it, counting commas at its own level.
    // In `f(g(1, 2), ` the comma after the inner call makes `active` 1; the one between 1 and 2 is
    // skipped because `depth` is 1 there.
    for (size_t i = toks.size(); i-- > 0;) {
        const Token& t = toks[i];
        // Tokens that begin at or after the place are passed over, so a caret just before an
        // opening bracket is not yet inside that call.
        if (t.start >= offset) continue;
        if (t.kind == Tok::Newline && depth == 0) {
            // A statement continues only inside brackets: look on.
        }
        if (t.kind == Tok::RParen || t.kind == Tok::RBracket) ++depth;
        else if (t.kind == Tok::LBracket) { if (depth > 0) --depth; else break; }
        else if (t.kind == Tok::Comma && depth == 0) ++active;
        else if (t.kind == Tok::LParen) {
            if (depth > 0) { --depth; continue; }
            // A bracket with no word before it is mere grouping; the search ends there without a
            // tip.
            if (i == 0 || toks[i - 1].kind != Tok::Word) break;
            std::string fn(wordText(source, toks[i - 1]));
            core::CallTip tip;
            tip.open = core::ByteRange{toks[i - 1].start, t.end};
            tip.active = active;
            if (const FunctionSpec* f = findFunction(fn)) {
                tip.usage = f->usage(true);
                // Starts behind the name and its bracket, so an argument's name that also occurs
                // within the function's name isn't found there.
                size_t pos = fn.size() + 1;
                for (const auto& arg : f->args) {
                    size_t s = tip.usage.find(arg.name, pos);
                    // An argument that the usage text doesn't show ends the list, since there
                    // would be nothing to highlight for it.
                    if (s == std::string::npos) break;
                    // The span runs to the next comma or closing bracket, so whatever the usage
                    // writes after the argument's name is highlighted with it. The next search
                    // starts from its end, which keeps the spans in order and apart.
                    size_t e = tip.usage.find_first_of(",)", s);
                    if (e == std::string::npos) e = tip.usage.size();
                    tip.args.push_back({std::string(arg.name), accepts(arg.kind), static_cast<int64_t>(s), static_cast<int64_t>(e)});
                    pos = e;
                }
            } else if (const SeriesSpec* s = findSeries(fn); s && s->tickerArg) {
                tip.usage = fn + "(ticker)";
                // Both ends are byte positions in `usage`: in "close(ticker)" the argument runs
                // from 6 to 12.
                tip.args.push_back({"ticker", "a ticker in double quotes", static_cast<int64_t>(fn.size() + 1),
                                    static_cast<int64_t>(fn.size() + 7)});
            } else if (fn == "members" || fn == "symbols" || fn == "sector" || fn == "industry" || fn == "exchange") {
                // The ellipsis takes three bytes in UTF-8, and arg.size() counts bytes as well, so
                // the end below stays right: for `symbols` the span is 8 to 19.
                std::string arg = fn == "members" ? "index" : fn == "symbols" ? "ticker, …" : "name, …";
                tip.usage = fn + "(" + arg + ")";
                tip.args.push_back({arg, "names in double quotes", static_cast<int64_t>(fn.size() + 1),
                                    static_cast<int64_t>(fn.size() + 1 + arg.size())});
            } else {
                // A word that isn't one of the known calls gets no tip, and outer calls aren't
                // tried.
                break;
            }
            out.call = tip;
            break;
        }
    }
    return out;
}

}  // namespace qm::engine::lang
