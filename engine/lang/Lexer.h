#pragma once
// The lexer: script text to tokens with UTF-8 byte ranges. It agrees with the editor's tokenizer on
// where every token starts and ends, and adds values and lexical problems.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/Diagnostic.h"

namespace qm::engine::lang {

enum class Tok : uint8_t {
    Word, Number, Percent, Money, Time, String, Comment,
    Plus, Minus, Star, Slash, Lt, Le, Gt, Ge, EqEq, Eq, Ne, DotDot,
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Comma,
    Newline,  // a line feed
    Bad,      // a character that is not part of the language (already reported)
    End,
};

struct Token {
    Tok kind = Tok::End;
    uint32_t start = 0;
    uint32_t end = 0;
    double value = 0;     // numbers: the value (percent ÷ 100, time in minutes)
    bool pct = false;     // a word written `x%`
    bool closed = true;   // strings: has its closing quote
    bool badNumber = false;
};

// A problem before lines and columns are known.
struct Problem {
    core::Severity severity = core::Severity::error;
    std::string code;
    std::string message;
    uint32_t start = 0;
    uint32_t end = 0;
};

// Line starts of a text, for 1-based lines and columns (columns count Unicode scalars).
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    int64_t line(uint32_t offset) const;  // 1-based
    int64_t col(uint32_t offset) const;   // 1-based, in scalars
    uint32_t lineStart(int64_t line) const;
    uint32_t lineEnd(int64_t line) const;  // the offset of its line feed, or the text's end
    core::Span span(uint32_t start, uint32_t end) const;

private:
    // UTF-8 continuation bytes before `offset` (at most the text's size).
    uint32_t continuationsBefore(uint32_t offset) const;

    std::string_view text_;
    std::vector<uint32_t> starts_;
    // Continuation bytes before every 64th byte, so that a column on a long line costs no scan of
    // the line (a script of one long line with many problems stays linear).
    std::vector<uint32_t> continuations_;
};

struct Lexed {
    std::vector<Token> tokens;  // ends with one End token
    std::vector<Problem> problems;
};

Lexed lex(std::string_view text);

// The text of a word token (without a trailing `%`), of a string (without its quotes), or of any token.
std::string_view wordText(std::string_view text, const Token& t);
std::string_view stringText(std::string_view text, const Token& t);
std::string_view tokenText(std::string_view text, const Token& t);
std::string_view tokName(Tok k);  // "`(`" and the like, for messages

}  // namespace qm::engine::lang
