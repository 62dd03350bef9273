#pragma once
// The optimize and walk-forward sections of the run panel: which parameters a search varies and
// over which ranges, how it picks its trials and ranks them, and how a walk-forward cuts the data
// into folds. Every edit is saved to the project file at once; a failed save lands in the run
// panel's settings problem.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "kit/Run/SearchSubject.h"
#include "kit/Search/SearchPlan.h"

class QLineEdit;
class QTimer;

namespace qm::kit {
class ProjectContents;
class ProjectStudies;
class RunPanelMemory;
}  // namespace qm::kit

namespace qm::app {

// What the optimize section keeps across redraws of the panel: the formula being typed and the
// count of checks asked, so that only the latest keystroke's check may save the formula.
struct FormulaDraft {
    std::string text;
    bool shown = false;
    uint64_t checks = 0;
};

class OptimizeSection : public QWidget {
    Q_OBJECT
public:
    // Reads a portfolio's strategies in `contents` and the plan in `studies`, saves there, and
    // puts a failed save in the memory's settings problem.
    OptimizeSection(kit::ProjectContents& contents, kit::ProjectStudies& studies, kit::RunPanelMemory& memory,
                    kit::SearchSubject subject, bool walkForward, std::shared_ptr<FormulaDraft> draft, QWidget* parent = nullptr);

    static std::string summary(const kit::SearchPlan::Axis& axis, std::optional<double> fixed);
    static std::string trialCountText(const kit::SearchPlan& plan, bool walkForward, const QLocale& locale = QLocale());
    // Stores an axis (nothing when it is back at its default state) and reports the outcome.
    void save(const kit::SearchPlan::Axis& axis, const kit::SpaceAxis& entry);
    void saveSetup(const kit::SearchSetup& setup);
    // The formula as typed: checked a quarter of a second after the last keystroke, then saved
    // unless a newer keystroke came meanwhile.
    void typeFormula(const std::string& text);
    QLineEdit* formulaField() const { return formula_; }

signals:
    void redrawNeeded();

private:
    QWidget* axisRow(const kit::SearchPlan::Axis& axis, const QString& title);
    QWidget* trialsSection(const kit::SearchPlan& plan);
    kit::ProjectContents& contents_;
    kit::ProjectStudies& studies_;
    kit::RunPanelMemory& memory_;
    kit::SearchSubject subject_;
    bool walkForward_;
    std::shared_ptr<FormulaDraft> draft_;
    QLineEdit* formula_ = nullptr;
};

class WalkForwardSection : public QWidget {
    Q_OBJECT
public:
    // A failed save lands in the memory's settings problem.
    WalkForwardSection(kit::ProjectStudies& studies, kit::RunPanelMemory& memory, kit::SearchSubject subject,
                       QWidget* parent = nullptr);
    void saveSetup(const kit::WalkForwardSetup& setup);
    // The day field's value: anything below 1 is stored as 1.
    void commitInSample(int64_t days);
    void commitOutOfSample(int64_t days);

private:
    QWidget* daysRow(const QString& title, int64_t days, int year, bool inSample);
    kit::ProjectStudies& studies_;
    kit::RunPanelMemory& memory_;
    kit::SearchSubject subject_;
};

}  // namespace qm::app
