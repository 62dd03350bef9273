#pragma once
// Two sections of a search's verdict. The best setting: its values and headline figures, with the
// actions that run it, keep its values, and go to its script or portfolio. The evidence: every input
// of the Deflated Sharpe and of the probability of backtest overfitting, each explained.
#include <QWidget>
#include <memory>

#include "core/study/SearchFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Search/StudyActions.h"

class QLabel;
class QPushButton;

namespace qm::app {

class FigureList;

class BestSetting : public QWidget {
    Q_OBJECT
public:
    BestSetting(std::shared_ptr<const core::SearchFolder> folder, const core::TrialRow& best, kit::SearchEntry entry,
                kit::StudyActions& project, QWidget* parent = nullptr);

    QLabel* paramLine() const { return params_; }
    FigureList* figures() const { return figures_; }
    QPushButton* runButton() const { return run_; }
    QPushButton* useButton() const { return use_; }    // null for a study on a signals folder
    QPushButton* showButton() const { return show_; }  // null when the subject is gone
    QLabel* goneNote() const { return gone_; }         // null while the subject is there
    // Follows the project: whether a trial can run now.
    void refresh();

private:
    std::shared_ptr<const core::SearchFolder> folder_;
    core::TrialRow best_;
    kit::SearchEntry entry_;
    kit::StudyActions& project_;
    QLabel* params_ = nullptr;
    FigureList* figures_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* show_ = nullptr;
    QLabel* gone_ = nullptr;
};

class Evidence : public QWidget {
    Q_OBJECT
public:
    Evidence(std::shared_ptr<const core::SearchFolder> folder, kit::SearchEntry entry, kit::StudyActions& project,
             QWidget* parent = nullptr);

    FigureList* deflatedSharpe() const { return dsr_; }  // null without the statistic
    FigureList* overfitting() const { return pbo_; }     // null without the statistic
    QLabel* overfittingMissing() const { return pboMissing_; }
    QPushButton* walkForwardButton() const { return walkForward_; }  // only for a skipped adaptive search

private:
    std::shared_ptr<const core::SearchFolder> folder_;
    kit::SearchEntry entry_;
    kit::StudyActions& project_;
    FigureList* dsr_ = nullptr;
    FigureList* pbo_ = nullptr;
    QLabel* pboMissing_ = nullptr;
    QPushButton* walkForward_ = nullptr;
};

}  // namespace qm::app
