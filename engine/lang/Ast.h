#pragma once
// The syntax tree of a script: statements, each with its operands as expressions in one arena.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lang/Lexer.h"

namespace qm::engine::lang {

enum class EK : uint8_t {
    Number, Percent, Money, Time,  // literals
    Name,                          // a word that is not a call: binding, param, series or unknown
    Call,                          // word ( args )
    String,                        // a quoted name (only as a call argument)
    Neg, Pos, Add, Sub, Mul, Div,
    Cmp,                           // op holds the comparison
    In,                            // args: x, lo, hi
    Not, And, Or,
    Index,                         // args: x, offset
};

struct Expr {
    EK kind = EK::Number;
    Tok op = Tok::End;         // for Cmp
    uint32_t start = 0;        // the whole expression's range
    uint32_t end = 0;
    uint32_t wordStart = 0;    // Name, Call: the word (without `%`); operators: the operator token
    uint32_t wordEnd = 0;
    double value = 0;          // literals
    bool pct = false;          // a word written `x%`
    std::string name;          // Name, Call: the word; String: its text
    std::vector<int> args;     // operands in order
};

enum class SK : uint8_t {
    Universe, Filter, Binding, Param, Rank, Size, Fill, Entry, EnterLong, EnterShort, Exit, ExitLong, ExitShort,
    Add, Stop, Target, Trail, MaxBars, MaxPositions, MaxPosition, FlatAtClose, SameBar, ScaleOut, MaxAdds,
    MaxScaleOuts, Rebalance, Unknown,
};

// The kind names of statements in line results and trace conditions: "enter_long", "max_bars", …
std::string_view statementKindName(SK k);
// The words a statement starts with, as shown in messages: "max bars", "rank by", "enter long when", …
std::string_view statementWords(SK k);

struct NameRef {
    std::string text;
    uint32_t start = 0;
    uint32_t end = 0;
};

// One selector, refinement or exclusion of a universe: `all`, `members("X")`, `sector("A", "B")`.
struct Selector {
    std::string word;
    uint32_t start = 0;
    uint32_t end = 0;
    std::vector<NameRef> names;  // the quoted names, spans without quotes
};

struct Literal {
    bool present = false;
    Tok kind = Tok::Number;  // Number, Percent, Money or Time
    double value = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    std::string text;
};

struct Stmt {
    SK kind = SK::Unknown;
    bool failed = false;     // a syntax error: operands may be missing
    uint32_t start = 0;
    uint32_t end = 0;
    int64_t line = 0;
    int64_t lastLine = 0;
    uint32_t firstWordEnd = 0;   // end of the statement's first word
    uint32_t wordsEnd = 0;       // end of the statement's words up to its operand
    NameRef name;                // Binding, Param
    int side = 0;                // 0 none, 1 long, 2 short (Entry, Add, Exit)
    int expr = -1;               // the main operand
    int expr2 = -1;              // scale out `at`/`when`; size `risk … per D`; exit `after N bars`
    int maxPositions = -1;       // size clause `, max N positions`; rebalance `keep top K`
    int band = -1;               // rebalance band
    bool at = false;             // stop at, target at, scale out at
    bool perStop = false;        // size risk R per stop
    bool ofEquity = false;
    bool shares = false;
    std::string word;            // fill timing, same_bar choice, trail extreme, entry type, size rule, period, group
    uint32_t clauseStart = 0;    // `equal weight`, the keep clause, …
    uint32_t clauseEnd = 0;
    std::string group;           // per sector / per industry
    std::vector<Selector> selectors, refinements, exclusions;
    Literal def, lo, hi, step;   // Param
};

struct Script {
    std::string_view text;
    std::vector<Token> tokens;
    std::vector<Expr> exprs;
    std::vector<Stmt> stmts;
    std::vector<Problem> problems;
    std::optional<std::string> kind;  // "strategy" or "scan", by the header rule
    std::optional<std::string> name;
    uint32_t headerStart = 0, headerEnd = 0;  // the header word
    bool hasHeader = false;
    bool lexicalError = false;
    bool syntaxError = false;
    bool headerError = false;
};

}  // namespace qm::engine::lang
