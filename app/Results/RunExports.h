#pragma once
// Saving a run's results outside the project: its report as one HTML page, its trades and equity
// as CSV files for a spreadsheet, and its returns, fills and positions for Python. The application
// proposes a name and lets the user choose the place; the engine writes every file.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <optional>

#include "core/results/TriesRef.h"
#include "kit/Model/RunEntry.h"

class QWidget;

namespace qm::kit {
class EngineClient;
}

namespace qm::app {

class RunExports : public QObject {
    Q_OBJECT
public:
    struct Panel {
        QString title;
        QString message;
        QString proposed;
        bool folder = false;  // a new folder's name, labelled "Folder:"
    };
    // The chosen path, or nothing when the user cancels.
    using Choose = std::function<std::optional<QString>(const Panel&)>;
    using Reveal = std::function<void(const QString& file)>;  // show a file in the file manager
    using Open = std::function<void(const QString& file)>;    // open with the default application
    using Alert = std::function<void(const QString& title, const QString& text)>;

    // Left empty, each is the desktop's own: a save dialog, "Show in Files", the default
    // application, a warning box.
    RunExports(QWidget* window, kit::EngineClient* engine, Choose choose = {}, Reveal reveal = {}, Open open = {},
               Alert alert = {});

    // `dataNames`: the data library's entry names by fingerprint (as the project's library gives
    // them); the report names the run's data by its entry, or gives its fingerprint when none holds it.
    void exportReport(const kit::RunEntry& run, std::optional<core::TriesRef> tries,
                      const std::map<std::string, std::string>& dataNames = {});
    // A finished search's or walk-forward's page ("folds.csv" in its folder marks a walk-forward).
    void exportReport(const kit::SearchEntry& study);
    void exportTables(const kit::RunEntry& run);
    void exportForPython(const kit::RunEntry& run);

    // The engine's sentence on skipped positions as shown: first letter upper-cased, a full stop.
    static QString presentable(const std::string& sentence);
    // "Show in Files": the file manager's ShowItems over D-Bus, else the folder opened.
    static void showInFiles(const QString& file);

signals:
    // An export was written (for tests and the activity line).
    void finished();

private:
    QWidget* window_;
    kit::EngineClient* engine_;
    Choose choose_;
    Reveal reveal_;
    Open open_;
    Alert alert_;
};

}  // namespace qm::app
