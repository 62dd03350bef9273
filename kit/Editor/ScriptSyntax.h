#pragma once
// The script's words and tokens, found without the engine: colouring, the names a script defines,
// their uses and renaming. Every function is pure, total and keeps nothing between calls.
#include <QSet>
#include <QStringList>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "kit/Editor/LineEdit.h"
#include "kit/Editor/SyntaxToken.h"

namespace qm::kit {

// A refused rename: the sentence shown to the user word for word.
struct RenameRefusal {
    QString message;
    friend bool operator==(const RenameRefusal&, const RenameRefusal&) = default;
};

// A name the script defines, with every use of it in text order.
struct ScriptSymbol {
    QString name;
    std::vector<TextRange> uses;
    bool isParam = false;
};

struct RenameDone {
    QString old;
    LineEdit edit;
};

// No value: nothing to do (the new name is the old one).
using RenameResult = std::optional<std::variant<RenameDone, RenameRefusal>>;

namespace ScriptSyntax {

// The scanning pass before words are classified: what the engine's lexer cuts as words, numbers,
// strings, comments and operators (brackets, commas and stray characters make no token here).
enum class RawKind { word, number, string, comment, operator_ };
struct RawToken {
    RawKind kind = RawKind::word;
    TextRange range;
    QString word;  // a word's text, without a trailing "%"
};
std::vector<RawToken> rawTokens(const QString& text);

const QSet<QString>& keywords();   // 43
const QSet<QString>& functions();  // 73
const QSet<QString>& series();     // 10
// The fixed lists behind the tables, in their order.
const std::vector<QString>& keywordList();
const std::vector<QString>& functionList();
const std::vector<QString>& seriesList();

std::vector<SyntaxToken> tokens(const QString& text);

std::optional<ScriptSymbol> symbol(qsizetype position, const QString& text);
std::vector<TextRange> occurrences(qsizetype position, const QString& text);
std::optional<QString> refusal(const QString& name, const QString& text);
RenameResult rename(qsizetype position, const QString& text, const QString& newName);

}  // namespace ScriptSyntax

}  // namespace qm::kit
