#pragma once
// How the texts of the language reference are drawn: the inline Markdown of one text (emphasis,
// strong, strikethrough, code spans and links) as styled runs with every other character kept as
// written, strategy source cut into coloured tokens, and which columns of a table must wrap.
// Everything here is pure and may run on any thread.
#include <QString>
#include <set>
#include <string>
#include <vector>

#include "kit/Editor/SyntaxToken.h"

namespace qm::kit {

// One stretch of text with one style.
struct DocRun {
    QString text;
    bool italic = false;
    bool bold = false;
    bool strike = false;
    bool code = false;
    QString link{};  // the address of a link; empty outside links

    friend bool operator==(const DocRun&, const DocRun&) = default;
};

namespace DocText {

// The text's inline Markdown as runs; block syntax ("#", "-", ">", indents), line breaks and runs
// of spaces stay as written. A text the parser cannot take (broken UTF-16, nesting too deep) comes
// back whole as one plain run. Adjacent runs always differ in style; an empty text gives no runs.
std::vector<DocRun> inlineRuns(const QString& text);
// A sentence from elsewhere (the engine's) as runs: each `word` between a pair of backticks a code
// run without its backticks, every other character as written, no other Markdown read; a lone
// backtick stays as it is, and a pair with nothing between them is no code.
std::vector<DocRun> codeSpans(const QString& text);
// The characters the runs show, without their styles.
QString plainText(const std::vector<DocRun>& runs);
// Rich text for a label: white space kept, code spans in `codeFamily`, links as anchors.
QString html(const std::vector<DocRun>& runs, const QString& codeFamily);

// The source's tokens that fit inside it, in the order found; a later token's colour wins where
// two overlap.
std::vector<SyntaxToken> highlighted(const QString& source);

// The body columns holding a cell of more than `wrapAbove` user-perceived characters (counted in
// the raw text, Markdown characters included); the header is not examined.
inline constexpr int wrapAbove = 60;
std::set<int> wrappingColumns(const std::vector<std::vector<std::string>>& rows);

}  // namespace DocText

}  // namespace qm::kit
