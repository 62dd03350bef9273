#pragma once
// The lockbox section of a project's Data page: whether the lockbox is not set, sealed or
// revealed, the editor of its first day and embargo against what the scripts need, sealing and
// holding back more, the one reveal behind a question, and the test on the revealed data. It keeps
// only a draft, the measured need and what its own actions are doing; the lockbox's state is
// derived from the project each time, and every change goes through the lockbox's own actions.
#include <QFuture>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Design/DateField.h"
#include "core/messages/LockboxSetting.h"
#include "kit/Model/EmbargoNeed.h"
#include "kit/Model/LockboxStatus.h"

class QLabel;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace qm::kit {
class ProjectContents;
class ProjectData;
class ProjectJobs;
class ProjectLockbox;
class ProjectScriptChecks;
}

namespace qm::app {

class Callout;

// The parts of a project window the lockbox section reads and acts through.
struct LockboxSectionModels {
    const kit::ProjectContents& contents;          // the file's lockbox setting and the scripts measured
    kit::ProjectLockbox& lockbox;                  // its log, its refusal and the seal, reveal and test actions
    const kit::ProjectData& data;                  // the open data and its library entry
    const kit::ProjectJobs& jobs;                  // the job running, which holds the actions back
    const kit::ProjectScriptChecks& scriptChecks;  // the scripts' checks, which the embargo needed follows
};

class LockboxSection : public QWidget {
    Q_OBJECT
public:
    explicit LockboxSection(LockboxSectionModels models, QWidget* parent = nullptr);

    // ---- State ----
    std::optional<kit::LockboxStatus> status() const;
    const std::optional<core::LockboxSetting>& draft() const { return draft_; }
    void setDraft(std::optional<core::LockboxSetting> draft);
    const std::optional<kit::EmbargoNeed>& need() const { return need_; }
    bool measured() const { return measured_; }
    bool busy() const { return busy_; }
    const std::optional<std::string>& failure() const { return failure_; }

    // ---- Members of the editor ----
    void resetDraft();
    std::optional<core::Day> defaultStart() const;
    bool canSeal(const core::LockboxSetting& setting) const;
    std::string needLine() const;
    std::string estimate(const core::LockboxSetting& setting) const;
    // "Sealed", or "Runs, searches and walk-forwards see data through …".
    std::string throughLine() const;
    std::string sinceLine(const kit::LockboxStatus& status) const;

    // Runs one of the section's actions: busy until it ends, its failure shown.
    void act(std::function<QFuture<void>()> action);
    // The last action started through act().
    const QFuture<void>& lastAction() const { return lastAction_; }
    // The latest measurement of the scripts' need.
    const QFuture<std::optional<kit::EmbargoNeed>>& measuring() const { return measuring_; }

    // ---- Views, for tests and pictures (null when not shown) ----
    QLabel* stateTag() const { return stateTag_; }
    Callout* problemCallout() const { return problem_; }
    Callout* refusalCallout() const { return refused_; }
    Callout* failureCallout() const { return failureCallout_; }
    QLabel* waitingLabel() const { return waiting_; }
    DateField* startField() const { return start_; }
    QSpinBox* embargoField() const { return embargo_; }
    QLabel* needLabel() const { return needLabel_; }
    QLabel* startCaption() const { return startCaption_; }
    QLabel* estimateLabel() const { return estimate_; }
    QPushButton* sealButton() const { return seal_; }
    QPushButton* holdBackButton() const { return holdBack_; }
    QPushButton* revealButton() const { return reveal_; }
    QPushButton* testButton() const { return test_; }
    QLabel* headline() const { return headline_; }
    QLabel* secondaryLine() const { return secondary_; }
    // The reveal question while it shows.
    QMessageBox* revealQuestion() const { return question_; }
    // Asks "Reveal the lockbox?" (as Reveal… does).
    void askToReveal();

private:
    void projectChanged(const QString& member);
    void measure();
    // The need the scripts' checks at hand give with the open data.
    std::optional<kit::EmbargoNeed> needOfChecks() const;
    // Measures again when that differs from the need measured last.
    void measureAgainIfNeeded();
    void rebuild();
    void refreshEditor();
    QWidget* buildSetUp();
    QWidget* buildSealed(const kit::LockboxStatus& status);
    QWidget* buildRevealed(const kit::LockboxStatus& status);
    QWidget* buildEditor(const core::LockboxSetting& setting, const std::optional<core::LockboxSetting>& sealedAs);
    QWidget* buildWaiting();
    QString dayText(const core::Day& day) const;
    void forgetViews();

    LockboxSectionModels models_;
    std::optional<core::LockboxSetting> draft_;
    std::optional<kit::EmbargoNeed> need_;
    bool measured_ = false;
    bool busy_ = false;
    std::optional<std::string> failure_;
    std::optional<kit::LockboxStatus> lastStatus_;
    std::vector<std::string> measuredPaths_;
    uint64_t measurement_ = 0;
    QFuture<std::optional<kit::EmbargoNeed>> measuring_;
    QFuture<void> lastAction_;

    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* stateTag_ = nullptr;
    Callout* problem_ = nullptr;
    Callout* refused_ = nullptr;
    Callout* failureCallout_ = nullptr;
    QLabel* waiting_ = nullptr;
    DateField* start_ = nullptr;
    QSpinBox* embargo_ = nullptr;
    QLabel* needLabel_ = nullptr;
    QLabel* startCaption_ = nullptr;
    QLabel* estimate_ = nullptr;
    QPushButton* seal_ = nullptr;
    QPushButton* holdBack_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QPushButton* test_ = nullptr;
    QLabel* headline_ = nullptr;
    QLabel* secondary_ = nullptr;
    QMessageBox* question_ = nullptr;
};

}  // namespace qm::app
