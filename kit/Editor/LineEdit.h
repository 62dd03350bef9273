#pragma once
// One edit of a script text: the range to replace, what replaces it and the selection afterwards
// (in units of the new text). The editor applies it as one undoable change.
#include <QString>

#include "kit/Editor/TextRange.h"

namespace qm::kit {

struct LineEdit {
    TextRange range;
    QString replacement;
    TextRange selection;
    friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

// The text after the edit (the range clamped to the text).
QString applied(const QString& text, const LineEdit& edit);

}  // namespace qm::kit
