#pragma once
// "Is this result luck?" for a finished search: what was judged, the luck map (or the findings as
// text when a statistic is missing), and how the best setting's neighbours hold up.
#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "core/study/SearchFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Search/StudyActions.h"

namespace qm::app {

class BestSetting;
class Evidence;

class SearchVerdictTab : public QWidget {
    Q_OBJECT
public:
    explicit SearchVerdictTab(std::shared_ptr<const core::SearchFolder> folder, QWidget* parent = nullptr);
    // With the study's entry and project: also the best setting with its actions, and the evidence.
    SearchVerdictTab(std::shared_ptr<const core::SearchFolder> folder, kit::SearchEntry entry, kit::StudyActions& project,
                     QWidget* parent = nullptr);

    BestSetting* bestSetting() const { return best_; }
    Evidence* evidence() const { return evidence_; }

private:
    std::shared_ptr<const core::SearchFolder> folder_;
    BestSetting* best_ = nullptr;
    Evidence* evidence_ = nullptr;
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

private:
    void rebuild();

    std::shared_ptr<const core::SearchFolder> folder_;
    std::string x_;
    std::optional<std::string> y_;
    QLabel* subtitle_ = nullptr;
    QComboBox* acrossPicker_ = nullptr;
    QComboBox* downPicker_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace qm::app
