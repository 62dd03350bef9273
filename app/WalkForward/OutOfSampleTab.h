#pragma once
// A walk-forward's joined out-of-sample run on the ordinary run tabs: a run tab picker bound to the
// window's run tab, over the chosen tab's view of the run.
#include <QWidget>
#include <memory>

#include "app/WalkForward/WalkForwardModels.h"
#include "core/run/RunFolder.h"

namespace qm::kit {
class ResultsCache;
}

namespace qm::app {

class ResultsPane;
class RunTabPicker;

class OutOfSampleTab : public QWidget {
    Q_OBJECT
public:
    OutOfSampleTab(std::shared_ptr<const core::RunFolder> run, WalkForwardModels models, QWidget* parent = nullptr);
    ~OutOfSampleTab() override;

    RunTabPicker* picker() const { return picker_; }
    ResultsPane* pane() const { return pane_; }

private:
    std::shared_ptr<const core::RunFolder> run_;
    WalkForwardModels models_;
    std::unique_ptr<kit::ResultsCache> cache_;
    RunTabPicker* picker_ = nullptr;
    ResultsPane* pane_ = nullptr;
};

}  // namespace qm::app
