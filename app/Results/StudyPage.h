#pragma once
// The page of a finished search or walk-forward in a project window: the study folder read through
// the project model, then the page its picker chooses. A search shows its verdict, stability and
// trials; a walk-forward its verdict, its folds and the joined out-of-sample run's Summary.
#include <QWidget>
#include <memory>
#include <optional>

#include "core/study/StudyFolder.h"
#include "kit/Model/RunEntry.h"

class QStackedLayout;

namespace qm::kit {
class ProjectModel;
class StudyActions;
}

namespace qm::app {

class StudyPage : public QWidget {
    Q_OBJECT
public:
    explicit StudyPage(kit::ProjectModel& model, QWidget* parent = nullptr);
    ~StudyPage() override;

    // Shows a study: read once, kept while the same study is shown.
    void show(const kit::SearchEntry& entry);
    // The study shown now; nothing while it loads or when it failed.
    const core::StudyFolder* study() const { return study_ ? &*study_ : nullptr; }
    std::optional<QString> failure() const { return failure_; }
    QWidget* page() const { return page_; }

signals:
    void shown();

private:
    void present();
    QWidget* searchPage(const core::SearchFolder& folder);
    QWidget* walkForwardPage(const core::WalkForwardFolder& folder);

    kit::ProjectModel& model_;
    std::unique_ptr<kit::StudyActions> actions_;
    std::optional<kit::SearchEntry> entry_;
    std::optional<core::StudyFolder> study_;
    std::shared_ptr<const core::SearchFolder> search_;
    std::optional<QString> failure_;
    uint64_t generation_ = 0;
    QStackedLayout* stack_ = nullptr;
    QWidget* page_ = nullptr;
    int shownPage_ = -1;
};

}  // namespace qm::app
