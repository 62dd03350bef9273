/*
 * Keeps bands of notices in step with optional values of the model. A notice's refresh() reads its
 * value, builds a fresh NoticeBar from it and hands that to ModelNotice::showBar, or hands over
 * null when there is nothing to say, which hides the band. The constructors connect the model's
 * change signal to refresh() and then call it once, as the value may be set already. The Dismiss
 * buttons mostly clear the model's value and leave the redraw to its announcement; the engine log
 * notice keeps a flag of its own instead.
 */
#include "app/Run/RunPanelNotices.h"

#include <QEvent>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectUndo.h"
#include "kit/Run/PanelNotes.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::app {

namespace {

QToolButton* rnDismiss(QWidget* parent, std::function<void()> act) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setText(QStringLiteral("Dismiss"));
    b->setToolTip(QStringLiteral("Dismiss"));
    b->setAccessibleName(QStringLiteral("Dismiss"));
    b->setIcon(Symbols::icon(QStringLiteral("xmark"), Palette::secondary(parent->palette()), 12));
    // The text set above isn't drawn in this style; the tooltip and the accessible name carry the
    // word instead.
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QObject::connect(b, &QToolButton::clicked, parent, std::move(act));
    return b;
}

QPushButton* rnTextButton(const QString& title, QWidget* parent, std::function<void()> act) {
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    QObject::connect(b, &QPushButton::clicked, parent, std::move(act));
    return b;
}

}  // namespace

ModelNotice::ModelNotice(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);  // a band as tall as its message
    setVisible(false);
}

void ModelNotice::showBar(NoticeBar* bar) {
    // Deleted later rather than at once, because the call can come from a click on a button inside
    // this very bar, which must outlive its own signal.
    if (bar_) bar_->deleteLater();
    bar_ = bar;
    if (bar_) {
        bar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        layout()->addWidget(bar_);
        bar_->show();
    }
    // Shown only within a parent: a notice made before it is placed would open as a window of its
    // own and keep that window's least height (its message's guessed two lines) once placed, a band
    // taller than its one line. It shows when a parent takes it.
    if (parentWidget()) setVisible(bar_ != nullptr);
}

// The base class handles the event first. By the time ParentChange arrives parentWidget() is
// already the new parent, so a bar built while the notice had none appears here.
bool ModelNotice::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange && parentWidget()) setVisible(bar_ != nullptr);
    return handled;
}

UndoNoticeBar::UndoNoticeBar(kit::ProjectUndo& notice, QUndoStack* undo, QWidget* parent)
    : ModelNotice(parent), notice_(notice), undo_(undo) {
    // The signal carries the name of what changed; other changes of the undo model leave the bar
    // as it is.
    connect(&notice_, &kit::ProjectUndo::changed, this, [this](const QString& m) {
        if (m == QLatin1String("undoNotice")) refresh();
    });
    // Called from a constructor, the virtual call reaches this class's own refresh(), which is the
    // one wanted.
    refresh();
}

void UndoNoticeBar::undoFromNotice() {
    // A copy, so the action's name stays readable whatever undoing does to the model's notice.
    const auto notice = notice_.undoNotice();
    // The stack may have moved on since the notice appeared. If it names "Delete" and the next
    // undo is by now "Rename", the texts differ, nothing is undone and only the notice goes.
    if (notice && undo_ && undo_->canUndo() && undo_->undoText() == QString::fromStdString(notice->action)) undo_->undo();
    notice_.setUndoNotice(std::nullopt);
}

void UndoNoticeBar::refresh() {
    const auto& notice = notice_.undoNotice();
    if (!notice) return showBar(nullptr);
    auto* bar = new NoticeBar(kit::NoticeKind::info, QString::fromStdString(notice->message), this);
    auto* undo = rnTextButton(QStringLiteral("Undo"), bar, [this] { undoFromNotice(); });
    undo->setToolTip(QStringLiteral("Edit \u25b8 Undo ") + QString::fromStdString(notice->action));
    bar->addAction(undo);
    bar->addAction(rnDismiss(bar, [this] { notice_.setUndoNotice(std::nullopt); }));
    showBar(bar);
}

RunFailureNotice::RunFailureNotice(kit::ProjectJobs& jobs, kit::RunPanelMemory& memory, kit::ProjectSelection& selection,
                                   kit::ProjectTabs& tabs, QWidget* parent)
    : ModelNotice(parent), jobs_(jobs), memory_(memory), selection_(selection), tabs_(tabs) {
    connect(&jobs_, &kit::ProjectJobs::changed, this, [this](const QString& m) {
        if (m == QLatin1String("runFailure")) refresh();
    });
    // The sentence is built from the failure and from the remembered script, which are announced
    // separately, so a change of either one rebuilds the bar.
    connect(&memory_, &kit::RunPanelMemory::failedScriptChanged, this, &RunFailureNotice::refresh);
    refresh();
}

void RunFailureNotice::refresh() {
    const auto& failure = jobs_.runFailure();
    if (!failure) return showBar(nullptr);
    const auto failed = memory_.failedScript();
    auto* bar = new NoticeBar(kit::NoticeKind::error,
                              QString::fromStdString(kit::PanelNotes::failureSentence(*failure, failed, memory_.failedKind())), this);
    bar->messageLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The code is optional and is tested before it is read. Only a failure with the script error
    // code, for a script that is still remembered, gets the Show Issues button.
    const bool scriptError = failure->kind() == kit::EngineError::Kind::failure && failure->code() &&
                             *failure->code() == core::EngineErrorCode::scriptError;
    if (failed && scriptError) {
        bar->addAction(rnTextButton(QStringLiteral("Show Issues"), bar, [this] {
            // Read again at the click, since the remembered script may have changed or gone after
            // the bar was built; with none, the click does nothing.
            if (auto s = memory_.failedScript()) {
                selection_.setSelection(kit::SidebarItem::script(s->relativePath));
                tabs_.showNavigator(kit::NavigatorTab::issues);
            }
        }));
    }
    bar->addAction(rnDismiss(bar, [this] { jobs_.setRunFailure(std::nullopt); }));
    showBar(bar);
}

SettingsProblemNotice::SettingsProblemNotice(kit::RunPanelMemory& memory, QWidget* parent)
    : ModelNotice(parent), memory_(memory) {
    connect(&memory_, &kit::RunPanelMemory::settingsProblemChanged, this, &SettingsProblemNotice::refresh);
    refresh();
}

void SettingsProblemNotice::refresh() {
    const auto& problem = memory_.settingsProblem();
    if (!problem) return showBar(nullptr);
    auto* bar = new NoticeBar(kit::NoticeKind::error,
                              QStringLiteral("The change wasn\u2019t saved: ") + QString::fromStdString(*problem), this);
    bar->messageLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addAction(rnDismiss(bar, [this] { memory_.setSettingsProblem(std::nullopt); }));
    showBar(bar);
}

EngineLogNotice::EngineLogNotice(kit::EngineClient& engine, QWidget* parent) : ModelNotice(parent), engine_(engine) {
    connect(&engine_, &kit::EngineClient::logProblemChanged, this, &EngineLogNotice::refresh);
    refresh();
}

void EngineLogNotice::refresh() {
    const auto& problem = engine_.logProblem();
    // The flag outranks the engine's value: once dismissed, this notice stays hidden for as long
    // as it lives, even when another log problem is announced.
    if (!problem || dismissed_) return showBar(nullptr);
    auto* bar = new NoticeBar(kit::NoticeKind::warning, QString::fromStdString(*problem), this);
    bar->messageLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addAction(rnDismiss(bar, [this] {
        dismissed_ = true;
        // The flag belongs to the notice and no signal announces it, so the bar has to be taken
        // down by hand.
        refresh();
    }));
    showBar(bar);
}

}  // namespace qm::app
