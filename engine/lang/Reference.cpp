/*
 * Turns a small subset of Markdown into typed document blocks and assembles the reference topics
 * from it. referenceTopics builds everything once, on first use, from fixed topic texts plus one
 * language page. That page is first written as Markdown from the documentation tables and then
 * read back by parseMarkdown, so whatever the generator emits has to stay within what the parser
 * recognises. Blank lines matter on both sides, because they are what ends a list or separates two
 * paragraphs.
 */
#include "engine/lang/Reference.h"

#include <cctype>

#include "engine/lang/Assist.h"
#include "engine/lang/Docs.h"
#include "engine/lang/ReferenceText.h"
#include "engine/lang/Words.h"

namespace qm::engine::lang {

namespace {

// Strips spaces and tabs from both ends, and a carriage return from the right end only, so text
// with CRLF line ends parses the same once it is split on the newline.
std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

// Makes a heading id from its text: letters and digits are lowercased, and each run of other
// characters becomes one dash, with none at either end. "Run Settings, again!" gives
// "run-settings-again". Text with no usable character gives "section", so the result is never
// empty.
std::string slug(std::string_view text) {
    std::string s;
    for (char c : text) {
        // The cast is needed because isalnum and tolower are undefined for negative values, which
        // bytes of UTF-8 text can be where char is signed.
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) s += static_cast<char>(std::tolower(u));
        else if (!s.empty() && s.back() != '-') s += '-';
    }
    while (!s.empty() && s.back() == '-') s.pop_back();
    return s.empty() ? "section" : s;
}

// Splits one table row into trimmed cells. One outer pipe is removed at each end first, otherwise
// "| a | b |" would yield empty cells around "a" and "b". A pipe between backticks belongs to the
// cell, so "| `x | y` | z |" has two cells; the backticks stay in the text, and a backslash does
// not escape a pipe.
std::vector<std::string> cells(std::string_view line) {
    std::string l = trim(line);
    if (!l.empty() && l.front() == '|') l.erase(0, 1);
    if (!l.empty() && l.back() == '|') l.pop_back();
    std::vector<std::string> out;
    std::string cur;
    bool code = false;
    for (char c : l) {
        if (c == '`') code = !code;
        if (c == '|' && !code) { out.push_back(trim(cur)); cur.clear(); }
        else cur += c;
    }
    // The last cell has no pipe after it, so it is added here; an empty row therefore still
    // returns one empty cell.
    out.push_back(trim(cur));
    return out;
}

// Recognises "- ", "* " and "1. " markers after optional spaces. The outputs are written only on
// success. textAt indexes the line as passed, indentation included, so callers must cut the same
// untrimmed string: for "  12. abc" it is 6.
bool isListItem(std::string_view l, bool& ordered, size_t& textAt) {
    size_t i = 0;
    while (i < l.size() && l[i] == ' ') ++i;
    // Requiring the space after the marker keeps a line that opens with "**bold**" from being
    // taken for a list item.
    if (i + 1 < l.size() && (l[i] == '-' || l[i] == '*') && l[i + 1] == ' ') { ordered = false; textAt = i + 2; return true; }
    size_t j = i;
    while (j < l.size() && std::isdigit(static_cast<unsigned char>(l[j]))) ++j;
    if (j > i && j + 1 < l.size() && l[j] == '.' && l[j + 1] == ' ') { ordered = true; textAt = j + 2; return true; }
    return false;
}

}  // namespace

// Walks the lines once, choosing a block type from the start of the current line; each branch
// consumes its own lines and leaves i on the first one it did not use. Inline marks such as
// backticks and asterisks are left in the block text.
std::vector<core::DocBlock> parseMarkdown(std::string_view md) {
    std::vector<std::string> lines;
    {
        size_t s = 0;
        // The bound is inclusive so the text after the last newline is always stored, even when
        // empty. Empty input gives one blank line and hence no blocks.
        while (s <= md.size()) {
            size_t e = md.find('\n', s);
            if (e == std::string_view::npos) e = md.size();
            lines.emplace_back(md.substr(s, e - s));
            s = e + 1;
        }
    }
    std::vector<core::DocBlock> out;
    size_t i = 0;
    auto blank = [&](size_t k) { return trim(lines[k]).empty(); };
    while (i < lines.size()) {
        const std::string& l = lines[i];
        if (blank(i)) { ++i; continue; }
        std::string t = trim(l);
        if (t.rfind("```", 0) == 0) {
            std::string lang = trim(t.substr(3));
            std::string body;
            ++i;
            // Code lines are copied untrimmed to keep their indentation. A missing closing fence
            // lets the block run to the end of the input.
            while (i < lines.size() && trim(lines[i]).rfind("```", 0) != 0) {
                if (!body.empty()) body += '\n';
                body += lines[i];
                ++i;
            }
            // Steps over the closing fence; after an unclosed block i ends up one past the line
            // count, which the outer loop condition tolerates.
            ++i;
            out.push_back(core::DocBlock::code(lang, body));
            continue;
        }
        if (t[0] == '#') {
            size_t level = 0;
            while (level < t.size() && t[level] == '#') ++level;
            std::string text = trim(t.substr(level));
            std::string id;
            size_t brace = text.rfind("{#");
            // A trailing "{#id}" sets the anchor explicitly and is cut from the visible text. For
            // "Scripts {#scripts}" the brace is at 8 and the size is 18, so the id is the 18 - 8 -
            // 3 = 7 characters from position 10.
            if (brace != std::string::npos && text.back() == '}') {
                id = text.substr(brace + 2, text.size() - brace - 3);
                text = trim(text.substr(0, brace));
            } else {
                id = slug(text);
            }
            out.push_back(core::DocBlock::heading(static_cast<int64_t>(level), text, id));
            ++i;
            continue;
        }
        if (t[0] == '|') {
            core::DocBlock b;
            b.type = core::DocBlock::Type::table;
            b.header = cells(t);
            ++i;
            // The separator row is optional: it is skipped when present, and without it the next
            // pipe line is already data.
            if (i < lines.size() && trim(lines[i]).find("---") != std::string::npos) ++i;
            while (i < lines.size() && !blank(i) && trim(lines[i])[0] == '|') b.rows.push_back(cells(lines[i++]));
            out.push_back(b);
            continue;
        }
        bool ordered = false;
        size_t at = 0;
        if (isListItem(l, ordered, at)) {
            core::DocBlock b;
            b.type = core::DocBlock::Type::list;
            // The first item decides whether the whole list is ordered; the markers of later items
            // are not consulted.
            b.ordered = ordered;
            // Only a blank line ends a list. Indented items join the same flat list, and any other
            // line, even one starting with "#", continues the item before it.
            while (i < lines.size() && !blank(i)) {
                bool o2 = false;
                size_t at2 = 0;
                if (isListItem(lines[i], o2, at2)) {
                    // An item is itself a sequence of blocks; here it always holds a single
                    // paragraph, which continuation lines extend.
                    b.items.push_back({core::DocBlock::paragraph(trim(lines[i].substr(at2)))});
                } else if (!b.items.empty()) {
                    b.items.back().back().text += " " + trim(lines[i]);
                }
                ++i;
            }
            out.push_back(b);
            continue;
        }
        // The first line is taken without further tests, which guarantees that the outer loop
        // advances.
        std::string para = t;
        ++i;
        while (i < lines.size() && !blank(i)) {
            std::string n = trim(lines[i]);
            bool o2;
            size_t a2;
            // A line that would open another block ends the paragraph without being consumed, so
            // the outer loop handles it next. Indexing n[0] relies on the blank check in the loop
            // condition.
            if (n[0] == '#' || n[0] == '|' || n.rfind("```", 0) == 0 || isListItem(lines[i], o2, a2)) break;
            para += " " + n;
            ++i;
        }
        out.push_back(core::DocBlock::paragraph(para));
    }
    return out;
}

namespace {

// Writes one example heading with a fixed anchor, followed by the script in a fence. Empty text
// leaves just the heading. A newline is added when the script lacks one, since the closing fence
// is recognised only at the start of a line.
std::string exampleSection(std::string_view text, const char* id, const char* title) {
    std::string s = "### " + std::string(title) + " {#" + id + "}\n\n";
    if (!text.empty()) s += "```qlm\n" + std::string(text) + (text.back() == '\n' ? "" : "\n") + "```\n\n";
    return s;
}

}  // namespace

// Sections built in loops follow the documentation tables; the prose and the sample script between
// them are literals that must be edited by hand when the language changes. Headings carry explicit
// anchors, so an id depends on the table key or name passed to anchorId and not on slug.
std::string languageMarkdown() {
    std::string md;
    md += "# Language {#language}\n\n";
    md += "Scripts are short blocks of statements, one per line, evaluated at the close of every bar for every security "
          "of the universe. This reference is generated from the checker's own tables.\n\n";
    md += "## Scripts {#scripts}\n\n";
    md += "A script is a strategy (`strategy \"Name\" {`) or a scan (`scan \"Name\" {`), optionally after `language 1`. "
          "Its leading comment lines are its summary. A statement continues onto the next line only while a `(` or `[` is open.\n\n";
    md += "```qlm\n// Hold the strongest names while they trade above their moving average.\nlanguage 1\nstrategy \"New strategy\" {\n"
          "  universe   all\n  trend      sma(close, lookback)\n  enter long when close > trend\n  rank by    roc(close, 20)\n"
          "  size       equal weight, max 10 positions\n  exit when  close < trend\n  fill       next_open\n"
          "  param      lookback = 50 in 20..200 step 10\n}\n```\n\n";
    md += "## Statements {#statements}\n\n";
    for (const auto& d : statementDocs()) {
        md += "### " + std::string(d.heading) + " {#" + anchorId("statement", d.key) + "}\n\n";
        md += std::string(d.summary) + " Line results: " + std::string(d.lineResults) + " Default: " + std::string(d.defaultText) + "\n\n";
        md += "| Form | What it does |\n|---|---|\n";
        // The backticks around the form also protect it in cells: a pipe inside a form does not
        // split the row. The description has no such protection.
        for (const auto& f : d.forms) md += "| `" + std::string(f.form) + "` | " + std::string(f.what) + " |\n";
        md += "\n";
    }
    md += "## Expressions {#expressions}\n\n";
    md += "Precedence, loosest first: `or`; `and`; `not`; comparisons and `in`; `+ -`; `* /`; unary `- +`; offsets `[k]`. "
          "Unknown values propagate; where a condition gates an action, unknown counts as “does not hold”.\n\n";
    md += "**Exact comparisons.** Prices are exact decimals, and window sums of prices and volumes are kept exact, so "
          "`sma(close, 1)` equals `close`, a close equal to its average compares equal (`>` is false, `>=` true) and a "
          "window of zero volumes sums to 0. A ratio of two prices (or two volumes), as `close / close[5]`, `roc` and "
          "`ibs`, is divided from the stored values, so ratios equal as fractions are equal numbers and tie in a rank, "
          "where the lower security id goes first.\n\n";
    md += "**Crosses.** `crosses_above(a, b)` and `crosses_below(a, b)` are unknown on a bar where the previous value of "
          "`a` or `b` is unknown; the same condition written out with `and` follows the three-valued logic and may be "
          "false there.\n\n";
    md += "**Smoothers** (`ema` and what is built on it, `rsi`, `atr`, `kama`) are seeded over their first n known "
          "values: an unknown value among them starts the seed again. Once seeded, a smoother keeps its state over an "
          "unknown input.\n\n";
    md += "**Defaulted inputs lend no unit.** A function whose input is left out has the unit it has with that input "
          "written: `rsi()` is a Number like `rsi(close, 14)`, `volatility()` a Percent like `volatility(close, 20)`.\n\n";
    md += "**Named tickers are resolved by date**, like `symbols(...)`: `close(\"T\")` on a bar reads the security "
          "that carried T on that bar's day, and is unknown where none did; what is computed from it runs on that "
          "security's own bars.\n\n";
    md += "**Timeframes complete by the exchange's calendar.** A week or a month is complete at the close of its last "
          "trading day, a session at its scheduled last bar; a security that misses that day or bar gets the completed "
          "period at its next bar, never earlier. A date on which only a handful of an exchange's securities trade (a "
          "thin date) is not a trading day of it.\n\n";
    for (const auto& k : keywordDocs()) {
        md += "### " + std::string(k.word) + " {#" + anchorId("keyword", k.word) + "}\n\n" + std::string(k.summary) + "\n\n";
        md += "| Form | What it does |\n|---|---|\n";
        for (const auto& f : k.forms) md += "| `" + std::string(f.form) + "` | " + std::string(f.what) + " |\n";
        md += "\n";
    }
    md += "## Units {#units}\n\n";
    for (const auto& u : unitDocs())
        md += "### " + std::string(u.name) + " {#" + anchorId("unit", u.name) + "}\n\n" + std::string(u.summary) + "\n\n";
    md += "## Series {#series}\n\n";
    for (const auto& s : seriesWords()) {
        md += "### " + std::string(s.name) + " {#" + anchorId("series", s.name) + "}\n\n" + std::string(s.help) + " Unit: " +
              std::string(unitName(s.unit)) + ". Ticker: " + (s.tickerArg ? "optional, as in `" + std::string(s.name) + "(\"SPY\")`." : "none.") +
              "\n\n";
    }
    md += "## Functions {#functions}\n\n";
    for (const auto& f : functions()) {
        md += "### " + std::string(f.name) + " {#" + anchorId("function", f.name) + "}\n\n";
        md += "`" + f.usage(true) + "` → " + std::string(f.unitText) + ". " + std::string(f.help) + "\n\n";
        md += "- Definition: " + std::string(f.definition) + "\n";
        // The span "timeframe" stands alone, while any other span text is followed by the unit, so
        // "14" would read "14 bars".
        md += "- Looks back: " + std::string(f.spanText) + (f.spanText == "timeframe" ? "" : " bars") + "\n";
        if (f.ownBars) md += "- Reads its own bars; it takes no ticker.\n";
        md += "\n";
    }
    md += "## Diagnostics {#diagnostics}\n\n";
    // Any severity other than "ERROR" is shown as a warning.
    for (const auto& d : diagnosticDocs())
        md += "### " + std::string(d.title) + " {#" + anchorId("diagnostic", d.code) + "}\n\n" +
              (d.severity == "ERROR" ? "Error" : "Warning") + " `" + std::string(d.code) + "`: " + std::string(d.message) +
              "\n\n";
    md += "## Examples {#examples}\n\n";
    md += exampleSection(exampleText::rsi2Pullback, "example-rsi2-pullback", "rsi2_pullback");
    md += exampleSection(exampleText::downDaysOvertuned, "example-down-days-overtuned", "down_days_overtuned");
    md += exampleSection(exampleText::maTrend, "example-ma-trend", "ma_trend");
    md += exampleSection(exampleText::momentumRotation, "example-momentum-rotation", "momentum_rotation");
    md += exampleSection(exampleText::oversoldAboveTrend, "example-oversold-above-trend", "scans/oversold_above_trend");
    return md;
}

// Returns the same object on every call. The static is initialised on the first call, which C++
// guarantees happens once even with concurrent callers, so later changes to the tables would not
// show up.
const core::ReferenceResult& referenceTopics() {
    static const core::ReferenceResult result = [] {
        core::ReferenceResult r;
        auto add = [&](std::string id, std::string title, std::string md) {
            core::ReferenceTopic t;
            t.id = std::move(id);
            t.title = std::move(title);
            // Parsing has to come before the move on the next line, which gives the source text
            // away to the topic.
            t.blocks = parseMarkdown(md);
            t.markdown = std::move(md);
            r.topics.push_back(std::move(t));
        };
        // Topics keep the order of these calls.
        add("start", "Getting Started", std::string(referenceText::start));
        add("results", "Reading a Run", std::string(referenceText::results));
        add("settings", "Run Settings", std::string(referenceText::settings));
        add("research", "Is This Result Luck?", std::string(referenceText::research));
        add("language", "Language", languageMarkdown());
        add("import", "Importing Data", std::string(referenceText::importData));
        add("orders", "Next-Day Orders", std::string(referenceText::orders));
        add("live", "Trading It Live", std::string(referenceText::live));
        add("verification", "How It’s Checked", std::string(referenceText::verification));
        return r;
    }();
    return result;
}

}  // namespace qm::engine::lang
