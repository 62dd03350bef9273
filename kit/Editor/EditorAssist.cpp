#include "kit/Editor/EditorAssist.h"

#include <QFutureWatcher>

#include "kit/Editor/AssistText.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Editor/SourceText.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"
#include "kit/Model/ProjectModel.h"

namespace qm::kit {

namespace {

// Runs `then` on the GUI thread with the answer when the future ends with one, and `lost` when
// the engine no longer holds the document version the request edited.
template <class T, class F, class L>
void whenAnswered(QObject* owner, QFuture<T> future, F then, L lost) {
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, then = std::move(then), lost = std::move(lost)]() mutable {
        watcher->deleteLater();
        QFuture<T> f = watcher->future();
        try {
            // A failure also marks the future cancelled: waiting rethrows it.
            if (f.resultCount() == 0) {
                f.waitForFinished();
                return;
            }
            then(f.result());
        } catch (const EngineError& e) {
            if (e.code() == core::EngineErrorCode::notFound) lost();
        } catch (const std::exception&) {
            // A failed request changes nothing.
        }
    });
    watcher->setFuture(future);
}

const char* kindWord(core::CompletionKind k) {
    switch (k) {
        case core::CompletionKind::binding: return "binding";
        case core::CompletionKind::param: return "param";
        case core::CompletionKind::statement: return "statement";
        case core::CompletionKind::word: return "word";
        case core::CompletionKind::function: return "function";
        case core::CompletionKind::series: return "series";
        case core::CompletionKind::operator_: return "operator";
        case core::CompletionKind::ticker: return "ticker";
        case core::CompletionKind::index: return "index";
        case core::CompletionKind::sector: return "sector";
        case core::CompletionKind::industry: return "industry";
        case core::CompletionKind::exchange: return "exchange";
        case core::CompletionKind::userSeries: return "your series";
    }
    return "";
}

}  // namespace

EditorAssist::EditorAssist(ScriptEditor& editor) : QObject(&editor), editor_(editor) {
    EngineClient& engine = editor.project().engine();
    complete = [&engine](const core::PlaceParams& p) {
        return engine.call<core::ScriptCompletion>(QStringLiteral("script.complete"), p.toJson(), Route::direct);
    };
    info = [&engine](const core::PlaceParams& p) {
        return engine.call<core::ScriptInfo>(QStringLiteral("script.info"), p.toJson(), Route::direct);
    };
    tipTimer_.setSingleShot(true);
    connect(&tipTimer_, &QTimer::timeout, this, [this] { refreshTip(); });
}

void EditorAssist::textDidChange() {
    const std::optional<QString> inserted = lastEdit_;
    lastEdit_.reset();
    EditorSurface* s = editor_.surface();
    if (!s) return;
    if (composing_) {
        hideList();
        hideTip();
        return;
    }
    if (list_) {
        if (CompletionModel::keepsOpen(*list_, s->selection().location)) {
            emit listChanged();  // narrowed at once; the new answer replaces it
            requestList(false);
        } else {
            hideList();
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
    if (composing_ || text.isEmpty()) return;
    if (CompletionModel::triggers(text.right(1))) requestList(false);
    tipTimer_.start(tipDelay);
}

void EditorAssist::selectionDidChange() {
    EditorSurface* s = editor_.surface();
    if (!s) return;
    const TextRange sel = s->selection();
    if (list_ && (sel.length > 0 || !CompletionModel::keepsOpen(*list_, sel.location))) hideList();
    if (!composing_) tipTimer_.start(tipDelay);
}

bool EditorAssist::handle(Command command) {
    switch (command) {
        case Command::cancel:
        case Command::complete:
            if (list_) hideList();
            else requestList(true);
            return true;
        case Command::moveDown:
        case Command::moveUp:
            if (!list_) return false;
            list_->selected = CompletionModel::moved(*list_, command == Command::moveDown ? 1 : -1);
            showList(*list_);
            return true;
        case Command::insertNewline:
        case Command::insertTab:
            if (!list_ || list_->selected < 0 || list_->selected >= int64_t(list_->completion.items.size())) return false;
            accept(list_->selected);
            return true;
        case Command::deleteBackward: return false;
        case Command::other:
            if (list_) hideList();
            return false;
    }
    return false;
}

void EditorAssist::requestList(bool explicitRequest) {
    if (!composing_) askList(explicitRequest, false);
}

void EditorAssist::askList(bool explicitRequest, bool again) {
    EditorSurface* s = editor_.surface();
    if (!s || s->selection().length > 0) return;
    const QString text = s->text();
    const core::PlaceParams place = document_.place(text, s->selection().location);
    const bool wasShown = list_.has_value();
    const uint64_t request = ++listRequest_;
    whenAnswered(
        this, complete(place),
        [this, text, place, request, explicitRequest, wasShown](core::ScriptCompletion answer) {
            document_.held(place, text);
            EditorSurface* now = editor_.surface();
            if (request != listRequest_ || !now || now->text() != text) return;
            if (!CompletionModel::shows(answer, explicitRequest, wasShown)) {
                hideList();
                return;
            }
            showList(CompletionModel::make(std::move(answer), text, list_));
        },
        [this, request, explicitRequest, again] {
            document_.lost();
            if (!again && request == listRequest_) askList(explicitRequest, true);
        });
}

void EditorAssist::showList(ShownList list) {
    std::optional<core::CompletionItem> before;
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
    if (!s) return CompletionModel::narrowed(*list_, list_->text, list_->replace.end());
    std::vector<int64_t> items = CompletionModel::narrowed(*list_, s->text(), s->selection().location);
    return items.empty() ? CompletionModel::narrowed(*list_, list_->text, list_->replace.end()) : items;
}

void EditorAssist::accept(int64_t index) {
    EditorSurface* s = editor_.surface();
    if (!s || !list_ || index < 0 || index >= int64_t(list_->completion.items.size())) return;
    const ShownList list = *list_;
    hideList();
    const QString text = s->text();
    const TextRange range = CompletionModel::acceptRange(list, text, s->selection().location);
    if (range.end() > text.size()) return;
    const QString insert = QString::fromStdString(list.completion.items[size_t(index)].insert);
    s->perform(LineEdit{range, insert, {range.location + insert.size(), 0}}, QStringLiteral("Completion"));
    if (insert.endsWith(QLatin1Char('"')) || insert.endsWith(QLatin1Char('('))) requestList(false);
}

void EditorAssist::hideList() {
    ++listRequest_;
    if (!list_) return;
    list_.reset();
    emit listChanged();
}

void EditorAssist::hideTip() {
    ++tipRequest_;
    tipTimer_.stop();
    if (!tip_) return;
    tip_.reset();
    emit tipChanged();
}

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
                     if (request != tipRequest_ || !now || now->text() != text || now->selection() != sel) return;
                     if (!answer.call) {
                         hideTip();
                         return;
                     }
                     const core::CallTip& call = *answer.call;
                     const qsizetype start = SourceText::utf16Offset(call.open.start, text);
                     const qsizetype end = SourceText::utf16Offset(std::max(call.open.end, call.open.start), text);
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
                     if (!again && request == tipRequest_) refreshTip(true);
                 });
}

QString EditorAssist::spoken(const core::CompletionItem& item) const {
    QStringList parts;
    if (!item.label.empty()) parts << QString::fromStdString(item.label);
    parts << QString::fromUtf8(kindWord(item.kind));  // a function without detail still says "function"
    if (!item.detail.empty()) parts << QString::fromStdString(item.detail);
    return parts.join(QStringLiteral(", "));
}

}  // namespace qm::kit
