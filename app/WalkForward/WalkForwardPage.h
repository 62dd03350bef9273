#pragma once
// The page of a finished walk-forward: reads its joined out-of-sample run once, and shows the tab the
// window's walk-forward picker chose: the verdict, the folds, or the out-of-sample run.
#include <QWidget>
#include <memory>
#include <optional>

#include "app/WalkForward/WalkForwardModels.h"
#include "core/run/RunFolder.h"
#include "core/study/WalkForwardFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Results/DataMismatch.h"

class QVBoxLayout;

namespace qm::app {

class WalkForwardPage : public QWidget {
    Q_OBJECT
public:
    WalkForwardPage(core::WalkForwardFolder folder, kit::SearchEntry entry, WalkForwardModels models,
                    QWidget* parent = nullptr);

    const core::WalkForwardFolder& folder() const { return *folder_; }
    // The joined out-of-sample run once read, and why reading it failed.
    const core::RunFolder* run() const { return run_.get(); }
    const std::optional<QString>& failure() const { return failure_; }
    // Whether the read has finished, one way or the other.
    bool settled() const { return run_ || failure_; }
    QWidget* content() const { return content_; }
    // Whether the study ran on other data than the project has open now.
    std::optional<kit::DataMismatch> mismatch() const;

signals:
    void shown();

private:
    void present();

    std::shared_ptr<const core::WalkForwardFolder> folder_;
    kit::SearchEntry entry_;
    WalkForwardModels models_;
    std::shared_ptr<const core::RunFolder> run_;
    std::optional<QString> failure_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace qm::app
