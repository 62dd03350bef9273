/*
 * Keeps one shared slot that tells the registrar where a new handler goes: while it is null the
 * handler becomes a pushed command, and while a command runs it points at that command's other
 * step. The registrar and the commands share ownership of the slot, but the stack is held as a
 * plain pointer and has to outlive the registrar's use.
 */
#include "app/Shell/UndoBridge.h"

#include <QUndoCommand>
#include <functional>
#include <memory>

#include "kit/Model/ProjectModel.h"

namespace qm::app {

namespace {

struct HistoryUndoCapture {
    std::function<void()>* into = nullptr;  // where a registration lands while a step runs
};

class HistoryRegisteredStep : public QUndoCommand {
public:
    HistoryRegisteredStep(const QString& name, std::function<void()> undo, std::shared_ptr<HistoryUndoCapture> capture)
        : QUndoCommand(name), undo_(std::move(undo)), capture_(std::move(capture)) {}

    void undo() override { run(undo_, redo_); }
    void redo() override {
        if (first_) {
            first_ = false;
            return;
        }
        run(redo_, undo_);
    }

private:
    void run(std::function<void()>& step, std::function<void()>& next) {
        if (!step) return;
        // Cleared first, so that a handler that registers nothing leaves no stale step behind; the
        // opposite call then returns at once.
        next = nullptr;
        auto* before = capture_->into;
        capture_->into = &next;
        auto copy = step;
        copy();
        capture_->into = before;
    }
    std::function<void()> undo_, redo_;
    std::shared_ptr<HistoryUndoCapture> capture_;
    bool first_ = true;
};

}  // namespace

void bridgeUndo(kit::ProjectModel& model, QUndoStack& stack) {
    auto capture = std::make_shared<HistoryUndoCapture>();
    QUndoStack* s = &stack;
    model.undo().registrar = [s, capture](const std::string& name, std::function<void()> undo) {
        if (capture->into) {
            *capture->into = std::move(undo);
            return;
        }
        s->push(new HistoryRegisteredStep(QString::fromStdString(name), std::move(undo), capture));
    };
}

}  // namespace qm::app
