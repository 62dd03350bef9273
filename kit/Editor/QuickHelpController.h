#pragma once
// Quick help for one script editor: the engine's help entry for the word under the pointer (after
// it rests 0.6 s), at the caret (Shift+F1) or on Alt+click, with the last check's problems at that
// place and what the word was in the shown run. The panel that shows it only reads `shown()`.
#include <QObject>
#include <QTimer>
#include <optional>

#include "core/assist/ScriptInfo.h"
#include "core/messages/Diagnostic.h"
#include "kit/Editor/TextRange.h"

namespace qm::kit {

class ScriptEditor;

class QuickHelpController : public QObject {
    Q_OBJECT
public:
    explicit QuickHelpController(ScriptEditor& editor);

    struct Shown {
        core::ScriptInfo info;
        TextRange word;
        std::vector<core::Diagnostic> problems;
        std::optional<QString> lastRun;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    const std::optional<Shown>& shown() const { return shown_; }

    // The pointer rests on a character (the view waited the 0.6 s), moved to one, or left the text.
    // Resting again on the word explained now asks nothing: the panel stays as it is.
    void pointerRested(qsizetype character);
    void pointerMoved(std::optional<qsizetype> character);
    void pointerExited();
    // The pointer is over the panel: leaving the text does not close it.
    void pointerOnPanel(bool on) { onPanel_ = on; }
    void show(qsizetype character);
    void showAtInsertionPoint();
    void hide();
    // Opens the help window at the shown entry's anchor; false without one.
    bool openHelp();
    // The fix of a shown problem, applied; false when it has none.
    bool fix(const core::Diagnostic& problem);
    bool canFix(const core::Diagnostic& problem) const;

signals:
    void shownChanged();

private:
    ScriptEditor& editor_;
    std::optional<Shown> shown_;
    uint64_t request_ = 0;
    QTimer leaving_;
    bool onPanel_ = false;
};

}  // namespace qm::kit
