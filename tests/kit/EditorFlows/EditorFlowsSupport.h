#pragma once
// The script editor's controller on the sample project against the real engine, through a surface
// that holds the text as a plain string and keeps an undo list of named steps.
#include "../ProjectFlows/ProjectFlowsSupport.h"
#include "kit/Editor/IssueJumps.h"
#include "kit/Editor/LineEdit.h"
#include "kit/Editor/ScriptEditor.h"

namespace qm::kit::testing {

// The parts of a window's model an editor takes.
inline ScriptEditorModels editorModels(ProjectModel& m) {
    return {m, m.engine(), m.contents(), m.unsaved(), m.scriptChecks(), m.previews(), m.params(), m.runPanel(), m.editor(), m.projectData()};
}

// The parts of a window's model the issue jumps take.
inline IssueJumpModels issueJumpModels(ProjectModel& m) {
    return {m.contents(), m.scriptChecks(), m.selectionState(), m.tabs(), m.navigation()};
}

class PlainSurface : public EditorSurface {
public:
    ScriptEditor* editor = nullptr;
    QString content;
    TextRange sel;
    bool editable = true;
    struct Step {
        QString name, before;
    };
    std::vector<Step> undoSteps;
    std::vector<EditorIssue> shown;
    std::vector<TextRange> occurrences;
    int syntaxPasses = 0;
    bool focused = false;

    QString text() const override { return content; }
    TextRange selection() const override { return sel; }
    void select(TextRange r) override { sel = r; }
    void load(const QString& t) override {
        content = t;
        sel = {};
        undoSteps.clear();
    }
    void setEditable(bool e) override { editable = e; }
    bool perform(const std::optional<LineEdit>& edit, const QString& name) override {
        if (!edit || edit->range.end() > content.size()) return false;
        if (content.mid(edit->range.location, edit->range.length) == edit->replacement) return false;
        undoSteps.push_back({name, content});
        content = applied(content, *edit);
        sel = edit->selection;
        if (editor) editor->textDidChange();
        return true;
    }
    bool fix(const std::vector<LineEdit>& edits, const QString& name) override {
        if (edits.empty()) return false;
        undoSteps.push_back({name, content});
        for (const auto& e : edits) content = applied(content, e);
        sel = edits.back().selection;
        if (editor) editor->textDidChange();
        return true;
    }
    void applySyntax(const std::vector<SyntaxToken>&) override { ++syntaxPasses; }
    void showIssues(const std::vector<EditorIssue>& issues) override { shown = issues; }
    void showOccurrences(const std::vector<TextRange>& ranges) override { occurrences = ranges; }
    std::vector<VisibleLine> visibleLines() const override { return {}; }
    void focusWhenShown() override { focused = true; }
    std::vector<TextRange> indicated;
    void indicate(TextRange r) override { indicated.push_back(r); }
    struct Action {
        QString name;
        std::function<void()> undo, redo;
    };
    std::vector<Action> actions;
    void pushUndo(const QString& name, std::function<void()> undo, std::function<void()> redo) override {
        actions.push_back({name, std::move(undo), std::move(redo)});
    }
    // The steps made as one: its name, and how many text steps and actions it holds.
    struct Group {
        QString name;
        size_t textSteps = 0, actions = 0;
    };
    std::vector<Group> groups;
    void asOneStep(const QString& name, const std::function<void()>& steps) override {
        const size_t texts = undoSteps.size(), made = actions.size();
        steps();
        groups.push_back({name, undoSteps.size() - texts, actions.size() - made});
    }

    // The user types `s` at `at`.
    void type(qsizetype at, const QString& s) {
        content.insert(at, s);
        sel = {at + s.size(), 0};
        if (editor) editor->textDidChange();
    }
    void undo() {
        ASSERT_FALSE(undoSteps.empty());
        content = undoSteps.back().before;
        undoSteps.pop_back();
        if (editor) editor->textDidChange();
    }
};

}  // namespace qm::kit::testing
