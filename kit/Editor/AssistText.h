#pragma once
// What the completion list and the call tip emphasise: the typed prefix of a label and the
// active argument of a call's usage.
#include <QString>
#include <optional>

#include "core/assist/ScriptCompletion.h"
#include "core/assist/ScriptInfo.h"
#include "kit/Editor/TextRange.h"

namespace qm::kit::AssistText {

// The UTF-16 length of the label's leading characters that match the typed prefix, ignoring case;
// 0 when the prefix is empty or the label does not begin with it.
qsizetype boldPrefixLength(const QString& label, const QString& prefix);

// What a screen reader says of a completion: its label, the word for its kind and its detail,
// the empty ones left out, joined by ", " (a function without detail is still "sum, function").
QString spoken(const core::CompletionItem& item);

struct CallTipLines {
    QString usage;
    std::optional<TextRange> bold;  // the active argument in `usage`, UTF-16
    QString argument;               // "name: accepts", empty without a valid active argument
};

// Without a valid active argument, or with its range outside the usage or reversed, the usage is
// shown alone and plain.
CallTipLines callTip(const core::CallTip& tip);

}  // namespace qm::kit::AssistText
