#pragma once
// The parser: tokens to statements. It never throws on bad input; a syntax error is recorded and the
// parser goes on with the next statement, so that one typo yields one error.
#include <string_view>

#include "engine/lang/Ast.h"

namespace qm::engine::lang {

// Lexes and parses a whole script. The returned script views `text`, which must outlive it.
Script parseScript(std::string_view text);

// The kind of a script by the header rule alone: the first word of the first line that has words
// outside a comment and is not a `language` line, when it is exactly `strategy` or `scan`.
std::optional<std::string> headerKind(std::string_view text, const std::vector<Token>& tokens);

}  // namespace qm::engine::lang
