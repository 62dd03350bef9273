/*
 * Holds the language's reference texts as four fixed tables, for statements, keywords, units and
 * diagnostics, with lookups by word for the first two. Each table is a local static, built on the
 * first call to its function and handed out by const reference, so later calls share one copy and
 * the pointers the lookups return lead straight into it. statementDoc first turns a statement's
 * opening words into a row key, while keywordDoc compares the word as it is. The functions share
 * no other state and can be called in any order.
 */
#include "engine/lang/Docs.h"

#include <string>

namespace qm::engine::lang {

// The first call builds the table, and C++ makes other threads that arrive meanwhile wait until it
// is complete. It is const from then on, so readers need no lock, and a pointer to a row stays
// good until static objects are destroyed at the end of the program. A dash in a row is display
// text for "nothing to say here", not an empty string, so a caller testing for emptiness would
// miss it.
const std::vector<StatementDoc>& statementDocs() {
    // A row gives the lookup key, the words as written in a script, the text that opens such a
    // statement, a sample line, what it does, what can be measured about it, what holds without
    // it, and examples paired with their meaning. For `max bars` it starts "max-bars", "max bars",
    // "max bars ", "max bars 10". The opening text ends in a blank where more must follow; `flat
    // at close` is complete without one, and a binding has none because it starts with a name the
    // user picks. Fields are filled by position, so keep their order.
    static const std::vector<StatementDoc> table = {
        {"universe", "universe", "universe ", "universe all", "Which securities are members on each bar.",
         "Members per day and the distinct securities.", "Required.",
         {{"universe all", "every stock and ETF"}, {"universe stocks, etfs", "a union of classes"},
          {"universe members(\"SYN500\")", "the index's members on each date"},
          {"universe symbols(\"SPY\", \"TLT\")", "the securities carrying these tickers"},
          {"universe stocks with sector(\"Energy\") except symbols(\"XOM\")", "refined and trimmed"}}},
        {"filter", "filter", "filter ", "filter close > $5", "Members must pass every filter to be candidates or scan rows.",
         "The share of member-days on which it held.", "No filter.", {{"filter close > $5 and adv(20) > $1000000", "price and liquidity floor"}}},
        {"binding", "binding", "", "trend      sma(close, 50)", "Names a value per security per bar.",
         "The distribution of its values, or the share of days it was true.", "—",
         {{"trend sma(close, 50)", "a name for a value"}, {"mid = (high + low) / 2", "`=` is needed before `(`"}}},
        {"param", "param", "param ", "param lookback = 50 in 20..200 step 10", "A named constant a run or search sets.", "—",
         "Its default.", {{"param lookback = 50 in 20..200 step 10", "a searchable whole param"}, {"param k = 2.5", "a fixed constant"}}},
        {"rank", "rank by", "rank by ", "rank by roc(close, 20)", "Orders candidates, best (highest) first; shorts use the negated score.",
         "Days with more candidates than free slots.", "Security id order.", {{"rank by roc(close, 20)", "momentum first"}, {"rank by -rsi2", "the lowest value first"}}},
        {"size", "size", "size ", "size equal weight, max 10 positions", "How big a new position is.", "Positions open at each close.",
         "Equal weight over max 10 positions.",
         {{"size equal weight, max 10 positions", "equity split over the slots"}, {"size 5%", "a share of equity"},
          {"size $10000", "an amount"}, {"size 100 shares", "a quantity"}, {"size risk 1% per 2 * atr(20)", "risk a share of equity over a price distance"},
          {"size risk 1% per stop", "the distance to the stop"}}},
        {"fill", "fill", "fill ", "fill next_open", "When market orders fill.", "The median gap of entry fills against the signal close.",
         "next_open", {{"fill next_open", "the next bar's open"}, {"fill next_close", "the next bar's close"}, {"fill same_close_approx", "the signal close, flagged approximate"}}},
        {"entry", "entry", "entry ", "entry limit close * (1 - 1%)", "The order type of entries.", "—", "entry market",
         {{"entry market", "market orders"}, {"entry limit PRICE", "a limit order for the next bar"}, {"entry long stop high", "a stop order for the next bar"}}},
        {"enter", "enter", "enter long when ", "enter long when close > trend", "The entry signal of a side.",
         "Signal security-days and the days with one.", "—", {{"enter long when COND", "long entry signal"}, {"enter when COND", "the same as enter long"}, {"enter short when COND", "short entry signal"}}},
        {"exit", "exit", "exit when ", "exit when close < trend", "An exit signal or a time exit.", "—", "Held to the end.",
         {{"exit when COND", "either side"}, {"exit long when COND", "longs only"}, {"exit after 5 bars", "a time exit"}}},
        {"add", "add", "add when ", "add when close > highest(close, 20)[1]", "Pyramids into a held position.",
         "Signal security-days and the days with one.", "max adds 1", {{"add when COND", "one more of the script's size"}, {"add long 2% when COND", "a given amount"}}},
        {"stop", "stop", "stop ", "stop 5%", "A protective stop below a long's (above a short's) average cost.", "—", "No stop.",
         {{"stop 8%", "a share of the entry price"}, {"stop 2 * atr(14)", "a price distance"}, {"stop $1.5", "a money distance"}, {"stop at lowest(low, 10)", "a level re-evaluated every close"}}},
        {"target", "target", "target ", "target 15%", "A profit target.", "—", "No target.",
         {{"target 15%", "a share of the entry price"}, {"target 3 * atr(14)", "a price distance"}, {"target at sma(close, 5)", "a level"}}},
        {"trail", "trail", "trail ", "trail 10%", "A trailing stop that never moves against the position.", "—", "No trail.",
         {{"trail 10%", "a share below the extreme"}, {"trail 3 * atr(22) of high", "a distance below the highest high"}}},
        {"max-bars", "max bars", "max bars ", "max bars 10", "Closes every position after N bars held.", "—", "No bound.", {{"max bars 10", "a time exit"}}},
        {"max-positions", "max positions", "max positions ", "max positions 20", "Slots: the most positions held at once.",
         "Positions open at each close.", "No slot limit.", {{"max positions 20", "slots"}, {"max 20 positions", "the same"}, {"max positions 3 per sector", "slots per group"}}},
        {"max-position", "max position", "max position ", "max position 20%", "A cap on one position's value.", "—", "No cap.",
         {{"max position 20%", "a share of equity"}, {"max position $50000", "an amount"}}},
        {"max-adds", "max adds", "max adds ", "max adds 2", "Adds allowed per trade.", "—", "1", {{"max adds 2", "two adds"}}},
        {"max-scale-outs", "max scale outs", "max scale outs ", "max scale outs 3", "Condition scale-outs allowed per trade.", "—", "1",
         {{"max scale outs 3", "three sales"}}},
        {"flat-at-close", "flat at close", "flat at close", "flat at close", "Holds nothing over a session's close.", "—", "Off.",
         {{"flat at close", "exit at each session's last bar"}}},
        {"same-bar", "same_bar", "same_bar ", "same_bar stop_first", "Which of stop and target wins on one bar.", "—", "stop_first",
         {{"same_bar stop_first", "the cautious reading"}, {"same_bar target_first", "the hopeful reading"}}},
        {"scale-out", "scale out", "scale out ", "scale out 50% at 10%", "Partial exits.", "—", "None.",
         {{"scale out 50% at 10%", "a partial target"}, {"scale out 1/3 when rsi2 > 80", "a sale on a condition"}}},
        {"rebalance", "rebalance", "rebalance every ", "rebalance every month", "Periodic re-selection and resizing.", "—", "None.",
         {{"rebalance every month", "monthly"}, {"rebalance every 10 days, band 5%, keep top 20", "with a band and a keep rule"}}},
    };
    // Upper-case words in the examples, such as COND and PRICE, stand for an expression the user
    // supplies, so those examples are not lines to run as they are.
    return table;
}

// Finds a statement's row from its first two words. The second word matters only after `max`;
// elsewhere it is ignored, so `rank` finds its row whether or not `by` follows. Comparison is
// exact and minds case: `stop` is found, `Stop` is not. The name that opens a binding, such as
// `trend`, has no row and gives null; the binding row is reached by passing `binding` itself.
const StatementDoc* statementDoc(std::string_view first, std::string_view second) {
    // The key starts out as the first word, so a statement whose key equals that word, like `stop`
    // or `filter`, needs no branch below, and adding another of that sort takes just a table row.
    // A finished key passes through unchanged too: "max-bars" given as the first word finds its
    // row.
    std::string key(first);
    // `max` opens several statements, so the next word decides. The last inner branch takes
    // whatever is not listed: in `max 20 positions` the second word is `20`, which leads to
    // "max-positions", the same row as `max positions 20`. An empty second word ends there as
    // well, so a lone `max` still gets an answer. `scale` in here belongs to `max scale outs`; a
    // statement that itself starts with `scale` is handled by the outer chain and becomes
    // "scale-out".
    if (first == "max") {
        // Whole words are compared because `positions` and `position` differ by one letter but
        // mean different things: a number of slots against a cap on one holding's value. A test on
        // the beginning of the word could send one to the other's row.
        if (second == "bars") key = "max-bars";
        else if (second == "positions") key = "max-positions";
        else if (second == "position") key = "max-position";
        else if (second == "adds") key = "max-adds";
        else if (second == "scale") key = "max-scale-outs";
        else key = "max-positions";
    } else if (first == "rank") key = "rank";
    else if (first == "scale") key = "scale-out";
    else if (first == "flat") key = "flat-at-close";
    else if (first == "same_bar") key = "same-bar";
    // The loop takes each row by reference because its address is returned: with a copy, the
    // pointer would lead to a local that is gone on return. The first match wins, so a second row
    // with the same key would never be found. The keys spelled in the chain above must equal those
    // in the table letter for letter; a mismatch compiles and simply finds nothing.
    for (const auto& d : statementDocs())
        if (d.key == key) return &d;
    // Null is the ordinary answer for a word that has no row, not a failure, so callers must test
    // the pointer before reading through it.
    return nullptr;
}

// Covers words that stand inside a statement or ahead of the script's block, while words that open
// a statement have their rows in statementDocs. The table has the same one-time construction and
// lifetime as that one.
const std::vector<KeywordDoc>& keywordDocs() {
    // A row gives the word to look up, a usage, its meaning and examples. Each word has one row
    // even when it has two uses, so the text must cover both: `of` names the trail's extreme in
    // `trail 3 * atr(22) of high` and a share in `size 5% of equity`, and `in` gives a param its
    // range or tests a value against one. A second row for the other use would never be reached,
    // since the lookup stops at the first match.
    static const std::vector<KeywordDoc> table = {
        {"language", "language 1", "The language version line, before the header.", {{"language 1", "version 1"}}},
        {"strategy", "strategy \"Name\" {", "Opens a strategy script.", {{"strategy \"Trend\" {", "a strategy named Trend"}}},
        {"and", "a and b", "True when both hold; false wins over unknown.", {{"a and b", "both"}}},
        {"or", "a or b", "True when either holds; true wins over unknown.", {{"a or b", "either"}}},
        {"not", "not a", "The opposite; not unknown is unknown.", {{"not a", "negation"}}},
        {"except", "universe … except …", "Removes securities from a universe.", {{"except symbols(\"XOM\")", "leave out a ticker"}}},
        {"when", "enter long when COND", "Introduces the condition of enter, exit, add and scale out.", {{"exit when COND", "a condition"}}},
        {"by", "rank by EXPR", "Part of `rank by`.", {{"rank by roc(close, 20)", "the score"}}},
        {"of", "trail 10% of high", "The trail's extreme, or a share of equity.", {{"trail 3 * atr(22) of high", "the highest high"}, {"size 5% of equity", "a share of equity"}}},
        {"in", "x in lo..hi", "A param's range, or a range test that includes both ends.", {{"time in 9:30..10:30", "a range test"}, {"param n = 5 in 1..10", "a range"}}},
        {"step", "param n = 5 in 1..10 step 1", "The grid step of a param.", {{"step 5", "grid spacing"}}},
        {"long", "enter long when …", "The long side.", {{"enter long when COND", "long entries"}}},
        {"short", "enter short when …", "The short side.", {{"enter short when COND", "short entries"}}},
        {"per", "size risk 1% per stop", "Risk per distance, or slots per group.", {{"max positions 3 per sector", "per group"}}},
        {"with", "universe stocks with sector(\"Energy\")", "Refines a universe by sector, industry or exchange.", {{"with exchange(\"NASDAQ\")", "an exchange"}}},
        {"all", "universe all", "Every stock and ETF.", {{"universe all", "stocks and ETFs"}}},
        {"stocks", "universe stocks", "Every stock.", {{"universe stocks", "stocks"}}},
        {"etfs", "universe etfs", "Every ETF.", {{"universe etfs", "ETFs"}}},
        {"crypto", "universe crypto", "Every coin.", {{"universe crypto", "coins"}}},
        {"futures", "universe futures", "Every futures chain.", {{"universe futures", "futures"}}},
        {"forex", "universe forex", "Every currency pair.", {{"universe forex", "currency pairs"}}},
        {"members", "members(\"SYN500\")", "The index's members on each date.", {{"members(\"SYN500\")", "point-in-time membership"}}},
        {"symbols", "symbols(\"SPY\", \"TLT\")", "The securities carrying these tickers on each date.", {{"symbols(\"SPY\")", "one ticker"}}},
        {"sector", "sector(\"Energy\")", "A sector refinement, or a group for `per`.", {{"with sector(\"Energy\")", "a sector"}}},
        {"industry", "industry(\"Banks\")", "An industry refinement, or a group for `per`.", {{"with industry(\"Banks\")", "an industry"}}},
    };
    // Some texts hold characters such as `…`, which takes three bytes in UTF-8, so a string's size
    // in bytes is more than its width on screen, and cutting it at a byte count can split a
    // character.
    return table;
}

// Looks up one word with no key mapping in between: `by` finds its row, `rank by` passed as a
// whole finds nothing. A word that opens a statement, such as `stop`, gives null here and is found
// by statementDoc, so a caller that does not know where a word stands has to try both lookups.
const KeywordDoc* keywordDoc(std::string_view word) {
    for (const auto& d : keywordDocs())
        if (d.word == word) return &d;
    return nullptr;
}

// Has no lookup by name beside it in this file; a caller goes through the rows, which come in a
// fixed order and pair a unit's name with its explanation.
const std::vector<UnitDoc>& unitDocs() {
    // Two of the texts tell how a written value relates to its number. `5%` is 0.05, so a plain 5
    // compared with a Percent means 500%, which is the case the PERCENT_SCALE message spells out.
    // `9:30` is 9 × 60 + 30 = 570 minutes after midnight, and TIME_SCALE asks for the clock form
    // instead of such a number. Keep these texts and those messages in step.
    static const std::vector<UnitDoc> table = {
        {"Bool", "A condition: true, false or unknown."},
        {"Number", "A plain number."},
        {"Percent", "A fraction: 0.05 is 5%. Written `5%`."},
        {"Count", "A whole number of things or bars."},
        {"Price", "A price in the security's own currency, in the basis of the bar it is for."},
        {"Volume", "Units traded."},
        {"Dollars", "Price × volume: turnover in the security's currency."},
        {"Time", "A time of day in minutes after midnight, written `9:30`."},
    };
    return table;
}

// The catalogue of diagnostic codes, each with a short title, a severity and a message pattern.
// The severity is a word in capitals here, whereas a reported diagnostic carries a core::Severity
// value, so comparing the two needs a conversion. The code is what ties a row to a reported
// diagnostic: the finished message often differs from the pattern because its placeholders have
// been filled.
const std::vector<DiagnosticDoc>& diagnosticDocs() {
    static const std::vector<DiagnosticDoc> table = {
        {"LINE_ENDINGS", "Line ends with a carriage return", "ERROR", "this line ends with a carriage return alone: save the script with line feeds"},
        {"STRAY_CHARACTER", "Character not in the language", "ERROR", "`{c}` isn't part of the language"},
        {"SEMICOLON", "Semicolon between statements", "ERROR", "`;` isn't used: put each statement on its own line"},
        {"UNTERMINATED_STRING", "Unclosed quoted name", "ERROR", "this string has no closing `\"` on its line"},
        {"BAD_NUMBER", "Number the language can't read", "ERROR", "`{text}` isn't a number the language reads"},
        {"STRING_NOT_ALLOWED", "Quoted name out of place", "ERROR", "a quoted name belongs in a call such as `close(\"SPY\")` or `members(\"SYN500\")`"},
        {"NO_HEADER", "Script without a strategy or scan line", "ERROR", "a script starts with `strategy \"Name\" {` or `scan \"Name\" {`"},
        {"UNSUPPORTED_LANGUAGE", "Newer language version", "ERROR", "this engine reads language 1; the script asks for language {n}"},
        {"LANGUAGE_PLACE", "Language line out of place", "ERROR", "`language` comes once, before the `strategy` or `scan` line"},
        {"MISSING_NAME", "Strategy or scan without a name", "ERROR", "`{kind}` needs a name in double quotes, as in `{kind} \"Trend\" {`"},
        {"MISSING_BRACE", "Missing opening brace", "ERROR", "expected `{` after the name, on the same line"},
        {"UNCLOSED_BLOCK", "Block never closed", "ERROR", "the block opened here is never closed with `}`"},
        {"TEXT_AFTER_BLOCK", "Text after the closing brace", "ERROR", "nothing but comments may follow the closing `}`"},
        {"SYNTAX_ERROR", "Unexpected word or sign", "ERROR", "expected {what} after `{previous}`"},
        {"UNKNOWN_STATEMENT", "Unknown statement", "ERROR", "`{word}` can't start a statement"},
        {"BINDING_NEEDS_EQUALS", "Binding without an equals sign", "ERROR", "`{name}` followed by `(` reads as a call: write `{name} = (…)` to bind a name"},
        {"UNBALANCED", "Bracket never closed", "ERROR", "`{opener}` is never closed"},
        {"NESTING_TOO_DEEP", "Formula nested too deep", "ERROR", "brackets nest more than 64 deep, or a formula is more than 1000 operations deep"},
        {"SCRIPT_TOO_LARGE", "Script too large", "ERROR", "the script is larger than 1 MB"},
        {"EQUALS_IN_EXPRESSION", "Equals sign in a comparison", "ERROR", "`=` binds a name; to compare, write `==`"},
        {"CHAINED_COMPARISON", "Chained comparison", "ERROR", "comparisons don't chain: write `a < b and b < c`"},
        {"NOT_IN_SCAN", "Strategy statement in a scan", "ERROR", "`{statement}` belongs in a strategy: a scan lists the members that pass its filters"},
        {"DUPLICATE_STATEMENT", "Statement set twice", "ERROR", "`{statement}` is already set on line {n}"},
        {"UNKNOWN_NAME", "Unknown name", "ERROR", "unknown name `{word}`; did you mean `{suggestion}`?"},
        {"UNKNOWN_FUNCTION", "Unknown function", "ERROR", "unknown function `{word}`; did you mean `{suggestion}`?"},
        {"NOT_A_FUNCTION", "Binding called as a function", "ERROR", "`{word}` is a binding, not a function"},
        {"FUNCTION_NEEDS_CALL", "Function used without a call", "ERROR", "`{word}` is a function: call it, as in `{usage}`"},
        {"RESERVED_NAME", "Name reserved by the language", "ERROR", "`{word}` is one of the language's own words: choose another name"},
        {"DUPLICATE_NAME", "Name given twice", "ERROR", "`{word}` is already a name in this script (line {n})"},
        {"DUPLICATE_PARAM", "Param declared twice", "ERROR", "param `{word}` is already declared on line {n}"},
        {"CYCLE", "Name that depends on itself", "ERROR", "`{word}` depends on itself: {a} → {b} → {a}"},
        {"UNUSED_PARAM", "Unused param", "WARNING", "param `{word}` isn't used"},
        {"TYPE_MISMATCH", "Value where a condition belongs", "ERROR", "`{context}` needs a condition (true or false), but `{expr}` is a {unit}"},
        {"UNIT_MISMATCH", "Comparison of different units", "ERROR", "can't compare a {unit} with a {unit}: `{expr}`"},
        {"PERCENT_SCALE", "Plain number compared with a percent", "WARNING", "`{expr}` is a Percent, so `{n}` means {n × 100}%: write `{n}%`"},
        {"TIME_SCALE", "Time of day written as a number", "WARNING", "`{expr}` is a time of day: write times as `9:30`"},
        {"PERCENT_OF_PERCENT", "Percent sign on a percent", "ERROR", "`{word}` is already a Percent: drop the `%`"},
        {"WRONG_ARGUMENTS", "Wrong number of arguments", "ERROR", "`{f}` takes {count} ({usage}); it got {m}"},
        {"NOT_CONSTANT", "Value per bar where a number belongs", "ERROR", "{what} must be a number or a param, not a value per bar"},
        {"WINDOW_NOT_WHOLE", "Bar count that isn't whole", "ERROR", "{what} is a whole number of bars, not {value}"},
        {"WINDOW_TOO_SMALL", "Too few bars for the function", "ERROR", "`{f}` needs at least {k} bars"},
        {"LOOKAHEAD", "Offset that reads a later bar", "ERROR", "`{expr}` would read a later bar: offsets count back and must be 0 or more"},
        {"TICKER_ARG", "Series without a quoted ticker", "ERROR", "`{series}` takes one ticker in double quotes, as in `{series}(\"SPY\")`"},
        {"POSITION_ONLY", "Bars held outside a position", "ERROR", "`bars_held` is only known for a held position: use it in exit, add, scale out, stop, target or trail"},
        {"NESTED_TIMEFRAME", "Timeframe inside another", "ERROR", "`{inner}` can't be used inside `{outer}`"},
        {"NEEDS_SECURITY", "Condition without a security", "ERROR", "a condition has no security of its own: name a ticker, as in `close(\"SPY\")`"},
        {"STOP_UNITS", "Stop or target without a unit", "ERROR", "write `{statement} 5%` for a share of the entry price or `{statement} $5` for a price distance"},
        {"SIZE_UNITS", "Size without a unit", "ERROR", "write `size 5%` for a share of equity, `size $10000` for an amount or `size 100 shares`"},
        {"PCT_OUT_OF_RANGE", "Share outside 0% to 100%", "ERROR", "{what} is a share above 0% and at most 100%"},
        {"PARAM_UNITS", "Param mixing kinds of number", "ERROR", "a param's default and range use one kind of number: plain, percent, money or time"},
        {"PARAM_RANGE", "Param default outside its range", "ERROR", "the default {d} lies outside {lo}..{hi}"},
        {"PARAM_NOT_LITERAL", "Param value that isn't a number", "ERROR", "a param's value is a number, as in `param len = 20 in 10..50 step 5`"},
        {"MISSING_UNIVERSE", "Missing universe", "ERROR", "a {kind} needs a `universe`, as in `universe all`"},
        {"MISSING_ENTRY", "Strategy that never enters", "ERROR", "the strategy never enters: add `enter long when …`"},
        {"NO_EXIT", "Nothing closes a position", "WARNING", "nothing closes a position: add `exit when …`, a stop, a target, a trail, `max bars` or `rebalance`"},
        {"EQUAL_WEIGHT_NEEDS_SLOTS", "Equal weight without a position count", "ERROR", "`equal weight` splits equity over `max N positions`: add it, as in `size equal weight, max 10 positions`"},
        {"DEFAULT_SIZE", "No size given", "WARNING", "no `size`: each position gets a tenth of equity (equal weight, max 10 positions)"},
        {"SCALE_OUT_MIXED", "Scale-out by levels and by condition", "ERROR", "scale out either at profit levels or when a condition holds, not both"},
        {"SCALE_OUT_TOO_MUCH", "Scale-out of more than the position", "ERROR", "the scale-out steps sell {p}% of the position; at most 100%"},
        {"ENTRY_NEEDS_NEXT_BAR", "Limit or stop entry at the same close", "ERROR", "a limit or stop entry waits for the next bar, so it can't fill at `same_close_approx`"},
        {"SETTING_UNUSED", "Setting with nothing to apply to", "WARNING", "`{statement}` has nothing to apply to: the script has no {what}"},
        {"REBALANCE_NEEDS_RANK", "Rebalance without a ranking", "WARNING", "`rebalance` holds the best-ranked candidates: add `rank by …` to say which are best"},
        {"KEEP_BELOW_SLOTS", "Keep below the positions held", "WARNING", "`keep top {k}` is below the {n} positions held, so it keeps nothing the ranking wouldn't"},
        {"COIN_SHORT_ONLY", "Short entry on coins", "WARNING", "coins aren't sold short: `enter short` never trades in a `crypto` universe"},
        {"INTRADAY_ONLY", "Intraday series on daily bars", "WARNING", "`{word}` counts intraday bars, and the open data has daily bars: it is unknown there"},
        {"UNKNOWN_TICKER", "Ticker not in the open data", "WARNING", "no security has the ticker `{t}` in the open data"},
        {"UNKNOWN_INDEX", "Index not in the open data", "WARNING", "the open data has no index `{x}`"},
        {"UNKNOWN_SERIES", "Series not in the open data", "WARNING", "the open data has no series `{x}`"},
        {"UNKNOWN_GROUP", "Sector, industry or exchange not in the open data", "WARNING", "the open data has no {sector/industry/exchange} `{x}`"},
        {"TOO_MANY_PROBLEMS", "More problems follow", "WARNING", "more problems follow: fix these first"},
    };
    // Some of this wording is also written out where the diagnostic is made: `analyse` has its own
    // SCRIPT_TOO_LARGE and TOO_MANY_PROBLEMS texts and `checkCondition` its own NEEDS_SECURITY
    // text. Nothing links the copies, so a new wording has to go into both. `checkCondition` also
    // compares the codes UNUSED_PARAM and UNKNOWN_NAME by spelling and looks for a message that
    // starts with "`filter` needs a condition", the TYPE_MISMATCH pattern with its context filled
    // in. The "1 MB" in the size message follows from kMaxScript and changes with it.
    return table;
}

}  // namespace qm::engine::lang
