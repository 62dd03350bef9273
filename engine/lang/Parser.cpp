/*
 * Turns a script's tokens into a list of statements with their expressions, and goes on after
 * errors so that one pass reports many of them. parseScript runs the lexer, then a Parser whose
 * run method first groups tokens into logical lines, then checks the header and the braces and
 * hands the body's lines to parseLine one at a time. Expressions are read by recursive descent and
 * stored flat in the script, linked by index. An error is recorded as a problem and then thrown as
 * SyntaxFail, which ends the current statement but not the parse.
 */
#include "engine/lang/Parser.h"

#include <algorithm>
#include <optional>

#include "engine/lang/Words.h"

namespace qm::engine::lang {

// Names of the statement kinds as single identifiers, with underscores. The return after the
// switch covers a value outside the enum.
std::string_view statementKindName(SK k) {
    switch (k) {
    case SK::Universe: return "universe";
    case SK::Filter: return "filter";
    case SK::Binding: return "binding";
    case SK::Param: return "param";
    case SK::Rank: return "rank";
    case SK::Size: return "size";
    case SK::Fill: return "fill";
    case SK::Entry: return "entry";
    case SK::EnterLong: return "enter_long";
    case SK::EnterShort: return "enter_short";
    case SK::Exit: return "exit";
    case SK::ExitLong: return "exit_long";
    case SK::ExitShort: return "exit_short";
    case SK::Add: return "add";
    case SK::Stop: return "stop";
    case SK::Target: return "target";
    case SK::Trail: return "trail";
    case SK::MaxBars: return "max_bars";
    case SK::MaxPositions: return "max_positions";
    case SK::MaxPosition: return "max_position";
    case SK::FlatAtClose: return "flat_at_close";
    case SK::SameBar: return "same_bar";
    case SK::ScaleOut: return "scale_out";
    case SK::MaxAdds: return "max_adds";
    case SK::MaxScaleOuts: return "max_scale_outs";
    case SK::Rebalance: return "rebalance";
    case SK::Unknown: return "unknown";
    }
    return "unknown";
}

// The leading words as a script writes them, for text shown to people: EnterLong is "enter long
// when" here and "enter_long" above. Unknown has no words and gives an empty text.
std::string_view statementWords(SK k) {
    switch (k) {
    case SK::Universe: return "universe";
    case SK::Filter: return "filter";
    case SK::Binding: return "binding";
    case SK::Param: return "param";
    case SK::Rank: return "rank by";
    case SK::Size: return "size";
    case SK::Fill: return "fill";
    case SK::Entry: return "entry";
    case SK::EnterLong: return "enter long when";
    case SK::EnterShort: return "enter short when";
    case SK::Exit: return "exit";
    case SK::ExitLong: return "exit long";
    case SK::ExitShort: return "exit short";
    case SK::Add: return "add";
    case SK::Stop: return "stop";
    case SK::Target: return "target";
    case SK::Trail: return "trail";
    case SK::MaxBars: return "max bars";
    case SK::MaxPositions: return "max positions";
    case SK::MaxPosition: return "max position";
    case SK::FlatAtClose: return "flat at close";
    case SK::SameBar: return "same_bar";
    case SK::ScaleOut: return "scale out";
    case SK::MaxAdds: return "max adds";
    case SK::MaxScaleOuts: return "max scale outs";
    case SK::Rebalance: return "rebalance";
    case SK::Unknown: return "";
    }
    return "";
}

namespace {

// The three limits guard different things: open brackets on one line, nested parser calls, and the
// height of the finished tree. A parenthesis holds three guarded calls (notExpr, unary, primary),
// so 64 of them around a value use 65 * 3 = 195 of the 256 and the bracket limit is met first.
// Long runs of `not` or signs open no brackets and are stopped by the second limit.
constexpr int kMaxDepth = 64;
constexpr int kMaxRecursion = 256;
constexpr int kMaxExprDepth = 1000;

// Thrown once the fault has been reported, here or by the lexer, so it carries nothing and the
// catching code needs to add no message of its own.
struct SyntaxFail {};

bool isOpener(Tok k) { return k == Tok::LParen || k == Tok::LBracket; }
bool isCloser(Tok k) { return k == Tok::RParen || k == Tok::RBracket; }
bool isCmp(Tok k) { return k == Tok::Lt || k == Tok::Le || k == Tok::Gt || k == Tok::Ge || k == Tok::EqEq || k == Tok::Ne; }

// One statement's tokens (indices into the token list), comments left out.
struct Line {
    std::vector<uint32_t> toks;
    // Set while lines are split, for bracket faults and bad tokens. It fails the statement even
    // when the remaining tokens parse well.
    bool failed = false;
    bool lexBad = false;  // holds a token already reported by the lexer: nothing more is said about it
    bool unclosed = false;  // an opener is never closed (already reported)
};

// Holds the position in the line being read and writes statements, expressions and problems
// straight into the script. The token list must not change while a Parser exists, because it is
// held by reference and lines refer to it by index.
class Parser {
public:
    Parser(Script& s) : s_(s), text_(s.text), toks_(s.tokens) {}

    void run();

private:
    Script& s_;
    std::string_view text_;
    const std::vector<Token>& toks_;
    // Null until run points it at a line, so no token may be read before that.
    const std::vector<uint32_t>* line_ = nullptr;
    // Counts within the current line, not within the whole token list; comments and line breaks
    // have no place in it.
    size_t p_ = 0;
    // The statement being filled, set by parseLine after it has appended it to the script.
    Stmt* stmt_ = nullptr;
    int recursion_ = 0;

    // --- problems
    void problem(std::string code, std::string message, uint32_t start, uint32_t end,
                 core::Severity sev = core::Severity::error) {
        s_.problems.push_back({sev, std::move(code), std::move(message), start, end});
    }

    // --- token access within the current line
    const Token& tok(size_t i) const {
        // Reading past the line gives a token of kind End, so a look ahead such as tok(p_ + 1)
        // needs no bounds test. Its offsets are 0 and must not be used as a place in the text.
        if (i < line_->size()) return toks_[(*line_)[i]];
        return endTok_;
    }
    const Token& cur() const { return tok(p_); }
    // At the first token there is nothing before it, so that token itself is given back.
    const Token& prev() const { return p_ == 0 ? tok(0) : tok(p_ - 1); }
    bool atEnd() const { return p_ >= line_->size(); }
    std::string_view word(const Token& t) const { return wordText(text_, t); }
    // A word written with `%` is not taken for a keyword or clause word: `by%` does not match
    // `by`.
    bool isWord(std::string_view w) const { return cur().kind == Tok::Word && !cur().pct && word(cur()) == w; }
    bool isWordAt(size_t i, std::string_view w) const {
        return tok(i).kind == Tok::Word && !tok(i).pct && word(tok(i)) == w;
    }
    // Moves on only when the word matches, so the call doubles as the test for an optional clause;
    // acceptTok works likewise for signs.
    bool accept(std::string_view w) {
        if (isWord(w)) { ++p_; return true; }
        return false;
    }
    bool acceptTok(Tok k) {
        if (!atEnd() && cur().kind == k) { ++p_; return true; }
        return false;
    }
    Token endTok_;

    // Reports at the current token, or at an empty range after the last token when the line has
    // run out. For `filter close >` that gives "expected a value after `>`" at the line's end.
    // parseLine recognises such reports by their equal start and end, so the range must stay
    // empty.
    [[noreturn]] void expected(std::string_view what) {
        uint32_t s, e;
        if (atEnd()) {
            s = e = line_->empty() ? 0 : toks_[line_->back()].end;
        } else {
            s = cur().start;
            e = cur().end;
        }
        std::string previous = p_ == 0 ? std::string() : std::string(tokenText(text_, prev()));
        if (!atEnd() && cur().kind == Tok::Eq && inExpression_) {
            problem("EQUALS_IN_EXPRESSION", "`=` binds a name; to compare, write `==`", s, e);
        } else if (p_ == 0) {
            problem("SYNTAX_ERROR", "expected " + std::string(what), s, e);
        } else {
            problem("SYNTAX_ERROR", "expected " + std::string(what) + " after `" + previous + "`", s, e);
        }
        throw SyntaxFail{};
    }
    void expectWord(std::string_view w) {
        if (!accept(w)) expected("`" + std::string(w) + "`");
    }
    void expectEnd() {
        if (!atEnd()) {
            // By now expr has returned and cleared its flag, so expected would not explain the
            // sign. This test makes `filter close = 5` get the hint about `==`.
            if (cur().kind == Tok::Eq) {
                problem("EQUALS_IN_EXPRESSION", "`=` binds a name; to compare, write `==`", cur().start, cur().end);
                throw SyntaxFail{};
            }
            expected("the end of the statement");
        }
    }
    // Tells expected that an `=` it meets stands inside a formula. A thrown SyntaxFail leaves it
    // set, so parseLine clears it before reading a line.
    bool inExpression_ = false;

    // --- expressions
    // Every expression is added here, after its operands, so its depth (the longest path down to a
    // leaf) is known at once. A formula deeper than kMaxExprDepth is refused: the checker, the
    // editor's assists and the compiler walk expressions recursively, and a long flat chain
    // (`1+1+…+1`) is as deep as it is long.
    int add(Expr e) {
        // A leaf has depth 1 and a parent one more than its deepest operand. In `1+2*3` the
        // product has depth 2 and the sum 3. The range test passes over negative indexes, which
        // name no expression.
        int depth = 1;
        for (int a : e.args)
            if (a >= 0 && static_cast<size_t>(a) < depth_.size()) depth = std::max(depth, depth_[static_cast<size_t>(a)] + 1);
        if (depth > kMaxExprDepth) {
            problem("NESTING_TOO_DEEP",
                    "the formula is more than " + std::to_string(kMaxExprDepth) +
                        " operations deep; split it into named values",
                    e.wordStart, e.wordEnd);
            throw SyntaxFail{};
        }
        s_.exprs.push_back(std::move(e));
        // depth_ grows together with the list of expressions, so both use the same index. Operands
        // are added before their parent and therefore have lower indexes than it.
        depth_.resize(s_.exprs.size(), 1);
        depth_.back() = depth;
        return static_cast<int>(s_.exprs.size() - 1);
    }
    std::vector<int> depth_;  // per expression index
    // The reference is good until the next add, which may move the expressions; hold the index
    // instead.
    Expr& ex(int i) { return s_.exprs[static_cast<size_t>(i)]; }
    int binary(EK k, int a, int b, const Token& op) {
        Expr e;
        e.kind = k;
        e.op = op.kind;
        e.start = ex(a).start;
        e.end = ex(b).end;
        // The operator's own range is kept beside the range of the whole formula, so that a
        // message can point at the sign alone.
        e.wordStart = op.start;
        e.wordEnd = op.end;
        e.args = {a, b};
        return add(std::move(e));
    }
    // A word or sign before its one operand (`not a`, `-a`): from the word to the operand's end.
    int prefix(EK k, const Token& op, int a) {
        Expr e;
        e.kind = k;
        e.start = op.start;
        e.end = ex(a).end;
        e.wordStart = op.start;
        e.wordEnd = op.end;
        e.args = {a};
        return add(std::move(e));
    }
    struct Guard {
        Parser& p;
        Guard(Parser& pp) : p(pp) {
            // When this throws, the destructor does not run and the count stays one too high.
            // parseLine sets it back to 0 before the next statement.
            if (++p.recursion_ > kMaxRecursion) {
                const Token& t = p.atEnd() ? p.prev() : p.cur();
                p.problem("NESTING_TOO_DEEP", "brackets nest more than 64 deep", t.start, t.end);
                throw SyntaxFail{};
            }
        }
        ~Guard() { --p.recursion_; }
    };

    int expr() {
        // Calls nest through brackets, arguments and indexes, so the earlier value is put back
        // rather than false: after the inner formula of `(a) + b` the outer one is still being
        // read.
        bool was = inExpression_;
        inExpression_ = true;
        int r = orExpr();
        inExpression_ = was;
        return r;
    }
    // Operands of `operand` joined by the operators `opHere` finds at the current token (the kind of
    // expression it makes, or none), from the left: a or b or c is (a or b) or c.
    template <class OpHere>
    int leftChain(int (Parser::*operand)(), OpHere opHere) {
        int a = (this->*operand)();
        // A loop, not recursion: `8-4-2` becomes (8-4)-2, and a long chain uses no extra stack
        // here. Its tree still gains a level per operator, which add limits.
        while (const std::optional<EK> kind = opHere()) {
            const Token op = cur();
            ++p_;
            int b = (this->*operand)();
            a = binary(*kind, a, b, op);
        }
        return a;
    }
    // The word `w` as the operator of `kind`.
    auto wordOp(std::string_view w, EK kind) {
        return [this, w, kind]() -> std::optional<EK> {
            if (isWord(w)) return kind;
            return std::nullopt;
        };
    }
    // The tokens `t1` and `t2` as the operators of `k1` and `k2`.
    auto tokenOps(Tok t1, EK k1, Tok t2, EK k2) {
        return [this, t1, k1, t2, k2]() -> std::optional<EK> {
            if (!atEnd() && cur().kind == t1) return k1;
            if (!atEnd() && cur().kind == t2) return k2;
            return std::nullopt;
        };
    }
    // Precedence runs down through the methods from the loosest: or, and, not, comparison or `in`,
    // plus and minus, times and divide, sign, index. To add an operator, place it at the right
    // step of that descent.
    int orExpr() { return leftChain(&Parser::andExpr, wordOp("or", EK::Or)); }
    int andExpr() { return leftChain(&Parser::notExpr, wordOp("and", EK::And)); }
    // `not` stands above comparisons, so `not a > b` means not (a > b). It calls itself for its
    // operand, which permits `not not a` and is why a guard is needed.
    int notExpr() {
        Guard g(*this);
        if (isWord("not")) {
            const Token op = cur();
            ++p_;
            int a = notExpr();
            return prefix(EK::Not, op, a);
        }
        return test();
    }
    // Reads at most one comparison. `x in 30..70` becomes a single node whose operands are the
    // value, the low bound and the high bound, in that order. The bounds are sums, so `x in
    // a+1..b*2` needs no parentheses.
    int test() {
        int a = sum();
        if (!atEnd() && isCmp(cur().kind)) {
            const Token op = cur();
            ++p_;
            int b = sum();
            a = binary(EK::Cmp, a, b, op);
        } else if (isWord("in")) {
            const Token op = cur();
            ++p_;
            int lo = sum();
            if (!acceptTok(Tok::DotDot)) expected("`..`");
            int hi = sum();
            Expr e;
            e.kind = EK::In;
            e.start = ex(a).start;
            e.end = ex(hi).end;
            e.wordStart = op.start;
            e.wordEnd = op.end;
            e.args = {a, lo, hi};
            a = add(std::move(e));
        } else {
            return a;
        }
        // Without this test `a < b < c` would end with a vague complaint about the end of the
        // statement. The problem is put on the second operator.
        if (!atEnd() && (isCmp(cur().kind) || isWord("in"))) {
            problem("CHAINED_COMPARISON", "comparisons don't chain: write `a < b and b < c`", cur().start, cur().end);
            throw SyntaxFail{};
        }
        return a;
    }
    int sum() { return leftChain(&Parser::product, tokenOps(Tok::Plus, EK::Add, Tok::Minus, EK::Sub)); }
    int product() { return leftChain(&Parser::unary, tokenOps(Tok::Star, EK::Mul, Tok::Slash, EK::Div)); }
    // The sign is read outside the index and inside the product: `-a[1]` is -(a[1]) and `-2*3` is
    // (-2)*3.
    int unary() {
        Guard g(*this);
        if (!atEnd() && (cur().kind == Tok::Minus || cur().kind == Tok::Plus)) {
            const Token op = cur();
            ++p_;
            int a = unary();
            return prefix(op.kind == Tok::Minus ? EK::Neg : EK::Pos, op, a);
        }
        return postfix();
    }
    int postfix() {
        int a = primary();
        // Indexes apply from the left, so `a[1][2]` is an index 2 into the result of `a[1]`. The
        // bracket serves as the operator's range for messages.
        while (!atEnd() && cur().kind == Tok::LBracket) {
            const Token open = cur();
            ++p_;
            int k = expr();
            if (!acceptTok(Tok::RBracket)) expected("`]`");
            Expr e;
            e.kind = EK::Index;
            e.start = ex(a).start;
            e.end = prev().end;
            e.wordStart = open.start;
            e.wordEnd = open.end;
            e.args = {a, k};
            a = add(std::move(e));
        }
        return a;
    }
    // A word that cannot be an operand.
    bool operandKeyword(std::string_view w) const {
        if (!isKeyword(w)) return false;
        return true;
    }
    int primary() {
        Guard g(*this);
        if (atEnd()) expected("a value");
        const Token t = cur();
        Expr e;
        e.start = t.start;
        e.end = t.end;
        e.wordStart = t.start;
        e.wordEnd = t.end;
        switch (t.kind) {
        case Tok::Number:
        case Tok::Percent:
        case Tok::Money:
        case Tok::Time: {
            ++p_;
            // The lexer has already reported this number, so the statement fails without a second
            // message.
            if (t.badNumber) throw SyntaxFail{};
            // Touching offsets tell `5x` from `5 x`. The former is refused here as one faulty
            // piece; the latter is left to whatever the statement expects next.
            if (!atEnd() && cur().kind == Tok::Word && cur().start == t.end) {
                problem("SYNTAX_ERROR",
                        "a number can't run into a name: `" + std::string(text_.substr(t.start, cur().end - t.start)) + "`",
                        t.start, cur().end);
                throw SyntaxFail{};
            }
            e.kind = t.kind == Tok::Number ? EK::Number : t.kind == Tok::Percent ? EK::Percent
                   : t.kind == Tok::Money  ? EK::Money  : EK::Time;
            e.value = t.value;
            return add(std::move(e));
        }
        case Tok::String:
            ++p_;
            e.kind = EK::String;
            e.name = std::string(stringText(text_, t));
            return add(std::move(e));
        case Tok::LParen: {
            ++p_;
            int a = expr();
            if (!acceptTok(Tok::RParen)) expected("`)`");
            // Keep the parenthesised range for spans.
            ex(a).start = std::min(ex(a).start, t.start);
            // Parentheses make no node of their own. The inner node's range is widened instead, so
            // a formula built from it, such as `(a+b)*c`, starts at the parenthesis.
            ex(a).end = std::max(ex(a).end, prev().end);
            return a;
        }
        case Tok::Word: {
            std::string_view w = word(t);
            // A word directly before `(` is a call even if it is a keyword, which lets `max(a, b)`
            // be a value although `max` also starts statements. A word with `%` is not callable.
            bool call = p_ + 1 < line_->size() && tok(p_ + 1).kind == Tok::LParen && !t.pct;
            if (!call && operandKeyword(w)) expected("a value");
            ++p_;
            e.name = std::string(w);
            // The name's range leaves the percent sign out, while the expression's own range
            // includes it.
            e.wordEnd = t.end - (t.pct ? 1 : 0);
            e.pct = t.pct;
            if (call) {
                ++p_;  // (
                e.kind = EK::Call;
                // An empty list is taken here at once. Afterwards an argument must follow each
                // comma, so `f()` passes and `f(a,)` fails with "expected a value after `,`".
                if (!acceptTok(Tok::RParen)) {
                    for (;;) {
                        e.args.push_back(expr());
                        if (acceptTok(Tok::Comma)) continue;
                        if (acceptTok(Tok::RParen)) break;
                        expected("`,` or `)`");
                    }
                }
                e.end = prev().end;
                return add(std::move(e));
            }
            e.kind = EK::Name;
            return add(std::move(e));
        }
        default:
            expected("a value");
        }
    }

    // --- statements
    void parseLine(const Line& line);
    void parseStatement();
    void parseUniverse();
    Selector parseSelectorCall(const Token& w);
    void parseParam();
    Literal literal(bool allowMissing);
    void parseSize();
    void parseMax();
    void parseRebalance();
    void parseAmount();  // expr [of equity | shares]
    // Gives 1 for long, 2 for short and 0 when neither is written; in the last case nothing is
    // read and the caller decides what the absence means.
    int side() {
        if (accept("long")) return 1;
        if (accept("short")) return 2;
        return 0;
    }
    // Marks the end of the statement's leading words at the last token read, so it must be called
    // right after those words and before the formula.
    void words() { stmt_->wordsEnd = prev().end; }
    void contextual(std::initializer_list<std::string_view> options, std::string_view what);

    std::vector<Line> splitLines();
};

// Groups tokens into logical lines. A line break inside an open bracket is ignored, which lets a
// condition span lines, unless the next line clearly starts a statement. So after `filter (close >
// 5` a following `enter long when x` begins a new line, and one forgotten parenthesis spoils one
// statement rather than the rest of the script.
std::vector<Line> Parser::splitLines() {
    std::vector<Line> lines;
    Line cur;
    std::vector<uint32_t> stack;  // indices of open brackets
    bool deepReported = false;
    auto flush = [&] {
        for (uint32_t o : stack) {
            // A line with a token the lexer has refused gets no bracket message, since the missing
            // bracket may be that very token.
            if (cur.lexBad) break;
            const Token& t = toks_[o];
            problem("UNBALANCED", std::string(t.kind == Tok::LParen ? "`(`" : "`[`") + " is never closed", t.start, t.end);
            cur.failed = true;
            cur.unclosed = true;
        }
        stack.clear();
        deepReported = false;
        // Blank lines and lines of comments leave nothing behind, so a stored line has at least
        // one token and callers may read its first and last freely.
        if (!cur.toks.empty()) lines.push_back(std::move(cur));
        cur = Line{};
    };
    auto startsStatement = [&](size_t i) {
        // The first token of the next line, when it can only start a statement (or close the block).
        while (i < toks_.size() && (toks_[i].kind == Tok::Comment || toks_[i].kind == Tok::Newline)) ++i;
        if (i >= toks_.size()) return true;
        const Token& t = toks_[i];
        if (t.kind == Tok::RBrace || t.kind == Tok::End) return true;
        if (t.kind != Tok::Word) return false;
        std::string_view w = wordText(text_, t);
        // `max (` is a function call and may continue a formula; any other `max` starts a setting.
        if (w == "max") return !(i + 1 < toks_.size() && toks_[i + 1].kind == Tok::LParen);
        // Inside open brackets a line beginning with `stop` is read on as part of the formula,
        // although the word can also start a statement.
        if (w == "stop") return false;
        return std::find(statementKeywords().begin(), statementKeywords().end(), w) != statementKeywords().end() ||
               w == "strategy" || w == "language";
    };
    for (size_t i = 0; i < toks_.size(); ++i) {
        const Token& t = toks_[i];
        if (t.kind == Tok::End) break;
        if (t.kind == Tok::Comment) continue;
        if (t.kind == Tok::Newline) {
            if (stack.empty() || startsStatement(i + 1)) flush();
            continue;
        }
        // The token is left out of the line, and the two flags keep its absence from causing a
        // second report.
        if (t.kind == Tok::Bad) {
            s_.lexicalError = true;
            cur.failed = true;
            cur.lexBad = true;
            continue;
        }
        if ((t.kind == Tok::String && !t.closed) || t.badNumber) cur.lexBad = true;
        if (isOpener(t.kind)) {
            stack.push_back(static_cast<uint32_t>(i));
            // The 65th open bracket sets this off, once per line. Tokens are still collected, and
            // the limit on nested calls protects the parser when it reads them.
            if (stack.size() > kMaxDepth && !deepReported) {
                problem("NESTING_TOO_DEEP", "brackets nest more than 64 deep", t.start, t.end);
                deepReported = true;
                cur.failed = true;
            }
        } else if (isCloser(t.kind)) {
            Tok want = t.kind == Tok::RParen ? Tok::LParen : Tok::LBracket;
            if (stack.empty() || toks_[stack.back()].kind != want) {
                problem("UNBALANCED",
                        std::string(t.kind == Tok::RParen ? "`)` has no matching `(`" : "`]` has no matching `[`"), t.start,
                        t.end);
                cur.failed = true;
                // An unmatched closer is dropped and the open brackets stay as they are. `(a]`
                // therefore gives two problems: `]` has no partner, and `(` is never closed.
                continue;
            }
            stack.pop_back();
        } else if (t.kind == Tok::RBrace && !stack.empty()) {
            // A closing brace ends whatever is open: the block is closing.
            flush();
        }
        // With no bracket open, a `}` stays on the line with the tokens before it; run cuts the
        // line there.
        cur.toks.push_back(static_cast<uint32_t>(i));
    }
    flush();
    return lines;
}

// Reads one of a fixed set of words that matter only at this place. Another word that comes close
// to an option is reported as a misspelling with the nearest option named, and on equal distance
// the one listed first wins. Otherwise `what` is reported as expected. It returns only after
// reading an option, so callers can rely on the word.
void Parser::contextual(std::initializer_list<std::string_view> options, std::string_view what) {
    if (!atEnd() && cur().kind == Tok::Word) {
        std::string_view w = word(cur());
        for (auto o : options)
            if (w == o) { ++p_; return; }
        std::string best;
        int bestD = 100;
        for (auto o : options) {
            if (qualifies(w, o)) {
                int d = editDistance(w, o);
                if (d < bestD) { bestD = d; best = std::string(o); }
            }
        }
        if (!best.empty()) {
            problem("UNKNOWN_NAME", "unknown name `" + std::string(w) + "`; did you mean `" + best + "`?", cur().start,
                    cur().start + static_cast<uint32_t>(w.size()));
            throw SyntaxFail{};
        }
    }
    expected(what);
}

void Parser::run() {
    std::vector<Line> lines = splitLines();
    s_.stmts.reserve(lines.size() + 1);
    s_.exprs.reserve(toks_.size() + 8);
    // Pre lasts until the header, Body until a closing brace, and After to the end of the text.
    // The phase moves forward only.
    enum class Phase { Pre, Body, After };
    Phase phase = Phase::Pre;
    bool languageSeen = false;
    bool afterReported = false;
    // braceEnd stays 0 until the header's `{` is read; the code for `}` uses that to tell a
    // closing brace without an opened block.
    uint32_t braceStart = 0, braceEnd = 0;
    bool blockOpen = false;
    for (auto& line : lines) {
        line_ = &line.toks;
        p_ = 0;
        const Token& first = tok(0);
        std::string_view fw = first.kind == Tok::Word ? word(first) : std::string_view();
        // Text after the block is reported once, at its first token, and is not parsed.
        if (phase == Phase::After) {
            if (!afterReported) {
                problem("TEXT_AFTER_BLOCK", "nothing but comments may follow the closing `}`", first.start, first.end);
                afterReported = true;
                s_.headerError = true;
            }
            continue;
        }
        if (fw == "language" && !first.pct) {
            if (phase != Phase::Pre || languageSeen) {
                problem("LANGUAGE_PLACE", "`language` comes once, before the `strategy` or `scan` line", first.start, first.end);
                s_.headerError = true;
                continue;
            }
            languageSeen = true;
            const Token& num = tok(1);
            if (num.kind != Tok::Number || line.toks.size() != 2) {
                // The position is set by hand so that the message names the right neighbour:
                // `language x` expects the number 1 after `language`, and `language 1 x` expects
                // the end of the line after `1`. There is no statement to fail here, so the throw
                // is caught on the spot.
                p_ = 1;
                try {
                    if (num.kind != Tok::Number) expected("the number 1");
                    p_ = 2;
                    expected("the end of the line");
                } catch (SyntaxFail&) {
                }
                s_.syntaxError = true;
            } else if (num.value != 1) {
                problem("UNSUPPORTED_LANGUAGE",
                        "this engine reads language 1; the script asks for language " +
                            std::string(tokenText(text_, num)),
                        num.start, num.end);
                s_.headerError = true;
            }
            continue;
        }
        if (phase == Phase::Pre) {
            if ((fw == "strategy" || fw == "scan") && !first.pct) {
                s_.hasHeader = true;
                s_.headerStart = first.start;
                s_.headerEnd = first.end;
                phase = Phase::Body;
                const Token& nameTok = tok(1);
                // q is the place where the brace is expected: after the name if there is one,
                // otherwise directly after the first word.
                size_t q = 1;
                if (nameTok.kind == Tok::String) {
                    s_.name = std::string(stringText(text_, nameTok));
                    q = 2;
                } else {
                    std::string k(fw);
                    problem("MISSING_NAME", "`" + k + "` needs a name in double quotes, as in `" + k + " \"Trend\" {`",
                            first.start, first.end);
                    s_.headerError = true;
                    // `strategy Trend {` thus gives one problem about the quotes and not another
                    // about the brace.
                    if (nameTok.kind != Tok::LBrace && q < line.toks.size()) q = 2;  // skip a bare word as the name
                }
                if (tok(q).kind == Tok::LBrace && q < line.toks.size()) {
                    blockOpen = true;
                    braceStart = tok(q).start;
                    braceEnd = tok(q).end;
                    ++q;
                    if (q < line.toks.size()) {
                        // Text after `{` on the header line: a statement or the closing brace.
                        if (tok(q).kind == Tok::RBrace) {
                            blockOpen = false;
                            phase = Phase::After;
                            if (q + 1 < line.toks.size()) {
                                problem("TEXT_AFTER_BLOCK", "nothing but comments may follow the closing `}`",
                                        tok(q + 1).start, tok(q + 1).end);
                                afterReported = true;
                                s_.headerError = true;
                            }
                        } else {
                            p_ = q;
                            try {
                                expected("a line break");
                            } catch (SyntaxFail&) {
                            }
                            // Such a statement is reported but not read; parsing goes on with the
                            // next line inside the block.
                            s_.syntaxError = true;
                        }
                    }
                } else {
                    uint32_t at = toks_[line.toks.back()].end;
                    if (!s_.name && nameTok.kind != Tok::String && line.toks.size() == 1) at = first.end;
                    // blockOpen stays false in this case, so the end of the script does not also
                    // complain about a block left open.
                    problem("MISSING_BRACE", "expected `{` after the name, on the same line", at, at);
                    s_.headerError = true;
                }
                continue;
            }
            // No header: report once and read the rest as statements, so that names still resolve.
            problem("NO_HEADER", "a script starts with `strategy \"Name\" {` or `scan \"Name\" {`", first.start,
                    first.kind == Tok::Word ? first.start + static_cast<uint32_t>(fw.size()) : first.end);
            s_.headerError = true;
            // There is no continue here: the line that should have been the header is read below
            // as a statement.
            phase = Phase::Body;
        }
        // Body: split at a closing brace.
        size_t close = line.toks.size();
        for (size_t i = 0; i < line.toks.size(); ++i)
            if (tok(i).kind == Tok::RBrace) { close = i; break; }
        // A brace standing first on its line has no statement before it. Otherwise the tokens
        // before the brace form a line of their own that inherits the flags of the whole.
        if (close > 0) {
            Line part;
            part.failed = line.failed;
            part.lexBad = line.lexBad;
            part.unclosed = line.unclosed;
            part.toks.assign(line.toks.begin(), line.toks.begin() + static_cast<long>(close));
            parseLine(part);
            // parseLine has pointed line_ at the local part, which ends with this block. Without
            // this line the reads of tok(close) below would use a dead object.
            line_ = &line.toks;
        }
        if (close < line.toks.size()) {
            phase = Phase::After;
            blockOpen = false;
            if (!s_.hasHeader || braceEnd == 0) {
                // A closing brace without an opened block.
                problem("UNBALANCED", "`}` has no matching `{`", tok(close).start, tok(close).end);
                s_.syntaxError = true;
            }
            if (close + 1 < line.toks.size()) {
                problem("TEXT_AFTER_BLOCK", "nothing but comments may follow the closing `}`", tok(close + 1).start,
                        tok(close + 1).end);
                afterReported = true;
                s_.headerError = true;
            }
        }
    }
    // Reached when the script is empty, has only comments, or stops after its `language` line.
    // There is no token to point at, so the start of the text is used.
    if (phase == Phase::Pre) {
        uint32_t s = 0, e = 0;
        problem("NO_HEADER", "a script starts with `strategy \"Name\" {` or `scan \"Name\" {`", s, e);
        s_.headerError = true;
    }
    if (blockOpen) {
        problem("UNCLOSED_BLOCK", "the block opened here is never closed with `}`", braceStart, braceEnd);
        s_.headerError = true;
    }
}

// Reads one non-empty line into a new statement. The statement is appended before parsing, so it
// stays in the script, marked as failed, when parsing breaks off; later users must look at that
// mark.
void Parser::parseLine(const Line& line) {
    line_ = &line.toks;
    p_ = 0;
    // A statement that broke off may have left the count and the flag behind, so both start fresh
    // here.
    recursion_ = 0;
    inExpression_ = false;
    s_.stmts.emplace_back();
    stmt_ = &s_.stmts.back();
    const Token& first = tok(0);
    stmt_->start = first.start;
    stmt_->end = toks_[line.toks.back()].end;
    stmt_->firstWordEnd = first.end;
    stmt_->wordsEnd = first.end;
    LineIndex* li = nullptr;
    (void)li;
    // Problems of the lexer and of splitLines lie before this index, so the clean-up below touches
    // only what parsing this line has added.
    size_t before = s_.problems.size();
    try {
        parseStatement();
    } catch (SyntaxFail&) {
        stmt_->failed = true;
    }
    if (line.unclosed) {
        // The unclosed bracket is the problem; what the parser expected at the end follows from it.
        for (size_t i = before; i < s_.problems.size(); ++i)
            if (s_.problems[i].code == "SYNTAX_ERROR" && s_.problems[i].start == s_.problems[i].end) {
                s_.problems.erase(s_.problems.begin() + static_cast<long>(i));
                // Erasing moves the next problem into this place, so the step back cancels the
                // loop's step forward. At 0 the unsigned index wraps round and the increment
                // brings it back.
                --i;
            }
    }
    if (line.lexBad) {
        // The lexer has said what is wrong with this line.
        for (size_t i = before; i < s_.problems.size(); ++i)
            if (s_.problems[i].code == "SYNTAX_ERROR" || s_.problems[i].code == "UNBALANCED") {
                s_.problems.erase(s_.problems.begin() + static_cast<long>(i));
                --i;
            }
        stmt_->failed = true;
    }
    if (line.failed) stmt_->failed = true;
    if (stmt_->failed) {
        for (size_t i = before; i < s_.problems.size(); ++i) {
            const auto& c = s_.problems[i].code;
            // Wrong names alone do not count as broken syntax: `enterr long when x` fails its
            // statement but leaves syntaxError unset. A bracket fault or a bad token found while
            // splitting sets it in any case.
            if (c != "UNKNOWN_NAME" && c != "UNKNOWN_FUNCTION" && c != "RESERVED_NAME") s_.syntaxError = true;
        }
        if (line.failed) s_.syntaxError = true;
    }
}

// Decides by the first word. Words that cannot start a statement are refused first, a word that is
// no keyword begins a binding, and the remaining keywords lead to their own clauses. The order
// matters, since the later tests rely on the earlier ones having thrown.
void Parser::parseStatement() {
    const Token& t = cur();
    Stmt& st = *stmt_;
    if (t.kind != Tok::Word) {
        std::string w(tokenText(text_, t));
        problem("UNKNOWN_STATEMENT", "`" + w + "` can't start a statement", t.start, t.end);
        throw SyntaxFail{};
    }
    std::string w(word(t));
    bool call = tok(1).kind == Tok::LParen;
    if (t.pct) {
        problem("UNKNOWN_STATEMENT", "`" + std::string(tokenText(text_, t)) + "` can't start a statement", t.start, t.end);
        throw SyntaxFail{};
    }
    // A break outside brackets ends the statement, so a condition carried on with `and` on a new
    // line arrives here; the message gives the remedy.
    if (w == "and" || w == "or") {
        problem("SYNTAX_ERROR", "a statement can't start with `" + w + "`: to continue a condition, put it in parentheses",
                t.start, t.end);
        throw SyntaxFail{};
    }
    if (w == "max" && call) {
        problem("UNKNOWN_STATEMENT", "`max` can't start a statement", t.start, t.end);
        throw SyntaxFail{};
    }
    bool stmtKeyword =
        std::find(statementKeywords().begin(), statementKeywords().end(), w) != statementKeywords().end();
    if (isKeyword(w) && !stmtKeyword) {
        problem("UNKNOWN_STATEMENT", "`" + w + "` can't start a statement", t.start, t.end);
        throw SyntaxFail{};
    }
    if (!isKeyword(w)) {
        // A binding.
        st.kind = SK::Binding;
        st.name = {w, t.start, t.end};
        if (isFunctionWord(w) && call) {
            problem("UNKNOWN_STATEMENT", "`" + w + "` can't start a statement", t.start, t.end);
            throw SyntaxFail{};
        }
        ++p_;
        // The `=` may be left out of a binding, so `x (a+b)` could mean a call or a value. It is
        // refused rather than guessed.
        if (call) {
            problem("BINDING_NEEDS_EQUALS",
                    "`" + w + "` followed by `(` reads as a call: write `" + w + " = (…)` to bind a name", t.start, t.end);
            throw SyntaxFail{};
        }
        // Reported without a throw, so that the value after the name is still parsed and its own
        // problems are found.
        if (isReservedName(w))
            problem("RESERVED_NAME", "`" + w + "` is one of the language's own words: choose another name", t.start, t.end);
        // The result is ignored because the sign is optional: `fast sma(close, 10)` is read like
        // `fast = sma(close, 10)`.
        acceptTok(Tok::Eq);
        words();
        size_t before = s_.problems.size();
        try {
            if (atEnd()) expected("a value");
            st.expr = expr();
            expectEnd();
        } catch (SyntaxFail&) {
            // A misspelt statement word: `enterr long when …`.
            std::string best;
            int bestD = 100;
            for (auto k : statementKeywords()) {
                if (qualifies(w, k)) {
                    int d = editDistance(w, k);
                    if (d < bestD) { bestD = d; best = std::string(k); }
                }
            }
            if (!best.empty()) {
                // The problems found in the supposed value are replaced by the one suggestion.
                // Kind and name are cleared too, so that `enterr` is not left behind as a bound
                // name.
                s_.problems.resize(before);
                problem("UNKNOWN_NAME", "unknown name `" + w + "`; did you mean `" + best + "`?", t.start, t.end);
                st.kind = SK::Unknown;
                st.name = {};
            }
            // Rethrown with or without a suggestion, since parseLine marks the statement as failed
            // when it catches this.
            throw;
        }
        return;
    }
    ++p_;
    if (w == "universe") {
        st.kind = SK::Universe;
        parseUniverse();
    } else if (w == "filter") {
        st.kind = SK::Filter;
        st.expr = expr();
        expectEnd();
    } else if (w == "param") {
        st.kind = SK::Param;
        parseParam();
    } else if (w == "rank") {
        st.kind = SK::Rank;
        contextual({"by"}, "`by`");
        words();
        st.expr = expr();
        expectEnd();
    } else if (w == "size") {
        st.kind = SK::Size;
        parseSize();
    } else if (w == "fill") {
        st.kind = SK::Fill;
        // Copied before contextual moves on, so the chosen word and its range can be stored
        // afterwards.
        const Token at = cur();
        contextual({"next_open", "next_close", "same_close_approx"}, "`next_open`, `next_close` or `same_close_approx`");
        st.word = std::string(word(at));
        st.clauseStart = at.start;
        st.clauseEnd = at.end;
        expectEnd();
    } else if (w == "entry") {
        st.kind = SK::Entry;
        st.side = side();
        const Token at = cur();
        contextual({"market", "limit", "stop"}, "`market`, `limit` or `stop`");
        st.word = std::string(word(at));
        words();
        // `entry market` takes no formula; `limit` and `stop` need one.
        if (st.word != "market") st.expr = expr();
        expectEnd();
    } else if (w == "enter") {
        int sd = side();
        // A missing side makes an EnterLong statement, while st.side stays 0 and still shows that
        // none was written.
        st.kind = sd == 2 ? SK::EnterShort : SK::EnterLong;
        st.side = sd;
        contextual({"when"}, "`when`");
        words();
        st.expr = expr();
        expectEnd();
    } else if (w == "exit") {
        int sd = side();
        st.kind = sd == 1 ? SK::ExitLong : sd == 2 ? SK::ExitShort : SK::Exit;
        st.side = sd;
        if (accept("after")) {
            words();
            // The count of `exit after 10 bars` goes to expr2 and the condition of `exit when` to
            // expr, so the filled field tells the two forms apart.
            st.expr2 = expr();
            contextual({"bars"}, "`bars`");
        } else {
            // `after` was tried above; it is listed again so that a misspelling of it gets a
            // suggestion.
            contextual({"when", "after"}, "`when` or `after`");
            words();
            st.expr = expr();
        }
        expectEnd();
    } else if (w == "add") {
        st.kind = SK::Add;
        st.side = side();
        if (!isWord("when")) {
            words();
            parseAmount();
        }
        contextual({"when"}, "`when`");
        // parseAmount writes to expr, so the amount is moved to expr2 before the condition takes
        // its place. In `add 100 shares when x` expr2 is the 100 and expr is `x`. Without an
        // amount expr2 takes the unset value of expr.
        st.expr2 = st.expr;
        st.expr = expr();
        expectEnd();
    } else if (w == "stop" || w == "target") {
        st.kind = w == "stop" ? SK::Stop : SK::Target;
        if (accept("at")) st.at = true;
        words();
        st.expr = expr();
        expectEnd();
    } else if (w == "trail") {
        st.kind = SK::Trail;
        st.expr = expr();
        if (accept("of")) {
            const Token at = cur();
            // The `of` clause is optional; without it st.word is left as it was.
            contextual({"close", "high", "low"}, "`close`, `high` or `low`");
            st.word = std::string(word(at));
        }
        expectEnd();
    } else if (w == "max") {
        parseMax();
    } else if (w == "flat") {
        st.kind = SK::FlatAtClose;
        contextual({"at"}, "`at`");
        contextual({"close"}, "`close`");
        words();
        expectEnd();
    } else if (w == "same_bar") {
        st.kind = SK::SameBar;
        const Token at = cur();
        contextual({"stop_first", "target_first"}, "`stop_first` or `target_first`");
        st.word = std::string(word(at));
        expectEnd();
    } else if (w == "scale") {
        st.kind = SK::ScaleOut;
        contextual({"out"}, "`out`");
        words();
        st.expr = expr();
        // Both forms put what follows into expr2, and st.at is what separates `scale out 50% at x`
        // from `scale out 50% when x`.
        if (accept("at")) {
            st.at = true;
        } else {
            contextual({"at", "when"}, "`at` or `when`");
        }
        st.expr2 = expr();
        expectEnd();
    } else if (w == "rebalance") {
        st.kind = SK::Rebalance;
        parseRebalance();
    }
}

// Reads a formula and then, if present, `of equity` or `shares`; with neither, both flags stay
// unset. It leaves the rest of the line unread because `size` may go on with a comma and `add`
// with `when`.
void Parser::parseAmount() {
    Stmt& st = *stmt_;
    st.expr = expr();
    if (accept("of")) {
        contextual({"equity"}, "`equity`");
        st.ofEquity = true;
    } else if (accept("shares")) {
        st.shares = true;
    }
}

// Accepts `equal weight`, `risk … per …` or an amount, each with an optional cap such as `, max 10
// positions per sector`. st.word records which form was used.
void Parser::parseSize() {
    Stmt& st = *stmt_;
    if (isWord("equal")) {
        st.clauseStart = cur().start;
        ++p_;
        contextual({"weight"}, "`weight`");
        st.clauseEnd = prev().end;
        st.word = "equal";
        words();
    } else if (accept("risk")) {
        st.word = "risk";
        words();
        st.expr = expr();
        contextual({"per"}, "`per`");
        // In `risk 1% per stop` the last word is a keyword and sets perStop. Followed by `(` it is
        // read as a call in a formula, which goes to expr2.
        if (isWord("stop") && tok(p_ + 1).kind != Tok::LParen) {
            ++p_;
            st.perStop = true;
        } else {
            st.expr2 = expr();
        }
    } else {
        st.word = "amount";
        words();
        parseAmount();
    }
    if (acceptTok(Tok::Comma)) {
        contextual({"max"}, "`max`");
        st.maxPositions = expr();
        contextual({"positions"}, "`positions`");
        if (accept("per")) {
            const Token at = cur();
            contextual({"sector", "industry"}, "`sector` or `industry`");
            st.group = std::string(word(at));
        }
    }
    expectEnd();
}

// The setting may come first, as in `max bars 20`, or the count may, as in `max 10 positions`. The
// last branch handles the count-first form and gives it the same kind as `max positions 10`.
void Parser::parseMax() {
    Stmt& st = *stmt_;
    if (accept("bars")) {
        st.kind = SK::MaxBars;
        words();
        st.expr = expr();
    } else if (accept("positions")) {
        st.kind = SK::MaxPositions;
        words();
        st.expr = expr();
        if (accept("per")) {
            const Token at = cur();
            contextual({"sector", "industry"}, "`sector` or `industry`");
            st.group = std::string(word(at));
        }
    } else if (accept("position")) {
        st.kind = SK::MaxPosition;
        words();
        st.expr = expr();
        if (accept("of")) {
            contextual({"equity"}, "`equity`");
            st.ofEquity = true;
        }
    } else if (accept("adds")) {
        st.kind = SK::MaxAdds;
        words();
        st.expr = expr();
    } else if (accept("scale")) {
        st.kind = SK::MaxScaleOuts;
        contextual({"outs"}, "`outs`");
        words();
        st.expr = expr();
    } else {
        st.kind = SK::MaxPositions;
        // A name before another word, as in `max n positions`, is left to be read as the count. A
        // name before something else, as in `max bar 10`, is taken for a setting and checked
        // against the known ones.
        if (!atEnd() && cur().kind == Tok::Word && !isReservedName(word(cur())) &&
            tok(p_ + 1).kind != Tok::LParen && tok(p_ + 1).kind != Tok::Word) {
            // `max bar 10`: a misspelt setting word.
            contextual({"bars", "positions", "position", "adds", "scale"}, "`bars`, `positions`, `position`, `adds` or `scale`");
        }
        if (atEnd()) expected("`bars`, `positions`, `position`, `adds` or `scale outs`");
        st.expr = expr();
        contextual({"positions"}, "`positions`");
        // Here the formula stands between the words, so the marked range reaches through
        // `positions` and covers the count as well.
        words();
        if (accept("per")) {
            const Token at = cur();
            contextual({"sector", "industry"}, "`sector` or `industry`");
            st.group = std::string(word(at));
        }
    }
    expectEnd();
}

// Reads a calendar period or a number of days, then options after commas. `band` and `keep top`
// may come in either order, and a repeated one replaces the earlier value.
void Parser::parseRebalance() {
    Stmt& st = *stmt_;
    contextual({"every"}, "`every`");
    words();
    if (isWord("week") || isWord("month") || isWord("quarter")) {
        st.word = std::string(word(cur()));
        ++p_;
    } else {
        if (atEnd()) expected("`week`, `month`, `quarter` or a number of days");
        st.word = "days";
        st.expr = expr();
        contextual({"days"}, "`days`");
    }
    while (acceptTok(Tok::Comma)) {
        uint32_t s = cur().start;
        if (accept("band")) {
            st.band = expr();
        } else if (accept("keep")) {
            contextual({"top"}, "`top`");
            // The number of `keep top` is stored in maxPositions; the clause range set below lets
            // a message point at the option itself.
            st.maxPositions = expr();
            st.clauseStart = s;
            st.clauseEnd = prev().end;
        } else {
            // Both words were tried above, so this call mainly serves to suggest the right one for
            // a misspelling.
            contextual({"band", "keep"}, "`band` or `keep top`");
        }
    }
    expectEnd();
}

// Reads a number with an optional minus sign and refuses a formula. `-5` gives the value -5 and
// the text "-5", with the range starting at the sign.
Literal Parser::literal(bool allowMissing) {
    Literal l;
    size_t save = p_;
    bool neg = false;
    if (!atEnd() && cur().kind == Tok::Minus) { neg = true; ++p_; }
    const Token& t = cur();
    if (!atEnd() && (t.kind == Tok::Number || t.kind == Tok::Percent || t.kind == Tok::Money || t.kind == Tok::Time) &&
        !t.badNumber && !(tok(p_ + 1).kind == Tok::Word && tok(p_ + 1).start == t.end)) {
        l.present = true;
        l.kind = t.kind;
        l.value = neg ? -t.value : t.value;
        l.start = (*line_)[save] < toks_.size() ? tok(save).start : t.start;
        l.end = t.end;
        l.text = std::string(text_.substr(l.start, l.end - l.start));
        ++p_;
        // Something more than a literal: an expression.
        if (!atEnd() && (cur().kind == Tok::Plus || cur().kind == Tok::Minus || cur().kind == Tok::Star ||
                         cur().kind == Tok::Slash || cur().kind == Tok::LParen || cur().kind == Tok::LBracket)) {
            // In `20+5` the 20 alone would pass for a literal. Going back to the start lets the
            // code below read the whole formula and mark all of it.
            p_ = save;
        } else {
            return l;
        }
    } else if (!atEnd() && t.badNumber) {
        ++p_;
        throw SyntaxFail{};
    }
    p_ = save;
    if (allowMissing && atEnd()) return l;
    if (atEnd()) expected("a number");
    uint32_t s = cur().start;
    // Parsed to find where the value ends, so that the problem covers it fully. A fault inside the
    // value throws from here with its own message instead.
    int e = sum();
    (void)e;
    problem("PARAM_NOT_LITERAL", "a param's value is a number, as in `param len = 20 in 10..50 step 5`", s, prev().end);
    stmt_->failed = true;
    throw SyntaxFail{};
}

void Parser::parseParam() {
    Stmt& st = *stmt_;
    if (atEnd() || cur().kind != Tok::Word) expected("a name");
    const Token n = cur();
    std::string w(word(n));
    // The end is worked out from the name's length, so for `n%` the percent sign lies outside the
    // range.
    st.name = {w, n.start, n.start + static_cast<uint32_t>(w.size())};
    ++p_;
    if (isReservedName(w))
        problem("RESERVED_NAME", "`" + w + "` is one of the language's own words: choose another name", n.start,
                st.name.end);
    // Unlike in a binding, the `=` is required here.
    if (!acceptTok(Tok::Eq)) expected("`=`");
    words();
    st.def = literal(false);
    // The range is optional and so is its step: `param len = 20 in 10..50 step 5` fills def, lo,
    // hi and step with 20, 10, 50 and 5. Whether 20 lies within 10 to 50 is not tested here.
    if (accept("in")) {
        st.lo = literal(false);
        if (!acceptTok(Tok::DotDot)) expected("`..`");
        st.hi = literal(false);
        if (accept("step")) st.step = literal(false);
    }
    expectEnd();
}

// Reads `word("a", "b")` starting at the word, and needs at least one quoted name. A comma must be
// followed by another name.
Selector Parser::parseSelectorCall(const Token& w) {
    Selector sel;
    sel.word = std::string(word(w));
    sel.start = w.start;
    ++p_;  // word
    if (!acceptTok(Tok::LParen)) expected("`(`");
    for (;;) {
        if (atEnd() || cur().kind != Tok::String) expected("a name in double quotes");
        const Token& s = cur();
        // The stored range begins after the opening quote and covers just the name, so a message
        // about one name marks neither quotes nor neighbours.
        sel.names.push_back({std::string(stringText(text_, s)), s.start + 1, s.start + 1 + static_cast<uint32_t>(stringText(text_, s).size())});
        ++p_;
        if (acceptTok(Tok::Comma)) continue;
        if (acceptTok(Tok::RParen)) break;
        expected("`,` or `)`");
    }
    sel.end = prev().end;
    return sel;
}

// Reads three lists of selectors: the base, the refinements after `with` and the exclusions after
// `except`, as in `universe stocks with sector("A") except symbols("B")`. The two clauses are
// optional but must come in this order.
void Parser::parseUniverse() {
    Stmt& st = *stmt_;
    static const std::vector<std::string_view> classes = {"all", "stocks", "etfs", "crypto", "futures", "forex"};
    static const std::vector<std::string_view> callSelectors = {"members", "symbols"};
    static const std::vector<std::string_view> refinements = {"sector", "industry", "exchange"};
    // Reports the word as unknown, with the nearest entry of the given list if one comes close,
    // and throws in either case.
    auto suggestFrom = [&](const std::vector<std::string_view>& from, bool fn) {
        const Token& t = cur();
        std::string w(word(t));
        std::string best;
        int bestD = 100;
        for (auto o : from)
            if (qualifies(w, o)) {
                int d = editDistance(w, o);
                if (d < bestD) { bestD = d; best = std::string(o); }
            }
        std::string what = fn ? "unknown function `" : "unknown name `";
        if (!best.empty())
            problem(fn ? "UNKNOWN_FUNCTION" : "UNKNOWN_NAME", what + w + "`; did you mean `" + best + "`?", t.start,
                    t.start + static_cast<uint32_t>(w.size()));
        else
            problem(fn ? "UNKNOWN_FUNCTION" : "UNKNOWN_NAME", what + w + "`", t.start, t.start + static_cast<uint32_t>(w.size()));
        throw SyntaxFail{};
    };
    // The two flags choose what a list accepts: the base takes classes and `members` or `symbols`,
    // `with` takes only sector, industry and exchange calls, and `except` takes both groups.
    auto selector = [&](bool refinementsToo, bool selectorsToo) -> Selector {
        if (atEnd() || cur().kind != Tok::Word) expected("a universe such as `all`, `stocks` or `members(\"SYN500\")`");
        const Token t = cur();
        std::string_view w = word(t);
        bool call = tok(p_ + 1).kind == Tok::LParen;
        if (selectorsToo && !call && std::find(classes.begin(), classes.end(), w) != classes.end()) {
            ++p_;
            return Selector{std::string(w), t.start, t.end, {}};
        }
        if (call && ((selectorsToo && std::find(callSelectors.begin(), callSelectors.end(), w) != callSelectors.end()) ||
                     (refinementsToo && std::find(refinements.begin(), refinements.end(), w) != refinements.end())))
            return parseSelectorCall(t);
        // A keyword here usually means that a selector is missing, as in `universe with`, so the
        // message asks for one instead of calling the keyword an unknown name.
        if (isKeyword(w) && !call) expected("a universe such as `all`, `stocks` or `members(\"SYN500\")`");
        std::vector<std::string_view> from;
        if (call) {
            if (selectorsToo) from.insert(from.end(), callSelectors.begin(), callSelectors.end());
            if (refinementsToo) from.insert(from.end(), refinements.begin(), refinements.end());
        } else {
            // After `with` no bare word is valid, so the list stays empty and the message has no
            // suggestion.
            if (selectorsToo) from.insert(from.end(), classes.begin(), classes.end());
        }
        suggestFrom(from, call);
        throw SyntaxFail{};
    };
    words();
    st.selectors.push_back(selector(false, true));
    while (acceptTok(Tok::Comma)) st.selectors.push_back(selector(false, true));
    if (accept("with")) {
        st.refinements.push_back(selector(true, false));
        while (acceptTok(Tok::Comma)) st.refinements.push_back(selector(true, false));
    }
    if (accept("except")) {
        st.exclusions.push_back(selector(true, true));
        while (acceptTok(Tok::Comma)) st.exclusions.push_back(selector(true, true));
    }
    expectEnd();
}

}  // namespace

// Finds whether the tokens begin a strategy or a scan without parsing them. It looks at the first
// token of each line, passes over `language` lines, blank lines and comments, and gives up at
// anything else. The token's full text is compared, so `scan%` does not match.
std::optional<std::string> headerKind(std::string_view text, const std::vector<Token>& tokens) {
    bool lineStart = true;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Tok::End) break;
        if (t.kind == Tok::Newline) { lineStart = true; continue; }
        if (t.kind == Tok::Comment) continue;
        if (!lineStart) continue;
        lineStart = false;
        if (t.kind != Tok::Word) return std::nullopt;
        std::string_view w = text.substr(t.start, t.end - t.start);
        if (w == "language") continue;
        if (w == "strategy" || w == "scan") return std::string(w);
        return std::nullopt;
    }
    return std::nullopt;
}

// Order matters: the tokens must be in the script before the Parser takes its reference to them,
// and lexicalError is read while the list still holds only the lexer's problems.
Script parseScript(std::string_view text) {
    Script s;
    s.text = text;
    Lexed lx = lex(text);
    s.tokens = std::move(lx.tokens);
    s.problems = std::move(lx.problems);
    s.lexicalError = !s.problems.empty();
    s.kind = headerKind(text, s.tokens);
    Parser p(s);
    p.run();
    // Lines of statements.
    LineIndex li(text);
    for (auto& st : s.stmts) {
        st.line = li.line(st.start);
        // The end lies one past the last byte, so the byte before it decides the last line; an
        // empty statement uses its start.
        st.lastLine = li.line(st.end > st.start ? st.end - 1 : st.start);
    }
    return s;
}

}  // namespace qm::engine::lang
