#pragma once
// Fixes for the engine's "did you mean" diagnostics: the misspelt word replaced by the suggested
// one, for one diagnostic or for all of them as one change.
#include <QString>
#include <optional>
#include <vector>

#include "kit/Editor/LineEdit.h"

namespace qm::kit {

struct FixSuggestion {
    QString word;
    QString replacement;
    friend bool operator==(const FixSuggestion&, const FixSuggestion&) = default;
};

struct FixableDiagnostic {
    QString message;
    TextRange range;  // UTF-16, already converted from the engine's span
};

namespace FixIt {

std::optional<FixSuggestion> suggestion(const QString& message);
std::optional<LineEdit> edit(const QString& message, TextRange range, const QString& text);
// Ordered for applying one after another (highest location first); overlapping fixes are dropped.
std::vector<LineEdit> edits(const std::vector<FixableDiagnostic>& diagnostics, const QString& text);

}  // namespace FixIt

}  // namespace qm::kit
