#pragma once
// Did a walk-forward hold up out of sample? Its verdict, the fold ribbon, how much in-sample
// fitness it kept, the chance its Sharpe is above zero, the sentences that put those numbers into
// words, and the ways on to its folds, its joined out-of-sample run and its script.
#include <QWidget>
#include <optional>

#include "app/WalkForward/WalkForwardModels.h"
#include "core/run/RunFolder.h"
#include "core/study/WalkForwardFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Results/DataMismatch.h"
#include "kit/Search/WalkForwardText.h"

class QBoxLayout;
class QLabel;
class QPushButton;

namespace qm::app {

class FoldRibbon;
class KeptBars;
class LateStartCallout;
class ZoneBar;

// The chance meter: the chance the Sharpe is above zero on a bar of three zones.
class ChanceMeter : public QWidget {
    Q_OBJECT
public:
    ChanceMeter(double chance, std::optional<std::string> sentence, QWidget* parent = nullptr);
    ZoneBar* bar() const { return bar_; }
    QString percent() const { return percent_; }

private:
    ZoneBar* bar_ = nullptr;
    QString percent_;
};

class WalkForwardVerdictTab : public QWidget {
    Q_OBJECT
public:
    WalkForwardVerdictTab(const core::WalkForwardFolder& folder, const core::RunFolder* run,
                          std::optional<kit::DataMismatch> mismatch, WalkForwardModels models, kit::SearchEntry entry,
                          QWidget* parent = nullptr);

    const kit::WalkForwardFindings& findings() const { return findings_; }
    QLabel* verdictLabel() const { return verdict_; }
    FoldRibbon* ribbon() const { return ribbon_; }
    KeptBars* keptBars() const { return kept_; }
    ChanceMeter* chanceMeter() const { return chance_; }
    QPushButton* outOfSampleButton() const { return outOfSample_; }
    QPushButton* foldsButton() const { return folds_; }
    QPushButton* subjectButton() const { return subject_; }  // null when the subject is gone
    // The notice that some of the walk-forward's data begins late; null when none does.
    LateStartCallout* lateStart() const { return late_; }

    // The meters for these findings, beside each other when they fit, else one above the other.
    QWidget* meters(const kit::WalkForwardFindings& findings);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The ribbon's chart takes the height the page leaves under its content, between its least
    // and its most, so a tall window shows a taller chart instead of an empty band.
    void fitChart();
    QWidget* body_ = nullptr;
    QWidget* viewport_ = nullptr;
    bool fitting_ = false;
    const core::WalkForwardFolder& folder_;
    WalkForwardModels models_;
    kit::SearchEntry entry_;
    kit::WalkForwardFindings findings_;
    QLabel* verdict_ = nullptr;
    FoldRibbon* ribbon_ = nullptr;
    KeptBars* kept_ = nullptr;
    ChanceMeter* chance_ = nullptr;
    QPushButton* outOfSample_ = nullptr;
    QPushButton* folds_ = nullptr;
    QPushButton* subject_ = nullptr;
    LateStartCallout* late_ = nullptr;
};

}  // namespace qm::app
