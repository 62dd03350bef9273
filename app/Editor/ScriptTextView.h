#pragma once
// The editing surface of the script editor: a plain-text view in the editor font with the
// language's typing rules (indentation kept on Return and deepened after "{", spaces for Tab,
// block shifts, a typed "}" re-indented, the opener of a typed closer flashed), syntax colours,
// squiggles under issues, occurrences of the name at the caret, the caret's line and a ruler of
// line numbers. Colours, squiggles and highlights are display only: never in the text or undo.
// Every change, typed or by program, is a step on the view's undo stack; program edits are named.
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>
#include <vector>

#include "kit/Editor/EditorSurface.h"

class QUndoCommand;
class QUndoStack;

class QTimer;

namespace qm::kit {
class ScriptEditor;
}

namespace qm::app {

class ScriptHighlighter;
class ScriptLayout;
class LineNumberRuler;

class ScriptTextView : public QPlainTextEdit, public kit::EditorSurface {
    Q_OBJECT
public:
    explicit ScriptTextView(QWidget* parent = nullptr);
    ~ScriptTextView() override;

    // Attaches the controller: it loads the text and is told of every change.
    void attach(kit::ScriptEditor* editor);
    // Ctrl+' and Ctrl+Shift+': the next (true) or previous issue, on from this script to the
    // project's others. Set by the pane.
    std::function<void(bool forward)> jumpToIssue;
    kit::ScriptEditor* editor() const { return editor_; }
    QUndoStack* undoStack() const { return undo_; }
    // Edit ▸ Undo and Redo from anywhere in `holder` (this view, or a pane around it) that none of
    // its own controls takes go through this view's stack and name its step.
    void takeUndo(QWidget* holder);
    LineNumberRuler* ruler() const { return ruler_; }
    ScriptLayout* scriptLayout() const { return layout_; }
    // The rectangle of the line fragment that holds `position`, in viewport coordinates: as tall as
    // the fragment (the caret's line band), from x = 0 to the fragment's text end.
    QRectF fragmentRect(qsizetype position) const;
    // The insertion point as drawn (in the editor's insertion point colour), in viewport
    // coordinates; empty while none shows (a range is selected, the view lacks the keyboard, or
    // it is between blinks).
    QRectF insertionPoint() const;

    // ---- kit::EditorSurface ----
    QString text() const override;
    kit::TextRange selection() const override;
    void select(kit::TextRange range) override;
    void load(const QString& text) override;
    void setEditable(bool editable) override;
    bool perform(const std::optional<kit::LineEdit>& edit, const QString& actionName) override;
    bool fix(const std::vector<kit::LineEdit>& edits, const QString& actionName) override;
    void applySyntax(const std::vector<kit::SyntaxToken>& tokens) override;
    void showIssues(const std::vector<kit::EditorIssue>& issues) override;
    void showOccurrences(const std::vector<kit::TextRange>& ranges) override;
    std::vector<kit::VisibleLine> visibleLines() const override;
    void focusWhenShown() override;
    void indicate(kit::TextRange range) override;
    void pushUndo(const QString& name, std::function<void()> undo, std::function<void()> redo) override;
    void asOneStep(const QString& name, const std::function<void()>& steps) override;

    // The line commands of the Editor menu.
    bool shiftRight();
    bool shiftLeft();
    bool moveLines(bool up);
    bool toggleComment();

    const std::vector<kit::EditorIssue>& shownIssues() const { return issues_; }
    const std::vector<kit::TextRange>& occurrences() const { return occurrences_; }
    // The character range of the last flashed opener (empty once the flash is over).
    kit::TextRange flashed() const { return flash_; }
    // The zigzag segments painted for the issues on screen, in viewport coordinates (for tests).
    struct Squiggle {
        QRectF rect;
        bool error = false;
    };
    std::vector<Squiggle> squiggles() const;

    // Ctrl+click and Alt+click on a character (jump to definition, quick help); pointer rest.
    std::function<void(qsizetype)> onDefinitionClick;
    std::function<void(qsizetype)> onHelpClick;
    std::function<void(qsizetype)> onPointerRest;
    std::function<void()> onPointerLeft;
    // The find keys (Ctrl+F, Ctrl+H, F3, Shift+F3, Ctrl+E), handled by the pane's find bar.
    std::function<void(int action)> onFindAction;
    enum FindAction { showFind = 1, showReplace = 12, nextMatch = 2, previousMatch = 3, useSelection = 7 };

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class LineNumberRuler;
    void typeClosing(const QString& closer);
    void insertNewline();
    void flashOpener(qsizetype closer);
    void readyForLineCommand();
    void refreshExtraSelections();
    // Pushes an undo step made with group_ as its parent (none outside asOneStep).
    void add(QUndoCommand* step);
    void updateRulerWidth();
    std::optional<qsizetype> characterAt(const QPoint& viewportPoint) const;
    // A point in the space between two lines' text moved onto the text of the fragment it is in,
    // so a click there lands on that fragment's characters rather than at a line's end.
    QPointF ontoText(QPointF viewportPoint) const;
    QMouseEvent ontoText(const QMouseEvent& event) const;
    void paintUnderText(QPainter& painter, const QRect& area);
    QTextCursor cursorFor(kit::TextRange range) const;
    void segments(kit::TextRange range, const std::function<void(QRectF)>& each) const;

    QPointer<kit::ScriptEditor> editor_;
    QUndoStack* undo_ = nullptr;
    QUndoCommand* group_ = nullptr;  // the step asOneStep is making
    ScriptHighlighter* highlighter_ = nullptr;
    ScriptLayout* layout_ = nullptr;
    LineNumberRuler* ruler_ = nullptr;
    std::vector<kit::EditorIssue> issues_;
    std::vector<kit::TextRange> occurrences_;
    kit::TextRange flash_;
    QString pendingName_;      // the name of the program edit under way
    bool loading_ = false;
    mutable QString text_;  // the document's text while textKnown_
    mutable bool textKnown_ = false;
    bool colouring_ = false;  // the highlighter repaints: the text stays as it is
    std::pair<int, int> lastSelection_{-1, -1};
    bool focusWhenShown_ = false;
    struct PendingClick {
        qsizetype character = -1;
        bool definition = false;
        QPoint at;
    };
    std::optional<PendingClick> click_;
    QTimer* restTimer_ = nullptr;
    QTimer* blink_ = nullptr;
    bool caretOn_ = true;
    void restartBlink();
    QRectF insertionPointArea() const;
    QPoint restPoint_;
};

}  // namespace qm::app
