#pragma once
// The two sheets of live accounts: Trade Live (name, first session and starting cash of a new
// account made from a run) and the broker-file import's report.
#include <QDialog>

#include "app/Design/DateField.h"
#include "app/Design/FigureList.h"
#include "kit/Model/LiveState.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::kit {
class ProjectLive;
}

namespace qm::app {

class TradeLiveSheet : public QDialog {
    Q_OBJECT
public:
    TradeLiveSheet(kit::ProjectLive& live, kit::TradeLiveModel& model, QWidget* parent = nullptr);

    // "The next session", or "The session after Jun 28, 2024" with the data's last day.
    static QString nextSessionTitle(const std::optional<core::Day>& dataLast);
    // Checks the cash and the first session, writes them into the model and makes the account.
    void start();
    bool startEnabled() const;

    QLineEdit* nameField() const { return name_; }
    QComboBox* sessionPicker() const { return session_; }
    DateField* dayPicker() const { return day_; }
    QLineEdit* cashField() const { return cash_; }
    QLabel* problemLabel() const { return problem_; }
    QPushButton* startButton() const { return startButton_; }
    kit::TradeLiveModel& model() const { return model_; }

private:
    void refresh();

    kit::ProjectLive& live_;
    kit::TradeLiveModel& model_;
    QLineEdit* name_;
    QComboBox* session_;
    QFormLayout* form_;
    QWidget* dayRow_;
    DateField* day_;
    QLineEdit* cash_;
    QLabel* problem_;
    QPushButton* startButton_;
};

class LiveImportSheet : public QDialog {
    Q_OBJECT
public:
    explicit LiveImportSheet(const kit::LiveImportOutcome& outcome, QWidget* parent = nullptr);

    // A file's figures: added, already there, statement lines, then the counts that are above 0,
    // then "Skipped: <reason>" rows sorted by reason.
    static std::vector<FigureList::Item> items(const core::LiveImportReport::FileReport& file);
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_;
};

}  // namespace qm::app
