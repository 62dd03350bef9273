#pragma once
// One coloured piece of script text: its kind and its UTF-16 range.
#include <array>
#include <string_view>

#include "kit/Editor/TextRange.h"

namespace qm::kit {

enum class SyntaxKind { keyword, function, series, param, number, string, comment, operator_ };

inline constexpr std::array<SyntaxKind, 8> allSyntaxKinds = {
    SyntaxKind::keyword, SyntaxKind::function, SyntaxKind::series,  SyntaxKind::param,
    SyntaxKind::number,  SyntaxKind::string,   SyntaxKind::comment, SyntaxKind::operator_};

std::string_view syntaxKindName(SyntaxKind k);  // "keyword", …, "operator"

struct SyntaxToken {
    SyntaxKind kind = SyntaxKind::keyword;
    TextRange range;
    friend bool operator==(const SyntaxToken&, const SyntaxToken&) = default;
};

}  // namespace qm::kit
