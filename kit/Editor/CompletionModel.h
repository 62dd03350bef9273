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
    friend bool operator==(const ShownList&, const ShownList&) = default;
};

namespace CompletionModel {

// How far past the start of the replaced range the caret may go before the list closes.
inline constexpr qsizetype reach = 200;

// Whether a change asks for completions with no list shown: exactly one ASCII letter, digit, "_",
// "(" or double quote was typed.
bool triggers(const QString& inserted);
// Whether a caret keeps a shown list open.
bool keepsOpen(const ShownList& list, qsizetype caret);
// Whether an answer is shown (it has items and was asked for explicitly, or a list was shown, or
// it names a prefix, or it offers only names of the data and of the user's series).
bool shows(const core::ScriptCompletion& answer, bool explicitRequest, bool wasShown);
// The list for an answer over `text`, keeping the highlighted item when it is offered again.
ShownList make(core::ScriptCompletion answer, const QString& text, const std::optional<ShownList>& before);
// The item after (+1) or before (−1) the highlighted one, wrapping around.
int64_t moved(const ShownList& list, int step);
// The items whose label begins with what is typed now between the range's start and the caret
// (ignoring case), in their order; all items while nothing was typed past the engine's prefix.
std::vector<int64_t> narrowed(const ShownList& list, const QString& text, qsizetype caret);
// The range accepting an item replaces: the list's range, stretched over the word at the caret
// when the text changed since the list was made.
TextRange acceptRange(const ShownList& list, const QString& text, qsizetype caret);

}  // namespace CompletionModel

}  // namespace qm::kit
