#pragma once
// The sheet offering a crash report: what happened and when, what the report holds, and Don't
// Send, Save… or Email….
#include <QDialog>

#include "app/Support/ReportSheetParts.h"
#include <memory>

#include "app/Support/CrashReportModel.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qm::app {

class Callout;

class CrashReportSheet : public QDialog {
    Q_OBJECT
public:
    explicit CrashReportSheet(std::shared_ptr<CrashReportModel> model, QWidget* parent = nullptr);

    CrashReportModel& model() const { return *model_; }
    QPushButton* declineButton() const { return decline_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* emailButton() const { return email_; }

    void reject() override;

protected:
    // Closing the window only puts the sheet away: the report is still offered.
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    std::shared_ptr<CrashReportModel> model_;
    ReportSheetFoot foot_;
    QPushButton* decline_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* email_ = nullptr;
};

}  // namespace qm::app
