// Following a project window's evening routine and start to show its evening routine sheet: the sheet opens over the
// window while the routine holds one, and a result not yet seen shows once the window has started.
#include <QApplication>
#include <QGuiApplication>

#include "app/Evening/EveningSheet.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectStartup.h"

namespace qm::app {

void EveningSheet::follow(Project project, kit::ProjectStartup& startup, QWidget* window) {
    auto shown = std::make_shared<QPointer<EveningSheet>>();
    kit::ProjectEvening* evening = &project.evening;
    kit::ProjectStartup* started = &startup;
    QObject::connect(started, &kit::ProjectStartup::changed, window, [evening, started](const QString& member) {
        if (member != QStringLiteral("hasStarted") || !started->hasStarted()) return;
        if (!evening->eveningRunning() && !evening->eveningSheet()) evening->showUnseenEvening();
    });
    auto changed = [project, evening, window, shown](const QString& member) {
        if (member != QStringLiteral("eveningSheet")) return;
        const auto& sheet = evening->eveningSheet();
        if (*shown && (!sheet || &(*shown)->model() != sheet.get())) {
            EveningSheet* old = *shown;
            *shown = nullptr;
            old->close();
        }
        if (!sheet || *shown) return;
        auto* dialog = new EveningSheet(
            sheet, project, window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        *shown = dialog;
        QPointer<EveningSheet> held(dialog);
        QObject::connect(dialog, &QDialog::finished, window, [evening, held, shown] {
            if (*shown == held) *shown = nullptr;
            if (held && evening->eveningSheet() && &held->model() == evening->eveningSheet().get())
                evening->setEveningSheet(nullptr);
        });
        // The project's own account of whether the application is in front, the desktop's when
        // it keeps none.
        if (project.jobs.isApplicationActive ? project.jobs.isApplicationActive() : Desktop::isActive()) {
            dialog->open();
            return;
        }
        // A routine that stopped while the person works in another application doesn't take the
        // focus from them (a sheet takes it as it opens): the sheet opens when they come back to
        // the application, through the routine's notice or otherwise.
        auto waiting = std::make_shared<QMetaObject::Connection>();
        *waiting = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, dialog,
                                    [held, waiting](Qt::ApplicationState state) {
                                        if (state != Qt::ApplicationActive) return;
                                        QObject::disconnect(*waiting);
                                        if (held && !held->isVisible()) held->open();
                                    });
    };
    QObject::connect(evening, &kit::ProjectEvening::changed, window, changed);
}

}  // namespace qm::app
