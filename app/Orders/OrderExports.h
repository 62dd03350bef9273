#pragma once
// Writing a run's next-session orders for a broker: the order list, an Interactive Brokers basket,
// or a template file of the user's own. The user chooses where the file goes (and which template);
// the engine writes it; the written file is then shown in the file manager, a failure in an alert.
// Nothing is remembered between exports, and an export outlives the tab that started it.
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "kit/Results/OrderExport.h"

class QWidget;

namespace qm::kit {
class ProjectLive;
}

namespace qm::app {

class OrderExports : public QObject {
    Q_OBJECT
public:
    // The chosen path, or nothing when the user cancels.
    using Choose = std::function<std::optional<QString>(const kit::OrderExport::SavePanel&)>;
    using ChooseTemplate = std::function<std::optional<QString>()>;
    using Reveal = std::function<void(const QString& file)>;
    using Alert = std::function<void(const QString& title, const QString& text)>;

    // Left empty, each is the desktop's own: a save dialog, an open dialog, "Show in Files", a
    // warning box. The exports belong to `owner` (the window), not to the tab.
    OrderExports(QObject* owner, QWidget* window, kit::ProjectLive& live, Choose choose = {},
                 ChooseTemplate chooseTemplate = {}, Reveal reveal = {}, Alert alert = {});

    void exportOrders(const std::filesystem::path& run, const std::string& script, const std::string& after,
                      const core::OrderTemplate& orderTemplate, const kit::OrderExport::LeftOut& counts);
    void exportOrdersWithTemplateFile(const std::filesystem::path& run, const std::string& script, const std::string& after);

signals:
    // A file was written, or an export failed (for tests).
    void written(const QString& file);
    void failed(const QString& text);

private:
    QWidget* window_;
    kit::ProjectLive& live_;
    Choose choose_;
    ChooseTemplate chooseTemplate_;
    Reveal reveal_;
    Alert alert_;
};

}  // namespace qm::app
