#pragma once
// The compare menu beside the headline figures: a borderless button titled by what the shown run is
// compared with, whose menu lists the model's items.
#include <QToolButton>
#include <functional>

#include "kit/Results/CompareMenuModel.h"

namespace qm::app {

class CompareMenu : public QToolButton {
    Q_OBJECT
public:
    // `act` runs for a chosen item (a choice or a button); never for a ticked choice.
    CompareMenu(kit::CompareMenuModel model, std::function<void(const kit::CompareMenuModel::Item&)> act,
                QWidget* parent = nullptr);
    const kit::CompareMenuModel& model() const { return model_; }

private:
    kit::CompareMenuModel model_;
};

}  // namespace qm::app
