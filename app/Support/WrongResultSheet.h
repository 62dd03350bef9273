#pragma once
// The sheet of a wrong-result report: the user's note, whether the trade list goes along, what the
// report holds (listed by the engine again whenever the toggle changes), and Save… or Email….
#include <QDialog>

#include "app/Support/ReportSheetParts.h"
#include <memory>

#include "app/Support/WrongResultModel.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qm::app {

class Callout;

class WrongResultSheet : public QDialog {
    Q_OBJECT
public:
    explicit WrongResultSheet(std::shared_ptr<WrongResultModel> model, QWidget* parent = nullptr);

    WrongResultModel& model() const { return *model_; }
    QPlainTextEdit* noteEditor() const { return note_; }
    QCheckBox* tradesToggle() const { return trades_; }
    QLabel* filesLabel() const { return files_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* emailButton() const { return email_; }
    QPushButton* cancelButton() const { return cancel_; }

    // "rsi2_pullback · Mar 3, 2025, 09:05", or the account's name alone.
    static QString subtitle(const WrongResultModel& model);

private:
    void refresh();

    std::shared_ptr<WrongResultModel> model_;
    QPlainTextEdit* note_ = nullptr;
    QCheckBox* trades_ = nullptr;
    QLabel* files_ = nullptr;
    ReportSheetFoot foot_;
    QPushButton* cancel_ = nullptr;
    QPushButton* email_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace qm::app
