#pragma once
// The completion list and call tip of one script editor. Typing asks the engine for what fits at
// the caret ("script.complete", at once) and for the call the caret stands in ("script.info", after
// 60 ms of quiet); answers are used only while the text (and for the tip the caret) is still what
// was sent. What is shown lives here as values; a view shows them and reports the choice.
//
// Typing a script by hand never takes a completion the person did not choose: a character that
// cannot be part of a name closes the list, Return takes the highlighted item only after the
// person moved to it with Up or Down (otherwise it breaks the line), Tab takes it at once, Esc only
// closes the list, and Ctrl+Space (or Editor > Show Completions) asks for one. Right after an item
// is taken, typing the "(", quote or space it ended with is taken as the one already there.
#include <QFuture>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

#include "core/assist/ScriptCompletion.h"
#include "core/assist/ScriptInfo.h"
#include "kit/Editor/AssistDocument.h"
#include "kit/Editor/CompletionModel.h"

namespace qm::kit {

class ScriptEditor;

class EditorAssist : public QObject {
    Q_OBJECT
public:
    explicit EditorAssist(ScriptEditor& editor);

    enum class Command { cancel, complete, moveDown, moveUp, insertNewline, insertTab, deleteBackward, other };

    // The text the view is about to insert (empty for a deletion); read by the next textDidChange.
    void noteEdit(const QString& inserted) { lastEdit_ = inserted; }
    void textDidChange();
    void selectionDidChange();
    // An input method composes text at the caret that is not in the text yet: the list closes,
    // and edits ask for nothing until the composition ends. `committed` then tells the text it
    // put in, which asks for completions when it ends in a name or an opener.
    void setComposing(bool composing);
    bool composing() const { return composing_; }
    void committed(const QString& text);
    // Whether the assist used a command; when it did, the view does nothing more with the key.
    bool handle(Command command);
    // One character about to be typed at the caret; true when it is taken as one that accepting a
    // completion just put there, so that the view inserts nothing.
    bool typeOver(const QString& typed);
    void requestList(bool explicitRequest);
    void accept(int64_t index);
    void hideList();
    void hideTip();
    // The text scrolled or was resized: the list and the tip are placed again beside their words,
    // and close when those left the view (the views placing them decide).
    void reposition();

    const std::optional<ShownList>& list() const { return list_; }
    // A completion request is on its way and its answer may still show or change the list.
    bool asking() const { return asking_; }
    // The items the list shows now: narrowed by what was typed since its answer.
    std::vector<int64_t> visibleItems() const;
    const std::optional<core::CallTip>& tip() const { return tip_; }
    TextRange tipOpen() const { return tipOpen_; }

    // The engine requests; the project's engine unless a test replaces them. Both name the
    // editor's document, so that after the first the script's text crosses as edits.
    std::function<QFuture<core::ScriptCompletion>(const core::PlaceParams& place)> complete;
    std::function<QFuture<core::ScriptInfo>(const core::PlaceParams& place)> info;
    const AssistDocument& document() const { return document_; }
    std::chrono::milliseconds tipDelay{60};

signals:
    void listChanged();
    void tipChanged();
    // A sentence for screen readers and its priority (90 high, 50 medium).
    void announcement(const QString& text, int priority);

private:
    void showList(ShownList list);
    void refreshTip(bool again = false);
    void askList(bool explicitRequest, bool again);
    QString spoken(const core::CompletionItem& item) const;

    ScriptEditor& editor_;
    std::optional<ShownList> list_;
    std::optional<core::CallTip> tip_;
    TextRange tipOpen_;
    std::optional<QString> lastEdit_;
    uint64_t listRequest_ = 0, tipRequest_ = 0;
    bool composing_ = false;
    bool asking_ = false;
    // After an accept: where the caret stood and the characters that may be typed over there.
    struct TypeOver {
        qsizetype at = 0;
        QString tail;
        qsizetype typed = 0;  // how many of its characters were typed over so far
    };
    std::optional<TypeOver> typeOver_;
    QTimer tipTimer_;
    AssistDocument document_;
};

}  // namespace qm::kit
