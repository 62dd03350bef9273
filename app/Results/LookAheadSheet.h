#pragma once
// The sheet of a look-ahead check: the signals command, its help, the check running with Stop, and
// the verdict with one row per cut day, the stopped sentence or the problem. The window shows it
// while its model holds a check and drops the check when the sheet closes.
#include "app/Support/CheckSheet.h"
#include <filesystem>
#include <functional>
#include <memory>

#include "core/results/LookAheadCheck.h"
#include "kit/Run/LookAheadModel.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qm::kit {
class EngineClient;
class ProjectChecks;
}

namespace qm::app {

// A finished check's verdict: its title and sentence, then each cut day the same or not.
class LookAheadVerdictView : public QWidget {
    Q_OBJECT
public:
    // `message` writes a differing cut's sentence (by default, the date and names as the kit words them).
    explicit LookAheadVerdictView(const core::LookAheadCheck& result, QWidget* parent = nullptr,
                                  std::function<std::string(const core::LookAheadCheck::Cut&)> message = {});
    QStringList texts() const;
};

class LookAheadSheet : public CheckSheet {
    Q_OBJECT
public:
    // `checks` keeps the command, `engine` runs the check in the project's `folder`.
    LookAheadSheet(std::shared_ptr<kit::LookAheadModel> model, kit::ProjectChecks& checks, kit::EngineClient& engine,
                   std::filesystem::path folder, QWidget* parent = nullptr);

    kit::LookAheadModel& model() const { return *model_; }
    // Copies the command into the window's memory and starts the check; nothing when it can't start.
    void check();
    // Opens the sheet on `window` whenever the project's checks hold a look-ahead check, and drops
    // the check when the sheet closes.
    static void follow(kit::ProjectChecks& checks, kit::EngineClient& engine, std::filesystem::path folder,
                       QWidget* window);

    // For tests.
    QLineEdit* commandField() const { return command_; }
    QPushButton* checkButton() const { return check_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* stopButton() const { return stop_; }
    QProgressBar* progressBar() const { return bar_; }
    QLabel* progressLabel() const { return progressLabel_; }
    QStringList stateTexts() const;

protected:
    bool checkRunning() const override;
    void stopCheck() override;

private:
    void update();

    std::shared_ptr<kit::LookAheadModel> model_;
    kit::ProjectChecks& checks_;
    kit::EngineClient& engine_;
    const std::filesystem::path folder_;
    QLineEdit* command_ = nullptr;
    QWidget* state_ = nullptr;
    QVBoxLayout* stateColumn_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* stop_ = nullptr;
    // What the state area was last drawn for, so progress alone does not rebuild it.
    int shownState_ = -1;
};

}  // namespace qm::app
