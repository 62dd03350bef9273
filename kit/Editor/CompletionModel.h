#pragma once
// The completion list as values: when a change asks for completions, whether an answer is shown,
// which item stays highlighted, how the list narrows as the user types on before the next answer
// arrives, and what accepting an item replaces. Pure; the assistant drives it.
#include <QString>
#include <optional>
#include <vector>

#include "core/assist/ScriptCompletion.h"
#include "kit/Editor/TextRange.h"

namespace qm::kit {

struct ShownList {
    core::ScriptCompletion completion;
    QString text;        // the whole text the request was made on
    TextRange replace;   // completion.replace in UTF-16 units of `text`
    int64_t selected = 0;
    // The person moved the highlight in this list (Up or Down), so Return takes it; until then
    // Return breaks the line as it would with no list.
    bool highlightMoved = false;
    friend bool operator==(const ShownList&, const ShownList&) = default;
};

namespace CompletionModel {

// How far past the start of the replaced range the caret may go before the list closes.
inline constexpr qsizetype reach = 200;

// Whether a change asks for completions with no list shown: exactly one ASCII letter, digit, "_",
// "(" or double quote was typed.
bool triggers(const QString& inserted);
// Whether a change ends the word a shown list completes: exactly one typed character that cannot
// be part of a name (a space, a line break, a bracket, a comma, an operator, a quote).
bool endsWord(const QString& inserted);
// Whether a caret keeps a shown list open.
bool keepsOpen(const ShownList& list, qsizetype caret);
// Whether an answer is shown (it has items and was asked for explicitly, or a list was shown, or
// it names a prefix, or it offers only names of the data and of the user's series).
bool shows(const core::ScriptCompletion& answer, bool explicitRequest, bool wasShown);
// The list for an answer over `text`, keeping the highlighted item when it is offered again (and
// with it whether the person moved to it).
ShownList make(core::ScriptCompletion answer, const QString& text, const std::optional<ShownList>& before);
// The item after (+1) or before (−1) the highlighted one among `shown`, wrapping around.
int64_t moved(const ShownList& list, const std::vector<int64_t>& shown, int step);
// The highlighted item when it is among `shown`, else the first of them; −1 when none is shown.
int64_t highlighted(const ShownList& list, const std::vector<int64_t>& shown);
// The items whose label begins with what is typed now between the range's start and the caret
// (ignoring case), in their order; all items while nothing was typed past the engine's prefix.
std::vector<int64_t> narrowed(const ShownList& list, const QString& text, qsizetype caret);
// The range accepting an item replaces: the list's range, stretched over the word at the caret
// when the text changed since the list was made.
TextRange acceptRange(const ShownList& list, const QString& text, qsizetype caret);
// The characters at the end of an accepted item's text that a person who goes on typing is likely
// to type again (the "(" of a call, the quotes of a name, the space after a word): typed at once
// after accepting, each is taken as the one already there.
QString typedOverTail(const QString& insert);

}  // namespace CompletionModel

}  // namespace qm::kit
