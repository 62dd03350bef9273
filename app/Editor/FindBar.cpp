/*
 * Searches and replaces in the script text held by the view the bar is given. The buttons, the
 * Return and F3 keys and the view's find actions lead to the same few methods, which read the
 * needle from the search field at each call. The view's own selection is the only record of the
 * current match: find moves it, and replace trusts it only after comparing it with the needle.
 * Matching ignores case throughout, and changes to the text go through the view's edit calls.
 */
#include "app/Editor/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Editor/ScriptTextView.h"

namespace qm::app {

FindBar::FindBar(ScriptTextView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    find_ = new QLineEdit(this);
    find_->setPlaceholderText(QStringLiteral("Find"));
    find_->setClearButtonEnabled(true);
    count_ = new QLabel(this);
    count_->setFont(Fonts::figures(Fonts::style(TextStyle::caption)));
    auto* previous = new QPushButton(QStringLiteral("Previous"), this);
    auto* next = new QPushButton(QStringLiteral("Next"), this);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    top->addWidget(find_, 1);
    top->addWidget(count_);
    top->addWidget(previous);
    top->addWidget(next);
    top->addWidget(done);
    column->addLayout(top);
    replaceRow_ = new QWidget(this);
    auto* bottom = new QHBoxLayout(replaceRow_);
    bottom->setContentsMargins(0, 0, 0, 0);
    replace_ = new QLineEdit(replaceRow_);
    replace_->setPlaceholderText(QStringLiteral("Replace"));
    auto* one = new QPushButton(QStringLiteral("Replace"), replaceRow_);
    auto* all = new QPushButton(QStringLiteral("All"), replaceRow_);
    bottom->addWidget(replace_, 1);
    bottom->addWidget(one);
    bottom->addWidget(all);
    column->addWidget(replaceRow_);
    replaceRow_->hide();
    connect(find_, &QLineEdit::textChanged, this, [this] {
        refreshCount();
        // Incremental: the first match from where the selection starts.
        QTextCursor c = view_.textCursor();
        // The last match is still selected, and a search goes on from the end of a selection.
        // Going back to its start lets a longer needle match in the same place: with "pri"
        // selected at 10, "pric" is tried from 10, not from 13.
        c.setPosition(c.selectionStart());
        view_.setTextCursor(c);
        find(true);
    });
    connect(find_, &QLineEdit::returnPressed, this, [this] { find(true); });
    connect(next, &QPushButton::clicked, this, [this] { find(true); });
    connect(previous, &QPushButton::clicked, this, [this] { find(false); });
    connect(one, &QPushButton::clicked, this, [this] { replace(); });
    connect(all, &QPushButton::clicked, this, [this] { replaceAll(); });
    connect(done, &QPushButton::clicked, this, [this] {
        hide();
        view_.setFocus();
    });
    view_.onFindAction = [this](int action) { perform(action); };
}

void FindBar::setReplacing(bool on) { replaceRow_->setVisible(on); }

void FindBar::perform(int action) {
    switch (action) {
        case ScriptTextView::showFind:
        case ScriptTextView::showReplace:
            show();
            setReplacing(action == ScriptTextView::showReplace);
            find_->setFocus();
            find_->selectAll();
            break;
        case ScriptTextView::nextMatch: find(true); break;
        case ScriptTextView::previousMatch: find(false); break;
        case ScriptTextView::useSelection: {
            const QString selected = view_.textCursor().selectedText();
            // Qt marks a line break in selected text with a paragraph separator, and the field
            // holds one line, so a selection over several lines is left out. Setting the text also
            // runs the textChanged handler, which counts and searches.
            if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) find_->setText(selected);
            break;
        }
    }
}

bool FindBar::find(bool forward) {
    const QString needle = find_->text();
    if (needle.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (!forward) flags |= QTextDocument::FindBackward;
    if (view_.find(needle, flags)) return true;
    // Wrap around.
    QTextCursor c = view_.textCursor();
    // Only one more try is made, so a needle that is nowhere in the text ends in false rather than
    // a loop.
    c.movePosition(forward ? QTextCursor::Start : QTextCursor::End);
    view_.setTextCursor(c);
    return view_.find(needle, flags);
}

bool FindBar::replace() {
    const QString needle = find_->text();
    if (needle.isEmpty()) return false;
    const kit::TextRange sel = view_.selection();
    // The selection is replaced only if it is itself a match. Otherwise this press just moves to
    // the next one, and a second press replaces it.
    if (view_.text().mid(sel.location, sel.length).compare(needle, Qt::CaseInsensitive) != 0) return find(true);
    // The last range is empty and lies just after the new text: a match at 5 replaced by two
    // characters gives {7, 0}.
    view_.perform(kit::LineEdit{sel, replace_->text(), {sel.location + replace_->text().size(), 0}},
                  QStringLiteral("Replace"));
    refreshCount();
    return find(true);
}

int FindBar::replaceAll() {
    const QString needle = find_->text();
    if (needle.isEmpty()) return 0;
    const QString text = view_.text();
    std::vector<kit::LineEdit> edits;
    // Each search starts after the previous match, so matches never overlap: "aa" in "aaaa" gives
    // 0 and 2.
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
        edits.push_back({{at, needle.size()}, replace_->text(), {at, replace_->text().size()}});
    // The offsets all refer to the text as it was. With the last match first, a longer replacement
    // at 20 leaves a match at 5 where it was.
    std::reverse(edits.begin(), edits.end());
    if (!edits.empty()) view_.fix(edits, QStringLiteral("Replace All"));
    refreshCount();
    return int(edits.size());
}

void FindBar::refreshCount() {
    const QString needle = find_->text();
    count_->setText(needle.isEmpty() ? QString() : QStringLiteral("%1 found").arg(view_.text().count(needle, Qt::CaseInsensitive)));
}

QString FindBar::status() const { return count_->text(); }

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        view_.setFocus();
        return;
    }
    if (event->key() == Qt::Key_F3) {
        find(!(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qm::app
