/*
 * Closing goes through checkRunning() first, and QDialog's own handling runs only once that
 * answers false.
 */
#include "app/Support/CheckSheet.h"

#include <QCloseEvent>
#include <QLayout>

namespace qm::app {

void CheckSheet::reject() {
    if (checkRunning()) {
        stopCheck();
        return;
    }
    QDialog::reject();
}

void CheckSheet::closeEvent(QCloseEvent* event) {
    if (checkRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CheckSheet::fitHeight() {
    // Nested layouts cache their own sizes, so they are invalidated before the top one recomputes.
    for (auto* l : findChildren<QLayout*>()) l->invalidate();
    layout()->invalidate();
    layout()->activate();
    adjustSize();
}

}  // namespace qm::app
