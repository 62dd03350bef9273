#pragma once
// What the script editor's controller asks of the text view that shows its script. The view is a
// widget; the controller only sees this, so it runs (and is tested) without one. Every change the
// view makes to its text, typed or by program, ends in ScriptEditor::textDidChange().
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/messages/Diagnostic.h"
#include "kit/Editor/LineEdit.h"
#include "kit/Editor/SyntaxToken.h"

namespace qm::kit {

// One diagnostic of the editor's last check, with its range in UTF-16 units of the text it was
// computed for.
struct EditorIssue {
    int64_t id = 0;  // its place in the check's list of diagnostics
    core::Diagnostic diagnostic;
    TextRange range;
    friend bool operator==(const EditorIssue&, const EditorIssue&) = default;
};

// A script line on screen: its one-based number, and the top and height of its first row in
// pixels from the top of the visible area.
struct VisibleLine {
    int64_t number = 1;
    double top = 0;
    double height = 0;
    friend bool operator==(const VisibleLine&, const VisibleLine&) = default;
};

class EditorSurface {
public:
    virtual ~EditorSurface() = default;

    virtual QString text() const = 0;
    virtual TextRange selection() const = 0;
    virtual void select(TextRange range) = 0;
    // Replaces the whole text, puts the caret at 0 and forgets the undo history.
    virtual void load(const QString& text) = 0;
    virtual void setEditable(bool editable) = 0;
    // Applies one edit as one named undo step (a range reaching outside the text clamped to it);
    // false when there is none or it changes nothing.
    virtual bool perform(const std::optional<LineEdit>& edit, const QString& actionName) = 0;
    // Applies edits ordered from the last place in the text to the first as one named undo step.
    virtual bool fix(const std::vector<LineEdit>& edits, const QString& actionName) = 0;

    // Display only: never part of the text, never undone.
    virtual void applySyntax(const std::vector<SyntaxToken>& tokens) = 0;
    virtual void showIssues(const std::vector<EditorIssue>& issues) = 0;
    virtual void showOccurrences(const std::vector<TextRange>& ranges) = 0;
    virtual std::vector<VisibleLine> visibleLines() const = 0;
    // An undo step that is not a text change (a saved param value): `redo` runs on redo only.
    virtual void pushUndo(const QString& name, std::function<void()> undo, std::function<void()> redo) = 0;
    // Runs `steps`; the undo steps they make (edits, pushUndo) become one step named `name`, undone
    // and redone together, or none when they make none.
    virtual void asOneStep(const QString& name, const std::function<void()>& steps) = 0;
    // Takes the keyboard as soon as it is on screen.
    virtual void focusWhenShown() {}
    // Marks a range for a moment, so the eye finds it (an issue revealed, a definition jumped to).
    virtual void indicate(TextRange) {}
};

}  // namespace qm::kit
