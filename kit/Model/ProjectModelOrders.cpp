// Writing a run's next-session orders for a broker: the engine writes the file.
#include "kit/Model/ProjectModel.h"

namespace qm::kit {

QFuture<core::NextOrders> ProjectModel::writeOrders(const std::filesystem::path& run,
                                                    const core::OrderTemplate& orderTemplate,
                                                    const std::filesystem::path& out) {
    return engine().orders(QString::fromStdString(run.string()), orderTemplate, QString::fromStdString(out.string()));
}

}  // namespace qm::kit
