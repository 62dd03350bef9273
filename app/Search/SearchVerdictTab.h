#pragma once
// "Is this result luck?" for a finished search: what was judged, the luck map (the luck bar when
// only one statistic was reported, the findings as text when neither was), how the best setting's
// neighbours hold up, and how it fared against the benchmark.
#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "core/study/SearchFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Search/StabilityGrid.h"
#include "kit/Search/StudyActions.h"

namespace qm::app {

class BestSetting;
class Evidence;
class LateStartCallout;
class LuckBar;
class LuckMapView;
class NeighboursKeep;
class RealityCheckSection;

class SearchVerdictTab : public QWidget {
    Q_OBJECT
public:
    explicit SearchVerdictTab(std::shared_ptr<const core::SearchFolder> folder, QWidget* parent = nullptr);
    // With the study's entry and project: also the best setting with its actions, and the evidence.
    SearchVerdictTab(std::shared_ptr<const core::SearchFolder> folder, kit::SearchEntry entry, kit::StudyActions& project,
                     QWidget* parent = nullptr);

    BestSetting* bestSetting() const { return best_; }
    Evidence* evidence() const { return evidence_; }
    // The map when the search reported both statistics, the bar when only one; else neither.
    LuckMapView* luckMap() const { return luckMap_; }
    LuckBar* luckBar() const { return luckBar_; }
    // The neighbours' retention, when the neighbourhood test gave one.
    NeighboursKeep* neighbours() const { return neighbours_; }
    // The comparison with the benchmark, when the engine made one.
    RealityCheckSection* realityCheck() const { return reality_; }
    // The notice that some of the search's data begins late; null when none does.
    LateStartCallout* lateStart() const { return late_; }

private:
    QWidget* neighboursPanel(const kit::StabilityGrid& grid);

    std::shared_ptr<const core::SearchFolder> folder_;
    BestSetting* best_ = nullptr;
    Evidence* evidence_ = nullptr;
    LuckMapView* luckMap_ = nullptr;
    LuckBar* luckBar_ = nullptr;
    NeighboursKeep* neighbours_ = nullptr;
    RealityCheckSection* reality_ = nullptr;
    LateStartCallout* late_ = nullptr;
};

// Fitness over one or two chosen axes, the others held at the best setting's values.
class StabilityTab : public QWidget {
    Q_OBJECT
public:
    explicit StabilityTab(std::shared_ptr<const core::SearchFolder> folder, QWidget* parent = nullptr);

    const std::string& across() const { return x_; }
    const std::optional<std::string>& down() const { return y_; }
    // Chooses the axes drawn, as the two pickers do.
    void chooseAcross(const std::string& x);
    void chooseDown(const std::optional<std::string>& y);

    QComboBox* acrossPicker() const { return acrossPicker_; }
    QComboBox* downPicker() const { return downPicker_; }

private:
    void rebuild();
    // Sets the pickers to the axes drawn; the down picker offers every axis but the one across.
    void rebuildPickers();

    std::shared_ptr<const core::SearchFolder> folder_;
    std::string x_;
    std::optional<std::string> y_;
    QLabel* subtitle_ = nullptr;
    QComboBox* acrossPicker_ = nullptr;
    QComboBox* downPicker_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace qm::app
