#pragma once
// A sheet that follows a check the engine runs: Escape stops a running check rather than closing
// the sheet, and the sheet can't be closed until the check has ended.
#include <QDialog>

namespace qm::app {

class CheckSheet : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    void reject() override;
    // Takes the height its content needs at its width (wrapped texts' cached heights are dropped).
    void fitHeight();

protected:
    void closeEvent(QCloseEvent* event) override;
    virtual bool checkRunning() const = 0;
    virtual void stopCheck() = 0;
};

}  // namespace qm::app
