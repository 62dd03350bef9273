#pragma once
// The completion list and call tip of one script editor. Typing asks the engine for what fits at
// the caret ("script.complete", at once) and for the call the caret stands in ("script.info", after
// 60 ms of quiet); answers are used only while the text (and for the tip the caret) is still what
// was sent. What is shown lives here as values; a view shows them and reports the choice.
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
    bool handle(Command command);
    void requestList(bool explicitRequest);
    void accept(int64_t index);
    void hideList();
    void hideTip();

    const std::optional<ShownList>& list() const { return list_; }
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
    QTimer tipTimer_;
    AssistDocument document_;
};

}  // namespace qm::kit
