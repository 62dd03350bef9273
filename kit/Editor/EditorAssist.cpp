/*
 * Ties the editor's changes, caret moves and keys to engine requests, and keeps the resulting list
 * and tip for a view to show. A change first narrows the list already shown, then asks for a new
 * one, while the tip waits for a pause in the typing. List and tip each have a request counter:
 * raising it makes answers still on their way stale, which is how hiding also cancels. Both kinds
 * of request go through one shared document, so an answer to either can become the base of the
 * next edit. The view has to note the inserted text before it reports the change.
 */
#include "kit/Editor/EditorAssist.h"

#include <QFutureWatcher>

#include "kit/Editor/AssistText.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Editor/SourceText.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"

namespace qm::kit {

namespace {

// Runs `then` on the GUI thread with the answer when the future ends with one, `lost` when the
// engine no longer holds the document version the request edited, and `failed` on any other
// failure (which changes nothing shown).
template <class T, class F, class L, class X>
void whenAnswered(QObject* owner, QFuture<T> future, F then, L lost, X failed) {
    // Owned by the object it reports to, which is also the context of the connection, so no
    // callback runs after that object is gone.
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, then = std::move(then), lost = std::move(lost), failed = std::move(failed)]() mutable {
        // Deleted later, not here, since this runs inside the watcher's own signal.
        watcher->deleteLater();
        QFuture<T> f = watcher->future();
        try {
            // A failure also marks the future cancelled: waiting rethrows it.
            if (f.resultCount() == 0) {
                // Rethrows a stored failure into the handlers below. A future cancelled without
                // one throws nothing and goes on to the plain failure call.
                f.waitForFinished();
                failed();
                return;
            }
            then(f.result());
        } catch (const EngineError& e) {
            if (e.code() == core::EngineErrorCode::notFound) lost();
            else failed();
        } catch (const std::exception&) {
            failed();
        }
    });
    // Set after connecting, so that a future that has already ended is still reported.
    watcher->setFuture(future);
}

}  // namespace

EditorAssist::EditorAssist(ScriptEditor& editor) : QObject(&editor), editor_(editor) {
    EngineClient& engine = editor.models().engine;
    complete = [&engine](const core::PlaceParams& p) {
        return engine.call<core::ScriptCompletion>(QStringLiteral("script.complete"), p.toJson(), Route::direct);
    };
    info = [&engine](const core::PlaceParams& p) {
        return engine.call<core::ScriptInfo>(QStringLiteral("script.info"), p.toJson(), Route::direct);
    };
    // Starting a single-shot timer again restarts its wait, so a burst of typing leads to one tip
    // request after the last change.
    tipTimer_.setSingleShot(true);
    connect(&tipTimer_, &QTimer::timeout, this, [this] { refreshTip(); });
}

void EditorAssist::textDidChange() {
    const std::optional<QString> inserted = lastEdit_;
    // Used up by one change, so that a later change nobody noted is not mistaken for this typing.
    lastEdit_.reset();
    typeOver_.reset();
    EditorSurface* s = editor_.surface();
    if (!s) return;
    if (composing_) {
        hideList();
        hideTip();
        return;
    }
    if (list_ && inserted && CompletionModel::endsWord(*inserted)) {
        // The word is done: the list closes. "(" and a double quote start what fits inside.
        hideList();
        // The list is already closed here, so the new request counts as one made with no list
        // shown and its answer must pass the stricter test.
        if (CompletionModel::triggers(*inserted)) requestList(false);
    } else if (list_) {
        const std::vector<int64_t> shown = visibleItems();
        if (CompletionModel::keepsOpen(*list_, s->selection().location) && !shown.empty()) {
            // Narrowed at once; the new answer replaces it.
            const int64_t now = CompletionModel::highlighted(*list_, shown);
            // The highlighted item no longer fits what is typed. The highlight falls to the first
            // one that does, and since the person did not choose that one, Return breaks the line
            // again.
            if (now != list_->selected) {
                list_->selected = now;
                list_->highlightMoved = false;
            }
            emit listChanged();
            // The list is still open, so an answer with any items will be shown even if it names
            // no prefix.
            requestList(false);
        } else {
            // Nothing offered fits what is typed now: the list closes, and a word typed on asks
            // again as if no list had been shown.
            hideList();
            if (inserted && CompletionModel::triggers(*inserted)) requestList(false);
        }
    } else if (inserted && CompletionModel::triggers(*inserted)) {
        requestList(false);
    }
    tipTimer_.start(tipDelay);
}

void EditorAssist::setComposing(bool composing) {
    if (composing == composing_) return;
    composing_ = composing;
    if (composing_) {
        hideList();
        hideTip();
    }
}

void EditorAssist::committed(const QString& text) {
    // Ignored while composing, so the end of the composition has to be reported before its text.
    if (composing_ || text.isEmpty()) return;
    // A commit may bring several characters at once, while the trigger test takes exactly one: for
    // "sum" the "m" decides.
    if (CompletionModel::triggers(text.right(1))) requestList(false);
    tipTimer_.start(tipDelay);
}

void EditorAssist::selectionDidChange() {
    EditorSurface* s = editor_.surface();
    if (!s) return;
    const TextRange sel = s->selection();
    // Typing over inserts nothing and leaves the recorded place as it is, so a caret anywhere else
    // means the person has moved on.
    if (typeOver_ && (sel.length > 0 || sel.location != typeOver_->at)) typeOver_.reset();
    if (list_ && (sel.length > 0 || !CompletionModel::keepsOpen(*list_, sel.location))) hideList();
    if (!composing_) tipTimer_.start(tipDelay);
}

bool EditorAssist::handle(Command command) {
    switch (command) {
        case Command::cancel: {
            // Esc closes the list (and drops an answer on its way); with none shown it is not ours.
            const bool shown = list_.has_value();
            hideList();
            return shown;
        }
        case Command::complete: requestList(true); return true;
        case Command::moveDown:
        case Command::moveUp: {
            if (!list_) return false;
            const std::vector<int64_t> shown = visibleItems();
            // With nothing to move through, the key goes back to the view and moves the caret as
            // usual.
            if (shown.empty()) return false;
            // Changes a copy and hands it to showList, which compares it with the list still held
            // to tell whether a new item must be announced.
            ShownList moved = *list_;
            moved.selected = CompletionModel::moved(moved, shown, command == Command::moveDown ? 1 : -1);
            moved.highlightMoved = true;
            showList(std::move(moved));
            return true;
        }
        case Command::insertNewline:
        case Command::insertTab: {
            if (!list_) return false;
            const int64_t at = CompletionModel::highlighted(*list_, visibleItems());
            // Tab needs only an item to take; Return also needs the highlight to have been moved
            // by hand.
            if (at < 0 || (command == Command::insertNewline && !list_->highlightMoved)) {
                // Return that nobody aimed at the list breaks the line; the list closes.
                if (command == Command::insertNewline) hideList();
                return false;
            }
            accept(at);
            return true;
        }
        // The list stays open; the change that follows the deletion narrows it again or closes it.
        case Command::deleteBackward: return false;
        case Command::other:
            if (list_) hideList();
            return false;
    }
    return false;
}

bool EditorAssist::typeOver(const QString& typed) {
    EditorSurface* s = editor_.surface();
    if (!typeOver_ || !s) return false;
    const TextRange sel = s->selection();
    const QString text = s->text();
    TypeOver& t = *typeOver_;
    // The caret still stands after the accepted text, which still ends with the tail; a tail of
    // several characters is typed over one by one, from its first.
    if (typed.size() != 1 || sel.length > 0 || sel.location != t.at || t.typed >= t.tail.size() ||
        t.tail[t.typed] != typed[0] || t.at > text.size() || text.mid(t.at - t.tail.size(), t.tail.size()) != t.tail) {
        // The first character that does not match ends the typing over for good, and the view
        // inserts that character normally.
        typeOver_.reset();
        return false;
    }
    // For a tail of a quote and a space, the quote makes the count 1 and the space makes it 2,
    // which uses up the tail.
    if (++t.typed == t.tail.size()) typeOver_.reset();
    return true;
}

void EditorAssist::requestList(bool explicitRequest) {
    if (!composing_) askList(explicitRequest, false);
}

// Sends one list request for the current text and caret; a selection asks for nothing. `again`
// marks the second try after the engine lost the base version.
void EditorAssist::askList(bool explicitRequest, bool again) {
    EditorSurface* s = editor_.surface();
    if (!s || s->selection().length > 0) return;
    const QString text = s->text();
    const core::PlaceParams place = document_.place(text, s->selection().location);
    const bool wasShown = list_.has_value();
    // Makes each earlier list request stale, so only the newest can change the list or clear the
    // asking mark.
    const uint64_t request = ++listRequest_;
    asking_ = true;
    whenAnswered(
        this, complete(place),
        [this, text, place, request, explicitRequest, wasShown](core::ScriptCompletion answer) {
            // Recorded before the stale check: even an answer that is not shown proves that the
            // engine holds this version.
            document_.held(place, text);
            if (request != listRequest_) return;
            asking_ = false;
            EditorSurface* now = editor_.surface();
            // The answer's ranges are offsets into the text that was sent and mean nothing in
            // another one.
            if (!now || now->text() != text) return;
            if (!CompletionModel::shows(answer, explicitRequest, wasShown)) {
                hideList();
                return;
            }
            // The present list is passed along so that its highlight survives when the same item
            // is offered again.
            showList(CompletionModel::make(std::move(answer), text, list_));
        },
        [this, request, explicitRequest, again] {
            // Forgetting the base makes the next request carry the whole text, which does not
            // depend on any version the engine holds.
            document_.lost();
            if (request != listRequest_) return;
            asking_ = false;
            // Reads the text and caret afresh. A second loss ends here, so the two cannot keep
            // calling each other.
            if (!again) askList(explicitRequest, true);
        },
        [this, request] {
            // A failure leaves the list as it is; only the newest request may clear the mark.
            if (request == listRequest_) asking_ = false;
        });
}

void EditorAssist::showList(ShownList list) {
    std::optional<core::CompletionItem> before;
    // Copied by value before the list is replaced, to compare the old and new highlighted items.
    // The same item offered again is not announced twice.
    if (list_ && list_->selected >= 0 && list_->selected < int64_t(list_->completion.items.size()))
        before = list_->completion.items[size_t(list_->selected)];
    list_ = std::move(list);
    emit listChanged();
    if (list_->selected >= 0 && list_->selected < int64_t(list_->completion.items.size())) {
        const auto& now = list_->completion.items[size_t(list_->selected)];
        if (!before || !(*before == now)) emit announcement(spoken(now), 90);
    }
}

std::vector<int64_t> EditorAssist::visibleItems() const {
    if (!list_) return {};
    EditorSurface* s = editor_.surface();
    // Without a surface there is no caret, so the list's own text and the end of its range stand
    // in.
    if (!s) return CompletionModel::narrowed(*list_, list_->text, list_->replace.end());
    return CompletionModel::narrowed(*list_, s->text(), s->selection().location);
}

// Takes an index into the full item list, as visibleItems returns it, not a row of the narrowed
// list.
void EditorAssist::accept(int64_t index) {
    EditorSurface* s = editor_.surface();
    if (!s || !list_ || index < 0 || index >= int64_t(list_->completion.items.size())) return;
    // A copy, because hiding resets the list that the range and the item are read from.
    const ShownList list = *list_;
    hideList();
    const QString text = s->text();
    const TextRange range = CompletionModel::acceptRange(list, text, s->selection().location);
    // The text may have shrunk since the list was made; then nothing is inserted, though the list
    // is already closed.
    if (range.end() > text.size()) return;
    const QString insert = QString::fromStdString(list.completion.items[size_t(index)].insert);
    // Where the caret lands after the insertion: "sum(" put over {4, 2} gives 4 + 4 = 8.
    const qsizetype caret = range.location + insert.size();
    if (!s->perform(LineEdit{range, insert, {caret, 0}}, QStringLiteral("Completion"))) return;
    const QString tail = CompletionModel::typedOverTail(insert);
    // Set only after the edit, since a change reported during it clears this state.
    if (!tail.isEmpty()) typeOver_ = TypeOver{caret, tail};
    // An item that opens a call or ends in a quote asks at once for what fits next.
    if (insert.endsWith(QLatin1Char('"')) || insert.endsWith(QLatin1Char('('))) requestList(false);
}

void EditorAssist::hideList() {
    // Raised even when no list is shown, so that an answer still on its way cannot open one.
    ++listRequest_;
    asking_ = false;
    if (!list_) return;
    list_.reset();
    emit listChanged();
}

void EditorAssist::hideTip() {
    // Drops an answer on its way, and stopping the timer drops a request not yet sent.
    ++tipRequest_;
    tipTimer_.stop();
    if (!tip_) return;
    tip_.reset();
    emit tipChanged();
}

void EditorAssist::reposition() {
    // Nothing has changed in the values; the signal only makes the view place them again.
    if (list_) emit listChanged();
    if (tip_) emit tipChanged();
}

// Asks about the call around the caret. A selection hides the tip, and during a composition
// nothing is asked.
void EditorAssist::refreshTip(bool again) {
    EditorSurface* s = editor_.surface();
    if (!s || composing_) return;
    const TextRange sel = s->selection();
    if (sel.length > 0) {
        hideTip();
        return;
    }
    const QString text = s->text();
    const uint64_t request = ++tipRequest_;
    const core::PlaceParams place = document_.place(text, sel.location);
    whenAnswered(this, info(place),
                 [this, text, sel, place, request](core::ScriptInfo answer) {
                     document_.held(place, text);
                     EditorSurface* now = editor_.surface();
                     // Stricter than for the list: the caret must not have moved either, because
                     // it decides which argument is active.
                     if (request != tipRequest_ || !now || now->text() != text || now->selection() != sel) return;
                     if (!answer.call) {
                         hideTip();
                         return;
                     }
                     const core::CallTip& call = *answer.call;
                     const qsizetype start = SourceText::utf16Offset(call.open.start, text);
                     const qsizetype end = SourceText::utf16Offset(std::max(call.open.end, call.open.start), text);
                     // Compared before the tip is replaced. The view is told of every answer, as
                     // the call may have shifted in the text, but the screen reader only of a tip
                     // that differs.
                     const bool changedTip = !tip_ || !(*tip_ == call);
                     tip_ = call;
                     tipOpen_ = {start, end - start};
                     emit tipChanged();
                     if (changedTip) {
                         const auto lines = AssistText::callTip(call);
                         emit announcement(lines.argument.isEmpty() ? lines.usage : lines.usage + QStringLiteral(", ") + lines.argument, 50);
                     }
                 },
                 [this, request, again] {
                     document_.lost();
                     // One retry with the whole text, and only while no newer tip request or
                     // hiding has replaced this one.
                     if (!again && request == tipRequest_) refreshTip(true);
                 },
                 [] {});
}

QString EditorAssist::spoken(const core::CompletionItem& item) const { return AssistText::spoken(item); }

}  // namespace qm::kit
