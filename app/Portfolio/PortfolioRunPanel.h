#pragma once
// The run panel's content for a portfolio: a summary of its capital mode and strategies, and the
// Run button with the line that says why it can't run, or what Run does.
#include <QWidget>

#include "kit/Model/PortfolioFile.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

class InspectorSection;

class PortfolioRunPanel : public QWidget {
    Q_OBJECT
public:
    PortfolioRunPanel(kit::ProjectModel& project, kit::PortfolioFile portfolio, QWidget* parent = nullptr);

    // The line under the Run button.
    static std::string note(kit::ProjectModel& project, const kit::PortfolioFile& portfolio);
    // "1. momentum" and "50%" per strategy, after "Capital"; empty when the file doesn't read.
    static std::vector<std::pair<std::string, std::string>> strategyLines(const kit::ProjectModel& project,
                                                                           const kit::PortfolioFile& portfolio);

    QPushButton* runButton() const { return run_; }
    QLabel* noteLabel() const { return note_; }
    InspectorSection* summary() const { return summary_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    kit::ProjectModel& project_;
    kit::PortfolioFile portfolio_;
    bool checked_ = false;
    QVBoxLayout* content_;
    InspectorSection* summary_ = nullptr;
    QPushButton* run_;
    QLabel* note_;
};

}  // namespace qm::app
