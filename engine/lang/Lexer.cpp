/*
 * Cuts script text into tokens in one pass from left to right and turns byte offsets into lines
 * and columns. The lexer does not stop at bad input: it records a problem, emits a token where one
 * helps the parser, and moves on by at least one byte. Tokens hold offsets and values but no text,
 * so the helpers at the end cut a token's text out of the same script again. LineIndex is built
 * separately from that text and answers position questions by binary search and block counts.
 */
#include "engine/lang/Lexer.h"

#include <algorithm>
#include <charconv>

namespace qm::engine::lang {

namespace {
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
    starts_.push_back(0);
    continuations_.reserve(text.size() / 64 + 1);
    uint32_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i % 64 == 0) continuations_.push_back(seen);
        if (text[i] == '\n') starts_.push_back(static_cast<uint32_t>(i + 1));
        seen += isContinuationByte(text[i]);
    }
    // The loop stops before the text's end, so a text of exactly 128 bytes gets its third entry
    // here. Without it the offset 128 would look up block 2 beyond the table; an empty text
    // likewise gets its one entry.
    if (text.size() % 64 == 0) continuations_.push_back(seen);
}

// Starts from the stored count of the block and scans at most 63 bytes further: offset 130 takes
// entry 2 and looks at bytes 128 and 129. The offset must not exceed the text's size.
uint32_t LineIndex::continuationsBefore(uint32_t offset) const {
    const size_t block = offset / 64;
    uint32_t n = continuations_[block];
    for (size_t i = block * 64; i < offset; ++i) n += isContinuationByte(text_[i]);
    return n;
}

int64_t LineIndex::line(uint32_t offset) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<int64_t>(it - starts_.begin());
}

// Takes the bytes since the line start and subtracts the continuation bytes among them. In "é=1"
// the `=` is at byte 2 with one continuation byte before it, so its column is 1 + 2 - 1 = 2. An
// offset past the text counts as the text's end.
int64_t LineIndex::col(uint32_t offset) const {
    const uint32_t s = starts_[static_cast<size_t>(line(offset) - 1)];
    const uint32_t e = std::min<uint32_t>(offset, static_cast<uint32_t>(text_.size()));
    if (e <= s) return 1;
    return 1 + int64_t(e - s) - int64_t(continuationsBefore(e) - continuationsBefore(s));
}

// Lines below 1 give the start of the text and lines past the last give its end, so callers need
// no range test.
uint32_t LineIndex::lineStart(int64_t line) const {
    if (line < 1) return 0;
    if (static_cast<size_t>(line) > starts_.size()) return static_cast<uint32_t>(text_.size());
    return starts_[static_cast<size_t>(line - 1)];
}

uint32_t LineIndex::lineEnd(int64_t line) const {
    if (line >= 1 && static_cast<size_t>(line) < starts_.size()) return starts_[static_cast<size_t>(line)] - 1;
    return static_cast<uint32_t>(text_.size());
}

// Line and column describe the start alone, and an end before the start is raised to it, which
// leaves an empty span.
core::Span LineIndex::span(uint32_t start, uint32_t end) const {
    return core::Span{start, std::max(start, end), line(start), col(start)};
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

size_t utf8Length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

// from_chars ignores the locale, so the decimal sign is a point on every system.
double parseDouble(std::string_view s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

}  // namespace

Lexed lex(std::string_view text) {
    Lexed out;
    auto& toks = out.tokens;
    toks.reserve(text.size() / 3 + 8);
    const size_t n = text.size();
    size_t i = 0;
    // A UTF-8 byte order mark is stepped over without a token; offsets still count from the first
    // byte of the text.
    if (n >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        i = 3;
    // The returned pointer is good until the next push, which may move the vector, so callers set
    // the extra fields at once.
    auto push = [&](Tok k, size_t s, size_t e) {
        Token t;
        t.kind = k;
        t.start = static_cast<uint32_t>(s);
        t.end = static_cast<uint32_t>(e);
        toks.push_back(t);
        return &toks.back();
    };
    auto problem = [&](std::string code, std::string message, size_t s, size_t e) {
        out.problems.push_back({core::Severity::error, std::move(code), std::move(message), static_cast<uint32_t>(s),
                                static_cast<uint32_t>(e)});
    };
    while (i < n) {
        char c = text[i];
        unsigned char uc = static_cast<unsigned char>(c);
        if (c == ' ' || c == '\t' || c == '\f') { ++i; continue; }
        if (c == '\r') {
            // The carriage return of a CRLF pair is dropped and the line feed after it makes the
            // Newline token on the next round.
            if (i + 1 < n && text[i + 1] == '\n') { ++i; continue; }
            problem("LINE_ENDINGS", "this line ends with a carriage return alone: save the script with line feeds", i, i + 1);
            ++i;
            continue;
        }
        if (c == '\n') { push(Tok::Newline, i, i + 1); ++i; continue; }
        if (c == '"') {
            size_t j = i + 1;
            while (j < n && text[j] != '"' && text[j] != '\n') ++j;
            if (j < n && text[j] == '"') {
                push(Tok::String, i, j + 1);
                i = j + 1;
            } else {
                Token* t = push(Tok::String, i, j);
                t->closed = false;
                problem("UNTERMINATED_STRING", "this string has no closing `\"` on its line", i, j);
                // The line feed is left unread, so the next round still emits the Newline that
                // ends the statement.
                i = j;
            }
            continue;
        }
        if (c == '$') {
            if (i + 1 < n && isDigit(text[i + 1])) {
                size_t j = i + 1;
                while (j < n && isDigit(text[j])) ++j;
                if (j + 1 < n && text[j] == '.' && isDigit(text[j + 1])) {
                    j += 1;
                    while (j < n && isDigit(text[j])) ++j;
                }
                Token* t = push(Tok::Money, i, j);
                t->value = parseDouble(text.substr(i + 1, j - i - 1));
                i = j;
            } else {
                push(Tok::Bad, i, i + 1);
                problem("STRAY_CHARACTER", "`$` isn't part of the language", i, i + 1);
                ++i;
            }
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            size_t j = i + 2;
            while (j < n && text[j] != '\n') ++j;
            push(Tok::Comment, i, j);
            i = j;
            continue;
        }
        if (isDigit(c)) {
            size_t j = i;
            while (j < n && isDigit(text[j])) ++j;
            size_t intEnd = j;
            bool frac = false;
            // A point belongs to the number only when a digit follows it. That lets `10..50` come
            // out as a number, a DotDot and a number instead of swallowing the first point.
            if (j + 1 < n && text[j] == '.' && isDigit(text[j + 1])) {
                frac = true;
                j += 1;
                while (j < n && isDigit(text[j])) ++j;
            }
            size_t numEnd = j;
            bool pct = false;
            if (j < n && text[j] == '%') { pct = true; ++j; }
            bool colon = false;
            size_t minStart = 0, minEnd = 0, minFracEnd = 0;
            // Minutes may carry a fraction, so two ends are kept: minEnd for the two-digit test
            // and minFracEnd for the value.
            if (j + 1 < n && text[j] == ':' && isDigit(text[j + 1])) {
                colon = true;
                minStart = j + 1;
                j += 1;
                while (j < n && isDigit(text[j])) ++j;
                minEnd = j;
                if (j + 1 < n && text[j] == '.' && isDigit(text[j + 1])) {
                    j += 1;
                    while (j < n && isDigit(text[j])) ++j;
                }
                minFracEnd = j;
            }
            std::string tokText(text.substr(i, j - i));
            if (pct && colon) {
                Token* t = push(Tok::Number, i, j);
                t->badNumber = true;
                problem("BAD_NUMBER", "`" + tokText + "` isn't a number the language reads", i, j);
            } else if (colon) {
                Token* t = push(Tok::Time, i, j);
                double hours = parseDouble(text.substr(i, intEnd - i));
                double minutes = parseDouble(text.substr(minStart, minFracEnd - minStart));
                // Hours must be whole and the minutes have two digits before any fraction. `9:30`
                // gives 9 * 60 + 30 = 570 and `24:00` gives 1440, while `24:01` and `9:5` are
                // marked bad but remain Time tokens.
                bool ok = !frac && hours <= 24 && minEnd - minStart == 2 && minutes < 60;
                if (ok && hours == 24 && minutes != 0) ok = false;
                if (!ok) {
                    t->badNumber = true;
                    problem("BAD_NUMBER",
                            "`" + tokText + "` isn't a time of day: hours run from 0 to 24 and minutes from 00 to 59", i, j);
                }
                t->value = hours * 60 + minutes;
            } else if (pct) {
                Token* t = push(Tok::Percent, i, j);
                t->value = parseDouble(text.substr(i, numEnd - i)) / 100.0;
            } else {
                Token* t = push(Tok::Number, i, j);
                t->value = parseDouble(text.substr(i, numEnd - i));
            }
            i = j;
            continue;
        }
        if (isLetter(c) || c == '_') {
            size_t j = i;
            while (j < n && isWordChar(text[j])) ++j;
            // A percent sign joins the word only when it touches it, so `x%` is one token and `x
            // %` is a word followed by a stray character.
            bool pct = j < n && text[j] == '%';
            Token* t = push(Tok::Word, i, pct ? j + 1 : j);
            t->pct = pct;
            i = pct ? j + 1 : j;
            continue;
        }
        auto two = [&](char next) { return i + 1 < n && text[i + 1] == next; };
        switch (c) {
        case '+': push(Tok::Plus, i, i + 1); ++i; continue;
        case '-': push(Tok::Minus, i, i + 1); ++i; continue;
        case '*': push(Tok::Star, i, i + 1); ++i; continue;
        case '/': push(Tok::Slash, i, i + 1); ++i; continue;
        case '<':
            if (two('=')) { push(Tok::Le, i, i + 2); i += 2; } else { push(Tok::Lt, i, i + 1); ++i; }
            continue;
        case '>':
            if (two('=')) { push(Tok::Ge, i, i + 2); i += 2; } else { push(Tok::Gt, i, i + 1); ++i; }
            continue;
        case '=':
            if (two('=')) { push(Tok::EqEq, i, i + 2); i += 2; } else { push(Tok::Eq, i, i + 1); ++i; }
            continue;
        case '!':
            if (two('=')) { push(Tok::Ne, i, i + 2); i += 2; continue; }
            // A lone `!` or `.` leaves the switch and is reported below as a stray character.
            break;
        case '.':
            if (two('.')) { push(Tok::DotDot, i, i + 2); i += 2; continue; }
            break;
        case '(': push(Tok::LParen, i, i + 1); ++i; continue;
        case ')': push(Tok::RParen, i, i + 1); ++i; continue;
        case '[': push(Tok::LBracket, i, i + 1); ++i; continue;
        case ']': push(Tok::RBracket, i, i + 1); ++i; continue;
        case '{': push(Tok::LBrace, i, i + 1); ++i; continue;
        case '}': push(Tok::RBrace, i, i + 1); ++i; continue;
        case ',': push(Tok::Comma, i, i + 1); ++i; continue;
        case ';':
            push(Tok::Bad, i, i + 1);
            problem("SEMICOLON", "`;` isn't used: put each statement on its own line", i, i + 1);
            ++i;
            continue;
        default: break;
        }
        size_t len = std::min(utf8Length(uc), n - i);
        // A broken UTF-8 sequence is cut at the first byte that isn't a continuation byte, so the
        // following character is still read by itself. The length stays at least 1, which keeps
        // the loop moving.
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) { len = k; break; }
        std::string shown(text.substr(i, len));
        if (uc < 0x20 || uc == 0x7F) shown = "U+" + std::string(uc < 0x10 ? "000" : "00") + "0123456789ABCDEF"[uc >> 4] + "0123456789ABCDEF"[uc & 15];
        push(Tok::Bad, i, i + len);
        problem("STRAY_CHARACTER", "`" + shown + "` isn't part of the language", i, i + len);
        i += len;
    }
    // The empty End token closes the list, even for an empty script, and gives readers a sure
    // place to stop.
    push(Tok::End, n, n);
    return out;
}

std::string_view wordText(std::string_view text, const Token& t) {
    return text.substr(t.start, t.end - t.start - (t.pct ? 1 : 0));
}

std::string_view stringText(std::string_view text, const Token& t) {
    // An unclosed string loses one quote and a closed one two. A single quote at the end of a line
    // has nothing after it and gives an empty text.
    if (t.end <= t.start + 1) return {};
    return text.substr(t.start + 1, t.end - t.start - (t.closed ? 2 : 1));
}

std::string_view tokenText(std::string_view text, const Token& t) { return text.substr(t.start, t.end - t.start); }

std::string_view tokName(Tok k) {
    switch (k) {
    case Tok::LParen: return "`(`";
    case Tok::RParen: return "`)`";
    case Tok::LBracket: return "`[`";
    case Tok::RBracket: return "`]`";
    case Tok::LBrace: return "`{`";
    case Tok::RBrace: return "`}`";
    case Tok::Comma: return "`,`";
    case Tok::Eq: return "`=`";
    case Tok::DotDot: return "`..`";
    default: return "a value";
    }
}

}  // namespace qm::engine::lang
