/*
 * A plain text editor widget for a script that keeps text, undo steps, caret, marks and pointer
 * tracking in step with an attached kit::ScriptEditor. Edits go to the QTextDocument, whose
 * signals record a step on the view's undo stack and tell the editor what changed. Tokens, issues
 * and occurrences come in through calls such as applySyntax and showIssues, which store them for
 * the next paint. The flags loading_ and colouring_ hold notices back while the view itself causes
 * the change. Geometry goes through layout_, whose line fragments are taller than their text.
 */
#include "app/Editor/ScriptTextView.h"

#include "app/Design/EditCommands.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>

#include "app/Design/Palette.h"
#include "app/Editor/EditorStyle.h"
#include "app/Editor/LineNumberRuler.h"
#include "app/Editor/ScriptHighlighter.h"
#include "app/Editor/ScriptLayout.h"
#include "kit/Editor/EditorAssist.h"
#include "kit/Editor/LineEdits.h"
#include "kit/Editor/QuickHelpController.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Editor/ScriptSyntax.h"

namespace qm::app {

namespace {

// One step of the document's own undo history, named, on the view's undo stack.
class DocumentStep : public QUndoCommand {
public:
    // The document keeps the text changes; this command just moves its history one step back or
    // forth. The two histories must therefore stay paired, one command for one step the document
    // announces.
    DocumentStep(QTextDocument* document, const QString& name, QUndoCommand* group)
        : QUndoCommand(name, group), document_(document) {}
    void undo() override { document_->undo(); }
    void redo() override {
        // QUndoStack::push calls redo straight away, when the edit is already in the document, so
        // the first call is used up without touching it.
        if (first_) first_ = false;
        else document_->redo();
    }

private:
    QTextDocument* document_;
    bool first_ = true;
};

// A step that is not a text change; its first redo (on push) does nothing.
class ActionStep : public QUndoCommand {
public:
    ActionStep(const QString& name, std::function<void()> undo, std::function<void()> redo, QUndoCommand* group)
        : QUndoCommand(name, group), undo_(std::move(undo)), redo_(std::move(redo)) {}
    void undo() override { undo_(); }
    void redo() override {
        if (first_) first_ = false;
        else redo_();
    }

private:
    std::function<void()> undo_, redo_;
    bool first_ = true;
};

}  // namespace

void ScriptTextView::pushUndo(const QString& name, std::function<void()> undo, std::function<void()> redo) {
    add(new ActionStep(name, std::move(undo), std::move(redo), group_));
}

// The holder may be another widget that outlives this view, so the closures keep a QPointer and
// test it. Undo and Redo are offered while the text is editable and the stack has a step in that
// direction.
void ScriptTextView::takeUndo(QWidget* holder) {
    QPointer<ScriptTextView> view(this);
    auto can = [view](bool undo) {
        return view && !view->isReadOnly() && (undo ? view->undo_->canUndo() : view->undo_->canRedo());
    };
    EditCommands::of(holder)
        .take(EditCommand::undo, [view] { if (view) view->undo_->undo(); }, [can] { return can(true); })
        .take(EditCommand::redo, [view] { if (view) view->undo_->redo(); }, [can] { return can(false); })
        .named(EditCommand::undo, [view] { return view ? view->undo_->undoText() : QString(); })
        .named(EditCommand::redo, [view] { return view ? view->undo_->redoText() : QString(); });
}

void ScriptTextView::add(QUndoCommand* step) {
    // A step made inside asOneStep is a part of its group, pushed when the group ends.
    if (!group_) undo_->push(step);
}

// Gathers the steps made while the function runs into one named command, so a single Undo takes
// them back, the latest first. While group_ is set, add pushes nothing and new commands take it as
// their parent. A nested call's name goes unused.
void ScriptTextView::asOneStep(const QString& name, const std::function<void()>& steps) {
    if (group_) {  // inside another: its steps join that one
        steps();
        return;
    }
    auto group = std::make_unique<QUndoCommand>(name);
    group_ = group.get();
    // If steps throws, the unique_ptr destroys the group; clearing group_ on the way out keeps
    // later commands from taking a dead parent.
    struct Close {
        QUndoCommand*& group;
        ~Close() { group = nullptr; }
    } close{group_};
    steps();
    group_ = nullptr;
    // Pushing redoes the parts, each of which is done already and skips its first redo.
    if (group->childCount() > 0) undo_->push(group.release());
}

ScriptTextView::ScriptTextView(QWidget* parent) : QPlainTextEdit(parent) {
    auto* doc = new QTextDocument(this);
    // The layout has to be in place before setDocument, because QPlainTextEdit refuses a document
    // whose layout is not a QPlainTextDocumentLayout.
    layout_ = new ScriptLayout(doc);
    doc->setDocumentLayout(layout_);
    setDocument(doc);
    // The text is asked for many times per keystroke; it is copied out of the document once per
    // change (connected first, so every later listener of the change reads the new text).
    connect(document(), &QTextDocument::contentsChange, this, [this] { textKnown_ = false; });
    setFont(EditorStyle::font());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    setAccessibleName(QStringLiteral("Script"));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    document()->setDocumentMargin(4);
    undo_ = new QUndoStack(this);
    // Edit ▸ Undo and Redo go through the view's own stack and name its step; Cut, Copy and the
    // rest are the text view's own.
    takeUndo(this);
    highlighter_ = new ScriptHighlighter(document());
    highlighter_->setPalette(palette());
    ruler_ = new LineNumberRuler(this);
    // The view draws its own insertion point, in the editor's colour, and blinks it.
    setCursorWidth(0);
    blink_ = new QTimer(this);
    connect(blink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        viewport()->update(insertionPointArea().toAlignedRect().adjusted(-2, 0, 2, 0));
    });
    restTimer_ = new QTimer(this);
    restTimer_->setSingleShot(true);
    // Pointer moves without the left button start this timer again, so it fires once the pointer
    // has stood still for 600 milliseconds.
    restTimer_->setInterval(600);
    connect(restTimer_, &QTimer::timeout, this, [this] {
        auto c = characterAt(restPoint_);
        if (!c) return;
        if (onPointerRest) onPointerRest(*c);
        else if (editor_) editor_->quickHelp().pointerRested(*c);
    });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        if (loading_) return;
        // perform and fix set pendingName_ around their edits; ordinary typing leaves it empty.
        // Loading is passed over above because load empties both histories afterwards.
        add(new DocumentStep(document(), pendingName_.isEmpty() ? QStringLiteral("Typing") : pendingName_, group_));
    });
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateRulerWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy) ruler_->scroll(0, dy);
        else ruler_->update(0, rect.y(), ruler_->width(), rect.height());
        if (editor_ && dy) editor_->viewMoved();
    });
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        if (loading_ || !editor_) return;
        // What was inserted, as far as the assist needs to know: one character or more.
        // Qt may count the document's closing paragraph mark in `added` (after Select All and Cut, say):
        // the range stays inside the text.
        QTextCursor c(document());
        const int last = std::max(0, document()->characterCount() - 1);
        c.setPosition(std::min(position, last));
        // At most two characters are selected, enough to tell one from more without copying a
        // large paste: 500 characters added at 10 select 10 to 12.
        c.setPosition(std::min(position + std::min(added, 2), last), QTextCursor::KeepAnchor);
        editor_->assist().noteEdit(c.selectedText());
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Colouring changes only formats, which the document announces as a change as well.
        if (!loading_ && !colouring_ && editor_) editor_->textDidChange();
    });
    // One notice per change of the selection, though the view may send two signals for it.
    auto selectionMoved = [this] {
        const QTextCursor c = textCursor();
        // Anchor and position are compared, not start and end, so selecting 3 to 8 backwards
        // counts as a change from selecting it forwards.
        const std::pair<int, int> now{c.anchor(), c.position()};
        if (now == lastSelection_ && !loading_) return;
        lastSelection_ = now;
        refreshExtraSelections();
        viewport()->update();  // the caret's line band, the selection between lines
        restartBlink();
        ruler_->update();
        if (!loading_ && editor_) editor_->selectionDidChange();
    };
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, selectionMoved);
    connect(this, &QPlainTextEdit::selectionChanged, this, selectionMoved);
    updateRulerWidth();
}

ScriptTextView::~ScriptTextView() {
    if (editor_) editor_->detach();
}

void ScriptTextView::attach(kit::ScriptEditor* editor) {
    editor_ = editor;
    editor->attach(this);
}

// ---- Surface ----

QString ScriptTextView::text() const {
    // toPlainText writes paragraph breaks as '\n', one character for one, so offsets into this
    // string are also document positions.
    if (!textKnown_) {
        text_ = document()->toPlainText();
        textKnown_ = true;
    }
    return text_;
}

kit::TextRange ScriptTextView::selection() const {
    const QTextCursor c = textCursor();
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

// Turns a range into a cursor with both ends pulled inside the text. characterCount includes the
// closing paragraph mark, hence the minus one: for "abc" it is 4, so length is 3, and a range at 2
// of length 5 selects 2 to 3. The caret stands at the range's end.
QTextCursor ScriptTextView::cursorFor(kit::TextRange range) const {
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    QTextCursor c(document());
    c.setPosition(int(start));
    c.setPosition(int(end), QTextCursor::KeepAnchor);
    return c;
}

void ScriptTextView::select(kit::TextRange range) {
    setTextCursor(cursorFor(range));
    ensureCursorVisible();
}

// Replaces the whole text as a fresh start that cannot be undone. loading_ stays set until the
// caret is back at 0, so the document's signals record no undo step and reach neither the assist
// nor the editor.
void ScriptTextView::load(const QString& text) {
    loading_ = true;
    highlighter_->setTokens(kit::ScriptSyntax::tokens(text));
    setPlainText(text);
    // Both histories are emptied together; a command left in undo_ would move a document history
    // that no longer has its step.
    document()->clearUndoRedoStacks();
    undo_->clear();
    setTextCursor(QTextCursor(document()));
    loading_ = false;
    updateRulerWidth();
}

void ScriptTextView::setEditable(bool editable) { setReadOnly(!editable); }

// Applies one edit as one named undo step and returns whether the text changed. No edit, a
// read-only view or a replacement equal to the present text leaves everything as it was, the
// selection included.
bool ScriptTextView::perform(const std::optional<kit::LineEdit>& edit, const QString& actionName) {
    if (!edit || isReadOnly()) return false;
    // A range reaching outside the text is clamped to it.
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype start = std::clamp<qsizetype>(edit->range.location, 0, length);
    const kit::TextRange range{start, std::clamp<qsizetype>(edit->range.end(), start, length) - start};
    if (text().mid(range.location, range.length) == edit->replacement) return false;
    // The document announces its new step during the edit, and the handler in the constructor
    // reads this name then. It is cleared straight after so that later typing does not carry it.
    pendingName_ = actionName;
    QTextCursor c = cursorFor(range);
    c.beginEditBlock();
    c.insertText(edit->replacement);
    c.endEditBlock();
    pendingName_.clear();
    select(edit->selection);
    return true;
}

// Applies several edits as one undo step, all or none: a single range outside the text refuses the
// lot before anything changes, where perform would clamp it.
bool ScriptTextView::fix(const std::vector<kit::LineEdit>& edits, const QString& actionName) {
    if (edits.empty() || isReadOnly()) return false;
    const qsizetype length = document()->characterCount() - 1;
    for (const auto& e : edits)
        if (e.range.location < 0 || e.range.end() > length) return false;
    pendingName_ = actionName;
    QTextCursor c(document());
    c.beginEditBlock();
    // Going backwards keeps the remaining ranges valid: with edits at 10 and 3, replacing at 10
    // first leaves position 3 where it was. The caller has to supply them in that order.
    for (const auto& e : edits) {  // from the end of the text towards its start
        // The edit block opened through c belongs to the document, so changes made with this other
        // cursor fall in it too.
        QTextCursor r = cursorFor(e.range);
        r.insertText(e.replacement);
    }
    c.endEditBlock();
    pendingName_.clear();
    select(edits.back().selection);
    return true;
}

// Colouring may start inside another colouring; the outermost call alone clears the flag, so
// textDidChange stays held back until the whole is done.
void ScriptTextView::applySyntax(const std::vector<kit::SyntaxToken>& tokens) {
    const bool outer = !colouring_;
    colouring_ = true;
    highlighter_->setTokens(tokens);
    if (outer) colouring_ = false;
}

void ScriptTextView::showIssues(const std::vector<kit::EditorIssue>& issues) {
    // Errors are stored behind the rest, so paintEvent draws an error's squiggle last, over a
    // warning's at the same place.
    issues_.clear();
    for (const auto& i : issues)
        if (i.diagnostic.severity != core::Severity::error) issues_.push_back(i);
    for (const auto& i : issues)
        if (i.diagnostic.severity == core::Severity::error) issues_.push_back(i);
    std::map<int64_t, core::Severity> marks;
    for (const auto& i : issues) {
        auto [it, added] = marks.emplace(i.diagnostic.span.line - 1, i.diagnostic.severity);
        if (!added && it->second != core::Severity::error) it->second = i.diagnostic.severity;
    }
    ruler_->setMarks(std::move(marks));
    viewport()->update();
}

void ScriptTextView::showOccurrences(const std::vector<kit::TextRange>& ranges) {
    const qsizetype length = document()->characterCount() - 1;
    std::vector<kit::TextRange> kept;
    // A range that ends past the text, as one computed before a deletion may, is dropped whole
    // rather than shortened.
    for (const auto& r : ranges)
        if (r.end() <= length) kept.push_back(r);
    if (kept == occurrences_) return;
    occurrences_ = std::move(kept);
    refreshExtraSelections();
}

// Walks down from the first visible block until one starts below the viewport. The top and height
// reported are those of a line's first fragment, so a wrapped line has its number beside its first
// row.
std::vector<kit::VisibleLine> ScriptTextView::visibleLines() const {
    std::vector<kit::VisibleLine> out;
    QTextBlock block = firstVisibleBlock();
    const QPointF offset = contentOffset();
    const int height = viewport()->height();
    while (block.isValid()) {
        const QRectF geom = blockBoundingGeometry(block).translated(offset);
        if (geom.top() > height) break;
        double top = geom.top(), rowHeight = geom.height();
        if (const QTextLayout* l = block.layout(); l && l->lineCount() > 0) {
            const QRectF first = layout_->fragment(l->lineAt(0));
            top += first.top();
            rowHeight = first.height();
        }
        out.push_back({block.blockNumber() + 1, top, rowHeight});
        block = block.next();
    }
    return out;
}

void ScriptTextView::focusWhenShown() {
    if (isVisible()) {
        setFocus();
        ensureCursorVisible();
    } else {
        focusWhenShown_ = true;
    }
}

// ---- Line commands ----

// A line command edits the lines at the caret: the text takes the keyboard and the completion
// list goes before the edit, which then asks for none.
void ScriptTextView::readyForLineCommand() {
    setFocus();
    if (editor_) editor_->assist().hideList();
}

// The four line commands work alike: LineEdits computes an edit from the text and selection, and
// perform applies it as a named step. They return false when nothing changed.
bool ScriptTextView::shiftRight() {
    readyForLineCommand();
    return perform(kit::LineEdits::shiftRight(text(), selection()), QStringLiteral("Shift Right"));
}
bool ScriptTextView::shiftLeft() {
    readyForLineCommand();
    return perform(kit::LineEdits::shiftLeft(text(), selection()), QStringLiteral("Shift Left"));
}
bool ScriptTextView::moveLines(bool up) {
    readyForLineCommand();
    return perform(kit::LineEdits::moveLines(text(), selection(), up),
                   up ? QStringLiteral("Move Line Up") : QStringLiteral("Move Line Down"));
}
bool ScriptTextView::toggleComment() {
    readyForLineCommand();
    return perform(kit::LineEdits::toggleComment(text(), selection()), QStringLiteral("Comment Selection"));
}

// ---- Typing ----

void ScriptTextView::insertNewline() {
    // Starts the new line with the indent of the current one, two spaces deeper after an opening
    // brace. With the caret at the end of "  if (x) {", the copied indent is two spaces and the
    // new line begins with four.
    const QString all = text();
    const qsizetype caret = selection().location;
    qsizetype lineStart = caret;
    while (lineStart > 0 && all[lineStart - 1] != QLatin1Char('\n')) --lineStart;
    // The scan stops at the caret, so a break inside the leading spaces copies just those before
    // it.
    qsizetype i = lineStart;
    while (i < caret && (all[i] == QLatin1Char(' ') || all[i] == QLatin1Char('\t'))) ++i;
    QString indent = all.mid(lineStart, i - lineStart);
    if (all.mid(lineStart, caret - lineStart).trimmed().endsWith(QLatin1Char('{'))) indent += QStringLiteral("  ");
    textCursor().insertText(QStringLiteral("\n") + indent);
}

// For "}" without a selection, LineEdits may supply an edit to use in place of the bare character;
// otherwise the closer goes in as typed. Either way the character now before the caret is the one
// matched with its opener.
void ScriptTextView::typeClosing(const QString& closer) {
    if (closer == QLatin1String("}") && !textCursor().hasSelection()) {
        if (auto edit = kit::LineEdits::closingBrace(text(), selection().location)) {
            QTextCursor c = cursorFor(edit->range);
            c.insertText(edit->replacement);
            setTextCursor(c);
            flashOpener(textCursor().position() - 1);
            return;
        }
    }
    textCursor().insertText(closer);
    flashOpener(textCursor().position() - 1);
}

void ScriptTextView::flashOpener(qsizetype closer) {
    auto opener = kit::LineEdits::matchingOpener(text(), closer);
    if (!opener) return;
    const QTextCursor c = cursorFor({*opener, 1});
    const QRect r = cursorRect(c);
    if (!viewport()->rect().intersects(r)) return;  // scrolled out of view: no flash
    indicate({*opener, 1});
}

void ScriptTextView::indicate(kit::TextRange range) {
    if (range.length <= 0) return;
    flash_ = range;
    refreshExtraSelections();
    // A later mark is not cut short by the end of an earlier one.
    QTimer::singleShot(400, this, [this, range] {
        if (flash_ != range) return;
        flash_ = {};
        refreshExtraSelections();
    });
}

// Offers the key to its takers in a fixed order and stops at the first that uses it: focus moves,
// undo, find keys, the editor's commands, the completion list, the typing rules, and last the text
// view. The list has to see Return, Tab and the arrows before they act on the text, and the
// read-only test has to stand ahead of the code that inserts.
void ScriptTextView::keyPressEvent(QKeyEvent* event) {
    // Tab indents here; Ctrl+Tab and Ctrl+Shift+Tab take the keyboard on to the next control and
    // back, as a text view that keeps Tab does.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
        // QPlainTextEdit's own version refuses to move the focus while Tab is kept for the text,
        // so the QWidget one is called by name. Ctrl+Shift+Tab goes back whether it arrives as
        // Backtab or as Tab with Shift.
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    // Handled here so that the text view does not step the document by itself, which would leave
    // undo_ out of step. In a read-only view the key is swallowed.
    if (event == QKeySequence::Undo) {
        if (!isReadOnly()) undo_->undo();
        return;
    }
    if (event == QKeySequence::Redo) {
        if (!isReadOnly()) undo_->redo();
        return;
    }
    // Leaves out KeypadModifier, so that the keypad's Enter compares as having no modifier.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (onFindAction) {
        int action = 0;
        if (mods == Qt::ControlModifier && event->key() == Qt::Key_F) action = showFind;
        else if (mods == Qt::ControlModifier && event->key() == Qt::Key_H) action = showReplace;
        else if (mods == Qt::NoModifier && event->key() == Qt::Key_F3) action = nextMatch;
        else if (mods == Qt::ShiftModifier && event->key() == Qt::Key_F3) action = previousMatch;
        else if (mods == Qt::ControlModifier && event->key() == Qt::Key_E) action = useSelection;
        if (action) {
            onFindAction(action);
            return;
        }
    }
    if (editor_ && !isReadOnly()) {
        // Esc closes one thing at a time: a shown quick help goes first, and the completion list
        // needs another press.
        if (event->key() == Qt::Key_Escape && editor_->quickHelp().shown()) {
            editor_->quickHelp().hide();
            return;
        }
        // Parameter stepping: Alt+Up and Alt+Down on a param's name.
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && mods == Qt::AltModifier) {
            editor_->assist().hideList();
            if (!editor_->stepParamAtInsertionPoint(event->key() == Qt::Key_Up ? 1 : -1)) QApplication::beep();
            return;
        }
        if (event->key() == Qt::Key_F1 && mods == Qt::ShiftModifier) {
            editor_->quickHelp().showAtInsertionPoint();
            return;
        }
        // Issue jumps: Ctrl+' and Ctrl+Shift+', which a US layout delivers as Ctrl+Shift+".
        if ((event->key() == Qt::Key_Apostrophe || event->key() == Qt::Key_QuoteDbl) && (mods & Qt::ControlModifier)) {
            const bool forward = !(mods & Qt::ShiftModifier);
            if (jumpToIssue) jumpToIssue(forward);
            return;
        }
        using C = kit::EditorAssist::Command;
        std::optional<C> command;
        switch (event->key()) {
            case Qt::Key_Escape: command = C::cancel; break;
            // A plain space sets no command and is typed further down; with Ctrl it asks for
            // completions.
            case Qt::Key_Space:
                if (mods == Qt::ControlModifier) command = C::complete;
                break;
            case Qt::Key_Down: command = mods == Qt::NoModifier ? C::moveDown : C::other; break;
            case Qt::Key_Up: command = mods == Qt::NoModifier ? C::moveUp : C::other; break;
            case Qt::Key_Return:
            case Qt::Key_Enter: command = C::insertNewline; break;
            case Qt::Key_Tab: command = C::insertTab; break;
            case Qt::Key_Backspace: command = C::deleteBackward; break;
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Delete:
            case Qt::Key_Backtab: command = C::other; break;
            default: break;
        }
        // handle tells whether the assist used the key. If not, the key goes on to the code below,
        // so Return breaks the line and Tab indents as usual.
        if (command && editor_->assist().handle(*command)) return;
    }
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Shift+Return is treated like Return; the text view's own handling would put a line separator
    // inside the block instead of starting a new one.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (mods & ~Qt::ShiftModifier) == 0) {
        insertNewline();
        return;
    }
    if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        // selectedText marks paragraph breaks with U+2029, so finding one means the selection
        // spans lines, which are then shifted. Otherwise a soft tab replaces whatever is selected.
        if (textCursor().selectedText().contains(QChar::ParagraphSeparator)) shiftRight();
        else textCursor().insertText(kit::LineEdits::softTab(text(), selection().location));
        return;
    }
    if (event->key() == Qt::Key_Backtab) {
        shiftLeft();
        return;
    }
    const QString typed = event->text();
    // Right after a completion was taken, the "(" or quote it ended with may be typed again: it is
    // taken as the one already there.
    if (editor_ && typed.size() == 1 && typed[0].isPrint() && (mods & ~Qt::ShiftModifier) == 0 &&
        editor_->assist().typeOver(typed))
        return;
    // Shift and Alt are let through because some keyboard layouts need them to type a bracket.
    if ((typed == QLatin1String("}") || typed == QLatin1String(")") || typed == QLatin1String("]")) &&
        (mods & ~Qt::ShiftModifier & ~Qt::AltModifier) == 0) {
        typeClosing(typed);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// An input method's composition shows in the line as preedit text, outside the document: no
// completions churn while it changes; what it commits asks for them like typing would.
void ScriptTextView::inputMethodEvent(QInputMethodEvent* event) {
    if (!editor_) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    kit::EditorAssist& assist = editor_->assist();
    // Set before the event is passed on, because the text view changes the document inside that
    // call and the resulting signals must find the assist composing. Afterwards the preedit text
    // decides whether composing goes on.
    assist.setComposing(true);
    QPlainTextEdit::inputMethodEvent(event);
    const bool stillComposing = !event->preeditString().isEmpty();
    assist.setComposing(stillComposing);
    if (!stillComposing && !event->commitString().isEmpty()) assist.committed(event->commitString());
}

// ---- Pointer ----

QPointF ScriptTextView::ontoText(QPointF point) const {
    // Moves a point in the space above or below a line's text onto that text, x unchanged, so the
    // text view's hit tests meet the line it belongs to. For text from y 50 with height 20, a
    // point at 49 becomes 50 and one at 71 becomes 69. A point outside the blocks comes back as it
    // was.
    const QPointF offset = contentOffset();
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        if (!b.isVisible() || !b.layout()) continue;
        const QRectF geom = blockBoundingGeometry(b).translated(offset);
        if (geom.top() > point.y()) break;
        if (point.y() >= geom.bottom()) continue;
        const QTextLayout* tl = b.layout();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            // The last fragment also takes what is left below it in the block.
            if (point.y() < geom.top() + layout_->fragment(line).bottom() || i == tl->lineCount() - 1) {
                const qreal top = geom.top() + line.y();
                point.setY(std::clamp(point.y(), top, top + line.height() - 1));
                return point;
            }
        }
    }
    return point;
}

QMouseEvent ScriptTextView::ontoText(const QMouseEvent& event) const {
    const QPointF at = ontoText(event.position());
    // The global position is shifted by the same amount, so the copy's two positions still
    // describe one place. The mouse handlers pass the copy's accepted state back to the real
    // event.
    return QMouseEvent(event.type(), at, event.globalPosition() + (at - event.position()), event.button(),
                       event.buttons(), event.modifiers(), event.pointingDevice());
}

// Gives, in viewport coordinates, the wrapped row that holds a position. The rectangle is empty
// when the block has no lines laid out, so a caller has to test it.
QRectF ScriptTextView::fragmentRect(qsizetype position) const {
    const QTextCursor c = cursorFor({position, 0});
    const QTextBlock block = c.block();
    const QTextLayout* tl = block.layout();
    const QRectF geom = blockBoundingGeometry(block).translated(contentOffset());
    if (!tl || tl->lineCount() == 0) return {};
    const QTextLine line = tl->lineForTextPosition(c.positionInBlock());
    if (!line.isValid()) return {};
    return layout_->fragment(line).translated(geom.topLeft());
}

QRectF ScriptTextView::insertionPointArea() const {
    const QTextCursor c = textCursor();
    const QTextBlock block = c.block();
    const QTextLayout* tl = block.layout();
    if (!tl || tl->lineCount() == 0) return {};
    const QTextLine line = tl->lineForTextPosition(c.positionInBlock());
    if (!line.isValid()) return {};
    const QPointF top = blockBoundingGeometry(block).translated(contentOffset()).topLeft();
    // The caret is placed around a whole pixel: an x of 40.3 rounds to 40, and the caret fills
    // 39.5 to 41.
    const qreal x = std::round(top.x() + line.cursorToX(c.positionInBlock()));
    return QRectF(x - 0.5, top.y() + line.y(), 1.5, line.height());
}

QRectF ScriptTextView::insertionPoint() const {
    // An empty rectangle means nothing is to be drawn: the off half of a blink, no focus,
    // read-only text or a selection.
    if (!caretOn_ || !hasFocus() || isReadOnly() || textCursor().hasSelection()) return {};
    return insertionPointArea();
}

void ScriptTextView::restartBlink() {
    caretOn_ = true;
    const int flash = QApplication::cursorFlashTime();
    // cursorFlashTime covers a whole cycle of on and off, so the timer gets half: 1000 gives 500.
    // Zero or less means no blinking, and the caret stays lit.
    if (flash > 0 && hasFocus()) blink_->start(flash / 2);
    else blink_->stop();
    viewport()->update(insertionPointArea().toAlignedRect().adjusted(-2, 0, 2, 0));
}

std::optional<qsizetype> ScriptTextView::characterAt(const QPoint& viewportPoint) const {
    // cursorForPosition gives a place between characters, so the point may lie in the character on
    // either side of it, and both are tried. Over margins and blank space neither holds the point
    // and the result is empty.
    const QPoint point = ontoText(QPointF(viewportPoint)).toPoint();
    const QTextCursor c = cursorForPosition(point);
    const qsizetype at = c.position();
    const QTextBlock block = c.block();
    // The character whose box holds the point: the one after the cursor's place, or before it.
    for (qsizetype candidate : {at, at - 1}) {
        // Keeps the candidate inside the block, which also rules out -1 at the start of the text.
        // The block's last position is its paragraph mark, no character to point at.
        if (candidate < block.position() || candidate >= block.position() + block.length() - 1) continue;
        QTextCursor a = cursorFor({candidate, 0});
        QTextCursor b = cursorFor({candidate + 1, 0});
        const QRect ra = cursorRect(a), rb = cursorRect(b);
        // Edges on two different rows cannot be compared by x, so such a character is passed over.
        if (ra.top() != rb.top()) continue;
        if (point.x() >= ra.left() && point.x() < rb.left() && point.y() >= ra.top() && point.y() < ra.bottom() + 1)
            return candidate;
    }
    return std::nullopt;
}

void ScriptTextView::mousePressEvent(QMouseEvent* event) {
    restTimer_->stop();
    if (onPointerLeft) onPointerLeft();
    if (editor_) {
        editor_->quickHelp().hide();
        editor_->assist().hideList();
    }
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->button() == Qt::LeftButton && (mods == Qt::ControlModifier || mods == Qt::AltModifier)) {
        if (auto c = characterAt(event->position().toPoint())) {
            // The click is held until release, when it is known not to be a drag; the caret stays
            // put meanwhile. Ctrl asks for the definition and Alt for quick help, while both
            // together count as an ordinary press.
            click_ = PendingClick{*c, mods == Qt::ControlModifier, event->position().toPoint()};
            return;
        }
    }
    click_.reset();
    QMouseEvent onText = ontoText(*event);
    QPlainTextEdit::mousePressEvent(&onText);
    event->setAccepted(onText.isAccepted());
}

void ScriptTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    QMouseEvent onText = ontoText(*event);
    QPlainTextEdit::mouseDoubleClickEvent(&onText);
    event->setAccepted(onText.isAccepted());
}

void ScriptTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (click_) {
        // Copied and cleared first, so the jump or help called below finds no click pending.
        PendingClick c = *click_;
        click_.reset();
        setFocus();
        select({c.character, 0});
        if (c.definition) {
            if (onDefinitionClick) onDefinitionClick(c.character);
            else if (editor_) editor_->jumpToDefinition(c.character);
        } else {
            if (onHelpClick) onHelpClick(c.character);
            else if (editor_) editor_->quickHelp().show(c.character);
        }
        return;
    }
    QMouseEvent onText = ontoText(*event);
    QPlainTextEdit::mouseReleaseEvent(&onText);
    event->setAccepted(onText.isAccepted());
}

void ScriptTextView::mouseMoveEvent(QMouseEvent* event) {
    // Up to 3 pixels, across and down added together, still count as a click. From a press at
    // (100, 50), a move to (102, 51) makes 3 and changes nothing, while (103, 51) makes 4 and
    // starts a selection.
    if (click_ && (event->position().toPoint() - click_->at).manhattanLength() > 3) {
        // A drag: an ordinary selection from where the press was.
        const QPoint from = click_->at;
        click_.reset();
        QTextCursor c = cursorForPosition(ontoText(QPointF(from)).toPoint());
        c.setPosition(cursorForPosition(ontoText(event->position()).toPoint()).position(), QTextCursor::KeepAnchor);
        setTextCursor(c);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        restPoint_ = event->position().toPoint();
        restTimer_->start();
        if (editor_) editor_->quickHelp().pointerMoved(characterAt(restPoint_));
    }
    QMouseEvent onText = ontoText(*event);
    QPlainTextEdit::mouseMoveEvent(&onText);
    event->setAccepted(onText.isAccepted());
}

void ScriptTextView::leaveEvent(QEvent* event) {
    restTimer_->stop();
    if (onPointerLeft) onPointerLeft();
    if (editor_) editor_->quickHelp().pointerExited();
    QPlainTextEdit::leaveEvent(event);
}

// ---- Geometry and painting ----

void ScriptTextView::updateRulerWidth() {
    // The ruler stands in the left margin made free here. Both take the same thickness, so this
    // has to run again when the line count or the view's size changes.
    setViewportMargins(ruler_->requiredThickness(), 0, 0, 0);
    const QRect cr = contentsRect();
    ruler_->setGeometry(cr.left(), cr.top(), ruler_->requiredThickness(), cr.height());
}

void ScriptTextView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void ScriptTextView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // With the timer stopped, the full repaint below is what takes the caret away, since
    // insertionPoint is empty without focus.
    blink_->stop();
    viewport()->update();  // the selection takes its inactive colour
    if (editor_) {
        editor_->assist().hideList();
        editor_->assist().hideTip();
    }
}

void ScriptTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    updateRulerWidth();
    if (editor_) editor_->viewMoved();
}

void ScriptTextView::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    if (focusWhenShown_) {
        // Cleared before use, so later showings do not take the keyboard again.
        focusWhenShown_ = false;
        setFocus();
        ensureCursorVisible();
    }
    if (editor_) editor_->viewMoved();
}

void ScriptTextView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The highlighter and the extra selections were given the old palette's colours and need
        // the new ones; paintEvent looks the palette up as it draws.
        highlighter_->setPalette(palette());
        refreshExtraSelections();
        ruler_->update();
    }
}

bool ScriptTextView::event(QEvent* event) {
    // Qt sends this event before it tries shortcuts. Accepting it has the key delivered as an
    // ordinary key press, which is how Tab and Esc reach keyPressEvent even where a shortcut uses
    // them.
    if (event->type() == QEvent::ShortcutOverride) {
        // Tab and the find keys belong to the text while it has the keyboard.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            event->accept();
            return true;
        }
        // Esc closes a shown completion list before any window shortcut sees it.
        if (key->key() == Qt::Key_Escape && editor_ && editor_->assist().list()) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ScriptTextView::refreshExtraSelections() {
    // setExtraSelections replaces the whole list, so occurrences and flash are put together
    // afresh. The flash comes last and so shows over an occurrence it covers.
    QList<QTextEdit::ExtraSelection> list;
    const QPalette& pal = palette();
    for (const auto& r : occurrences_) {
        QTextEdit::ExtraSelection s;
        s.format.setBackground(EditorStyle::occurrence(pal));
        s.cursor = cursorFor(r);
        list << s;
    }
    if (flash_.length > 0) {
        QTextEdit::ExtraSelection s;
        s.format.setBackground(Palette::withAlpha(EditorStyle::warning(pal), 0.45));
        s.cursor = cursorFor(flash_);
        list << s;
    }
    setExtraSelections(list);
}

void ScriptTextView::segments(kit::TextRange range, const std::function<void(QRectF)>& each) const {
    // Calls back with thin rectangles under the range, row by row, from 1.3 to 3.7 pixels below
    // the baseline and at least 4 wide: x from 50 to 52 becomes 50 to 54. An empty range gives
    // none.
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    if (end <= start) return;
    const QPointF offset = contentOffset();
    const int height = viewport()->height();
    for (QTextBlock b = document()->findBlock(int(start)); b.isValid() && b.position() < end; b = b.next()) {
        const QRectF geom = blockBoundingGeometry(b).translated(offset);
        if (geom.top() > height) break;
        if (geom.bottom() < 0 || !b.layout()) continue;
        const QTextLayout* layout = b.layout();
        const int from = int(std::max<qsizetype>(start, b.position()) - b.position());
        const int to = int(std::min<qsizetype>(end, b.position() + b.length() - 1) - b.position());
        for (int li = 0; li < layout->lineCount(); ++li) {
            const QTextLine line = layout->lineAt(li);
            const int ls = line.textStart(), le = line.textStart() + line.textLength();
            const int a = std::max(from, ls), z = std::min(to, le);
            // A range over just the line break has no width and would fail the first test, so it
            // is let through for a 4 pixel mark. In "ab" on one row, a range at 2 of length 1
            // gives 2 for both from and to.
            if (z <= a && !(from == to && a == from)) continue;
            const qreal x0 = line.cursorToX(a), x1 = line.cursorToX(z);
            const qreal baseline = geom.top() + line.y() + line.ascent();
            each(QRectF(QPointF(x0 + offset.x(), baseline + 1.3), QPointF(std::max(x1 + offset.x(), x0 + offset.x() + 4), baseline + 3.7)));
        }
    }
}

std::vector<ScriptTextView::Squiggle> ScriptTextView::squiggles() const {
    std::vector<Squiggle> out;
    for (const auto& i : issues_)
        segments(i.range, [&](QRectF r) { out.push_back({r, i.diagnostic.severity == core::Severity::error}); });
    return out;
}

// Under the text: the band of the caret's line fragment, and the selection over the space the
// taller fragments leave above and below each line's text (the text view fills only the text's own
// height, which would stripe a selection of several lines).
void ScriptTextView::paintUnderText(QPainter& p, const QRect& area) {
    p.setClipRect(area);
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        const QRectF band = fragmentRect(cursor.position());
        if (band.isValid()) p.fillRect(QRectF(0, band.top(), viewport()->width(), band.height()), EditorStyle::currentLine(palette()));
        return;
    }
    const QBrush brush = palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    const int selStart = cursor.selectionStart(), selEnd = cursor.selectionEnd();
    const QPointF offset = contentOffset();
    for (QTextBlock b = firstVisibleBlock(); b.isValid() && b.position() <= selEnd; b = b.next()) {
        const QRectF geom = blockBoundingGeometry(b).translated(offset);
        if (geom.top() > area.bottom()) break;
        const QTextLayout* tl = b.layout();
        if (!b.isVisible() || !tl || geom.bottom() < area.top()) continue;
        // The selection in the block's own positions: one from 5 to 40 gives a = -15 and z = 20 in
        // a block that starts at 20.
        const int a = selStart - b.position(), z = selEnd - b.position();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const int from = line.textStart(), length = line.textLength() + (i == tl->lineCount() - 1 ? 1 : 0);
            if (from > z || from + length <= a) continue;
            // A line inside the selection is filled over its text's width; one where the
            // selection starts or ends over the selected characters.
            qreal left = line.x(), right = line.x() + line.naturalTextWidth();
            if (!(a < from && z > from + length)) {
                // Narrows the strip to the selected characters: in a row of 10 with a = 3 and z =
                // 20, it runs from character 3 to the row's end at 10.
                left = std::max(left, line.cursorToX(std::max(a, from)));
                right = std::min(right, line.cursorToX(std::min(z, from + line.textLength())));
            }
            if (right <= left) continue;
            const QRectF f = layout_->fragment(line).translated(geom.topLeft());
            // Just the strips above and below the text are filled, rounded away from it, because
            // the text view paints the selection over the text's own height. For text from 51.8 to
            // 71.8, the upper strip ends at 51 and the lower one begins at 72.
            const qreal textTop = geom.top() + line.y(), textBottom = std::ceil(textTop + line.height());
            p.fillRect(QRectF(QPointF(std::floor(left + offset.x()), f.top()), QPointF(right + offset.x(), std::floor(textTop))), brush);
            p.fillRect(QRectF(QPointF(std::floor(left + offset.x()), textBottom), QPointF(right + offset.x(), f.bottom())), brush);
        }
    }
}

void ScriptTextView::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the text view opens its own on the viewport, as
        // a widget can have one active painter at a time. The painting order is the stacking:
        // bands, text, caret, squiggles.
        QPainter under(viewport());
        paintUnderText(under, event->rect());
    }
    QPlainTextEdit::paintEvent(event);
    if (const QRectF caret = insertionPoint(); caret.isValid()) {
        QPainter p(viewport());
        p.fillRect(caret, EditorStyle::insertionPoint(palette()));
    }
    if (issues_.empty()) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    for (const Squiggle& s : squiggles()) {
        if (!s.rect.intersects(QRectF(event->rect()))) continue;
        QPainterPath path;
        const qreal y = s.rect.center().y();
        const qreal x1 = s.rect.right();
        qreal x = s.rect.left();
        path.moveTo(x, y);
        bool up = true;
        while (x < x1) {
            // The zigzag advances 2 pixels at a time and the last step takes what remains, so a
            // width of 5 goes 2, 2, 1. Its points lie 1.2 above and below the middle by turns.
            const qreal step = std::min<qreal>(2, x1 - x);
            x += step;
            path.lineTo(x, up ? y - 1.2 : y + 1.2);
            up = !up;
        }
        QPen pen(s.error ? EditorStyle::error(pal) : EditorStyle::warning(pal), 1.1, Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        p.setPen(pen);
        p.drawPath(path);
    }
}

}  // namespace qm::app
