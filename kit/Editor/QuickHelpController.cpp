/*
 * Asks the engine for help on a character and keeps the answer in shown_, announcing each change
 * with shownChanged. The pointer handlers decide when to call show and hide. The answer arrives
 * later, so show and hide both advance request_, and an answer whose number is no longer current
 * is dropped.
 */
#include "kit/Editor/QuickHelpController.h"

#include <QFutureWatcher>

#include "kit/Editor/ScriptEditor.h"
#include "kit/Editor/SourceText.h"
#include "kit/Engine/EngineClient.h"

namespace qm::kit {

QuickHelpController::QuickHelpController(ScriptEditor& editor) : QObject(&editor), editor_(editor) {
    leaving_.setSingleShot(true);
    // Gives the pointer 300 ms to travel from the text to the panel, which sets onPanel_ and so
    // stays open.
    leaving_.setInterval(300);
    connect(&leaving_, &QTimer::timeout, this, [this] {
        if (!onPanel_) hide();
    });
}

void QuickHelpController::pointerMoved(std::optional<qsizetype> character) {
    // Any move within the text calls off a pending close.
    leaving_.stop();
    if (shown_ && character && shown_->word.contains(*character)) return;
    if (shown_) hide();
}

void QuickHelpController::pointerRested(qsizetype character) {
    if (shown_ && shown_->word.contains(character)) return;
    show(character);
}

void QuickHelpController::pointerExited() {
    if (!shown_) return;
    leaving_.start();
}

void QuickHelpController::show(qsizetype character) {
    EditorSurface* s = editor_.surface();
    if (!s) return;
    const QString text = s->text();  // an empty text is asked too: its word is the empty range at 0
    const uint64_t request = ++request_;
    auto* watcher = new QFutureWatcher<core::ScriptInfo>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, text, character, request] {
        watcher->deleteLater();
        QFuture<core::ScriptInfo> f = watcher->future();
        // Tested before result(), which has nothing to return for a cancelled future.
        if (f.isCanceled() || request != request_) return;
        core::ScriptInfo info;
        try {
            info = f.result();
        } catch (const std::exception&) {
            // A failed request leaves any help already shown as it is.
            return;
        }
        EditorSurface* now = editor_.surface();
        // The offsets belong to the text that was sent; after an edit they could point at other
        // words.
        if (!now || now->text() != text) return;
        Shown shown;
        shown.problems = editor_.problems(character);
        // With neither help nor problems here, help for an earlier word must not stay up.
        if (!info.help && shown.problems.empty()) {
            hide();
            return;
        }
        if (info.word) {
            // The engine counts UTF-8 bytes and the editor UTF-16 units, so offsets are converted
            // both ways. An end before the start becomes an empty range.
            const qsizetype start = SourceText::utf16Offset(info.word->start, text);
            const qsizetype end = SourceText::utf16Offset(std::max(info.word->end, info.word->start), text);
            shown.word = {start, end - start};
        } else {
            // Clamped to the last character, or to 0 in an empty text.
            shown.word = SourceText::composedCharacter(std::max<qsizetype>(0, std::min(character, text.size() - 1)), text);
        }
        // Must come before info is moved from.
        shown.lastRun = editor_.lastRun(info);
        shown.info = std::move(info);
        shown_ = std::move(shown);
        emit shownChanged();
    });
    watcher->setFuture(editor_.models().engine.info(text.toStdString(), SourceText::utf8Offset(character, text)));
}

void QuickHelpController::showAtInsertionPoint() {
    EditorSurface* s = editor_.surface();
    if (!s) return;
    // Asked for at an insertion point scrolled out of view, the help shows beside it brought back
    // into view, not at the window's edge beside nothing.
    const TextRange at = s->selection();
    if (at.length == 0) s->select(at);
    show(at.location);
}

void QuickHelpController::hide() {
    // Advanced even when nothing is shown, so that an answer still on its way cannot open the
    // panel.
    ++request_;
    leaving_.stop();
    onPanel_ = false;
    if (!shown_) return;
    shown_.reset();
    emit shownChanged();
}

bool QuickHelpController::openHelp() {
    if (!shown_ || !shown_->info.help || !shown_->info.help->anchor) return false;
    // Copied because hide() resets shown_, which owns the string.
    const std::string anchor = *shown_->info.help->anchor;
    hide();
    if (editor_.openHelp) editor_.openHelp(anchor);
    return true;
}

bool QuickHelpController::canFix(const core::Diagnostic& problem) const {
    for (const auto& issue : editor_.issues())
        if (issue.diagnostic == problem) return editor_.fix(issue).has_value();
    return false;
}

bool QuickHelpController::fix(const core::Diagnostic& problem) {
    for (const auto& issue : editor_.issues())
        if (issue.diagnostic == problem) {
            // `problem` may refer into shown_, which this resets; only `issue` is used from here
            // on.
            hide();
            return editor_.applyFix(issue);
        }
    return false;
}

}  // namespace qm::kit
