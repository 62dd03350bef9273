#pragma once
// The page of a finished search or walk-forward in a project window: "Reading search…" while the
// study folder is read through the project's folders, "Can’t Read This Search" with the reader's
// reason when it can't be, else the study. A search shows the tab its picker chose, under the data
// banner when it ran on other data than the project has open now; a walk-forward shows its own page.
#include <QWidget>
#include <memory>
#include <optional>

#include "app/Results/StudyPageModels.h"
#include "core/study/StudyFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Results/DataMismatch.h"

class QStackedLayout;

namespace qm::app {

class WalkForwardPage;

class StudyPage : public QWidget {
    Q_OBJECT
public:
    explicit StudyPage(StudyPageModels models, QWidget* parent = nullptr);
    ~StudyPage() override;

    // Shows a study: read once, kept while the same study is shown.
    void show(const kit::SearchEntry& entry);
    // The study shown now; nothing while it loads or when it failed.
    const core::StudyFolder* study() const { return study_ ? &*study_ : nullptr; }
    std::optional<QString> failure() const { return failure_; }
    QWidget* page() const { return page_; }
    // The search's tab, under its banner; null for a walk-forward or while loading.
    QWidget* searchTab() const { return tab_; }
    WalkForwardPage* walkForwardPage() const { return walkForward_; }
    // Whether a search shown ran on other data than the project has open now.
    std::optional<kit::DataMismatch> mismatch() const;

signals:
    void shown();

private:
    void present(bool rebuild = false);
    QWidget* searchPage();

    StudyPageModels models_;
    std::optional<kit::SearchEntry> entry_;
    std::optional<core::StudyFolder> study_;
    std::shared_ptr<const core::SearchFolder> search_;
    std::optional<QString> failure_;
    uint64_t generation_ = 0;
    QStackedLayout* stack_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* tab_ = nullptr;
    WalkForwardPage* walkForward_ = nullptr;
    int shownPage_ = -1;
    std::optional<kit::DataMismatch> shownBanner_;  // the mismatch the shown banner tells of
};

}  // namespace qm::app
