// Following a project window's model to show its evening routine sheet: the sheet opens over the
// window while the routine holds one, and a result not yet seen shows once the window has started.
#include <QApplication>
#include <QGuiApplication>

#include "app/Evening/EveningSheet.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectStartup.h"

namespace qm::app {

void EveningSheet::follow(kit::ProjectModel& project, QWidget* window) {
    auto shown = std::make_shared<QPointer<EveningSheet>>();
    kit::ProjectModel* model = &project;
    auto changed = [model, window, shown](const QString& member) {
        if (member == QStringLiteral("hasStarted") && model->startup().hasStarted()) {
            kit::ProjectEvening& evening = model->evening();
            if (!evening.eveningRunning() && !evening.eveningSheet()) evening.showUnseenEvening();
            return;
        }
        if (member != QStringLiteral("eveningSheet")) return;
        const auto& sheet = model->evening().eveningSheet();
        if (*shown && (!sheet || &(*shown)->model() != sheet.get())) {
            EveningSheet* old = *shown;
            *shown = nullptr;
            old->close();
        }
        if (!sheet || *shown) return;
        auto* dialog = new EveningSheet(
            sheet, EveningSheet::Project{model->evening(), model->projectData(), model->jobs(), model->folder()}, window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        *shown = dialog;
        QPointer<EveningSheet> held(dialog);
        QObject::connect(dialog, &QDialog::finished, window, [model, held, shown] {
            if (*shown == held) *shown = nullptr;
            if (held && model->evening().eveningSheet() && &held->model() == model->evening().eveningSheet().get())
                model->evening().setEveningSheet(nullptr);
        });
        // The project's own account of whether the application is in front, the desktop's when
        // it keeps none.
        if (model->jobs().isApplicationActive ? model->jobs().isApplicationActive() : Desktop::isActive()) {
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
    QObject::connect(model, &kit::ProjectModel::changed, window, changed);
    QObject::connect(&model->evening(), &kit::ProjectEvening::changed, window, changed);
}

}  // namespace qm::app
